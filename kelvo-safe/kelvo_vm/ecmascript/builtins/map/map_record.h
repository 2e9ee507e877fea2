// Map records: the push of a Map's five columns.
#pragma once

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// Appends a Map record (96 bytes counted) and answers the Map object. A
// vector already at 2^32 - 1 records releases `data` and stops with
// "Failed to allocate Map".
Object heap_create_map(Heap& heap, MapRecord data);

}  // namespace kelvo
