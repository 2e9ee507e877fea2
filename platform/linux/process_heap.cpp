// The process heap over the C library's heap.
#include "platform/heap/process_heap.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Any non-null token stands for the one process heap.
ProcessHeap* const kProcessHeap = reinterpret_cast<ProcessHeap*>(alignof(std::max_align_t));

ProcessHeap* sys_get_process_heap() { return kProcessHeap; }

void* sys_heap_alloc(ProcessHeap* heap, bool zeroed, std::size_t size) {
  if (heap == nullptr) return nullptr;
  if (size == 0) size = 1;
  return zeroed ? std::calloc(1, size) : std::malloc(size);
}

void* sys_heap_realloc(ProcessHeap* heap, void* block, std::size_t size) {
  if (heap == nullptr) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

bool sys_heap_free(ProcessHeap* heap, void* block) {
  if (heap == nullptr) return false;
  std::free(block);
  return true;
}

constexpr ProcessHeapApi kSystemHeap{sys_get_process_heap, sys_heap_alloc, sys_heap_realloc, sys_heap_free};

}  // namespace

const ProcessHeapApi& system_process_heap() { return kSystemHeap; }

}  // namespace platform
