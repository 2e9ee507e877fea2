// Threads, address-based waiting and the monotonic clock, as the script
// threads and the host use them.
//
// On Windows these are CreateThread with a stack reservation,
// SetThreadDescription, WaitOnAddress / WakeByAddressSingle and
// QueryPerformanceCounter; on Linux POSIX threads, futexes and
// CLOCK_MONOTONIC. The operations are a table so that tests can make thread
// creation fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using ThreadHandle = std::uint64_t;

// The stack every script and host thread reserves.
inline constexpr std::size_t kScriptThreadStack = 0x800000;

struct MonotonicInstant {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  friend auto operator<=>(const MonotonicInstant&, const MonotonicInstant&) = default;
};

struct ThreadApi {
  // Starts entry(arg) on a new thread with the stack reservation, named name
  // (cut to what the system keeps; a naming failure never fails the start).
  // Returns 0 and the handle, or the system's error code.
  int (*create_thread)(std::size_t stack_size, const char* name, void (*entry)(void*), void* arg,
                       ThreadHandle* handle);
  // Waits for the thread to end and releases the handle.
  void (*join_thread)(ThreadHandle handle);
  // Releases the handle without waiting; the thread's resources go when it ends.
  void (*detach_thread)(ThreadHandle handle);
  // Sleeps while *address holds expected, at most timeout_ms (kWaitForever: no limit).
  void (*wait_on_address)(const std::atomic<std::uint32_t>* address, std::uint32_t expected,
                          std::uint32_t timeout_ms);
  void (*wake_by_address_single)(const std::atomic<std::uint32_t>* address);
  MonotonicInstant (*monotonic_now)();
  // The system's message for an error code.
  std::string (*error_text)(int code);
};

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

const ThreadApi& thread_api();
// Replaces the table (tests); null restores the system's. Returns the previous one.
const ThreadApi* set_thread_api(const ThreadApi* api);
const ThreadApi& system_thread_api();

// A process-unique, never reused, non-zero id of the calling thread.
std::uint64_t current_thread_id();

}  // namespace platform
