#include "platform/platform_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "platform/os_api.h"

namespace platform {
namespace {

TEST(SteadyClock, CounterToNanoseconds) {
  // 10 MHz: 12,345,678 ticks are 1.2345678 s.
  EXPECT_EQ(counter_to_nanoseconds(12'345'678, 10'000'000), 1'234'567'800u);
  EXPECT_EQ(counter_to_nanoseconds(12'345'678, 10'000'000) / 1000, 1'234'567u);
  // The shortcuts agree with the general routine.
  for (std::uint64_t c : {0ull, 1ull, 2ull, 3ull, 23'999'999ull, 24'000'000ull, 987'654'321'987ull}) {
    const std::uint64_t general24 = (c / 24'000'000) * 1'000'000'000 + (c % 24'000'000) * 1'000'000'000 / 24'000'000;
    EXPECT_EQ(counter_to_nanoseconds(c, 24'000'000), general24) << c;
    EXPECT_EQ(counter_to_nanoseconds(c, 10'000'000), c * 100) << c;
  }
  // No overflow for a counter far past 2^64 / 10^9.
  EXPECT_EQ(counter_to_nanoseconds(3'000'000'000'000'000'000ull, 3'000'000'000ull), 1'000'000'000'000'000'000ull);
  EXPECT_EQ(counter_to_nanoseconds(7, 3), 2'333'333'333u);
}

TEST(SteadyClock, SecondsAndMicrosFromTheMonotonicClock) {
  OsApi api = system_os_api();
  api.clock_gettime = [](clockid_t clock, timespec* ts) {
    EXPECT_EQ(clock, CLOCK_MONOTONIC);
    ts->tv_sec = 1;
    ts->tv_nsec = 234'567'891;
    return 0;
  };
  OsApiScope scope(api);
  EXPECT_DOUBLE_EQ(SteadySeconds(nullptr), 1.234567891);
  EXPECT_EQ(SteadyMicros(nullptr), 1'234'567);
}

TEST(ThreadCpu, BaselineThenDeltasAndABrokenChain) {
  ThreadCpuRecord r;
  const std::uint64_t t0 = 50'000'000, t1 = 65'000'000, t2 = 65'000'000, t3 = 90'000'000, t4 = 100'000'000;
  EXPECT_EQ(thread_cpu_step(r, &t0), 0.0);
  EXPECT_DOUBLE_EQ(thread_cpu_step(r, &t1), 1.5);
  EXPECT_DOUBLE_EQ(thread_cpu_step(r, &t2), 1.5);  // no progress adds nothing
  EXPECT_DOUBLE_EQ(thread_cpu_step(r, nullptr), 1.5);
  EXPECT_DOUBLE_EQ(thread_cpu_step(r, &t3), 1.5);  // a new baseline after the failure
  EXPECT_DOUBLE_EQ(thread_cpu_step(r, &t4), 2.5);
}

TEST(ThreadCpu, EachThreadHasItsOwnTotal) {
  double first = -1, spent = -1, other = -1;
  std::thread([&] {
    first = ThreadCpuSeconds(nullptr);  // takes the baseline
    volatile double sink = 0;
    for (int i = 0; i < 3'000'000; ++i) sink = sink + i * 0.5;
    spent = ThreadCpuSeconds(nullptr);
  }).join();
  std::thread([&] { other = ThreadCpuSeconds(nullptr); }).join();
  EXPECT_EQ(first, 0.0);
  EXPECT_GT(spent, 0.0);
  EXPECT_EQ(other, 0.0);
}

TEST(TimeZone, OffsetFromLocalTime) {
  OsApi api = system_os_api();
  api.localtime_r = [](const std::time_t*, std::tm* out) {
    std::memset(out, 0, sizeof *out);
    out->tm_gmtoff = -14400;  // UTC-5 during daylight saving
    return out;
  };
  {
    OsApiScope scope(api);
    EXPECT_EQ(TimeZoneOffset(nullptr), -14400);
  }
  api.localtime_r = [](const std::time_t*, std::tm*) -> std::tm* { return nullptr; };
  OsApiScope scope(api);
  EXPECT_EQ(TimeZoneOffset(nullptr), 0);
}

std::atomic<int> g_random_calls{0};

TEST(Random, FillsThroughPartialAndInterruptedReads) {
  OsApi api = system_os_api();
  api.getrandom = [](void* buffer, std::size_t length, unsigned) -> ssize_t {
    if (g_random_calls++ == 1) {
      errno = EINTR;
      return -1;
    }
    const std::size_t n = std::min<std::size_t>(length, 5);
    std::memset(buffer, 0x77, n);
    return static_cast<ssize_t>(n);
  };
  OsApiScope scope(api);
  std::uint8_t buffer[12] = {};
  EXPECT_EQ(RandomBytes(nullptr, buffer, sizeof buffer), 0);
  for (std::uint8_t b : buffer) EXPECT_EQ(b, 0x77);
  EXPECT_EQ(g_random_calls, 4);
  EXPECT_EQ(RandomBytes(nullptr, buffer, 0), 0);
}

TEST(Random, AFailingGeneratorStops) {
  OsApi api = system_os_api();
  api.getrandom = [](void*, std::size_t, unsigned) -> ssize_t {
    errno = ENOSYS;
    return -1;
  };
  OsApiScope scope(api);
  std::uint8_t buffer[4];
  kelvo::FatalBoundary boundary;
  EXPECT_THROW(RandomBytes(nullptr, buffer, sizeof buffer), kelvo::FatalError);
}

}  // namespace
}  // namespace platform
