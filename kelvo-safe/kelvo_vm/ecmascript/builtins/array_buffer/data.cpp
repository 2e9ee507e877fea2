/*
 * Appends ArrayBuffer records to the heap and allocates the byte blocks they hold. Both public
 * allocators share allocate_block, which tests the limit, charges steps and counts the external
 * bytes before it asks for memory. The caller owns the block it gets until it moves it into a
 * record or drops it.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"

namespace kelvo {

Object heap_create_array_buffer(Heap& heap, ArrayBufferRecord record) {
  return Object::make(Tag::ArrayBuffer, heap_push_counted(heap, std::move(record), 32, "ArrayBufferHeapData").raw());
}

namespace {

Completion<DataBlock> allocate_block(Agent& agent, std::uint64_t byte_length, bool zeroed) {
  if (auto e = agent_check_allocation(agent, byte_length)) return Thrown{*e};
  // Filled with zeros or by the caller's copy: a step per 16 bytes.
  if (auto e = agent_charge_bulk(agent, byte_length / 16)) return Thrown{*e};
  // A sum past 64 bits stops the program, since a wrapped count would understate the memory in
  // use.
  if (__builtin_add_overflow(agent.heap.external_bytes, byte_length, &agent.heap.external_bytes)) [[unlikely]] {
    fatal_arithmetic_overflow();
  }
  auto refused = [&] { return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Failed to allocate ArrayBuffer")}; };
  // Comes before the cast to size_t, which could cut the length where sizes are 32 bits wide.
  if (byte_length >= (std::uint64_t(1) << 53) || byte_length > SIZE_MAX) return refused();
  if (byte_length == 0) return DataBlock::empty();
  auto size = static_cast<std::size_t>(byte_length);
  if (!zeroed) {
    DataBlock block = DataBlock::allocate_unfilled(byte_length);
    if (block.absent()) return refused();
    return block;
  }
  // Exactly 1 MiB skips the probe. The probe is given back before the real allocation, so the two
  // are not held together.
  if (byte_length > 0x100000) {
    void* probe = meter_alloc(1, size);
    if (probe == nullptr) return refused();
    meter_dealloc(probe, size, 1);
  }
  DataBlock block = DataBlock::allocate_zeroed(byte_length);
  if (block.absent()) [[unlikely]] fatal_allocation_failure(size);
  return block;
}

}  // namespace

Completion<DataBlock> array_buffer_allocate(Agent& agent, std::uint64_t byte_length) {
  return allocate_block(agent, byte_length, true);
}

Completion<DataBlock> array_buffer_allocate_scratch(Agent& agent, std::uint64_t byte_length) {
  return allocate_block(agent, byte_length, false);
}

}  // namespace kelvo
