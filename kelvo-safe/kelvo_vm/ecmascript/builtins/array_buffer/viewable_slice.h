// The element copy of a typed-array slice into another typed array, which
// may view the same buffer, and the selection of filter into a raw block.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// Copies `count` elements of `source` from element `source_index` into
// `target` from element 0, with the result of reading each source element
// just before its target element is written, in ascending order. Equal
// kinds copy raw bytes; other kinds of one content type convert with the
// kind pair's loop across two buffers, element by element within one.
// Both ranges must lie inside the current views.
void copy_typed_array_elements(Heap& heap, Object source, std::uint64_t source_index, Object target, std::uint64_t count);

// The body of %TypedArray%.prototype.filter after its checks: the callback
// is called with (element k or undefined, k, O) and thisArg for every
// k < len, and the raw bytes of each kept element (those of 0 or NaN for an
// element the view lost) go to a block allocated up front for len
// elements. Species creation with the kept count follows the loop; the
// result takes the block over when it is a fresh fixed buffer of exactly
// the kept bytes of O's kind, and gets the elements copied or converted
// otherwise.
Completion<Object> filter_typed_array_elements(Agent& agent, Object typed_array, CallableValue callback, Value this_arg,
                                               std::uint64_t len);

}  // namespace kelvo
