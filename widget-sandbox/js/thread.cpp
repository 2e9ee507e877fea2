/*
 * Does the time arithmetic for the timer queue: a delay in seconds becomes a duration, the
 * duration added to the clock gives a deadline, and the deadline less the current time gives the
 * wait in milliseconds. Instants are kept with their nanoseconds below one second, and values too
 * large saturate instead of wrapping.
 */
#include "widget-sandbox/js/thread.h"

#include <cfenv>
#include <cmath>

namespace sandbox {
namespace {
constexpr std::uint64_t kMaxSeconds = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
const platform::MonotonicInstant kSaturated{kMaxSeconds, kNanosPerSecond - 1};
}  // namespace

platform::MonotonicInstant delay_to_duration(double seconds) {
  // Written as a negation so that not-a-number, which fails every comparison, also gives zero.
  if (!(seconds > 0) || seconds < std::ldexp(1.0, -32)) return {};
  // Past the largest instant the deadline could not be represented anyway.
  if (seconds >= std::ldexp(1.0, 63)) return kSaturated;
  const auto whole = static_cast<std::uint64_t>(seconds);
  const long double fraction = static_cast<long double>(seconds) - static_cast<long double>(whole);
  // Extended precision holds fraction * 1e9 exactly enough for one correct rounding.
  auto nanos = static_cast<std::uint64_t>(std::nearbyintl(fraction * 1e9L));
  platform::MonotonicInstant d{whole, 0};
  // 0.9999999999 rounds to 1,000,000,000 nanoseconds, which has to move into the seconds as a
  // carry.
  if (nanos >= kNanosPerSecond) {
    d.seconds += 1;
    nanos -= kNanosPerSecond;
  }
  d.nanos = static_cast<std::uint32_t>(nanos);
  return d;
}

platform::MonotonicInstant add_duration(platform::MonotonicInstant now, platform::MonotonicInstant duration) {
  std::uint64_t nanos = std::uint64_t{now.nanos} + duration.nanos;
  std::uint64_t carry = nanos / kNanosPerSecond;
  nanos %= kNanosPerSecond;
  // Compares with the limit less one operand, so the seconds are added only once their sum is
  // known to fit.
  if (now.seconds > kMaxSeconds - duration.seconds || now.seconds + duration.seconds > kMaxSeconds - carry) {
    return kSaturated;
  }
  return {now.seconds + duration.seconds + carry, static_cast<std::uint32_t>(nanos)};
}

std::uint32_t wait_milliseconds(platform::MonotonicInstant now, platform::MonotonicInstant deadline) {
  if (!(now < deadline)) return 0;
  std::uint64_t seconds = deadline.seconds - now.seconds;
  std::int64_t nanos = std::int64_t{deadline.nanos} - now.nanos;
  if (nanos < 0) {
    seconds -= 1;
    nanos += kNanosPerSecond;
  }
  if (seconds >= 0xFFFFFFFFull / 1000) return platform::kWaitForever;
  // Adding 999,999 before the division rounds up: with 1 ns left the wait is 1 ms. A wait of 0
  // would make the loop spin until the deadline.
  const std::uint64_t ms = seconds * 1000 + (static_cast<std::uint64_t>(nanos) + 999'999) / 1'000'000;
  return ms >= platform::kWaitForever ? platform::kWaitForever : static_cast<std::uint32_t>(ms);
}

}  // namespace sandbox
