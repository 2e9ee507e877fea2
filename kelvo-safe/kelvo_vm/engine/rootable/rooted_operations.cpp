/*
 * Object, iterator and promise operations for callers whose raw handles may go stale when script
 * code runs. Property reads ask the no-user-code form first; where that is not enough, the full
 * form follows or the caller is told. Before calls that may run script code, the longer operations
 * open a RootScope, root what they still need, and later read it back from the root instead of
 * reusing the raw handle.
 */
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

// An array index such as 5 is held as an integer key but is a string key to script code, so both
// count; symbols and private names do not.
bool is_string_or_integer_key(PropertyKey k) { return k.is_string() || k.is_integer(); }

// The ordinary-object steps of a prototype walk while handles are their slots
// plus one: the record vectors are read in place (the walk neither allocates
// nor collects) and the steps are counted in a register, each taken as the
// charge would take it while the countdown stays above 1. Stops at the first
// object of another kind, at a handle the general step must report, or when
// the countdown would reach 1; `current` is where the walk goes on.
std::optional<bool> ordinary_chain_steps(Agent& agent, Object target, Object& current) {
  Heap& heap = agent.heap;
  // With moved handles the slot is no longer the handle minus one, and at a countdown of 1 or less
  // no step may be taken here. `current` is untouched, so the caller starts its own walk from the
  // same object.
  if (heap.handles_moved || agent.step_countdown <= 1) return std::nullopt;
#ifndef NDEBUG
  if (heap.intrinsic_fill_watch != nullptr) return std::nullopt;
#endif
  const ObjectRecord* objects = heap.objects.data();
  const std::size_t object_count = heap.objects.size();
  const ObjectShape* shapes = heap.object_shapes.data();
  const std::size_t shape_count = heap.object_shapes.size();
  // A countdown of 5 allows 4 steps and leaves 1, so the step that would go lower is left to
  // agent_charge.
  const std::uint32_t allowed = agent.step_countdown - 1;
  std::uint32_t taken = 0;
  std::optional<bool> answer;
  Object at = current;
  while (at.tag() == Tag::Object && taken < allowed) {
    std::uint32_t object_slot = at.handle() - 1u;
    // Handle 0 wraps to 0xFFFFFFFF in the subtraction and so fails this test too; the shape index
    // below is checked in the same way.
    if (object_slot >= object_count) break;
    std::uint32_t shape_slot = objects[object_slot].shape.index() - 1u;
    if (shape_slot >= shape_count) break;
    ++taken;
    Object p = shapes[shape_slot].prototype;
    // The prototype is compared, not the object itself, so starting at the target is not a match
    // in itself. For a chain a, b, null and target b, the first step answers true; with a target
    // outside the chain, the second answers false.
    if (p.is_none() || p == target) {
      answer = !p.is_none();
      break;
    }
    at = p;
  }
  agent.step_countdown -= taken;
  current = at;
  return answer;
}

}  // namespace

Completion<Value> get_try_first(Agent& agent, Object o, PropertyKey key, CacheHandle cache) {
  TryResult<TryGetResult> fast = object_try_get(agent, o, key, cache);
  if (fast.kind() == TryResult<TryGetResult>::Kind::Thrown) return Thrown{fast.error()};
  if (fast.kind() == TryResult<TryGetResult>::Kind::Answer) {
    if (fast.value().kind == TryGetResult::Kind::Value) return fast.value().value;
    if (fast.value().kind == TryGetResult::Kind::Unset) return Value::undefined();
  }
  // Reached when there is no answer and also when the answer is a getter or a proxy, which the
  // full form has to run. The object itself is the receiver.
  return object_internal_get(agent, o, key, o.value());
}

Completion<Value> get_through_key_cache(Agent& agent, Object o, PropertyKey key) {
  return get_try_first(agent, o, key, property_lookup_cache_for_key(agent, key));
}

std::optional<Value> get_without_user_code(Agent& agent, Object o, PropertyKey key) {
  TryResult<TryGetResult> r = object_try_get(agent, o, key, property_lookup_cache_for_key(agent, key));
  // A thrown result ends up here as well and its error is dropped, so an empty optional means the
  // full form is still to be run, while a missing property gives undefined.
  if (r.kind() != TryResult<TryGetResult>::Kind::Answer) return std::nullopt;
  if (r.value().kind == TryGetResult::Kind::Value) return r.value().value;
  if (r.value().kind == TryGetResult::Kind::Unset) return Value::undefined();
  return std::nullopt;
}

