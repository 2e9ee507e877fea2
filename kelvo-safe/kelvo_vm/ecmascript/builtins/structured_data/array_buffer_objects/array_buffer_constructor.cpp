// The ArrayBuffer constructor: fixed-length buffers, and resizable ones
// whose block is allocated at the maximum once.
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace behaviours {

Completion<Value> ArrayBuffer_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Constructor ArrayBuffer requires 'new'")};
  }
  Value length = arguments.empty() ? Value::undefined() : arguments[0];
  bool has_options = arguments.size() >= 2;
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
  Object buffer = ordinary_create_from_constructor(agent, PrototypeIntrinsicId::ArrayBufferPrototype, proto);
  ScopedIndex buffer_root = scoped_root_object(agent, buffer);
  QW_TRY(block, array_buffer_allocate(agent, max.value_or(byte_length)));
  buffer = scoped_object_get(agent, buffer_root);
  ArrayBufferRecord& r = array_buffer_record(agent.heap, buffer);
  r.data = std::move(block);
  r.byte_length = byte_length;
  r.max_byte_length = max.value_or(kArrayBufferFixedLength);
  return buffer.value();
}

}  // namespace behaviours

}  // namespace kelvo
