// The process heap: the block store under the memory meter.
//
// On Windows this is the process heap (GetProcessHeap, HeapAlloc,
// HeapReAlloc, HeapFree); on Linux the C library's heap. The operations are
// a table so that tests can substitute a heap that fails.
#pragma once

#include <cstddef>

namespace platform {

struct ProcessHeap;  // opaque heap handle

struct ProcessHeapApi {
  // The heap of the process, or null when there is none. Asked afresh on every call.
  ProcessHeap* (*get_process_heap)();
  // Blocks are aligned to 16 bytes. zeroed: the block is zero-filled. Null on failure.
  void* (*heap_alloc)(ProcessHeap* heap, bool zeroed, std::size_t size);
  // Null on failure, and then the old block is untouched.
  void* (*heap_realloc)(ProcessHeap* heap, void* block, std::size_t size);
  bool (*heap_free)(ProcessHeap* heap, void* block);
};

// The table in use; starts as the system's heap.
const ProcessHeapApi& process_heap_api();
// Replaces the table (tests); returns the previous one. Not thread-safe against allocation.
const ProcessHeapApi* set_process_heap_api(const ProcessHeapApi* api);
// The system's own heap table.
const ProcessHeapApi& system_process_heap();

}  // namespace platform
