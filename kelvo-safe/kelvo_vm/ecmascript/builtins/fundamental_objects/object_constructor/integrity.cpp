// Object.preventExtensions, Object.freeze and Object.seal (SetIntegrityLevel),
// Object.isFrozen and Object.isSealed (TestIntegrityLevel). Both level
// operations make a first pass over the keys with the no-user-code forms,
// then, from the first key that pass cannot handle, a second pass with the
// full forms and the remaining keys rooted.
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_constructor/object_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/prevent_extensions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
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
  // A configurable property fails both levels, whatever its kind.
  if (d.is_configurable()) return false;
  // A non-configurable data property that is still writable passes for Sealed and fails for
  // Frozen; a non-configurable accessor passes for both.
  return level == IntegrityLevel::Sealed || d.is_accessor_descriptor() || d.writable != kFlagTrue;
}

// The descriptor that brings a property to the level: configurable false,
// and for a frozen data property writable false.
PropertyDescriptor level_descriptor(IntegrityLevel level, const std::optional<PropertyDescriptor>& current) {
  PropertyDescriptor d;
  d.configurable = kFlagFalse;
  // Writable is set only when the property is known to hold data: putting it on an accessor would
  // make the descriptor ask for a data property. Sealing passes no current descriptor, so only
  // configurable is set.
  if (level == IntegrityLevel::Frozen && current && !current->is_accessor_descriptor()) d.writable = kFlagFalse;
  return d;
}

// Makes the object non-extensible, then redefines its own properties one by one. Nothing is rolled
// back: a throw at the third key leaves the object non-extensible and the first two keys already
// changed.
Completion<Value> set_integrity_level(Agent& agent, Value v, IntegrityLevel level) {
  if (!v.is_object()) return v;
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, Object::make(v.tag(), v.handle()));
  // Comes before the keys are listed, so that no property can be added to an ordinary object after
  // the list is taken and so miss the level.
  QW_TRY(status, object_prevent_extensions(agent, scoped_object_get(agent, root)));
  if (!status) {
    return Thrown{error_from_static_message(
        agent, ErrorKind::TypeError, level == IntegrityLevel::Frozen ? "Could not freeze object" : "Could not seal object")};
  }
  QW_TRY(keys, object_internal_own_property_keys(agent, scoped_object_get(agent, root)));
  std::size_t i = 0;
  using K = TryResult<std::optional<PropertyDescriptor>>::Kind;
  for (; i < keys.size(); ++i) {
    Object o = scoped_object_get(agent, root);
    std::optional<PropertyDescriptor> current;
    // Only freezing has to know whether the property is data or accessor, so sealing skips the
    // read.
    if (level == IntegrityLevel::Frozen) {
      auto d = object_try_get_own_property(agent, o, keys[i]);
      // Leaving without advancing i makes the second pass start at this same key and repeat its
      // read and define.
      if (d.kind() == K::CannotAnswer) break;
      if (d.kind() == K::Thrown) return Thrown{d.error()};
      // A key that was listed but has no property now needs no change.
      if (!d.value()) continue;
      current = d.value();
    }
    TryResult<Done> defined = create_data_property_or_throw(agent, o, keys[i], level_descriptor(level, current));
    // The read may have succeeded for this key, but the second pass reads it again, since its full
    // forms can run user code that changes the property.
    if (defined.kind() == TryResult<Done>::Kind::CannotAnswer) break;
    if (defined.kind() == TryResult<Done>::Kind::Thrown) return Thrown{defined.error()};
  }
  // The first pass handled every key, including the case of no keys. The object is returned from
  // its root, so the result is its current handle.
  if (i == keys.size()) return scoped_object_get(agent, root).value();
  // With 5 keys and a stop at i = 3, the list holds the last 2, and j = 0 below is the old index
  // 3.
  std::uint32_t list = root_remaining_keys(agent, keys, i);
  std::uint32_t count = scoped_key_vec_len(agent, list);
  for (std::uint32_t j = 0; j < count; ++j) {
    std::optional<PropertyDescriptor> current;
    if (level == IntegrityLevel::Frozen) {
      // Object and key are fetched from their roots for each call, because the call before may
      // have run user code and moved them.
      QW_TRY(d, object_internal_get_own_property(agent, scoped_object_get(agent, root), scoped_key_vec_get(agent, list, j)));
      if (!d) continue;
      current = d;
    }
    QW_TRY(ok, object_internal_define_own_property(agent, scoped_object_get(agent, root),
                                                   scoped_key_vec_get(agent, list, j), level_descriptor(level, current)));
    // A refusal comes back as false rather than as a throw, so the TypeError naming the key is
    // made here.
    if (!ok) {
      std::string text = "Failed to defined property '";
      text += property_key_display(agent.heap, scoped_key_vec_get(agent, list, j));
      text += "' on object";
      return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, std::move(text))};
    }
  }
  return scoped_object_get(agent, root).value();
}

