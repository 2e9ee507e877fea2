/*
 * Decides whether array iteration still behaves as built in, by comparing the functions in use
 * with those stored in the running realm's intrinsics. Property reads go through the try form with
 * the key's lookup cache. A read that cannot be answered without user code gives the answer that
 * rules the shortcut out: false for the array's own check, true for the return check.
 */
#include "kelvo-safe/kelvo_vm/engine/rootable/intrinsic_guards.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"

namespace kelvo {

namespace {

const RealmIntrinsics& running_intrinsics(Agent& agent) { return agent.heap.get(agent_current_realm(agent)).intrinsics; }

Value array_values_function(Agent& agent) {
  return intrinsic_function(running_intrinsics(agent), IntrinsicFunction::ArrayPrototype_values).value();
}

// A no-user-code read of `key` through the key's lookup cache.
TryResult<TryGetResult> read_without_user_code(Agent& agent, Object o, PropertyKey key) {
  return object_try_get(agent, o, key, property_lookup_cache_for_key(agent, key));
}

}  // namespace

bool array_property_is_intrinsic(Agent& agent, BaseIndex<ArrayRecord> array) {
  PropertyKey key = PropertyKey::from_value_unchecked(
      Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  (void)agent.heap.get(array);
  TryResult<TryGetResult> r = read_without_user_code(agent, Object::make(Tag::Array, array.raw()), key);
  if (r.kind() != TryResult<TryGetResult>::Kind::Answer || r.value().kind != TryGetResult::Kind::Value) return false;
  // An array whose iterator is another realm's values function fails here, since the comparison is
  // with the running realm's own.
  return r.value().value == array_values_function(agent) && array_iterator_next_is_intrinsic(agent);
}

std::uint32_t array_iteration_is_intrinsic(Agent& agent, Value value, Value method) {
  // The caller has already read `method`, so this check reads no property of the array itself.
  if (value.tag() != Tag::Array || method != array_values_function(agent)) return 0;
  return array_iterator_next_is_intrinsic(agent) ? value.handle() : 0;
}

bool array_iterator_has_return(Agent& agent) {
  Object proto = intrinsic_object(running_intrinsics(agent), IntrinsicObject::ArrayIteratorPrototype);
  TryResult<TryGetResult> r = read_without_user_code(agent, proto, property_key_from_text(agent.heap, "return"));
  // True is the careful answer: it leaves the close in place, whereas false lets it be skipped.
  if (r.kind() != TryResult<TryGetResult>::Kind::Answer) return true;
  switch (r.value().kind) {
    case TryGetResult::Kind::Unset:
      return false;
    case TryGetResult::Kind::Value:
      return !r.value().value.is_undefined() && !r.value().value.is_null();
    case TryGetResult::Kind::Getter:
    case TryGetResult::Kind::Proxy:
      break;
  }
  return true;
}

}  // namespace kelvo
