// Object.isFrozen and Object.isSealed (TestIntegrityLevel): a first pass over
// the keys with the no-user-code [[GetOwnProperty]], then, from the first key
// it cannot answer, a second pass with the full form and the keys rooted.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

enum class IntegrityLevel : std::uint8_t { Sealed, Frozen };

// False when the property breaks the level (an accessor has no writable
// field, so only its configurable field counts).
bool meets_level(const PropertyDescriptor& d, IntegrityLevel level) {
  if (d.is_configurable()) return false;
  return level == IntegrityLevel::Sealed || d.is_accessor_descriptor() || d.writable != kFlagTrue;
}

Completion<Value> test_integrity_level(Agent& agent, Value v, IntegrityLevel level) {
  if (!v.is_object()) return Value::boolean(true);
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, Object::make(v.tag(), v.handle()));
  QW_TRY(extensible, object_internal_is_extensible(agent, scoped_object_get(agent, root)));
  if (extensible) return Value::boolean(false);
  QW_TRY(keys, object_internal_own_property_keys(agent, scoped_object_get(agent, root)));
  std::size_t i = 0;
  using K = TryResult<std::optional<PropertyDescriptor>>::Kind;
  for (; i < keys.size(); ++i) {
    auto d = object_try_get_own_property(agent, scoped_object_get(agent, root), keys[i]);
    if (d.kind() == K::CannotAnswer) break;
    if (d.kind() == K::Thrown) return Thrown{d.error()};
    if (d.value() && !meets_level(*d.value(), level)) return Value::boolean(false);
  }
  if (i == keys.size()) return Value::boolean(true);
  KeyVector remaining;
  remaining.reserve_exact(keys.size() - i);
  for (std::size_t j = i; j < keys.size(); ++j) remaining.push_back(keys[j]);
  keys = KeyVector();
  std::uint32_t list = scoped_root_property_key(agent, std::move(remaining));
  std::uint32_t count = scoped_key_vec_len(agent, list);
  for (std::uint32_t j = 0; j < count; ++j) {
    QW_TRY(d, object_internal_get_own_property(agent, scoped_object_get(agent, root), scoped_key_vec_get(agent, list, j)));
    if (d && !meets_level(*d, level)) return Value::boolean(false);
  }
  return Value::boolean(true);
}

}  // namespace

namespace behaviours {

Completion<Value> Object_isFrozen(Agent& agent, Value, ArgumentsList arguments) {
  return test_integrity_level(agent, arguments.empty() ? Value::undefined() : arguments[0], IntegrityLevel::Frozen);
}

Completion<Value> Object_isSealed(Agent& agent, Value, ArgumentsList arguments) {
  return test_integrity_level(agent, arguments.empty() ? Value::undefined() : arguments[0], IntegrityLevel::Sealed);
}

}  // namespace behaviours

}  // namespace kelvo
