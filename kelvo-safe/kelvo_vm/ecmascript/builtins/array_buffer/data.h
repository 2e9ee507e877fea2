// ArrayBuffer records: the push, and the allocation of a data block.
#pragma once

#include <cstdint>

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
// (present) block. Above 1 MiB a plain allocation is tried first, so that a
// refused one is the RangeError; the zero-filled one failing is fatal.
Completion<DataBlock> array_buffer_allocate(Agent& agent, std::uint64_t byte_length);
// The same tests, accounting and errors for a scratch block whose every
// byte the caller writes before reading any: its bytes are not zeroed, and
// a refusal of its one allocation is the RangeError.
Completion<DataBlock> array_buffer_allocate_scratch(Agent& agent, std::uint64_t byte_length);

}  // namespace kelvo
