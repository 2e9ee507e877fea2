/*
 * Converts raw readings from the operating-system table into the units the core expects. The
 * arithmetic sits in functions that take plain values, and thin wrappers with a context parameter
 * feed them from the table in use. Two things persist between calls: a CPU record for each thread
 * and a cached counter frequency shared by all threads.
 */
#include "platform/platform_services.h"

#include <algorithm>
#include <atomic>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "platform/os_api.h"

namespace platform {

std::uint64_t counter_to_nanoseconds(std::uint64_t c, std::uint64_t f) {
  if (f == 10'000'000) return c * 100;
  // One tick is 41 2/3 ns, so 3 ticks give 123 + 2 = 125.
  if (f == 24'000'000) return c * 41 + (2 * c) / 3;
  const std::uint64_t whole = c / f;
  const std::uint64_t part = c % f;
  // Splitting off whole seconds keeps the product small, as part is below f. At 3 MHz, 7000001
  // ticks give 2 s plus 333333666 ns. The frequency must not be zero.
  return whole * 1'000'000'000u + part * 1'000'000'000u / f;
}

// A failed reading keeps the total but drops the baseline, so the next good one only sets a new
// baseline. Readings of 10000000, 25000000, failure, 90000000 and 100000000 answer 0.0, 1.5, 1.5,
// 1.5 and 2.5.
double thread_cpu_step(ThreadCpuRecord& record, const std::uint64_t* now_100ns) {
  if (now_100ns == nullptr) {
    record.valid = false;
    return record.total;
  }
  const std::uint64_t now = *now_100ns;
  // A reading that went backwards adds nothing; the unsigned difference would otherwise wrap to a
  // huge value.
  if (record.valid && now > record.last) record.total += static_cast<double>(now - record.last) / 10'000'000.0;
  record.last = now;
  record.valid = true;
  return record.total;
}

double ThreadCpuSeconds(void*) {
  thread_local ThreadCpuRecord record;
  std::uint64_t now = 0;
  return thread_cpu_step(record, os_api().thread_times(&now) ? &now : nullptr);
}

namespace {

// The counter's frequency, read once for the table in use (tests swap it).
// A race on the first reading only stores the same value twice.
std::uint64_t counter_frequency(const OsApi& api) {
  static std::atomic<const OsApi*> read_for{nullptr};
  static std::atomic<std::uint64_t> frequency{0};
  if (read_for.load(std::memory_order_acquire) != &api) {
    frequency.store(api.counter_frequency(), std::memory_order_relaxed);
    // Stored last with release order, so a thread that sees this table's address also sees its
    // frequency.
    read_for.store(&api, std::memory_order_release);
  }
  return frequency.load(std::memory_order_relaxed);
}

// The performance counter in nanoseconds.
std::uint64_t steady_nanoseconds() {
  // Counter and frequency come from the same reference, so a swap in between cannot mix two
  // tables.
  const OsApi& api = os_api();
  return counter_to_nanoseconds(api.counter(), counter_frequency(api));
}

}  // namespace

double SteadySeconds(void*) { return static_cast<double>(steady_nanoseconds()) / 1e9; }

std::int64_t SteadyMicros(void*) { return static_cast<std::int64_t>(steady_nanoseconds() / 1000u); }

std::int32_t time_zone_offset(const TimeZoneReading& zone) {
  if (zone.id == TimeZoneReading::invalid) return 0;
  std::int64_t bias = zone.bias;
  if (zone.id == TimeZoneReading::daylight) bias += zone.daylight_bias;
  // Bias is what is added to local time to reach UTC, hence the sign: -60 with a daylight bias of
  // -60 gives 7200 seconds.
  return static_cast<std::int32_t>(-bias * 60);
}

std::int32_t TimeZoneOffset(void*) { return time_zone_offset(os_api().time_zone()); }

std::int64_t file_time_to_unix_ms(std::uint64_t ticks) {
  // Before 1970 the unsigned difference wraps and the cast makes it negative: 15000000 ticks
  // before the epoch give -1000 - 500 = -1500 ms.
  const std::int64_t since = static_cast<std::int64_t>(ticks - kUnixEpochFileTime);
  return since / 10'000'000 * 1000 + since % 10'000'000 / 10'000;
}

std::int64_t SystemTimeMs(void*) { return file_time_to_unix_ms(os_api().system_time()); }

std::int32_t RandomBytes(void*, std::uint8_t* buffer, std::uint64_t length) {
  // The system takes a 32-bit count: a longer request is filled in parts.
  std::uint64_t done = 0;
  // The body runs once even for length 0, so a failing generator is still noticed.
  do {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, 0xFFFFFFFFu));
    const std::int32_t status = os_api().random(buffer + done, n);
    if (status < 0) kelvo::fatal("the system random generator failed");
    done += n;
  } while (done < length);
  return 0;
}

}  // namespace platform
