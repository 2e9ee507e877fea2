/*
 * Creates plain builtin functions outside the intrinsic tables, answers the prototype of the
 * function kinds and defines three small behaviours. A new function is a record with its name, a
 * length of at most 255 and its routine; a backing object joins it when the prototype is not the
 * default or the length does not fit. The prototype lookup reads that backing object first and
 * falls back to the default of the kind.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builders/builtin_function_builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

namespace behaviours {

Completion<Value> function_prototype_returns_undefined(Agent&, Value, ArgumentsList) { return Value::undefined(); }

Completion<Value> throw_type_error(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                    "'caller', 'callee', and 'arguments' properties may not be accessed on strict mode "
                                    "functions or the arguments objects for calls to them")};
}

Completion<Value> return_this_value(Agent&, Value this_value, ArgumentsList) { return this_value; }

}  // namespace behaviours

namespace {

// The entry of a property that can be neither written nor enumerated but stays configurable, as
// the "length" and "name" of functions are; configurable is left at the entry's default.
PropertyEntry readonly_configurable(Heap& heap, std::string_view text, Value value) {
  PropertyEntry e;
  e.writable = false;
  e.enumerable = false;
  e.key = PropertyKey::from_value_unchecked(string_from_text(heap, text));
  e.value = value;
  return e;
}

}  // namespace

BaseIndex<BuiltinFunctionRecord> create_builtin_function(Agent& agent, PlainBehaviour behaviour,
                                                         const BuiltinFunctionDescription& d) {
  // Realm 0 asks for the running context's realm, which is why a context must be on the stack in
  // that case.
  BaseIndex<RealmRecord> realm =
      d.realm == 0 ? agent_current_realm(agent) : BaseIndex<RealmRecord>::from_raw(d.realm);
  Heap& heap = agent.heap;
  // The prefix is joined with one space: prefix "get" and name "size" give "get size".
  Value name = d.prefix ? string_from_owned(heap, std::string(*d.prefix) + " " + std::string(d.name))
                        : string_from_text(heap, d.name);
  // The record's length is one byte. A length of 300 is stored as 255 here and forces a backing
  // object, whose "length" property holds 300.
  std::uint8_t length = d.length > 255 ? 255 : static_cast<std::uint8_t>(d.length);
  BackingSlot backing;
  bool needs_backing = d.length > 255;
  Object prototype = d.prototype;
  if (!prototype.is_none()) {
    Object function_prototype = intrinsic_function(heap.get(realm).intrinsics, IntrinsicFunction::FunctionPrototype);
    // Naming %Function.prototype% outright is the same as naming none: neither needs a backing
    // object by itself.
    if (prototype != function_prototype) needs_backing = true;
  } else if (needs_backing) {
    // A long length needs a backing object even with the default prototype, and its shape must
    // then be given that prototype explicitly.
    prototype = intrinsic_function(heap.get(realm).intrinsics, IntrinsicFunction::FunctionPrototype);
  }
  if (needs_backing) {
    PropertyEntry entries[2] = {readonly_configurable(heap, "length", number_from_f64(heap, d.length)),
                                readonly_configurable(heap, "name", name)};
    ShapeWord shape = shape_root_for_prototype(agent, prototype);
    // The keys enter the shape in the order of `entries`, which is passed along with it below, so
    // each value lines up with its key. A failed shape step is fatal, not a thrown error.
    for (const PropertyEntry& e : entries) {
      auto next = shape_add_key(heap, shape, e.key);
      if (!next.ok()) engine_fatal("Should perform GC here");
      shape = next.value();
    }
    backing = ordinary_object_create(agent, shape, entries);
  }
  BuiltinFunctionRecord record;
  // This is the value of BehaviourKind::Plain and must agree with the stored_plain calls around
  // it, as the erased routine is called by its kind.
  record.behaviour_kind = 0;
  record.behaviour = stored_plain(behaviour).routine;
  record.name = name;
  record.realm = realm;
  record.backing = backing;
  record.fast_path_id = builtin_behaviour_id(stored_plain(behaviour));
  record.length = length;
  heap.charge(sizeof(BuiltinFunctionRecord));
  return heap.push(std::move(record));
}

namespace {

template <class K>
Object kind_prototype_of(Agent& agent, Object o) {
  // A function has no backing object until something about it departs from the default, so an
  // empty slot means the default prototype of its kind.
  BackingSlot backing = kind_backing_slot<K>(agent.heap, o);
  if (!backing.is_none()) return ordinary_shape_prototype(agent.heap, backing.get());
  return object_default_prototype(agent, o);
}

}  // namespace

Object function_kind_get_prototype_of(Agent& agent, Object function) {
  switch (function.tag()) {
    case Tag::BoundFunction:
      return kind_prototype_of<ObjectKind<Tag::BoundFunction>>(agent, function);
    case Tag::BuiltinFunction:
      return kind_prototype_of<ObjectKind<Tag::BuiltinFunction>>(agent, function);
    case Tag::ECMAScriptFunction:
      return kind_prototype_of<ObjectKind<Tag::ECMAScriptFunction>>(agent, function);
    case Tag::BuiltinConstructorFunction:
      return kind_prototype_of<ObjectKind<Tag::BuiltinConstructorFunction>>(agent, function);
    case Tag::BuiltinPromiseResolvingFunction:
      return kind_prototype_of<ObjectKind<Tag::BuiltinPromiseResolvingFunction>>(agent, function);
    case Tag::BuiltinPromiseFinallyFunction:
      return kind_prototype_of<ObjectKind<Tag::BuiltinPromiseFinallyFunction>>(agent, function);
    default:
      // Objects of other tags must not get here: this is a fatal error, not an empty answer.
      fatal_unreachable();
  }
}

}  // namespace kelvo