// Answers without changing the object, and stops at the first property that breaks the level. A
// value that is not an object counts as both sealed and frozen.
Completion<Value> test_integrity_level(Agent& agent, Value v, IntegrityLevel level) {
  if (!v.is_object()) return Value::boolean(true);
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, Object::make(v.tag(), v.handle()));
  QW_TRY(extensible, object_internal_is_extensible(agent, scoped_object_get(agent, root)));
  // An extensible object meets neither level, so its keys need not be listed.
  if (extensible) return Value::boolean(false);
  QW_TRY(keys, object_internal_own_property_keys(agent, scoped_object_get(agent, root)));
  std::size_t i = 0;
  using K = TryResult<std::optional<PropertyDescriptor>>::Kind;
  for (; i < keys.size(); ++i) {
    auto d = object_try_get_own_property(agent, scoped_object_get(agent, root), keys[i]);
    // Key i has not been judged yet; it becomes the first key of the rooted list.
    if (d.kind() == K::CannotAnswer) break;
    if (d.kind() == K::Thrown) return Thrown{d.error()};
    // A key without a property is passed over, since there is nothing left that could break the
    // level.
    if (d.value() && !meets_level(*d.value(), level)) return Value::boolean(false);
  }
  // A non-extensible object with no own keys ends here as true for both levels.
  if (i == keys.size()) return Value::boolean(true);
  std::uint32_t list = root_remaining_keys(agent, keys, i);
  std::uint32_t count = scoped_key_vec_len(agent, list);
  for (std::uint32_t j = 0; j < count; ++j) {
    QW_TRY(d, object_internal_get_own_property(agent, scoped_object_get(agent, root), scoped_key_vec_get(agent, list, j)));
    // The same test as in the first pass, now on a descriptor that user code, such as a proxy
    // trap, may have supplied.
    if (d && !meets_level(*d, level)) return Value::boolean(false);
  }
  return Value::boolean(true);
}

}  // namespace

namespace behaviours {

Completion<Value> Object_preventExtensions(Agent& agent, Value, ArgumentsList arguments) {
  Value v = arguments.empty() ? Value::undefined() : arguments[0];
  // A value that is not an object is handed back unchanged, without an error; a missing argument
  // gives undefined.
  if (!v.is_object()) return v;
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, Object::make(v.tag(), v.handle()));
  // The object is rooted across this call because a proxy can run user code in it; false means the
  // object refused.
  QW_TRY(status, object_prevent_extensions(agent, scoped_object_get(agent, root)));
  if (!status) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Could not prevent extensions")};
  return scoped_object_get(agent, root).value();
}

Completion<Value> Object_freeze(Agent& agent, Value, ArgumentsList arguments) {
  // A missing argument becomes undefined, which set_integrity_level returns as it is.
  return set_integrity_level(agent, arguments.empty() ? Value::undefined() : arguments[0], IntegrityLevel::Frozen);
}

Completion<Value> Object_seal(Agent& agent, Value, ArgumentsList arguments) {
  return set_integrity_level(agent, arguments.empty() ? Value::undefined() : arguments[0], IntegrityLevel::Sealed);
}

Completion<Value> Object_isFrozen(Agent& agent, Value, ArgumentsList arguments) {
  // A missing argument becomes undefined, which is not an object, so the answer is true.
  return test_integrity_level(agent, arguments.empty() ? Value::undefined() : arguments[0], IntegrityLevel::Frozen);
}

Completion<Value> Object_isSealed(Agent& agent, Value, ArgumentsList arguments) {
  return test_integrity_level(agent, arguments.empty() ? Value::undefined() : arguments[0], IntegrityLevel::Sealed);
}

}  // namespace behaviours

}  // namespace kelvo
