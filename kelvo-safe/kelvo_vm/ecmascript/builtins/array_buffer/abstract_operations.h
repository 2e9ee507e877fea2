// ArrayBuffer operations shared by the buffer, typed-array and DataView
// built-ins: ToIndex, resizing, the byte copy of slice and detaching.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// ToIndex: an Integer as it is; a primitive through ToNumber without user
// code; an object through the full ToNumber (user code: the caller roots
// what it holds). Below 0 or above 2^53 - 1 throws RangeError "Index is out
// of range".
Completion<std::uint64_t> to_index(Agent& agent, Value value);

// The record of an ArrayBuffer object.
ArrayBufferRecord& array_buffer_record(Heap& heap, Object buffer);

// Resizes a resizable buffer's block to `new_length`, within its maximum;
// bytes added by growth read zero (no limit test and no accounting).
void array_buffer_set_byte_length(ArrayBufferRecord& buffer, std::uint64_t new_length);

// Copies `count` bytes of `source` from `from` into `target` at byte 0; two
// different attached buffers with the ranges inside them (anything else is
// a fatal stop).
void copy_data_block_bytes(Heap& heap, Object target, Object source, std::uint64_t from, std::uint64_t count);

// Detaches a buffer (hosts and tests; no built-in detaches): its block is
// released and its byte length becomes 0; a resizable buffer stays
// resizable.
void array_buffer_detach(Heap& heap, Object buffer);

}  // namespace kelvo
