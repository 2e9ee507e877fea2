#include "platform/threads/threads.h"

namespace platform {
namespace {

// Null stands for the system's table (defined by platform/linux or platform/win32).
std::atomic<const ThreadApi*> g_api{nullptr};
std::atomic<std::uint64_t> g_next_thread_id{1};

}  // namespace

const ThreadApi& thread_api() {
  const ThreadApi* api = g_api.load(std::memory_order_acquire);
  return api ? *api : system_thread_api();
}

const ThreadApi* set_thread_api(const ThreadApi* api) {
  const ThreadApi* previous = g_api.exchange(api);
  return previous ? previous : &system_thread_api();
}

std::uint64_t current_thread_id() {
  thread_local const std::uint64_t id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
  return id;
}

}  // namespace platform
