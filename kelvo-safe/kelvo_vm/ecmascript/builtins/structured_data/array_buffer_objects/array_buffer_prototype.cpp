// ArrayBuffer.prototype: the four getters, resize, slice, and transfer and
// transferToFixedLength, which this engine does not offer.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/fill_copy_within_prepare.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Builds the TypeError without throwing it; callers wrap it in Thrown. It serves the receiver
// tests and also slice's test of what the species constructor returned.
Value not_a_buffer(Agent& agent) { return type_error(agent, "Expected this to be ArrayBuffer"); }

}  // namespace

namespace behaviours {

Completion<Value> get_ArrayBuffer_prototype_byteLength(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  const ArrayBufferRecord& b = array_buffer_record(agent.heap, Object::make(Tag::ArrayBuffer, this_value.handle()));
  // A detached buffer answers 0 here instead of throwing.
  return Value::integer(b.detached() ? 0 : static_cast<std::int64_t>(b.byte_length()));
}

Completion<Value> get_ArrayBuffer_prototype_detached(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  return Value::boolean(array_buffer_record(agent.heap, Object::make(Tag::ArrayBuffer, this_value.handle())).detached());
}

Completion<Value> get_ArrayBuffer_prototype_maxByteLength(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  const ArrayBufferRecord& b = array_buffer_record(agent.heap, Object::make(Tag::ArrayBuffer, this_value.handle()));
  if (b.detached()) return Value::integer(0);
  // For a fixed-length buffer max_byte_length holds the marker kArrayBufferFixedLength, not a
  // size, so the byte length is reported in its place.
  return Value::integer(static_cast<std::int64_t>(b.resizable() ? b.max_byte_length : b.byte_length()));
}

Completion<Value> get_ArrayBuffer_prototype_resizable(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  return Value::boolean(array_buffer_record(agent.heap, Object::make(Tag::ArrayBuffer, this_value.handle())).resizable());
}

// The receiver and its resizability are tested before the argument converts, detachment and the
// maximum after it. Converting the argument can run user code that detaches or resizes this same
// buffer, so nothing read earlier from the record is relied on later.
Completion<Value> ArrayBuffer_prototype_resize(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  Object buffer = Object::make(Tag::ArrayBuffer, this_value.handle());
  if (!array_buffer_record(agent.heap, buffer).resizable()) {
    return Thrown{type_error(agent, "Attempted to resize fixed length ArrayBuffer")};
  }
  std::uint64_t new_length = 0;
  {
    // The root lives just for the conversion. The buffer is read back from it before the scope
    // closes, and the record is looked up afresh below.
    RootScope scope(agent);
    ScopedIndex root = scoped_root_object(agent, buffer);
    QW_TRY(n, to_index(agent, arguments.empty() ? Value::undefined() : arguments[0]));
    new_length = n;
    buffer = scoped_object_get(agent, root);
  }
  ArrayBufferRecord& b = array_buffer_record(agent.heap, buffer);
  if (b.detached()) return Thrown{type_error(agent, "Cannot resize a detached ArrayBuffer")};
  if (new_length > b.max_byte_length) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError,
                                            "Attempted to resize beyond ArrayBuffer maxByteLength")};
  }
  // Growth alone is tested and charged: going from 16 to 40 bytes asks for 24. Shrinking, or
  // keeping the length, skips this block and leaves external_bytes as it was.
  if (new_length > b.byte_length()) {
    std::uint64_t growth = new_length - b.byte_length();
    if (auto e = agent_check_allocation(agent, growth)) return Thrown{*e};
    // The builtin stores the wrapped sum even when it reports overflow, so execution must not
    // continue with that counter.
    if (__builtin_add_overflow(agent.heap.external_bytes, growth, &agent.heap.external_bytes)) [[unlikely]] {
      fatal_arithmetic_overflow();
    }
  }
  array_buffer_set_byte_length(array_buffer_record(agent.heap, buffer), new_length);
  return Value::undefined();
}

