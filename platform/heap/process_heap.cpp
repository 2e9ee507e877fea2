#include "platform/heap/process_heap.h"

#include <atomic>

namespace platform {
namespace {

// Null stands for the system's heap (defined by platform/linux or platform/win32).
std::atomic<const ProcessHeapApi*> g_api{nullptr};

}  // namespace

const ProcessHeapApi& process_heap_api() {
  const ProcessHeapApi* api = g_api.load(std::memory_order_relaxed);
  return api ? *api : system_process_heap();
}

const ProcessHeapApi* set_process_heap_api(const ProcessHeapApi* api) {
  const ProcessHeapApi* previous = g_api.exchange(api);
  return previous ? previous : &system_process_heap();
}

}  // namespace platform