Completion<bool> prototype_chain_contains(Agent& agent, Object target, Object start) {
  Object current = start;
  if (std::optional<bool> answer = ordinary_chain_steps(agent, target, current)) return *answer;
  for (;;) {
    Object p;
    if (current.tag() == Tag::Object && agent.step_countdown > 1) {
      // An ordinary object's prototype is its shape's. Its step is taken
      // here as the charge would take it while the countdown stays above 1.
      --agent.step_countdown;
      p = heap_shape(agent.heap, agent.heap.get(BaseIndex<ObjectRecord>::from_raw(current.handle())).shape).prototype;
    } else if (agent_charge(agent, 1)) {
      // No error is returned from here: the last loop charges again and throws if that charge
      // fails as well.
      break;
    } else if (current.tag() == Tag::Object) {
      p = heap_shape(agent.heap, agent.heap.get(BaseIndex<ObjectRecord>::from_raw(current.handle())).shape).prototype;
    } else {
      TryResult<Object> asked = object_try_get_prototype_of(agent, current);
      if (asked.kind() != TryResult<Object>::Kind::Answer) break;
      p = asked.value();
    }
    if (p.is_none()) return false;
    if (p == target) return true;
    current = p;
  }
  // From here on script code may run and handles may move, so the target is rooted and read back
  // for each comparison.
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, target);
  for (;;) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(p, object_internal_get_prototype_of(agent, current));
    if (p.is_none()) return false;
    if (p == scoped_object_get(agent, target_root)) return true;
    current = p;
  }
}

Completion<bool> iterator_complete(Agent& agent, Object result) {
  QW_TRY(done, get_through_key_cache(agent, result, kIterResultDoneKey));
  // A missing `done` reads as undefined and so counts as false; a value that is not a boolean is
  // converted, not refused.
  return to_boolean(agent.heap, done);
}

Completion<Object> require_iterator_result_object(Agent& agent, Value iterator, Value next) {
  QW_TRY(result, call(agent, next, iterator, {}));
  if (!result.is_object()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "The iterator result was not an object")};
  }
  return Object::make(result.tag(), result.handle());
}

Completion<std::uint32_t> iterator_to_list(Agent& agent, Object iterator, Value next) {
  // Pushed before the scope opens, so the list outlives the scope and the caller can use the
  // returned index.
  std::uint32_t list = scoped_collection_push(agent, MeterVec<Value>());
  RootScope scope(agent);
  ScopedIndex iterator_root = scoped_root_object(agent, iterator);
  RootWord next_root = scoped_root_value_word(agent, next);
  for (;;) {
    QW_TRY(result, require_iterator_result_object(agent, scoped_object_get(agent, iterator_root).value(),
                                                  scoped_value_get(agent, next_root)));
    // A scope for each pass gives the result's root back at its end, so the root stack does not
    // grow with the length of the iteration.
    RootScope step(agent);
    ScopedIndex result_root = scoped_root_object(agent, result);
    QW_TRY(done, iterator_complete(agent, result));
    if (done) return list;
    // Reading `done` may have run a getter, so the result is taken from its root again. The final
    // result never gets here, so its value is not read.
    QW_TRY(value, get_try_first(agent, scoped_object_get(agent, result_root), property_key_from_text(agent.heap, "value")));
    value_vec_push(agent, list, value);
  }
}

Completion<KeyVector> enumerable_own_string_keys(Agent& agent, ScopedIndex object) {
  Object o = scoped_object_get(agent, object);
  KeyVector out;
  // These kinds take the full forms, which may run script code, so their keys are kept in rooted
  // lists and the object is read from its root on every pass.
  if (o.tag() == Tag::Proxy || o.tag() == Tag::Module || o.tag() == Tag::EmbedderObject) {
    QW_TRY(all, object_internal_own_property_keys(agent, o));
    KeyVector kept;
    for (PropertyKey k : all) {
      if (is_string_or_integer_key(k)) kept.push_back(k);
    }
    RootScope scope(agent);
    std::uint32_t keys = scoped_root_property_key(agent, std::move(kept));
    std::uint32_t result = scoped_root_property_key(agent, KeyVector());
    std::uint32_t count = scoped_key_vec_len(agent, keys);
    for (std::uint32_t i = 0; i < count; ++i) {
      QW_TRY(d, object_internal_get_own_property(agent, scoped_object_get(agent, object), scoped_key_vec_get(agent, keys, i)));
      // A key may be gone by the time it is asked for; then `d` is empty and the key is left out.
      if (d && d->is_enumerable()) scoped_key_vec_push(agent, result, scoped_key_vec_get(agent, keys, i));
    }
    return scoped_key_vec_collect(agent, scoped_key_vec_iter(agent, result));
  }
  TryResult<KeyVector> all = object_try_own_property_keys(agent, o);
  // A typed array's list past the heap limit throws the allocation error.
  if (all.kind() == TryResult<KeyVector>::Kind::Thrown) return Thrown{all.error()};
  if (all.kind() != TryResult<KeyVector>::Kind::Answer) fatal_unreachable();
  for (PropertyKey k : all.value()) {
    if (!is_string_or_integer_key(k)) continue;
    auto d = object_try_get_own_property(agent, o, k);
    if (d.kind() != TryResult<std::optional<PropertyDescriptor>>::Kind::Answer) fatal_unreachable();
    if (d.value() && d.value()->is_enumerable()) out.push_back(k);
  }
  return out;
}

