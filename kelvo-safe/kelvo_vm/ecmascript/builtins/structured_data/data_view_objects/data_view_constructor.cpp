// The DataView constructor.
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Used for the offset and the view length alike, both before and after the prototype lookup.
Value outside_the_buffer(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::RangeError, "offset is outside the bounds of the buffer");
}

Value detached_buffer(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "attempting to access detached ArrayBuffer");
}

}  // namespace

namespace behaviours {

// Validates the range twice: first against the buffer length seen after the offset converts, then
// against the current length once the prototype lookup is done. The view's record is filled in
// after the second check, so a view that fails it is never returned.
Completion<Value> DataView_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError,
                                            "calling a builtin DataView constructor without new is forbidden")};
  }
  auto arg = [&](std::size_t i) { return i < arguments.size() ? arguments[i] : Value::undefined(); };
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, new_target);
  // The length argument converts last, after the offset's conversion may have run user code, so it
  // is held in a root until then.
  RootWord length_root = scoped_root_value_word(agent, arg(2));
  Value buffer_value = arg(0);
  if (buffer_value.tag() != Tag::ArrayBuffer) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Expected this to be ArrayBuffer")};
  }
  ScopedIndex buffer_root = scoped_root_single(agent, 37, buffer_value.handle());
  QW_TRY(offset, to_index(agent, arg(1)));
  // A pointer, not a reference, so that it can be aimed at the record again after the prototype
  // lookup.
  const ArrayBufferRecord* b = &array_buffer_record(agent.heap, scoped_get_array_buffer(agent, buffer_root));
  if (b->detached()) return Thrown{detached_buffer(agent)};
  // The byte length as it was before byteLength converts: a buffer that
  // user code detaches meanwhile is refused after the prototype lookup.
  std::uint64_t buffer_byte_length = b->byte_length();
  // An offset equal to the length passes and gives an empty view at the buffer's end.
  if (offset > buffer_byte_length) return Thrown{outside_the_buffer(agent)};
  std::optional<std::uint64_t> view_length;
  // Without a length, a view on a fixed buffer takes the rest: 16 bytes with offset 4 gives 12. On
  // a resizable buffer view_length stays empty, which marks a view that follows the buffer's
  // length.
  if (Value length = scoped_value_get(agent, length_root); length.is_undefined()) {
    if (!b->resizable()) view_length = buffer_byte_length - offset;
  } else {
    QW_TRY(n, to_index(agent, length));
    // ToIndex results are at most 2^53 - 1, so this sum cannot wrap in 64 bits.
    if (offset + n > buffer_byte_length) return Thrown{outside_the_buffer(agent)};
    view_length = n;
  }
  QW_TRY(proto, get_prototype_from_constructor(agent, scoped_object_get(agent, target_root),
                                               PrototypeIntrinsicId::DataViewPrototype));
  Object view = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::DataViewPrototype, proto);
  // A "prototype" getter may have resized or detached the buffer.
  Object buffer = scoped_get_array_buffer(agent, buffer_root);
  b = &array_buffer_record(agent.heap, buffer);
  if (b->detached()) return Thrown{detached_buffer(agent)};
  if (offset > b->byte_length()) return Thrown{outside_the_buffer(agent)};
  // A view of 8 bytes at offset 8 fits a 16-byte buffer, but if the getter shrinks the buffer to
  // 12, 8 + 8 exceeds 12 and a RangeError follows. A view without a fixed length needs just the
  // offset test above.
  if (view_length && offset + *view_length > b->byte_length()) return Thrown{outside_the_buffer(agent)};
  data_view_record_set_view(agent.heap, view, buffer, view_length, offset);
  return view.value();
}

}  // namespace behaviours

}  // namespace kelvo
