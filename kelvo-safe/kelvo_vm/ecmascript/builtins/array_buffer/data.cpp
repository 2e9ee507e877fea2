#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"

#include <new>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo {

Object heap_create_array_buffer(Heap& heap, ArrayBufferRecord record) {
  return Object::make(Tag::ArrayBuffer, heap_push_counted(heap, std::move(record), 32, "ArrayBufferHeapData").raw());
}

Completion<std::unique_ptr<std::uint8_t[]>> array_buffer_allocate(Agent& agent, std::uint64_t byte_length) {
  if (auto e = agent_check_allocation(agent, byte_length)) return Thrown{*e};
  if (__builtin_add_overflow(agent.heap.external_bytes, byte_length, &agent.heap.external_bytes)) [[unlikely]] {
    fatal_arithmetic_overflow();
  }
  auto refused = [&] { return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Failed to allocate ArrayBuffer")}; };
  if (byte_length >= (std::uint64_t(1) << 53) || byte_length > SIZE_MAX) return refused();
  auto size = static_cast<std::size_t>(byte_length);
  // Large blocks are tried first without zero-filling, so that an
  // allocation the system refuses is the script's RangeError; the
  // zero-filled allocation after a successful probe failing is fatal.
  if (byte_length > 0x100000) {
    std::unique_ptr<std::uint8_t[]> probe(new (std::nothrow) std::uint8_t[size]);
    if (!probe) return refused();
  }
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]());
  if (!block) [[unlikely]] fatal_allocation_failure(size);
  return block;
}

}  // namespace kelvo
