// The Unicode default case mappings (language-independent) and the Cased
// and Case_Ignorable properties, over the generated tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kelvo::case_tables {

// Code points first..last, every `stride`-th, map to themselves + delta.
struct CaseRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t stride;
  // Signed, as a mapping can go down. A run of first 0x100, last 0x12E, stride 2 and delta 1 would
  // map 0x100 to 0x101 and leave 0x101 itself alone.
  std::int32_t delta;
};
struct FullCaseMapping {
  std::uint32_t code_point;
  // How many entries of mapped count, three at most; U+00DF in uppercase is "SS", which takes two.
  std::uint8_t length;
  std::uint32_t mapped[3];
};
struct CaseRange {
  std::uint32_t first;
  std::uint32_t last;
};

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/text_processing/string_objects/case_tables.inc"

template <std::size_t N>
std::uint32_t simple_map(const CaseRun (&runs)[N], std::uint32_t cp) {
  // Finds the first run that starts after cp, so the run before it is the one candidate tested.
  // This needs runs sorted by first, with no overlap.
  auto it = std::upper_bound(std::begin(runs), std::end(runs), cp,
                             [](std::uint32_t c, const CaseRun& r) { return c < r.first; });
  if (it == std::begin(runs)) return cp;
  const CaseRun& r = *(it - 1);
  if (cp > r.last || (cp - r.first) % r.stride != 0) return cp;
  // The sum is made in signed 64 bits so that a negative delta works: 0x61 with delta -32 gives
  // 0x41.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(cp) + r.delta);
}

template <std::size_t N>
bool in_ranges(const CaseRange (&ranges)[N], std::uint32_t cp) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                             [](std::uint32_t c, const CaseRange& r) { return c < r.first; });
  // Both ends of a range belong to it, and a cp below the first range is rejected before the step
  // back.
  return it != std::begin(ranges) && cp <= (it - 1)->last;
}

// The full mapping of `cp` into `out`; answers the number of code points.
template <std::size_t F, std::size_t R>
int full_map(const FullCaseMapping (&full)[F], const CaseRun (&runs)[R], std::uint32_t cp, std::uint32_t out[3]) {
  // The full table is asked first, so its entry wins over a run; it must be sorted by code_point.
  auto it = std::lower_bound(std::begin(full), std::end(full), cp,
                             [](const FullCaseMapping& m, std::uint32_t c) { return m.code_point < c; });
  if (it != std::end(full) && it->code_point == cp) {
    for (int i = 0; i < it->length; ++i) out[i] = it->mapped[i];
    return it->length;
  }
  out[0] = simple_map(runs, cp);
  return 1;
}

inline int to_upper_full(std::uint32_t cp, std::uint32_t out[3]) { return full_map(kFullUpper, kUpperRuns, cp, out); }
inline int to_lower_full(std::uint32_t cp, std::uint32_t out[3]) { return full_map(kFullLower, kLowerRuns, cp, out); }
inline bool is_cased(std::uint32_t cp) { return in_ranges(kCasedRanges, cp); }
inline bool is_case_ignorable(std::uint32_t cp) { return in_ranges(kCaseIgnorableRanges, cp); }

}  // namespace kelvo::case_tables