// Copies a byte range into a buffer made by the species constructor. Both index conversions, the
// constructor lookup and the construction can run user code, so the source is rooted throughout
// and its record is looked up again before the copy.
Completion<Value> ArrayBuffer_prototype_slice(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  Object buffer = Object::make(Tag::ArrayBuffer, this_value.handle());
  const ArrayBufferRecord& b = array_buffer_record(agent.heap, buffer);
  if (b.detached()) return Thrown{type_error(agent, "Cannot slice a detached ArrayBuffer")};
  // Both positions are resolved against this one length, even if converting an argument resizes
  // the buffer. The copy at the end allows for the difference.
  std::uint64_t len = b.byte_length();
  RootScope scope(agent);
  ScopedIndex buffer_root = scoped_root_object(agent, buffer);
  // The end argument waits in a root while the start converts, since that conversion can run user
  // code.
  RootWord end_root = scoped_root_value_word(agent, arguments.size() > 1 ? arguments[1] : Value::undefined());
  QW_TRY(first, relative_index_argument(agent, arguments.empty() ? Value::undefined() : arguments[0], len));
  std::uint64_t final_position = len;
  if (Value end = scoped_value_get(agent, end_root); !end.is_undefined()) {
    QW_TRY(f, relative_index_argument(agent, end, len));
    final_position = f;
  }
  // With 10 bytes, slice(-4, 8) gives first 6 and final 8, so 2 bytes; slice(8, 3) gives 0, where
  // a plain unsigned subtraction would wrap.
  std::uint64_t new_length = final_position > first ? final_position - first : 0;
  const RealmIntrinsics& in = realm_intrinsics(agent, agent_current_realm(agent));
  QW_TRY(ctor, species_constructor(agent, scoped_object_get(agent, buffer_root),
                                   intrinsic_function(in, IntrinsicFunction::ArrayBuffer).value()));
  Value length_argument[1] = {Value::integer(static_cast<std::int64_t>(new_length))};
  QW_TRY(made, construct_value(agent, FunctionValue::unchecked(ctor), length_argument));
  // A species constructor can be any user function, so its result is checked before use: it must
  // be an ArrayBuffer, attached, distinct from the source and at least as long as requested. A
  // longer one is accepted.
  if (made.tag() != Tag::ArrayBuffer) return Thrown{not_a_buffer(agent)};
  Object target = Object::make(Tag::ArrayBuffer, made.handle());
  if (array_buffer_record(agent.heap, target).detached()) {
    return Thrown{type_error(agent, "Construction produced a detached ArrayBuffer")};
  }
  buffer = scoped_object_get(agent, buffer_root);
  // Both objects are known to carry the ArrayBuffer tag here, so equal handles mean the same
  // object.
  if (target.handle() == buffer.handle()) return Thrown{type_error(agent, "Construction returned the original ArrayBuffer")};
  if (array_buffer_record(agent.heap, target).byte_length() < new_length) {
    return Thrown{type_error(agent, "Construction returned a smaller ArrayBuffer than requested")};
  }
  // The source is examined again because construction may have detached or shrunk it since `len`
  // was read.
  const ArrayBufferRecord& now = array_buffer_record(agent.heap, buffer);
  if (now.detached()) return Thrown{type_error(agent, "Construction detached ArrayBuffer being sliced")};
  // Copies just what the source still has. If slice(2, 8) asked for 6 bytes and the source shrank
  // to 5, min(5 - 2, 6) copies 3; if it shrank to 2, nothing is copied and the result is still
  // returned. The test also keeps the unsigned subtraction from wrapping.
  if (first < now.byte_length()) {
    copy_data_block_bytes(agent.heap, target, buffer, first, std::min(now.byte_length() - first, new_length));
  }
  return made;
}

Completion<Value> ArrayBuffer_prototype_transfer(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::Error, "ArrayBuffer.prototype.transfer not implemented")};
}

Completion<Value> ArrayBuffer_prototype_transferToFixedLength(Agent& agent, Value, ArgumentsList) {
  return Thrown{error_from_static_message(agent, ErrorKind::Error,
                                          "ArrayBuffer.prototype.transferToFixedLength not implemented")};
}

}  // namespace behaviours

}  // namespace kelvo
