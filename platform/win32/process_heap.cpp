// The process heap: GetProcessHeap, HeapAlloc, HeapReAlloc and HeapFree.
#include "platform/heap/process_heap.h"

#include <windows.h>

namespace platform {
namespace {

HANDLE heap_of(ProcessHeap* heap) { return reinterpret_cast<HANDLE>(heap); }

ProcessHeap* sys_get_process_heap() { return reinterpret_cast<ProcessHeap*>(GetProcessHeap()); }

// The process heap's blocks are 16-byte aligned on 64-bit Windows.
void* sys_heap_alloc(ProcessHeap* heap, bool zeroed, std::size_t size) {
  if (heap == nullptr) return nullptr;
  return HeapAlloc(heap_of(heap), zeroed ? HEAP_ZERO_MEMORY : 0, size == 0 ? 1 : size);
}

// A failed HeapReAlloc leaves the old block as it was.
void* sys_heap_realloc(ProcessHeap* heap, void* block, std::size_t size) {
  if (heap == nullptr) return nullptr;
  if (block == nullptr) return HeapAlloc(heap_of(heap), 0, size == 0 ? 1 : size);
  return HeapReAlloc(heap_of(heap), 0, block, size == 0 ? 1 : size);
}

bool sys_heap_free(ProcessHeap* heap, void* block) {
  if (heap == nullptr) return false;
  return HeapFree(heap_of(heap), 0, block) != FALSE;
}

constexpr ProcessHeapApi kSystemHeap{sys_get_process_heap, sys_heap_alloc, sys_heap_realloc, sys_heap_free};

}  // namespace

const ProcessHeapApi& system_process_heap() { return kSystemHeap; }

}  // namespace platform
