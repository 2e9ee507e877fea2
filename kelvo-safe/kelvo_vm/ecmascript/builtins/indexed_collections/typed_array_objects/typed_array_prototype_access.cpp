// %TypedArray%.prototype: the buffer, byteLength, byteOffset and
// [Symbol.toStringTag] getters, at and entries.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

// The object keeps the tag of the this value, and callers later take the element size or the
// kind's name from that tag.
Completion<Object> typed_array_this(Agent& agent, Value this_value) {
  if (!is_typed_array_tag(this_value.tag())) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be TypedArray")};
  }
  return Object::make(this_value.tag(), this_value.handle());
}

// Uses the byte length recorded in the witness instead of asking the buffer again, so the answer
// is that of the moment of validation.
std::uint64_t typed_array_witness_length(const Heap& heap, const TypedArrayWitness& witness) {
  return typed_array_length(heap, witness.typed_array, witness.buffer_byte_length);
}

Completion<std::int64_t> typed_array_integer_argument(Agent& agent, Object& typed_array, Value argument, Value* kept) {
  // An integer needs no conversion, so this returns before any rooting and leaves typed_array and
  // kept as they were.
  if (argument.tag() == Tag::Integer) return argument.int_payload();
  // The attempt has three outcomes: an error, an answer, or neither. Only the last goes on to the
  // rooted conversion below.
  TryResult<std::int64_t> quick = try_to_integer_or_infinity(agent, argument);
  if (quick.kind() == TryResult<std::int64_t>::Kind::Thrown) return Thrown{quick.error()};
  if (quick.kind() == TryResult<std::int64_t>::Kind::Answer) return quick.value();
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, typed_array);
  // A root word is taken even without kept, holding undefined, which keeps the steps the same for
  // both cases.
  RootWord kept_root = scoped_root_value_word(agent, kept ? *kept : Value::undefined());
  // The completion is held and not unpacked with QW_TRY, so that the caller's typed array and kept
  // value are refreshed from their roots even when the conversion threw.
  Completion<Value> number = to_number(agent, argument);
  typed_array = scoped_typed_array_get(agent, root);
  if (kept) *kept = scoped_value_get(agent, kept_root);
  if (number.is_throw()) return Thrown{number.error().value};
  // The fraction is cut off here: an object whose valueOf gives 2.7 yields 2.
  return number_to_integer_or_infinity(agent.heap, number.value());
}

std::optional<TypedArrayBytes> typed_array_current_bytes(Heap& heap, Object o) {
  Object buffer = typed_array_buffer(heap, o);
  std::uint64_t l = array_buffer_byte_length(heap, buffer);
  // The test must come before the address is formed, since offset and length mean nothing for a
  // view that its buffer no longer covers.
  if (is_typed_array_out_of_bounds(heap, o, l)) return std::nullopt;
  std::uint8_t* block = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle())).bytes();
  // The offset is in bytes and the length in elements: an Int32Array of 3 elements at offset 8
  // gives the block's address plus 8 and the length 3, not 12.
  return TypedArrayBytes{block + typed_array_byte_offset(heap, o), typed_array_length(heap, o, l)};
}

namespace {

// The view's byte offset and its current length in elements; none when the
// buffer is detached or the view out of bounds.
struct LiveView {
  // Counted in bytes, unlike length, which has to be multiplied by the element size before the two
  // are combined.
  std::uint64_t byte_offset;
  std::uint64_t length;
};

// Makes the same test as typed_array_current_bytes but works on a const heap and takes no address,
// which is enough for the getters.
std::optional<LiveView> live_view(const Heap& heap, Object o) {
  std::uint64_t l = array_buffer_byte_length(heap, typed_array_buffer(heap, o));
  if (is_typed_array_out_of_bounds(heap, o, l)) return std::nullopt;
  return LiveView{typed_array_byte_offset(heap, o), typed_array_length(heap, o, l)};
}

// The name is the spelling of the tag itself, so renaming a tag would change what scripts see in
// Symbol.toStringTag. The caller must have tested the tag, as any other one ends in the fatal
// default.
constexpr std::string_view kind_name(Tag kind) {
  switch (kind) {
#define QW_KIND_NAME(k, ...) \
  case Tag::k:               \
    return #k;
    QW_TYPED_ARRAY_KINDS(QW_KIND_NAME)
#undef QW_KIND_NAME
    default:
      fatal_unreachable();
  }
}

}  // namespace

namespace behaviours {

// No view is taken here, so the buffer is returned even when it is detached or the view is out of
// bounds.
Completion<Value> get_TypedArray_prototype_buffer(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(o, typed_array_this(agent, this_value));
  return typed_array_buffer(agent.heap, o).value();
}

Completion<Value> get_TypedArray_prototype_byteLength(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(o, typed_array_this(agent, this_value));
  // The view is worked out at each call, so a resized buffer shows in the result. When the view is
  // gone the getter answers 0 and does not throw.
  std::optional<LiveView> view = live_view(agent.heap, o);
  if (!view) return Value::integer(0);
  // Five elements of an Int16Array give 5 * 2 = 10.
  return number_from_u64(agent.heap, view->length * typed_array_element_size(o.tag()));
}

Completion<Value> get_TypedArray_prototype_byteOffset(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(o, typed_array_this(agent, this_value));
  std::optional<LiveView> view = live_view(agent.heap, o);
  // The offset reads as 0 while the view is out of bounds, whatever the record holds.
  if (!view) return Value::integer(0);
  return number_from_u64(agent.heap, view->byte_offset);
}

// Undefined for anything that is no typed array: the getter never throws.
Completion<Value> get_TypedArray_prototype_Symbol_toStringTag(Agent& agent, Value this_value, ArgumentsList) {
  if (!is_typed_array_tag(this_value.tag())) return Value::undefined();
  return string_from_static(agent.heap, kind_name(this_value.tag()));
}

Completion<Value> TypedArray_prototype_at(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  // The length is taken before the index is converted, so a negative index counts from the end the
  // array had at the call.
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  Object o = witness.typed_array;
  // o is passed by reference and refreshed by the conversion; the handle in witness must not be
  // used after this.
  QW_TRY(relative, typed_array_integer_argument(agent, o, typed_array_argument(arguments, 0)));
  auto signed_len = static_cast<std::int64_t>(len);
  // With 5 elements the indices -5 to 4 pass, -1 becoming 5 - 1 = 4, while 5 and -6 give
  // undefined. The 64-bit extremes standing for the infinities are turned away here too, before
  // the addition.
  if (relative >= signed_len || relative < -signed_len) return Value::undefined();
  std::int64_t k = relative >= 0 ? relative : signed_len + relative;
  // The conversion may have shrunk or detached the buffer: the read checks
  // the current view and answers undefined past it.
  return typed_array_element_or_undefined(agent, o, k);
}

Completion<Value> TypedArray_prototype_entries(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  // Validation comes first, so a detached or out-of-bounds receiver throws at the call and no
  // iterator is made.
  Object iterator = heap_create_array_iterator(agent.heap, witness.typed_array, IterationKind::Entries);
  return object_made_in_running_realm(agent, iterator).value();
}

}  // namespace behaviours

}  // namespace kelvo
