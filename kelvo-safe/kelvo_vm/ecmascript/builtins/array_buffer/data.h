// ArrayBuffer records: the push, and the allocation of a data block.
#pragma once

#include <cstdint>
#include <memory>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// Appends an ArrayBuffer record (32 bytes counted) and answers its object.
Object heap_create_array_buffer(Heap& heap, ArrayBufferRecord record);
// A zero-filled block of `byte_length` bytes: the heap-limit test's error
// is thrown unchanged ("Allocation too large" above 2^31 bytes), the length
// is added to the heap's external bytes, and a refused allocation throws
// RangeError "Failed to allocate ArrayBuffer". A length of 0 gives an empty
// (non-null) block.
Completion<std::unique_ptr<std::uint8_t[]>> array_buffer_allocate(Agent& agent, std::uint64_t byte_length);
// The buffer's bytes (null storage when detached).
inline DataBlock array_buffer_block(ArrayBufferRecord& r) { return DataBlock{r.data.get(), r.detached() ? 0 : r.byte_length}; }

}  // namespace kelvo
