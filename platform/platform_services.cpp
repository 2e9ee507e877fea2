#include "platform/platform_services.h"

#include <cerrno>
#include <cstddef>
#include <ctime>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "platform/os_api.h"

namespace platform {

std::uint64_t counter_to_nanoseconds(std::uint64_t c, std::uint64_t f) {
  if (f == 10'000'000) return c * 100;
  if (f == 24'000'000) return c * 41 + (2 * c) / 3;
  const std::uint64_t whole = c / f;
  const std::uint64_t part = c % f;
  return whole * 1'000'000'000u + part * 1'000'000'000u / f;
}

double thread_cpu_step(ThreadCpuRecord& record, const std::uint64_t* now_100ns) {
  if (now_100ns == nullptr) {
    record.valid = false;
    return record.total;
  }
  const std::uint64_t now = *now_100ns;
  if (record.valid && now > record.last) record.total += static_cast<double>(now - record.last) / 10'000'000.0;
  record.last = now;
  record.valid = true;
  return record.total;
}

double ThreadCpuSeconds(void*) {
  thread_local ThreadCpuRecord record;
  timespec ts{};
  if (os_api().clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return thread_cpu_step(record, nullptr);
  const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 10'000'000u +
                            static_cast<std::uint64_t>(ts.tv_nsec) / 100u;
  return thread_cpu_step(record, &now);
}

namespace {

// The monotonic clock as a counter of nanoseconds; a failing read (which the
// system does not do for this clock) reads as 0.
std::uint64_t steady_nanoseconds() {
  timespec ts{};
  if (os_api().clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  const std::uint64_t counter =
      static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
  return counter_to_nanoseconds(counter, 1'000'000'000u);
}

}  // namespace

double SteadySeconds(void*) { return static_cast<double>(steady_nanoseconds()) / 1e9; }

std::int64_t SteadyMicros(void*) { return static_cast<std::int64_t>(steady_nanoseconds() / 1000u); }

std::int32_t TimeZoneOffset(void*) {
  const std::time_t now = os_api().time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return 0;
  std::tm local{};
  if (os_api().localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

std::int32_t RandomBytes(void*, std::uint8_t* buffer, std::uint64_t length) {
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t r = os_api().getrandom(buffer + done, static_cast<std::size_t>(length - done), 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      kelvo::fatal("the system random generator failed");
    }
    if (r == 0) kelvo::fatal("the system random generator failed");
    done += static_cast<std::uint64_t>(r);
  }
  return 0;
}

}  // namespace platform