Completion<void> object_environment_set_mutable_binding_full(Agent& agent, Object bindings, PropertyKey name,
                                                             Value value, bool strict) {
  RootScope scope(agent);
  ScopedIndex b = scoped_root_object(agent, bindings);
  RootWord n = scoped_root_single_property_key(agent, name);
  RootWord v = scoped_root_value_word(agent, value);
  QW_TRY(still_exists, object_internal_has_property(agent, bindings, name));
  // Outside strict mode a binding that has vanished is not an error: the set goes on and may
  // create the property anew.
  if (!still_exists && strict) {
    Value place;
    Completion<Value> text = to_string(agent, scoped_object_get(agent, b).value());
    // The conversion may itself throw; its error is dropped for a fallback description, so that
    // the missing-property error is the one thrown.
    if (text.is_throw()) {
      place = string_from_text(agent.heap, value_fallback_description(agent.heap, scoped_object_get(agent, b).value()));
    } else {
      place = text.value();
    }
    return Thrown{throw_property_missing_error(agent, place, scoped_key_read(agent, n))};
  }
  Object o = scoped_object_get(agent, b);
  QW_TRY(ok, object_internal_set(agent, o, scoped_key_read(agent, n), scoped_value_get(agent, v), o.value()));
  if (!ok && strict) {
    return Thrown{throw_cannot_set_property(agent, scoped_object_get(agent, b).value(), scoped_key_read(agent, n))};
  }
  return {};
}

Completion<Value> promise_resolve_intrinsic(Agent& agent, Value x) { return promise_resolve(agent, x); }

// Every path returns the promise as a plain value, so a caller learns of a failure from its
// rejection and not from a thrown completion.
Completion<Value> async_from_sync_iterator_continuation(Agent& agent, Object result, Value promise, Object iterator,
                                                        bool close_on_rejection) {
  constexpr std::uint8_t kPromise = static_cast<std::uint8_t>(Tag::Promise);
  RootScope scope(agent);
  ScopedIndex promise_root = scoped_root_promise(agent, promise.handle());
  ScopedIndex iterator_root = scoped_root_object(agent, iterator);
  ScopedIndex result_root = scoped_root_object(agent, result);
  // A step that threw rejects the promise (still pending) with its error.
  auto rejected = [&](Value error) {
    std::uint32_t p = scoped_get_single(agent, promise_root, kPromise);
    if (promise_is_pending(agent.heap, p)) reject_promise(agent, p, error);
    return Value::heap(Tag::Promise, p);
  };
  Completion<bool> done = iterator_complete(agent, result);
  if (done.is_throw()) return rejected(done.error().value);
  Completion<Value> value = get_through_key_cache(agent, scoped_object_get(agent, result_root), kIterResultValueKey);
  if (value.is_throw()) return rejected(value.error().value);
  // A finished iterator needs no close, so `close` is false whenever `done` is true, whatever the
  // caller asked for.
  bool close = !done.value() && close_on_rejection;
  Completion<Value> wrapper = promise_resolve_intrinsic(agent, value.value());
  if (wrapper.is_throw()) {
    Value error = wrapper.error().value;
    if (close) error = iterator_close_with_error_scoped(agent, scoped_object_get(agent, iterator_root), error);
    return rejected(error);
  }
  std::uint32_t p = scoped_get_single(agent, promise_root, kPromise);
  // The last field carries `done` to the reaction: 1 when the result was final, else 0.
  ReactionHandler on_fulfilled{ReactionHandlerKind::AsyncFromSyncIteratorUnwrap, Value::undefined(), 0, done.value() ? 1u : 0u};
  ReactionHandler on_rejected = ReactionHandler::none();
  if (close) {
    // Gives the reaction the iterator itself, since a later rejection of the value comes after
    // this call has returned and its roots are gone.
    on_rejected = ReactionHandler{ReactionHandlerKind::AsyncFromSyncIteratorClose,
                                  scoped_object_get(agent, iterator_root).value(), 0, 0};
  }
  perform_promise_then(agent, wrapper.value().handle(), on_fulfilled, on_rejected, PromiseCapability{p, false});
  return Value::heap(Tag::Promise, p);
}

}  // namespace kelvo
