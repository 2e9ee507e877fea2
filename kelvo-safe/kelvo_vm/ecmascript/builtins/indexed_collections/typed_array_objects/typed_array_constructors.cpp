// The eleven typed-array constructors: one template over the element
// types, with the roads of its first argument: none, a length, a typed
// array, an ArrayBuffer, an iterable or an array-like.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

// A typed array of `kind` holding a copy of `source`'s elements in a fresh
// buffer.
Completion<Object> typed_array_from_typed_array(Agent& agent, Tag kind, Object proto, Object source) {
  // The buffer's byte length is read once and handed to both the bounds test and the length below,
  // so the two judge the same state of the buffer.
  std::uint64_t l = array_buffer_byte_length(agent.heap, typed_array_buffer(agent.heap, source));
  if (is_typed_array_out_of_bounds(agent.heap, source, l)) return Thrown{type_error(agent, "TypedArray out of bounds")};
  // Both kinds must hold bigints or both numbers. A BigInt64Array source for a Float64Array throws
  // here, before anything is allocated.
  if (typed_array_holds_bigints(kind) != typed_array_holds_bigints(source.tag())) {
    return Thrown{type_error(agent, "bigint elements are incompatible with number elements")};
  }
  std::uint64_t length = typed_array_length(agent.heap, source, l);
  // The allocations below come between these handles and their last use, so source and prototype
  // are rooted and read back. A root word holds a Value, so a missing prototype is stored as
  // undefined and turned back into none when the record is made.
  RootScope scope(agent);
  ScopedIndex source_root = scoped_root_object(agent, source);
  RootWord proto_root = scoped_root_value_word(agent, proto.is_none() ? Value::undefined() : proto.value());
  // The size follows the new kind, not the source's: a source of 3 one-byte elements copied into a
  // kind with 8-byte elements needs 3 * 8 = 24 bytes. A failed allocation returns before any
  // record exists.
  QW_TRY(buffer, allocate_fixed_array_buffer(agent, length * typed_array_element_size(kind)));
  Value p = scoped_value_get(agent, proto_root);
  ScopedIndex buffer_root = scoped_root_object(agent, buffer);
  Object o = allocate_typed_array_record(agent, kind, p.is_undefined() ? Object::none() : Object::make(p.tag(), p.handle()));
  typed_array_initialize(agent, o, scoped_object_get(agent, buffer_root), 0, length);
  ScopedIndex o_root = scoped_root_object(agent, o);
  // The record must already have its buffer and length, since the copy writes into it from element
  // 0. The source is read from its root again because the buffer, the record and their roots were
  // made since it was last used.
  QW_TRY_VOID(set_typed_array_from_typed_array(agent, o, 0, scoped_object_get(agent, source_root), length));
  return scoped_object_get(agent, o_root);
}

