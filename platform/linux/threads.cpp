// Threads over POSIX threads, address waits over futexes, the monotonic clock.
#include "platform/threads/threads.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace platform {
namespace {

// Carries the entry point and name to the new thread in a heap block. The name field holds 15
// bytes and the terminator.
struct Start {
  void (*entry)(void*);
  void* arg;
  char name[16];
};

void* thread_main(void* p) {
  // The block is copied and freed before entry runs, so it is released even if entry never
  // returns.
  Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  // Named from inside: naming another thread would need the file system.
  if (start.name[0] != '\0') (void)pthread_setname_np(pthread_self(), start.name);
  start.entry(start.arg);
  return nullptr;
}

int sys_create_thread(std::size_t stack_size, const char* name, void (*entry)(void*), void* arg, ThreadHandle* out) {
  // The empty initialiser zeroes name, so copying at most 15 bytes leaves it terminated.
  auto* start = new Start{entry, arg, {}};
  // The system keeps 15 bytes of a thread's name.
  std::strncpy(start->name, name ? name : "", sizeof start->name - 1);
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  // The pthread calls return the error number and do not set errno. If no thread started,
  // thread_main will not free the block, so it is freed here; after a successful start it belongs
  // to the new thread.
  if (rc != 0) {
    delete start;
    return rc;
  }
  *out = static_cast<ThreadHandle>(thread);
  return 0;
}

// A handle may be joined or detached, but not both, and only once.
void sys_join_thread(ThreadHandle handle) { pthread_join(static_cast<pthread_t>(handle), nullptr); }
void sys_detach_thread(ThreadHandle handle) { pthread_detach(static_cast<pthread_t>(handle)); }

// Returns on a wake, a timeout, a signal or when the value already differs from expected, without
// saying which, so callers must test their condition again. The timeout is relative: 1500 ms
// becomes 1 s and 500000000 ns.
void sys_wait_on_address(const std::atomic<std::uint32_t>* address, std::uint32_t expected, std::uint32_t timeout_ms) {
  timespec timeout{static_cast<time_t>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000000};
  syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(address), FUTEX_WAIT_PRIVATE, expected,
          timeout_ms == kWaitForever ? nullptr : &timeout, nullptr, 0);
}

// Wakes at most one waiter. The private form, used by the wait as well, reaches threads of this
// process only.
void sys_wake_by_address_single(const std::atomic<std::uint32_t>* address) {
  syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(address), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

MonotonicInstant sys_monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return {static_cast<std::uint64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

std::string sys_error_text(int code) {
  char buf[256];
  // The GNU form returns the message, which may or may not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text;
}

constexpr ThreadApi kSystem{sys_create_thread, sys_join_thread, sys_detach_thread, sys_wait_on_address, sys_wake_by_address_single,
                            sys_monotonic_now, sys_error_text};

}  // namespace

const ThreadApi& system_thread_api() { return kSystem; }

}  // namespace platform
