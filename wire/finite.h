// The finite check every encoder of the renderer link applies before it writes
// a record: a coordinate, size, transform or path point that is infinite or NaN
// never reaches the wire; the record holding it is left out instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>

namespace wire {

// A field that carries a float's bits: an exponent of all ones is inf or NaN.
inline bool finite_bits(std::uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

// Over any range of such fields (an array keeps its length known to the compiler).
template <typename Values>
bool all_finite_bits(const Values& values) {
  return std::all_of(std::begin(values), std::end(values), finite_bits);
}

inline bool all_finite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace wire
