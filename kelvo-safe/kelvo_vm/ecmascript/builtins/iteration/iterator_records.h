// The pushes of the four iterator kinds (24 bytes counted each).
#pragma once

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// An Array iterator over `iterated`, at index 0.
Object heap_create_array_iterator(Heap& heap, Object iterated, IterationKind kind);
// A Set or Map iterator over the collection, at entry 0.
Object heap_create_set_iterator(Heap& heap, Object set, IterationKind kind);
Object heap_create_map_iterator(Heap& heap, Object map, IterationKind kind);
// A String iterator over `string` (a String value), at position 0.
Object heap_create_string_iterator(Heap& heap, Value string);

}  // namespace kelvo
