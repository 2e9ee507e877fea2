// The clocks, thread CPU time, time-zone offset and random bytes the host
// hands to the core through the platform record. They ignore their context.
#pragma once

#include <cstdint>

#include "platform/os_api.h"

namespace platform {

// A counter reading at a frequency, in nanoseconds, exactly and without overflow.
std::uint64_t counter_to_nanoseconds(std::uint64_t counter, std::uint64_t frequency);

// CPU seconds of the calling thread since its first call (the first call answers 0.0).
double ThreadCpuSeconds(void* ctx);
double SteadySeconds(void* ctx);
std::int64_t SteadyMicros(void* ctx);
// Local time minus UTC in seconds, daylight saving included; 0 when unknown.
std::int32_t TimeZoneOffset(void* ctx);
// The offset a time-zone reading gives: 0 for an invalid one, the daylight
// bias added only in daylight time.
std::int32_t time_zone_offset(const TimeZoneReading& zone);
// The wall clock: milliseconds since 1970-01-01 UTC, truncated toward zero.
std::int64_t SystemTimeMs(void* ctx);
// 100-ns ticks since 1601-01-01 UTC as milliseconds since 1970, truncated
// toward zero (negative before 1970).
std::int64_t file_time_to_unix_ms(std::uint64_t ticks);
// Fills the buffer from the system generator and answers 0; a generator that
// fails stops the process, so no caller ever seeds from unfilled bytes.
std::int32_t RandomBytes(void* ctx, std::uint8_t* buffer, std::uint64_t length);

// Per-thread CPU record: pure step of ThreadCpuSeconds, for tests.
struct ThreadCpuRecord {
  double total = 0.0;
  std::uint64_t last = 0;  // 100-ns units
  bool valid = false;
};
// Takes one reading (null when the reading failed) and answers the new total.
double thread_cpu_step(ThreadCpuRecord& record, const std::uint64_t* now_100ns);

}  // namespace platform
