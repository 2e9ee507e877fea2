// The element copy of a typed-array slice into another typed array, which
// may view the same buffer.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// Copies `count` elements of `source` from element `source_index` into
// `target` from element 0, with the result of reading each source element
// just before its target element is written, in ascending order. Equal
// kinds copy raw bytes; other kinds of one content type convert per
// element. Both ranges must lie inside the current views.
void copy_typed_array_elements(Heap& heap, Object source, std::uint64_t source_index, Object target, std::uint64_t count);

}  // namespace kelvo
