/*
 * Converts script objects to property descriptor records and back. Reading an object can run user
 * code through getters and proxy traps, so the object and the values read so far stay rooted, and
 * the record is filled only after the last read. Writing collects the present fields in a fixed
 * order, grows a shape from the realm's Object prototype key by key, and creates the object from
 * both.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"

#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Completion<PropertyDescriptor> to_property_descriptor(Agent& agent, Value v) {
  if (!v.is_object()) {
    return Thrown{error_from_owned_message(agent, ErrorKind::TypeError,
                                           "Property descriptor must be an object, got '" + value_message_text(agent, v) + "'.")};
  }
  RootScope scope(agent);
  ScopedIndex object_root = scoped_root_object(agent, Object::make(v.tag(), v.handle()));
  // Scripts can observe this order through getters and traps. The index also ties the name to
  // `flags` and `held`: 0, 1 and 3 are booleans, 2, 4 and 5 are values, so a reordering has to
  // change the tests on `i` and the reads after the loop too.
  static constexpr std::string_view kFields[6] = {"enumerable", "configurable", "value", "writable", "get", "set"};
  std::uint8_t flags[6] = {kFlagAbsent, kFlagAbsent, kFlagAbsent, kFlagAbsent, kFlagAbsent, kFlagAbsent};
  // Value, getter and setter, rooted while the later reads run.
  std::optional<RootWord> held[6];
  for (int i = 0; i < 6; ++i) {
    PropertyKey key = property_key_from_text(agent.heap, kFields[i]);
    QW_TRY(present, object_internal_has_property(agent, scoped_object_get(agent, object_root), key));
    // A missing field stays absent, unlike one that is present but undefined: `{value: undefined}`
    // yields a descriptor that has a value.
    if (!present) continue;
    QW_TRY(field, get(agent, scoped_object_get(agent, object_root), key));
    if (i == 0 || i == 1 || i == 3) {
      flags[i] = PropertyDescriptor::flag(to_boolean(agent.heap, field));
    } else {
      // An undefined accessor is accepted and counts as present. The test follows each read
      // directly, so a bad `get` throws before `set` is looked up.
      if (i >= 4 && !field.is_undefined() && !value_to_callable(agent, field)) {
        return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                                i == 4 ? "getter is not callable" : "setter is not callable")};
      }
      held[i] = scoped_root_value_word(agent, field);
    }
  }
  PropertyDescriptor d;
  d.enumerable = flags[0];
  d.configurable = flags[1];
  d.writable = flags[3];
  if (held[2]) d.value = scoped_value_get(agent, *held[2]);
  if (held[4]) d.get = scoped_value_get(agent, *held[4]);
  if (held[5]) d.set = scoped_value_get(agent, *held[5]);
  // Presence decides, not content: `{get: undefined, writable: false}` is rejected as well.
  if (d.is_accessor_descriptor() && (d.has_value() || d.has_writable())) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Over-defined property descriptor")};
  }
  return d;
}

Object from_property_descriptor(Agent& agent, const PropertyDescriptor& d) {
  Heap& heap = agent.heap;
  std::vector<PropertyEntry> entries;
  entries.reserve(4);
  auto add = [&](std::string_view name, Value v) {
    PropertyEntry e;
    e.key = property_key_from_text(heap, name);
    e.value = v;
    entries.push_back(e);
  };
  // Absent would come out as false here, so each call below is guarded by its `has_` test.
  auto boolean = [](std::uint8_t f) { return Value::boolean(f == kFlagTrue); };
  if (d.has_value()) add("value", d.value);
  if (d.has_writable()) add("writable", boolean(d.writable));
  if (d.has_get()) add("get", d.get);
  if (d.has_set()) add("set", d.set);
  if (d.has_enumerable()) add("enumerable", boolean(d.enumerable));
  if (d.has_configurable()) add("configurable", boolean(d.configurable));
  Object proto = realm_intrinsic_default_prototype(heap.get(agent_current_realm(agent)).intrinsics,
                                                   PrototypeIntrinsicId::ObjectPrototype);
  ShapeWord shape = shape_root_for_prototype(agent, proto);
  for (const PropertyEntry& e : entries) {
    auto next = shape_add_key(heap, shape, e.key);
    // The function returns a plain Object and cannot report a failure, so a key that cannot be
    // added ends the engine.
    if (!next.ok()) engine_fatal("Should perform GC here");
    shape = next.value();
  }
  return Object::make(Tag::Object, ordinary_object_create(agent, shape, entries).raw());
}

}  // namespace kelvo
