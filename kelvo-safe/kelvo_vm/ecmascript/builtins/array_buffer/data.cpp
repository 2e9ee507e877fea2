#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"

#include <new>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"

namespace kelvo {

Object heap_create_array_buffer(Heap& heap, ArrayBufferRecord record) {
  return Object::make(Tag::ArrayBuffer, heap_push_counted(heap, std::move(record), 32, "ArrayBufferHeapData").raw());
}

Completion<std::unique_ptr<std::uint8_t[]>> array_buffer_allocate(Agent& agent, std::uint64_t byte_length) {
  auto refused = [&] { return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Failed to allocate ArrayBuffer")}; };
  if (agent_check_allocation(agent, byte_length)) return refused();
  if (byte_length > SIZE_MAX) return refused();
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(byte_length)]());
  if (!block) return refused();
  return block;
}

}  // namespace kelvo
