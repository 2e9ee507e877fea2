#include "platform/os_api.h"

#include <atomic>

namespace platform {
namespace {

// Null stands for the system's table (defined by platform/linux or platform/win32).
std::atomic<const OsApi*> g_api{nullptr};

}  // namespace

const OsApi& os_api() {
  const OsApi* api = g_api.load(std::memory_order_acquire);
  return api ? *api : system_os_api();
}

const OsApi* set_os_api(const OsApi* api) {
  const OsApi* previous = g_api.exchange(api);
  return previous ? previous : &system_os_api();
}

}  // namespace platform
