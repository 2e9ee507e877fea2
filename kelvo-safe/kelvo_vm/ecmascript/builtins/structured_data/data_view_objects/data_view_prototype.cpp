// DataView.prototype: the buffer, byteLength and byteOffset getters, and
// the twenty get and set methods, one template each over the element types.
#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// A missing argument reads as undefined, so an absent byte-order flag means big-endian and an
// absent index goes through ToIndex as undefined.
Value argument(ArgumentsList arguments, std::size_t i) { return i < arguments.size() ? arguments[i] : Value::undefined(); }

Value not_a_data_view(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be DataView");
}

Value out_of_bounds(Agent& agent) { return error_from_static_message(agent, ErrorKind::TypeError, "DataView is out of bounds"); }

// The witness of a view in bounds, or the TypeError.
Completion<DataViewWitness> view_in_bounds(Agent& agent, Object view) {
  // The witness describes the buffer as it is now, so it must be made after the last step that can
  // run user code.
  DataViewWitness w = make_data_view_witness(agent.heap, view);
  if (is_view_out_of_bounds(agent.heap, w)) return Thrown{out_of_bounds(agent)};
  return w;
}

// The buffer position of `size` bytes at `index` of the view, after every
// conversion of the call: the bounds errors of GetViewValue/SetViewValue.
Completion<std::uint8_t*> view_bytes(Agent& agent, Object view, std::uint64_t index, std::uint32_t size) {
  // The returned pointer goes straight into the buffer's block. It holds only until the buffer is
  // resized or detached, so callers use it before any further user code can run.
  std::uint64_t offset = data_view_byte_offset(agent.heap, view);
  QW_TRY(w, view_in_bounds(agent, view));
  std::uint64_t view_size = get_view_byte_length(agent.heap, w);
  // Written as a subtraction so that a huge index cannot wrap a sum. In a view of 8 bytes, a
  // 4-byte element at index 4 fits (8 - 4 = 4), while index 6 leaves 2 bytes and is refused. The
  // first test keeps the subtraction from going below zero.
  if (index > view_size || view_size - index < size) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Index out of bounds")};
  }
  ArrayBufferRecord& b = array_buffer_record(agent.heap, data_view_buffer(agent.heap, view));
  return b.bytes() + offset + index;
}

// The request index; an object converts with the view (and `keep`, the
// setter's value) rooted and read back.
Completion<std::uint64_t> request_index(Agent& agent, Object& view, Value request, Value* keep) {
  // Converting a primitive calls no user code, so this path needs no roots and leaves `view` and
  // `keep` untouched.
  if (!request.is_object()) return to_index(agent, request);
  RootScope scope(agent);
  RootWord keep_root = scoped_root_value_word(agent, keep ? *keep : Value::undefined());
  ScopedIndex view_root = scoped_root_data_view(agent, view);
  QW_TRY(r, data_view_request_index(agent, view_root, request));
  // Both are passed by the caller to be updated: after this, the caller must go on with the view
  // and value written back here, not with copies taken earlier.
  view = r.view;
  if (keep) *keep = scoped_value_get(agent, keep_root);
  return r.index;
}

// Reads one element: the index converts first, then bounds are checked, then the bytes are copied
// out and decoded. The copy lets the bytes be reversed without touching the buffer, and memcpy
// allows any alignment.
template <Tag K>
Completion<Value> data_view_get(Agent& agent, Value this_value, ArgumentsList arguments) {
  constexpr std::uint32_t size = ElementTraits<K>::kSize;
  // Converting to Boolean runs no user code, so doing it ahead of the receiver test cannot be
  // observed. One-byte elements have no byte order and skip it.
  bool little = size > 1 && to_boolean(agent.heap, argument(arguments, 1));
  if (this_value.tag() != Tag::DataView) return Thrown{not_a_data_view(agent)};
  Object view = Object::make(Tag::DataView, this_value.handle());
  QW_TRY(index, request_index(agent, view, argument(arguments, 0), nullptr));
  QW_TRY(p, view_bytes(agent, view, index, size));
  std::uint8_t bytes[size];
  std::memcpy(bytes, p, size);
  // The decoder takes little-endian bytes, while a view reads big-endian unless told otherwise.
  // For a Uint16, the bytes 01 02 are reversed to 02 01 and decode as 258; with the flag true they
  // stay and decode as 513.
  if (!little) std::reverse(bytes, bytes + size);
  return typed_array_element_from_bytes(agent.heap, K, bytes);
}

