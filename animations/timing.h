// Easing texts: one parser with a cache for every timing-function text the
// animations meet, and the evaluation of a parsed record at a progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cstd/keyed_hash.h"

namespace animations {

struct TimingFunction {
  std::vector<std::pair<double, double>> stops;  // (input, output) points of kind 3
  std::string text;                              // trimmed and ASCII lower-cased
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  std::int32_t steps = 1;
  std::uint8_t kind = 0;      // 0 linear keyword, 1 cubic Bézier, 2 steps, 3 linear() points
  std::uint8_t position = 0;  // steps: 0 end, 1 start, 2 jump-both, 3 jump-none
  friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

// The record "ease" parses to, built directly.
TimingFunction ease_timing_function();

// Keyed by the exact text a caller passed; an empty optional records a
// refused text. Texts over kTimingKeyLimit bytes are parsed but not kept, and
// the stored keys never take more than kTimingKeyBytesLimit bytes.
struct TimingFunctionCache {
  static constexpr std::size_t kEntryLimit = 256;
  static constexpr std::size_t kTimingKeyLimit = 4096;
  static constexpr std::size_t kTimingKeyBytesLimit = 262144;
  std::unordered_map<std::string, std::optional<TimingFunction>, cstd::KeyedHash, std::equal_to<>> entries;
  std::size_t key_bytes = 0;
};

std::optional<TimingFunction> parse_timing_function(TimingFunctionCache& cache, std::string_view text);
// Pure and allocation-free; x is not clamped for the linear kinds.
double evaluate_timing_function(const TimingFunction& f, double x);

}  // namespace animations
