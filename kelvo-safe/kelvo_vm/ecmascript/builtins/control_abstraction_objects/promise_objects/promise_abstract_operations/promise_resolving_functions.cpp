/*
 * Settles promises with a resolution and answers PromiseResolve. A call of a resolving function
 * marks its pair used, then rejects or enters promise_resolve_function_call, which fulfils or
 * rejects the promise, or passes the "then" it read on to promise_settle_with_then. PromiseResolve
 * first tries a form that runs no script and falls back to one that may. The script-free form
 * relies on a heap-wide memo of the "constructor" read, which the slower lookup fills in and a
 * changed cache epoch, realm or slot value defeats. Where a property read may run script, handles
 * are rooted before it and read back afterwards.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kResolvingFunctionCounted = 16;
constexpr PropertyKey kThenKey = small_key("then");
const PropertyKey kConstructorKey = PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrConstructor));

PromiseResolvingFunctionRecord& resolving_record(Heap& heap, std::uint32_t f) {
  return heap.get(BaseIndex<PromiseResolvingFunctionRecord>::from_raw(f));
}

// Marks a function of a pair used: it no longer holds its promise or its
// partner.
void mark_used(PromiseResolvingFunctionRecord& r) {
  // The flag must go with the two cleared fields: a later call tests it before it reads the
  // promise, which is none from here on.
  r.already_resolved = true;
  r.promise = Object::none();
  r.partner = Object::none();
}

}  // namespace

std::pair<FunctionValue, FunctionValue> create_resolving_functions(Agent& agent, std::uint32_t promise) {
  Heap& heap = agent.heap;
  // One local record serves as the template for both functions. The resolve function is pushed
  // before its partner exists, so its partner is filled in once the reject function has a handle.
  PromiseResolvingFunctionRecord r;
  r.promise = Object::make(Tag::Promise, promise);
  r.kind = PromiseResolvingFunctionRecord::Kind::Resolve;
  std::uint32_t resolve = heap_push_counted(heap, r, kResolvingFunctionCounted, "BuiltinPromiseResolvingFunction").raw();
  r.kind = PromiseResolvingFunctionRecord::Kind::Reject;
  r.partner = Object::make(Tag::BuiltinPromiseResolvingFunction, resolve);
  std::uint32_t reject = heap_push_counted(heap, r, kResolvingFunctionCounted, "BuiltinPromiseResolvingFunction").raw();
  resolving_record(heap, resolve).partner = Object::make(Tag::BuiltinPromiseResolvingFunction, reject);
  object_made_in_running_realm(agent, Object::make(Tag::BuiltinPromiseResolvingFunction, resolve));
  object_made_in_running_realm(agent, Object::make(Tag::BuiltinPromiseResolvingFunction, reject));
  auto fn = [](std::uint32_t h) { return FunctionValue::unchecked(Value::heap(Tag::BuiltinPromiseResolvingFunction, h)); };
  return {fn(resolve), fn(reject)};
}

// The pair is marked used before the resolve or reject steps run, because those may read a "then"
// getter that calls either function again. After resolve(a), a reject(b) finds already_resolved
// set and returns undefined without touching the promise.
Completion<Value> promise_resolving_function_call(Agent& agent, FunctionValue f, ArgumentsList arguments) {
  if (auto e = call_depth_guard(agent)) return Thrown{*e};
  PromiseResolvingFunctionRecord& r = resolving_record(agent.heap, f.handle());
  if (r.already_resolved) return Value::undefined();
  // Everything needed from the record is copied out here, since mark_used clears both the promise
  // and the partner.
  std::uint32_t promise = r.promise.handle();
  bool resolve = r.kind == PromiseResolvingFunctionRecord::Kind::Resolve;
  Object partner = r.partner;
  mark_used(r);
  if (!partner.is_none()) mark_used(resolving_record(agent.heap, partner.handle()));
  Value argument = arguments.size() > 0 ? arguments[0] : Value::undefined();
  if (resolve) {
    // The promise's own already-resolved mark is not tested here; the flag of the pair has decided
    // that this is its first call.
    promise_resolve_function_call(agent, promise, argument, false);
  } else if (promise_is_pending(agent.heap, promise)) {
    // reject_promise is fatal on a promise that is not pending, so a promise settled by some other
    // route is left as it is.
    reject_promise(agent, promise, argument);
  }
  return Value::undefined();
}

void promise_resolve_function_call(Agent& agent, std::uint32_t promise, Value resolution, bool check) {
  if (!promise_is_pending(agent.heap, promise) || (check && promise_is_already_resolved(agent.heap, promise))) return;
  // Marked before "then" is read, so that code run by the getter already sees the promise as
  // resolved.
  promise_mark_resolved(agent, promise);
  // Compared by handle: a promise resolved with itself would wait for its own settlement for ever.
  if (resolution.tag() == Tag::Promise && resolution.handle() == promise) {
    reject_promise(agent, promise, promise_self_resolution_error(agent));
    return;
  }
  Object object = object_try_from_value(resolution);
  // Neither case needs a "then" lookup, so no script runs and no roots are taken. Resolving with
  // 5, for example, fulfils at once with 5.
  if (object.is_none() || promise_then_known_absent(agent.heap, object)) {
    fulfill_promise(agent, promise, resolution);
    return;
  }
  // Reading "then" can run a getter and collect, so both handles are rooted first and the local
  // copies replaced right after the read.
  RootScope scope(agent);
  ScopedIndex promise_root = scoped_root_promise(agent, promise);
  ScopedIndex object_root = scoped_root_object(agent, object);
  Completion<Value> then = get_through_key_cache(agent, object, kThenKey);
  promise = scoped_get_single(agent, promise_root, static_cast<std::uint8_t>(Tag::Promise));
  object = scoped_object_get(agent, object_root);
  // A getter may have settled the promise through another of its
  // resolving functions.
  if (!promise_is_pending(agent.heap, promise)) return;
  // This has to follow the pending test: a getter that settles the promise and then throws would
  // otherwise bring a settled promise to reject_promise, which is fatal.
  if (then.is_throw()) {
    reject_promise(agent, promise, then.error().value);
    return;
  }
  promise_settle_with_then(agent, promise, object, then.value());
}

namespace {

// The memo of where a promise's "constructor" is found: a promise without
// backing object, in the remembered realm, while no lookup-cache entry
// changed, reads the holder's slot again; a miss (another value, an
// accessor, a changed layout) takes the general read.
bool promise_constructor_memo_holds(Heap& heap, BaseIndex<RealmRecord> realm) {
  const Heap::PromiseReadMemo& m = heap.promise_read_memo;
  if (m.constructor_epoch != heap.lookup_cache_epoch || m.realm != realm.raw()) return false;
  // The slot's value is compared as well as the epoch, so an assignment that replaces the
  // "constructor" value in place also ends the match.
  Value v = plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(m.holder), m.slot, 0);
  return !v.is_empty() && v == m.promise_constructor;
}

// A promise with a backing object may have a "constructor" or prototype of its own, so the memo
// says nothing about it.
bool promise_constructor_known(Agent& agent, Value x, BaseIndex<RealmRecord> realm) {
  return promise_record(agent.heap, x.handle()).backing.is_none() && promise_constructor_memo_holds(agent.heap, realm);
}

// After the general read found %Promise%: remembers the cache's prototype
// entry that answered for the kind's standing shape in this realm.
void promise_constructor_note(Agent& agent, Value x, BaseIndex<RealmRecord> realm, Value intrinsic) {
  Heap& heap = agent.heap;
  if (!promise_record(heap, x.handle()).backing.is_none()) return;
  // The shape is usable only if it was noted since the last collection, for this realm and for the
  // Promise kind.
  const Heap::KindShapeMemo& k = heap.kind_shape_memo;
  if (k.epoch != heap.collection_epoch || k.realm != realm.raw() || k.kind != static_cast<std::uint8_t>(Tag::Promise) ||
      k.shape.is_none()) {
    return;
  }
  CacheEntryRef e = property_lookup_cache_probe(heap, property_lookup_cache_existing(heap, kConstructorKey), k.shape);
  if (!e.found()) return;
  const std::uint16_t f = heap.get(e.record()).flags[e.entry];
  Object holder = cache_entry_holder(heap, e);
  // Only a value found in a slot of an ordinary prototype object can be read again by holder and
  // slot; other entries are not remembered.
  if ((f & PropertyLookupCacheRecord::kPrototype) == 0 || (f & PropertyLookupCacheRecord::kKindReader) != 0 ||
      holder.tag() != Tag::Object || holder.handle() == 0) {
    return;
  }
  const std::uint32_t slot = f & PropertyLookupCacheRecord::kSlotMask;
  // The slot is read the way the memo will read it, and must give the intrinsic now, before
  // anything is stored. The early returns above leave the previous memo untouched.
  if (plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(holder.handle()), slot, 0) != intrinsic) return;
  heap.promise_read_memo.constructor_epoch = heap.lookup_cache_epoch;
  heap.promise_read_memo.realm = realm.raw();
  heap.promise_read_memo.holder = holder.handle();
  heap.promise_read_memo.slot = slot;
  heap.promise_read_memo.promise_constructor = intrinsic;
}

}  // namespace

bool promise_fresh_resolves_to_itself(Agent& agent) {
  // With one realm a new promise has no backing object.
  return agent.realm_count_state != 2 && promise_constructor_memo_holds(agent.heap, agent_current_realm(agent));
}

std::optional<Value> promise_resolve_without_user_code(Agent& agent, Value x) {
  if (x.tag() == Tag::Promise) {
    const BaseIndex<RealmRecord> realm = agent_current_realm(agent);
    if (promise_constructor_known(agent, x, realm)) return x;
    std::optional<Value> constructor = get_without_user_code(agent, Object::make(Tag::Promise, x.handle()), kConstructorKey);
    Object intrinsic = intrinsic_function(realm_intrinsics(agent, realm), IntrinsicFunction::Promise);
    // A "constructor" that is known but different also answers nothing: the full form then reads
    // it again and wraps x in a new promise.
    if (!constructor || *constructor != intrinsic.value()) return std::nullopt;
    promise_constructor_note(agent, x, realm, intrinsic.value());
    return x;
  }
  // An object might have a "then", and looking it up could run script.
  if (x.is_object()) return std::nullopt;
  // Resolving a new promise with a value that is no object fulfils it at
  // once, with no reactions to trigger: it is made fulfilled.
  return push_promise(agent, PromiseRecord{PromiseFulfilled{x}, BackingSlot{}}).value();
}

Completion<Value> promise_resolve(Agent& agent, Value x) {
  if (std::optional<Value> ready = promise_resolve_without_user_code(agent, x)) return *ready;
  RootScope scope(agent);
  if (x.tag() == Tag::Promise) {
    ScopedIndex root = scoped_root_promise(agent, x.handle());
    // Through the key's lookup cache: a promise on an untouched
    // %Promise.prototype% finds its constructor without a walk.
    QW_TRY(constructor, get_through_key_cache(agent, Object::make(Tag::Promise, x.handle()), kConstructorKey));
    // The "constructor" read may have run a getter and collected, so x is taken from its root
    // again before it is compared or returned.
    x = Value::heap(Tag::Promise, scoped_get_single(agent, root, static_cast<std::uint8_t>(Tag::Promise)));
    Object intrinsic = intrinsic_function(realm_intrinsics(agent, agent_current_realm(agent)), IntrinsicFunction::Promise);
    if (constructor == intrinsic.value()) return x;
  }
  // Reached by objects other than promises and by promises with another "constructor". Such a
  // promise is resolved into the new one like any object, through its "then".
  Object promise = push_pending_promise(agent);
  ScopedIndex promise_root = scoped_root_promise(agent, promise.handle());
  promise_resolve_function_call(agent, promise.handle(), x, false);
  // Resolving may have run a "then" getter, so the handle is read from the root and not from the
  // local object.
  return Value::heap(Tag::Promise, scoped_get_single(agent, promise_root, static_cast<std::uint8_t>(Tag::Promise)));
}

}  // namespace kelvo
