/*
 * Resolves and rejects promises without running user code during the call. A resolution that is
 * not an object fulfils at once; for an object "then" is looked up, and a callable one is left to
 * a queued job. Where the lookup would need a getter or a proxy, promise_capability_resolve
 * changes nothing and says so, and promise_capability_resolve_or_defer queues the whole resolution
 * instead. A one-entry memo on the heap lets objects of a shape known to have no "then" skip the
 * lookup while the cache epoch stands.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"

namespace kelvo {

namespace {
constexpr PropertyKey kThenKey = small_key("then");
}

// False means unknown, not present: another shape or a newer epoch simply leads to the full
// lookup. Only plain objects qualify, because the handle is used as an ObjectRecord index.
bool promise_then_known_absent(Heap& heap, Object object) {
  if (object.tag() != Tag::Object) return false;
  const Heap::PromiseReadMemo& m = heap.promise_read_memo;
  return m.then_epoch == heap.lookup_cache_epoch &&
         heap.get(BaseIndex<ObjectRecord>::from_raw(object.handle())).shape == m.then_absent_shape;
}

void promise_then_note_absent(Heap& heap, Object object) {
  if (object.tag() != Tag::Object) return;
  // Only an absent entry of the key's cache is remembered: the cache keeps
  // it true across in-place changes, and any rewrite advances the epoch.
  ShapeWord shape = heap.get(BaseIndex<ObjectRecord>::from_raw(object.handle())).shape;
  CacheEntryRef e = property_lookup_cache_probe(heap, property_lookup_cache_existing(heap, kThenKey), shape);
  if (!e.found() || (heap.get(e.record()).flags[e.entry] & PropertyLookupCacheRecord::kAbsent) == 0) return;
  // Epoch and shape are valid only as a pair, so both are written together, replacing the shape
  // remembered before.
  heap.promise_read_memo.then_epoch = heap.lookup_cache_epoch;
  heap.promise_read_memo.then_absent_shape = shape;
}

Value promise_self_resolution_error(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "Tried to resolve a promise with itself.");
}

// Expects the promise to be marked resolved already. A "then" that is not callable makes the
// object an ordinary value, so `{then: 5}` fulfils the promise with that object; otherwise the
// promise stays pending until the job runs.
void promise_settle_with_then(Agent& agent, std::uint32_t promise, Object resolution, Value then) {
  if (!value_to_callable(agent, then)) {
    fulfill_promise(agent, promise, resolution.value());
    return;
  }
  host_enqueue_promise_job(agent, new_promise_resolve_thenable_job(agent, promise, resolution, then));
}

// True means the matter is dealt with, even by a rejection or because the promise was already
// settled. `check` also turns away a promise that is pending but already resolved, such as one
// waiting on a thenable.
TryResult<bool> promise_capability_resolve(Agent& agent, std::uint32_t promise, Value resolution, bool check) {
  if (!promise_is_pending(agent.heap, promise) || (check && promise_is_already_resolved(agent.heap, promise))) {
    return TryResult<bool>::answer(true);
  }
  // Tested before the "then" lookup: a promise has a callable "then", so it would otherwise be
  // queued to wait on itself and never settle.
  if (resolution.tag() == Tag::Promise && resolution.handle() == promise) {
    promise_mark_resolved(agent, promise);
    reject_promise(agent, promise, promise_self_resolution_error(agent));
    return TryResult<bool>::answer(true);
  }
  Object object = object_try_from_value(resolution);
  if (object.is_none()) {
    promise_mark_resolved(agent, promise);
    fulfill_promise(agent, promise, resolution);
    return TryResult<bool>::answer(true);
  }
  if (promise_then_known_absent(agent.heap, object)) {
    promise_mark_resolved(agent, promise);
    fulfill_promise(agent, promise, resolution);
    return TryResult<bool>::answer(true);
  }
  // Through the key's lookup cache: a result object whose chain has no
  // "then" is answered without walking it.
  TryResult<TryGetResult> then = object_try_get(agent, object, kThenKey, property_lookup_cache_for_key(agent, kThenKey));
  // An error of the lookup becomes the promise's rejection; the caller still gets true, not a
  // throw.
  if (then.kind() == TryResult<TryGetResult>::Kind::Thrown) {
    promise_mark_resolved(agent, promise);
    reject_promise(agent, promise, then.error());
    return TryResult<bool>::answer(true);
  }
  // This exit comes before the promise is marked resolved, so a caller can hand the same
  // resolution to a later job.
  if (then.kind() == TryResult<TryGetResult>::Kind::CannotAnswer || then.value().kind == TryGetResult::Kind::Getter ||
      then.value().kind == TryGetResult::Kind::Proxy) {
    return TryResult<bool>::cannot_answer();
  }
  promise_mark_resolved(agent, promise);
  Value f = then.value().kind == TryGetResult::Kind::Value ? then.value().value : Value::undefined();
  // A cached absent entry answers undefined as a value: the note checks the
  // entry itself, so an own "then" of undefined is not remembered.
  if (f.is_undefined()) promise_then_note_absent(agent.heap, object);
  promise_settle_with_then(agent, promise, object, f);
  return TryResult<bool>::answer(true);
}

void promise_capability_resolve_or_defer(Agent& agent, PromiseCapability capability, Value resolution) {
  TryResult<bool> done = promise_capability_resolve(agent, capability.promise, resolution, capability.honours_already_resolved);
  // Only an unanswered lookup goes on to the queue; there the getter or proxy trap may run.
  if (done.kind() != TryResult<bool>::Kind::CannotAnswer) return;
  host_enqueue_promise_job(agent, new_promise_deferred_resolve_job(agent, capability.promise, resolution));
}

// The first settlement wins, so a promise no longer pending is left alone. One that is pending but
// already resolved is skipped only if the capability honours that mark; without it the rejection
// goes through.
void promise_capability_reject(Agent& agent, PromiseCapability capability, Value reason) {
  if (!promise_is_pending(agent.heap, capability.promise)) return;
  if (capability.honours_already_resolved && promise_is_already_resolved(agent.heap, capability.promise)) return;
  reject_promise(agent, capability.promise, reason);
}

}  // namespace kelvo