// The iterable and array-like road: the record first, then its buffer and
// elements from the iterator's values or the array-like's indices.
Completion<Object> typed_array_from_object(Agent& agent, Tag kind, Object proto, ScopedIndex source) {
  RootScope scope(agent);
  // The prototype goes straight into the record, so it needs no root of its own. Only the record
  // has to outlive the user code that follows.
  ScopedIndex o = scoped_root_object(agent, allocate_typed_array_record(agent, kind, proto));
  PropertyKey iterator_key =
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  // Looking up the iterator method can run a getter, so from here on the source is read through
  // its root index instead of being held as an Object.
  QW_TRY(method, get_v(agent, scoped_object_get(agent, source).value(), iterator_key));
  // Undefined and null both select the array-like road. Any other value has to be callable, so an
  // iterator property of 5 throws instead of falling back to indices.
  if (method.is_undefined() || method.is_null()) {
    QW_TRY_VOID(initialize_typed_array_from_array_like(agent, o, scoped_object_get(agent, source)));
    return scoped_object_get(agent, o);
  }
  if (!value_to_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  // The height is noted before the iterator's values are collected, so that the list can be
  // dropped from the agent's scoped collections afterwards.
  std::size_t collections = agent.scoped_collections.noted_height();
  // QW_TRY returns from the function it stands in. Inside this lambda a throw only ends the
  // lambda, and the cut below runs on success and failure alike.
  Completion<void> filled = [&]() -> Completion<void> {
    QW_TRY(iterator, iterator_record_from_method(agent, scoped_object_get(agent, source).value(), method));
    std::optional<CallableValue> next = iterator.next_method.get();
    if (!next) return Thrown{throw_not_a_function_error(agent)};
    // The iterator is run to its end before the record is filled, because the number of elements
    // is known only then.
    QW_TRY(list, iterator_to_list(agent, iterator.iterator, next->value()));
    return initialize_typed_array_from_list(agent, o, list);
  }();
  // This has to follow the last use of list, which refers to a collection above the noted height.
  agent.scoped_collections.cut_to(collections);
  if (filled.is_throw()) return filled.error();
  return scoped_object_get(agent, o);
}

template <Tag K>
Completion<Value> typed_array_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{type_error(agent, "calling a builtin TypedArray constructor without new is forbidden")};
  }
  if (arguments.empty()) {
    QW_TRY(made, allocate_typed_array(agent, K, new_target, 0));
    return made.value();
  }
  Value first = arguments[0];
  // A primitive first argument is a length: "3" gives 3 elements, undefined gives 0, and -1 is a
  // RangeError from ToIndex. The new target is rooted across the conversion and read back for the
  // allocation.
  if (!first.is_object()) {
    std::uint64_t length = 0;
    RootScope scope(agent);
    ScopedIndex target_root = scoped_root_object(agent, new_target);
    QW_TRY(n, to_index(agent, first));
    length = n;
    QW_TRY(made, allocate_typed_array(agent, K, scoped_object_get(agent, target_root), length));
    return made.value();
  }
  RootScope scope(agent);
  // The arguments are rooted before the prototype lookup, which can run user code through a getter
  // or a proxy. A missing offset or length is kept as undefined.
  ScopedIndex first_root = scoped_root_object(agent, Object::make(first.tag(), first.handle()));
  RootWord offset_root = scoped_root_value_word(agent, arguments.size() > 1 ? arguments[1] : Value::undefined());
  RootWord length_root = scoped_root_value_word(agent, arguments.size() > 2 ? arguments[2] : Value::undefined());
  // The prototype comes before any look at the source's state. If its getter detaches a source
  // typed array's buffer, the bounds test in typed_array_from_typed_array still sees that.
  QW_TRY(proto, get_prototype_from_constructor(agent, new_target, typed_array_prototype_id(K)));
  Object source = scoped_object_get(agent, first_root);
  // The tag picks the road, and an object that is neither a typed array nor an ArrayBuffer is
  // taken as iterable or array-like. That last road gets the root index and not the object, as it
  // reads the source again after user code. The lambda gathers the three results as one
  // Completion<Object>, which is then turned into a Value.
  Completion<Object> made = [&]() -> Completion<Object> {
    if (is_typed_array_tag(source.tag())) return typed_array_from_typed_array(agent, K, proto, source);
    if (source.tag() == Tag::ArrayBuffer) {
      return initialize_typed_array_from_array_buffer(agent, K, proto, source, scoped_value_get(agent, offset_root),
                                                      scoped_value_get(agent, length_root));
    }
    return typed_array_from_object(agent, K, proto, first_root);
  }();
  if (made.is_throw()) return made.error();
  return made.value().value();
}

}  // namespace

namespace behaviours {

// Defines one constructor function per entry of the kinds list, each forwarding to the template
// for its tag. The variadic part takes up the further columns of an entry, which are not needed
// here.
#define QW_TYPED_ARRAY_CONSTRUCTOR(kind, ...)                                                                   \
  Completion<Value> kind##_constructor(Agent& agent, Value this_value, ArgumentsList arguments,                 \
                                       OptionalObject new_target) {                                             \
    return typed_array_constructor<Tag::kind>(agent, this_value, arguments, new_target);                        \
  }
QW_TYPED_ARRAY_KINDS(QW_TYPED_ARRAY_CONSTRUCTOR)
#undef QW_TYPED_ARRAY_CONSTRUCTOR

}  // namespace behaviours

}  // namespace kelvo
