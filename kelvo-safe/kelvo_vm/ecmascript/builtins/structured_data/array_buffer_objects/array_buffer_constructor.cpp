// The ArrayBuffer constructor: fixed-length buffers, and resizable ones
// whose block is allocated (tested, charged and zero-filled) at the
// maximum once, then shrunk to the byte length.
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// The record made from the prototype, then its block: allocated at the
// whole maximum of a resizable buffer and shrunk, or at the byte length of
// a fixed one. Neither step runs user code or collects, so the prototype
// and the record need no root.
Completion<Value> create_array_buffer(Agent& agent, Object proto, std::uint64_t byte_length,
                                      std::optional<std::uint64_t> max) {
  Object buffer = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::ArrayBufferPrototype, proto);
  QW_TRY(block, array_buffer_allocate(agent, max.value_or(byte_length)));
  if (max) data_block_resize(block, byte_length);
  ArrayBufferRecord& r = array_buffer_record(agent.heap, buffer);
  r.block = std::move(block);
  r.max_byte_length = max.value_or(kArrayBufferFixedLength);
  return buffer.value();
}

}  // namespace

namespace behaviours {

Completion<Value> ArrayBuffer_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Constructor ArrayBuffer requires 'new'")};
  }
  Value length = arguments.empty() ? Value::undefined() : arguments[0];
  bool has_options = arguments.size() >= 2;
  if (length.tag() == Tag::Integer && !has_options) {
    // An Integer length and no options: the prototype lookup is the only
    // step that may run user code, and nothing is held across it.
    QW_TRY(byte_length, to_index(agent, length));
    QW_TRY(proto, get_prototype_from_constructor(agent, new_target, PrototypeIntrinsicId::ArrayBufferPrototype));
    return create_array_buffer(agent, proto, byte_length, std::nullopt);
  }
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, new_target);
  RootWord options_root = scoped_root_value_word(agent, has_options ? arguments[1] : Value::undefined());
  QW_TRY(byte_length, to_index(agent, length));
  std::optional<std::uint64_t> max;
  if (Value options = scoped_value_get(agent, options_root); options.is_object()) {
    QW_TRY(m, get_v(agent, options, property_key_from_text(agent.heap, "maxByteLength")));
    if (!m.is_undefined()) {
      QW_TRY(requested, to_index(agent, m));
      max = requested;
    }
  }
  if (max && byte_length > *max) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Byte length is over maximumm byte length")};
  }
  QW_TRY(proto, get_prototype_from_constructor(agent, scoped_object_get(agent, target_root),
                                               PrototypeIntrinsicId::ArrayBufferPrototype));
  return create_array_buffer(agent, proto, byte_length, max);
}

}  // namespace behaviours

}  // namespace kelvo
