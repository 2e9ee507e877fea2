/*
 * Builds error values with their message texts, and completes, checks and unroots property
 * descriptors. The builders return the error as a plain value and throw nothing themselves, so the
 * caller has to wrap it. The compatibility check is where the two halves meet: it turns a storage
 * failure into one of these errors.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

// The result is an owned copy, so it doesn't depend on the heap's bytes once it is returned.
std::string string_as_wtf8(Agent& agent, Value string) {
  std::string_view bytes = string_bytes(agent.heap, string);
  return std::string(wtf8_to_string_lossy(bytes).text());
}

Value throw_uninitialized_binding_error(Agent& agent, Value name) {
  return error_from_owned_message(agent, ErrorKind::ReferenceError,
                                  "attempted to access uninitialized binding " + string_as_wtf8(agent, name));
}

Value throw_property_missing_error(Agent& agent, Value place, PropertyKey key) {
  std::string text = "Property '" + property_key_display(agent.heap, key) + "' does not exist in ";
  text += string_as_wtf8(agent, place);
  text += ".";
  return error_from_owned_message(agent, ErrorKind::ReferenceError, std::move(text));
}

Value throw_cannot_set_property(Agent& agent, Value base, PropertyKey key) {
  Heap& heap = agent.heap;
  std::string description;
  // Objects and other values are described by different helpers, so the text after "of" depends on
  // the kind of base.
  if (base.is_object()) {
    description = value_fallback_description(heap, base);
  } else {
    description = value_message_text(agent, base);
  }
  return error_from_owned_message(agent, ErrorKind::TypeError,
                                  "Could not set property '" + property_key_display(heap, key) + "' of " + description + ".");
}

Value throw_cannot_set_property_key(Agent& agent, PropertyKey key) {
  return error_from_owned_message(agent, ErrorKind::TypeError,
                                  "Could not set property '" + property_key_display(agent.heap, key) + "'.");
}

// Both messages are static texts, so no message string has to be put together after an allocation
// has just failed.
Value storage_failure_error(Agent& agent, AllocError failure) {
  return error_from_static_message(agent, ErrorKind::RangeError,
                                   failure.kind == AllocError::Kind::CapacityOverflow
                                       ? "memory allocation failed because the computed capacity exceeded the "
                                         "collection's maximum"
                                       : "memory allocation failed because the memory allocator returned an error");
}

// Fields already present are kept. A descriptor with only a getter gains an undefined setter and
// false for enumerable and configurable, but no value or writable; an empty one counts as generic
// and is completed as a data descriptor.
void complete_property_descriptor(PropertyDescriptor& d) {
  if (d.is_generic_descriptor() || d.is_data_descriptor()) {
    if (!d.has_value()) d.value = Value::undefined();
    if (!d.has_writable()) d.writable = kFlagFalse;
  } else {
    if (!d.has_get()) d.get = Value::undefined();
    if (!d.has_set()) d.set = Value::undefined();
  }
  if (!d.has_enumerable()) d.enumerable = kFlagFalse;
  if (!d.has_configurable()) d.configurable = kFlagFalse;
}

Completion<bool> is_compatible_property_descriptor(Agent& agent, bool extensible, const PropertyDescriptor& d,
                                                   const std::optional<PropertyDescriptor>& current) {
  // No object is passed, so the validation has nothing to write to and the key is only a
  // placeholder.
  AllocResult<bool> r = validate_and_apply_property_descriptor(agent, std::nullopt, PropertyKey::from_value_unchecked(kEmptyString),
                                                               extensible, d, current);
  // A refused define comes back as false, not as an error; only a storage failure is thrown.
  if (!r.ok()) return Thrown{storage_failure_error(agent, r.error())};
  return r.value();
}

// The three flags are copied directly, as they hold no heap handles. The getter, setter and value
// may sit in root slots and are taken out one by one.
PropertyDescriptor property_descriptor_unroot(Agent& agent, const ScopedPropertyDescriptor& s) {
  PropertyDescriptor d;
  d.writable = s.writable;
  d.enumerable = s.enumerable;
  d.configurable = s.configurable;
  auto take = [&](ScopedPropertyDescriptor::Accessor state, ScopedIndex slot) -> Value {
    switch (state) {
      case ScopedPropertyDescriptor::Accessor::Absent:
        // Absent gives the empty value and Undefined the language's undefined, so a field that was
        // never given stays distinct from one explicitly set to undefined.
        return Value();
      case ScopedPropertyDescriptor::Accessor::Undefined:
        return Value::undefined();
      case ScopedPropertyDescriptor::Accessor::Function:
        break;
    }
    // Only the Function state reaches this point, so the slot is not read for the other two.
    return scoped_object_take(agent, slot).value();
  };
  // Taken in the reverse order of rooting, so that the stack shrinks.
  d.set = take(s.set_state, s.set);
  d.get = take(s.get_state, s.get);
  // The value is taken last because it was rooted first; moving this above the accessors would
  // break the stack order.
  if (s.value) d.value = scoped_value_take(agent, *s.value);
  return d;
}

}  // namespace kelvo
