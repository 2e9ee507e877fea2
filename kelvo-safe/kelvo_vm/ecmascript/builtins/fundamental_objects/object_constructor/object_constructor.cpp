/*
 * Implements the Object constructor and most of its static functions, plus the key-list and
 * iterator helpers that the grouping and integrity functions share. An entry point checks or
 * converts its arguments, roots what it still needs, and then calls the object's internal methods.
 * Those calls can run user code or allocate, so objects, keys and descriptors are read back from
 * their roots afterwards instead of being kept as plain handles. Several paths try a form that
 * runs no user code first and take the full form only when that one cannot answer. Helpers that
 * return roots rely on a scope opened by their caller.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_constructor/object_constructor.h"

#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/prevent_extensions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

// Rebuilds the object from tag and handle without a check, so the value must already be known to
// be an object.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }
// Reads a missing argument as undefined, so the functions below need no count checks.
Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

Thrown type_error_naming(Agent& agent, Value v, std::string_view suffix) {
  return Thrown{error_from_owned_message(agent, ErrorKind::TypeError, value_message_text(agent, v) + std::string(suffix))};
}

// Takes the prototype from the realm running now, so objects made in different realms get
// different prototypes.
Object running_object_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(agent.heap.get(agent_current_realm(agent)).intrinsics,
                                           PrototypeIntrinsicId::ObjectPrototype);
}

// A prototype of Object::none() gives an object without one, as Object.create(null) needs.
Object new_plain_object(Agent& agent, Object prototype) {
  return Object::make(Tag::Object, ordinary_object_create_empty(agent, prototype).raw());
}

// ToPropertyKey; the key comes back rooted in the caller's scope.
Completion<RootWord> rooted_property_key(Agent& agent, Value v) {
  // Primitive keys are settled here; what remains, such as an object with its own toString, goes
  // through the full conversion, which can run user code.
  if (auto key = primitive_try_to_property_key(agent, v)) return scoped_root_single_property_key(agent, *key);
  QW_TRY(key, to_property_key(agent, v));
  return scoped_root_single_property_key(agent, key);
}

// [[GetOwnProperty]]: the try form first, the full form when it cannot
// answer (the caller has rooted what it still needs).
Completion<std::optional<PropertyDescriptor>> get_own_property(Agent& agent, Object o, PropertyKey key) {
  auto fast = object_try_get_own_property(agent, o, key);
  using K = TryResult<std::optional<PropertyDescriptor>>::Kind;
  if (fast.kind() == K::Answer) return fast.value();
  // A throw from the try form is final; running the full form after it would perform the operation
  // twice.
  if (fast.kind() == K::Thrown) return Thrown{fast.error()};
  return object_internal_get_own_property(agent, o, key);
}

// [[OwnPropertyKeys]]: the try form first, then the full form.
Completion<KeyVector> own_property_keys(Agent& agent, Object o) {
  TryResult<KeyVector> fast = object_try_own_property_keys(agent, o);
  if (fast.kind() == TryResult<KeyVector>::Kind::Answer) return fast.take_value();
  if (fast.kind() == TryResult<KeyVector>::Kind::Thrown) return Thrown{fast.error()};
  return object_internal_own_property_keys(agent, o);
}

// ToObject(argument 0), ToPropertyKey(argument 1) with the object rooted
// across the conversion, then its own property (getOwnPropertyDescriptor
// and hasOwn).
Completion<std::optional<PropertyDescriptor>> own_property_of_arguments(Agent& agent, ArgumentsList arguments) {
  // The object conversion comes first, so undefined or null throws before any user code in the
  // key's conversion can run.
  QW_TRY(obj, to_object(agent, argument(arguments, 0)));
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, obj);
  QW_TRY(key, rooted_property_key(agent, argument(arguments, 1)));
  // Both are read from their roots only now, since converting the key may have caused a
  // collection.
  return get_own_property(agent, scoped_object_get(agent, root), scoped_key_read(agent, key));
}

bool is_symbol_key(PropertyKey k) { return k.tag_byte() == static_cast<std::uint8_t>(Tag::Symbol); }

// GetOwnPropertyKeys(O, type) as an Array: string keys (integer keys as
// their decimal text) or symbol keys.
Completion<Value> own_keys_array(Agent& agent, Value o, bool symbols) {
  QW_TRY(obj, to_object(agent, o));
  QW_TRY(keys, object_internal_own_property_keys(agent, obj));
  MeterVec<Value> kept;
  for (PropertyKey k : keys) {
    // Private names are left out of both lists. With symbols false, both strings and integer keys
    // pass, as neither carries the Symbol tag.
    if (k.is_private_name() || is_symbol_key(k) != symbols) continue;
    kept.push_back(k.as_value());
  }
  return key_values_to_array(agent, std::move(kept));
}

}  // namespace

// Turns property keys into an array of values, with integer keys as text: [1, "a"] becomes ["1",
// "a"]. Strings and symbols keep their places unchanged.
Value key_values_to_array(Agent& agent, MeterVec<Value> keys) {
  // Only integer keys need a text made (which may collect); a list of
  // strings and symbols goes straight into the array.
  bool texts = true;
  for (Value v : keys) texts = texts && v.tag() != Tag::Integer;
  if (texts) return create_array_from_list(agent, keys);
  RootScope scope(agent);
  // While the list is on the collection stack, a collection caused by making one text can still
  // find and update the other keys.
  std::uint32_t list = scoped_collection_push(agent, std::move(keys));
  std::uint32_t count = value_vec_len(agent, list);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The vector is looked up again at each use, so no reference into the collection stack is held
    // while a text is made.
    Value v = agent.scoped_collections.value_vector_at(list)[i];
    if (v.tag() != Tag::Integer) continue;
    Value text = property_key_into_value(agent.heap, PropertyKey::from_value_unchecked(v));
    agent.scoped_collections.value_vector_at(list)[i] = text;
  }
  MeterVec<Value> out = scoped_collection_take(agent, list);
  return create_array_from_list(agent, out);
}

// Moves the keys from position from onwards into a rooted list and returns its position on the
// collection stack. The caller's vector is emptied, so its keys must not be used afterwards. from
// must not exceed the key count, or the reserved size would wrap around.
std::uint32_t root_remaining_keys(Agent& agent, KeyVector& keys, std::size_t from) {
  KeyVector remaining;
  remaining.reserve_exact(keys.size() - from);
  for (std::size_t j = from; j < keys.size(); ++j) remaining.push_back(keys[j]);
  keys = KeyVector();
  return scoped_root_property_key(agent, std::move(remaining));
}

// Opens no scope of its own: both roots belong to the scope the caller has open, and the record is
// valid only as long as that scope.
Completion<RootedIterator> get_rooted_iterator(Agent& agent, Value value) {
  QW_TRY(record, get_iterator_from_method(agent, value));
  // An iterator without a next method is stored as undefined, so the root has a value in either
  // case.
  Value next = record.next_method.is_none() ? Value::undefined() : record.next_method.get()->value();
  RootWord next_root = scoped_root_value_word(agent, next);
  return RootedIterator{scoped_root_object(agent, record.iterator), next_root};
}

// Builds a fresh iterator record from the roots for each step, because user code between two steps
// may have moved the iterator or its next method. An empty result means the iteration is done,
// which keeps it apart from an item whose value is undefined.
Completion<std::optional<Value>> rooted_iterator_step_value(Agent& agent, const RootedIterator& record) {
  IteratorRecord current{scoped_object_get(agent, record.iterator),
                         iterator_next_method_of(agent, scoped_value_get(agent, record.next))};
  QW_TRY(step, iterator_next_result(agent, current));
  if (step.done) return std::optional<Value>();
  return std::optional<Value>(step.value);
}

// Works in two passes: all descriptors are read and converted first, and only then is the target
// changed. If the second of two descriptors is malformed, the first property is not defined
// either. A refusal during the second pass does leave the earlier definitions in place.
Completion<Value> object_define_properties(Agent& agent, Object object, Value properties) {
  RootScope scope(agent);
  ScopedIndex target = scoped_root_object(agent, object);
  QW_TRY(props_object, to_object(agent, properties));
  ScopedIndex props = scoped_root_object(agent, props_object);
  QW_TRY(keys, object_internal_own_property_keys(agent, props_object));
  std::uint32_t list = scoped_root_property_key(agent, std::move(keys));
  std::uint32_t count = scoped_key_vec_len(agent, list);
  // Holds the key's position in the rooted list and a rooted descriptor, as plain keys and values
  // could go stale while later getters run.
  std::vector<std::pair<std::uint32_t, ScopedPropertyDescriptor>> pending;
  // A step per key read and per property defined.
  for (std::uint32_t i = 0; i < count; ++i) {
    // Charged per key, so a very long property list can be stopped midway by the agent's limit.
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(own, get_own_property(agent, scoped_object_get(agent, props), scoped_key_vec_get(agent, list, i)));
    // Keys that are not enumerable, or whose property a getter has removed since the listing,
    // define nothing.
    if (!own || !own->is_enumerable()) continue;
    // Can run a getter, so the key and the object are both taken from their roots.
    QW_TRY(descriptor_object,
           get(agent, scoped_object_get(agent, props), scoped_key_vec_get(agent, list, i)));
    QW_TRY(descriptor, to_property_descriptor(agent, descriptor_object));
    pending.emplace_back(i, property_descriptor_to_scoped(agent, descriptor));
  }
  // Follows the order of the key list. The positions may have gaps: with keys a, b, c and b not
  // enumerable, pending holds 0 and 2.
  for (const auto& [i, rooted] : pending) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY_VOID(define_property_or_throw_rooted(agent, scoped_object_get(agent, target),
                                                scoped_key_vec_get(agent, list, i),
                                                property_descriptor_unroot(agent, rooted)));
  }
  return scoped_object_get(agent, target).value();
}

namespace behaviours {

// Serves both plain calls and construction. When new_target is another function than the running
// one, as in a class extending Object, the arguments are ignored and an empty object with that
// function's prototype is made.
Completion<Value> Object_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (!new_target.is_none()) {
    // The running context is read at size - 1, which would wrap around on an empty stack.
    if (!agent_has_running_context(agent)) panic_agent_corrupted();
    Value active = agent.execution_contexts[agent.execution_contexts.size() - 1].function;
    if (!active.is_object() || !object_eq(as_object(active), new_target)) {
      QW_TRY(prototype, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::ObjectPrototype));
      // When the lookup yields no particular prototype, the running realm's Object.prototype takes
      // its place.
      return new_plain_object(agent, prototype.is_none() ? running_object_prototype(agent) : prototype).value();
    }
  }
  Value value = argument(arguments, 0);
  if (value.is_undefined() || value.is_null()) return new_plain_object(agent, running_object_prototype(agent)).value();
  // Reached for values other than undefined and null: an object comes back as itself, a primitive
  // as its wrapper object.
  QW_TRY(object, to_object(agent, value));
  return object.value();
}

Completion<Value> Object_create(Agent& agent, Value, ArgumentsList arguments) {
  Value o = argument(arguments, 0);
  // Null is accepted here because it asks for an object without a prototype; undefined and other
  // primitives throw.
  if (!o.is_null() && !o.is_object()) return type_error_naming(agent, o, " is not an object or null");
  Value properties = argument(arguments, 1);
  RootScope scope(agent);
  // Rooted before the new object is made, since that allocation may cause a collection.
  RootWord properties_root = scoped_root_value_word(agent, properties);
  Object created = new_plain_object(agent, o.is_null() ? Object::none() : as_object(o));
  // Only undefined skips the definitions; null goes on and throws when it is converted to an
  // object.
  if (properties.is_undefined()) return created.value();
  return object_define_properties(agent, created, scoped_value_get(agent, properties_root));
}

Completion<Value> Object_defineProperties(Agent& agent, Value, ArgumentsList arguments) {
  Value o = argument(arguments, 0);
  // The target is checked before the properties are looked at, so a primitive target throws
  // without running their getters.
  if (!o.is_object()) return type_error_naming(agent, o, " is not an object");
  return object_define_properties(agent, as_object(o), argument(arguments, 1));
}

// Goes in a fixed order that user code can observe: target check, key conversion, descriptor
// conversion, definition. The target object is returned.
Completion<Value> Object_defineProperty(Agent& agent, Value, ArgumentsList arguments) {
  Value o = argument(arguments, 0);
  if (!o.is_object()) return type_error_naming(agent, o, " is not an object");
  RootScope scope(agent);
  ScopedIndex target = scoped_root_object(agent, as_object(o));
  // The attributes must survive the key conversion below, which can run user code.
  RootWord attributes = scoped_root_value_word(agent, argument(arguments, 2));
  QW_TRY(key, rooted_property_key(agent, argument(arguments, 1)));
  Value attributes_value = scoped_value_get(agent, attributes);
  TryResult<PropertyDescriptor> fast = try_to_property_descriptor(agent, attributes_value);
  // Only a form that cannot answer leads to the full conversion; an error found by the try form is
  // thrown at once.
  if (fast.kind() == TryResult<PropertyDescriptor>::Kind::Thrown) return Thrown{fast.error()};
  PropertyDescriptor descriptor;
  if (fast.kind() == TryResult<PropertyDescriptor>::Kind::Answer) {
    descriptor = fast.value();
  } else {
    QW_TRY(full, to_property_descriptor(agent, attributes_value));
    descriptor = full;
  }
  // The descriptor can hold a value, getter and setter, so it is rooted before it is handed to the
  // define step.
  ScopedPropertyDescriptor rooted = property_descriptor_to_scoped(agent, descriptor);
  QW_TRY_VOID(define_property_or_throw_rooted(agent, scoped_object_get(agent, target), scoped_key_read(agent, key),
                                              property_descriptor_unroot(agent, rooted)));
  return scoped_object_get(agent, target).value();
}

Completion<Value> Object_getOwnPropertyDescriptor(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(descriptor, own_property_of_arguments(agent, arguments));
  // A missing property gives undefined rather than an error.
  if (!descriptor) return Value::undefined();
  return from_property_descriptor(agent, *descriptor).value();
}

Completion<Value> Object_getOwnPropertyDescriptors(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(obj, to_object(agent, argument(arguments, 0)));
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, obj);
  QW_TRY(keys, own_property_keys(agent, obj));
  std::uint32_t list = scoped_root_property_key(agent, std::move(keys));
  // The result is rooted because each turn of the loop allocates a descriptor object and can run
  // user code through a proxy.
  ScopedIndex result = scoped_root_object(agent, new_plain_object(agent, running_object_prototype(agent)));
  std::uint32_t count = scoped_key_vec_len(agent, list);
  for (std::uint32_t i = 0; i < count; ++i) {
    // One step is charged per key, so a large object can be interrupted while its descriptors are
    // collected.
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    QW_TRY(descriptor, get_own_property(agent, scoped_object_get(agent, root), scoped_key_vec_get(agent, list, i)));
    // A key whose property has gone since the listing gets no entry, instead of one holding
    // undefined.
    if (!descriptor) continue;
    Object described = from_property_descriptor(agent, *descriptor);
    QW_TRY_VOID(define_property_or_throw(agent, scoped_object_get(agent, result), scoped_key_vec_get(agent, list, i),
                                         described.value()));
  }
  return scoped_object_get(agent, result).value();
}

Completion<Value> Object_getOwnPropertyNames(Agent& agent, Value, ArgumentsList arguments) {
  return own_keys_array(agent, argument(arguments, 0), false);
}

Completion<Value> Object_getOwnPropertySymbols(Agent& agent, Value, ArgumentsList arguments) {
  return own_keys_array(agent, argument(arguments, 0), true);
}

Completion<Value> Object_getPrototypeOf(Agent& agent, Value, ArgumentsList arguments) {
  // Primitives are converted first, so a string answers with the prototype of its wrapper, while
  // undefined and null throw.
  QW_TRY(obj, to_object(agent, argument(arguments, 0)));
  QW_TRY(prototype, object_internal_get_prototype_of(agent, obj));
  // An object at the end of its chain has no prototype, which scripts see as null.
  return prototype.is_none() ? Value::null() : prototype.value();
}

// The prototype is checked even when the target is a primitive: (5, null) returns 5, but (5, 1)
// throws.
Completion<Value> Object_setPrototypeOf(Agent& agent, Value, ArgumentsList arguments) {
  Value o = argument(arguments, 0);
  Value proto = argument(arguments, 1);
  if (o.is_undefined() || o.is_null()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Argument cannot be converted into an object")};
  }
  if (!proto.is_object() && !proto.is_null()) return type_error_naming(agent, proto, " is not an object or null");
  // A primitive has no prototype of its own to set, so it is returned unchanged.
  if (!o.is_object()) return o;
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, as_object(o));
  QW_TRY(status, object_internal_set_prototype_of(agent, as_object(o), proto.is_null() ? Object::none() : as_object(proto)));
  // The internal method reports a refusal, such as a cycle or a non-extensible object, as false;
  // it becomes a TypeError here.
  if (!status) return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Could not set prototype")};
  return scoped_object_get(agent, root).value();
}

Completion<Value> Object_hasOwn(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(descriptor, own_property_of_arguments(agent, arguments));
  // Only the existence of the own property counts, so one holding undefined gives true and an
  // inherited one gives false.
  return Value::boolean(descriptor.has_value());
}

Completion<Value> Object_is(Agent& agent, Value, ArgumentsList arguments) {
  // SameValue differs from === in two cases: NaN equals NaN, and +0 does not equal -0.
  return Value::boolean(same_value(agent.heap, argument(arguments, 0), argument(arguments, 1)));
}

Completion<Value> Object_isExtensible(Agent& agent, Value, ArgumentsList arguments) {
  Value o = argument(arguments, 0);
  // Primitives count as not extensible, which matches isFrozen and isSealed answering true for
  // them.
  if (!o.is_object()) return Value::boolean(false);
  QW_TRY(extensible, object_internal_is_extensible(agent, as_object(o)));
  return Value::boolean(extensible);
}

}  // namespace behaviours

}  // namespace kelvo
