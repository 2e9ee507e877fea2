/*
 * Checks the clocks, thread CPU time, time zone offset and random bytes that the platform
 * supplies. The pure conversions are called with fixed numbers, and the service functions over
 * them run with a FakeOs holding a scripted raw reading. Tests that install no FakeOsScope reach
 * the real system, so they check only loose bounds or differences.
 */
#include "platform/platform_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "platform/tests/fake_os.h"

namespace platform {
namespace {

using testing::FakeOs;
using testing::FakeOsScope;

TEST(SteadyClock, CounterToNanoseconds) {
  // 10 MHz: 12,345,678 ticks are 1.2345678 s.
  EXPECT_EQ(counter_to_nanoseconds(12'345'678, 10'000'000), 1'234'567'800u);
  // Microseconds are cut, not rounded: 1,234,567,800 ns gives 1,234,567.
  EXPECT_EQ(counter_to_nanoseconds(12'345'678, 10'000'000) / 1000, 1'234'567u);
  // The shortcuts agree with the general routine.
  for (std::uint64_t c : {0ull, 1ull, 2ull, 3ull, 23'999'999ull, 24'000'000ull, 987'654'321'987ull}) {
    // Whole seconds and the remainder are scaled apart: the remainder is below 24,000,000, so its
    // product with 10^9 stays under 2.4 * 10^16 and fits in 64 bits.
    const std::uint64_t general24 = (c / 24'000'000) * 1'000'000'000 + (c % 24'000'000) * 1'000'000'000 / 24'000'000;
    EXPECT_EQ(counter_to_nanoseconds(c, 24'000'000), general24) << c;
    EXPECT_EQ(counter_to_nanoseconds(c, 10'000'000), c * 100) << c;
  }
  // No overflow for a counter far past 2^64 / 10^9.
  EXPECT_EQ(counter_to_nanoseconds(3'000'000'000'000'000'000ull, 3'000'000'000ull), 1'000'000'000'000'000'000ull);
  // 7 ticks at 3 Hz are 2 whole seconds and 1 tick, and 10^9 / 3 is cut to 333,333,333.
  EXPECT_EQ(counter_to_nanoseconds(7, 3), 2'333'333'333u);
}

TEST(SteadyClock, SecondsAndMicrosFromTheCounter) {
  FakeOs fake;
  fake.counter = 12'345'678;
  FakeOsScope scope(fake);
  // The fake's frequency is left at its default of 10 MHz.
  EXPECT_DOUBLE_EQ(SteadySeconds(nullptr), 1.2345678);
  EXPECT_EQ(SteadyMicros(nullptr), 1'234'567);
}

TEST(SteadyClock, TheSystemClockMovesForward) {
  const std::int64_t a = SteadyMicros(nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(SteadyMicros(nullptr), a);
}

TEST(SystemTime, TicksSince1601BecomeMillisecondsSince1970) {
  struct Case {
    // Units of 100 ns, 10,000 to the millisecond: 17,000,000,000,123,456 / 10,000 gives
    // 1,700,000,000,012 and drops 3,456 ticks. Readings before 1970 need a signed difference.
    std::uint64_t ticks;
    std::int64_t ms;
  } cases[] = {
      {kUnixEpochFileTime, 0},
      {kUnixEpochFileTime + 9'999, 0},  // under a millisecond
      {kUnixEpochFileTime + 17'000'000'000'123'456ull, 1'700'000'000'012},  // 2023-11-14
      {kUnixEpochFileTime - 10'000, -1},
      {kUnixEpochFileTime - 15'000, -1},  // truncated toward zero
      {0, -11'644'473'600'000},           // 1601-01-01
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_time_to_unix_ms(c.ticks), c.ms) << c.ticks;
    FakeOs fake;
    fake.system_time = c.ticks;
    FakeOsScope scope(fake);
    EXPECT_EQ(SystemTimeMs(nullptr), c.ms);
  }
}

TEST(SystemTime, TheSystemClockIsTheWallClock) {
  // After 2024-01-01 and before 2200-01-01.
  const std::int64_t now = SystemTimeMs(nullptr);
  EXPECT_GT(now, 1'704'067'200'000);
  EXPECT_LT(now, 7'258'118'400'000);
}

TEST(ThreadCpu, BaselineThenDeltasAndABrokenChain) {
  ThreadCpuRecord r;
  // Also in units of 100 ns: t1 - t0 is 15,000,000, or 1.5 s. The 25,000,000 from t2 to t3 are
  // lost because the failed reading lies between them; t4 - t3 then adds 1 s, giving 2.5.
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
    // Volatile keeps the compiler from dropping the loop, which has to use enough CPU time for the
    // thread's clock to move.
    volatile double sink = 0;
    for (int i = 0; i < 30'000'000; ++i) sink = sink + i * 0.5;
    spent = ThreadCpuSeconds(nullptr);
  }).join();
  // A new thread's first call only takes a baseline, so it answers 0 whatever the earlier thread
  // has used.
  std::thread([&] { other = ThreadCpuSeconds(nullptr); }).join();
  EXPECT_EQ(first, 0.0);
  EXPECT_GT(spent, 0.0);
  EXPECT_EQ(other, 0.0);
}

TEST(TimeZone, OffsetFromTheReading) {
  // The biases are minutes from local time to UTC, so the offset in seconds is their negated sum
  // times 60: -(300 - 60) * 60 = -14400. The daylight bias counts only in the daylight state, and
  // an invalid reading gives 0.
  struct Case {
    TimeZoneReading zone;
    std::int32_t offset;
  } cases[] = {
      {{TimeZoneReading::standard, -180, -60}, 10800},  // UTC+3: the daylight bias is not added
      {{TimeZoneReading::daylight, 300, -60}, -14400},  // UTC-5 during daylight saving
      {{TimeZoneReading::unknown, -60, -60}, 3600},
      {{TimeZoneReading::invalid, 300, -60}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_zone_offset(c.zone), c.offset) << c.zone.bias;
    FakeOs fake;
    fake.zone = c.zone;
    FakeOsScope scope(fake);
    EXPECT_EQ(TimeZoneOffset(nullptr), c.offset);
  }
}

TEST(Random, AnEmptyRequestStillAsksTheSystem) {
  FakeOs fake;
  FakeOsScope scope(fake);
  std::uint8_t buffer[12];
  EXPECT_EQ(RandomBytes(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(RandomBytes(nullptr, buffer, 0), 0);
  EXPECT_EQ(fake.random_lengths, (std::vector<std::uint32_t>{12, 0}));
}

TEST(Random, AFailingGeneratorStops) {
  FakeOs fake;
  fake.random_statuses = {static_cast<std::int32_t>(0xC0000001)};
  FakeOsScope scope(fake);
  std::uint8_t buffer[4];
  // Has to be alive across the call, whose failure is expected here as a thrown FatalError.
  kelvo::FatalBoundary boundary;
  EXPECT_THROW(RandomBytes(nullptr, buffer, sizeof buffer), kelvo::FatalError);
}

TEST(Random, TheSystemGeneratorFills) {
  std::uint8_t a[32] = {}, b[32] = {};
  EXPECT_EQ(RandomBytes(nullptr, a, sizeof a), 0);
  EXPECT_EQ(RandomBytes(nullptr, b, sizeof b), 0);
  // Two random 32-byte fills match with a chance of 2^-256, so equal buffers would mean that
  // nothing was filled in.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
}  // namespace platform