// Writes one element. The index converts first, then the value, and the bounds are checked after
// both, because either conversion can resize or detach the buffer. An index out of range is
// therefore reported only after the value's own conversion has run.
template <Tag K>
Completion<Value> data_view_set(Agent& agent, Value this_value, ArgumentsList arguments) {
  constexpr std::uint32_t size = ElementTraits<K>::kSize;
  bool little = size > 1 && to_boolean(agent.heap, argument(arguments, 2));
  if (this_value.tag() != Tag::DataView) return Thrown{not_a_data_view(agent)};
  Object view = Object::make(Tag::DataView, this_value.handle());
  Value value = argument(arguments, 1);
  QW_TRY(index, request_index(agent, view, argument(arguments, 0), &value));
  // A value already of the element's numeric type skips the conversion and its root. A Number
  // given to a BigInt method is not such a value: it goes through to_big_int, which throws a
  // TypeError for it.
  bool converted = ElementTraits<K>::kBigInt ? value.is_bigint() : value.is_number();
  if (!converted) {
    RootScope scope(agent);
    ScopedIndex view_root = scoped_root_data_view(agent, view);
    if constexpr (ElementTraits<K>::kBigInt) {
      QW_TRY(primitive, value_to_primitive(agent, value, PreferredType::Number));
      QW_TRY(b, to_big_int(agent, primitive));
      value = b;
    } else {
      QW_TRY(n, to_number(agent, value));
      value = n;
    }
    // The conversion may have run user code, so the view is taken again from its root.
    view = Object::make(Tag::DataView, scoped_get_single(agent, view_root, 39));
  }
  // Needed for the BigInt kinds too: they do not use the pointer, but this call makes the bounds
  // checks before their writer runs.
  QW_TRY(p, view_bytes(agent, view, index, size));
  if constexpr (ElementTraits<K>::kBigInt) {
    // The 64-bit writers take the byte order themselves.
    constexpr auto& write = K == Tag::BigInt64Array ? bigint64_array_set_element : biguint64_array_set_element;
    write(agent, data_view_buffer(agent.heap, view), data_view_byte_offset(agent.heap, view) + index, value, little);
    return Value::undefined();
  }
  std::uint8_t bytes[size];
  typed_array_element_to_bytes(agent.heap, K, bytes, value);
  // The mirror of the getter: the encoded bytes are turned round unless little-endian order was
  // asked for. A Uint16 of 258 is encoded as 02 01 and stored as 01 02 by default.
  if (!little) std::reverse(bytes, bytes + size);
  std::memcpy(p, bytes, size);
  return Value::undefined();
}

}  // namespace

namespace behaviours {

// Makes no bounds check, so the buffer is returned even when it is detached or has shrunk below
// the view.
Completion<Value> get_DataView_prototype_buffer(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::DataView) return Thrown{not_a_data_view(agent)};
  return data_view_buffer(agent.heap, Object::make(Tag::DataView, this_value.handle())).value();
}

Completion<Value> get_DataView_prototype_byteLength(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::DataView) return Thrown{not_a_data_view(agent)};
  QW_TRY(w, view_in_bounds(agent, Object::make(Tag::DataView, this_value.handle())));
  return Value::integer(static_cast<std::int64_t>(get_view_byte_length(agent.heap, w)));
}

Completion<Value> get_DataView_prototype_byteOffset(Agent& agent, Value this_value, ArgumentsList) {
  if (this_value.tag() != Tag::DataView) return Thrown{not_a_data_view(agent)};
  Object view = Object::make(Tag::DataView, this_value.handle());
  // Called for its TypeError alone: the record still holds an offset when the view is out of
  // bounds, and that offset must not be reported.
  QW_TRY(w, view_in_bounds(agent, view));
  (void)w;
  return Value::integer(static_cast<std::int64_t>(data_view_byte_offset(agent.heap, view)));
}

// Each row pairs a method suffix with the typed array tag whose ElementTraits give the element's
// size and kind. A new row adds both a getter and a setter.
#define QW_DATA_VIEW_METHODS(X) \
  X(BigInt64, BigInt64Array)    \
  X(BigUint64, BigUint64Array)  \
  X(Float32, Float32Array)      \
  X(Float64, Float64Array)      \
  X(Int8, Int8Array)            \
  X(Int16, Int16Array)          \
  X(Int32, Int32Array)          \
  X(Uint8, Uint8Array)          \
  X(Uint16, Uint16Array)        \
  X(Uint32, Uint32Array)
#define QW_DATA_VIEW_METHOD(name, kind)                                                               \
  Completion<Value> DataView_prototype_get##name(Agent& agent, Value this_value, ArgumentsList arguments) { \
    return data_view_get<Tag::kind>(agent, this_value, arguments);                                     \
  }                                                                                                    \
  Completion<Value> DataView_prototype_set##name(Agent& agent, Value this_value, ArgumentsList arguments) { \
    return data_view_set<Tag::kind>(agent, this_value, arguments);                                     \
  }
// The row X(Int8, Int8Array), for example, defines DataView_prototype_getInt8 and
// DataView_prototype_setInt8, which forward to the templates with Tag::Int8Array.
QW_DATA_VIEW_METHODS(QW_DATA_VIEW_METHOD)
#undef QW_DATA_VIEW_METHOD
#undef QW_DATA_VIEW_METHODS

}  // namespace behaviours

}  // namespace kelvo
