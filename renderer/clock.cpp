/*
 * Reads the steady clock against a fixed origin and converts the whole seconds and the remaining
 * nanoseconds separately into one millisecond value.
 */
#include "renderer/clock.h"

#include <chrono>

namespace renderer {

double renderer_now_ms() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point origin = Clock::now();
  const auto elapsed = Clock::now() - origin;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  // For 2.5 s elapsed, 2 + 500000000 / 1e9 gives 2500.0.
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

}  // namespace renderer
