// Layout compares lengths with a tolerance of 0.0001 px: closer values are
// equal, and running maxima and minima move only by more than that.
#pragma once

#include <cmath>

namespace folia {

inline constexpr float kLayoutTolerance = 0.0001f;
inline constexpr float kLayoutClamp = 33554432.0f;  // 2^25 px

// a is larger than b by at least the tolerance. The difference is taken in
// double precision: above 1024 px the tolerance is below a float's step, and
// b + 0.0001 would round back to b.
inline bool exceeds(float a, float b) { return static_cast<double>(a) - b >= kLayoutTolerance; }
// a is smaller than b by at least the tolerance.
inline bool below(float a, float b) { return static_cast<double>(b) - a >= kLayoutTolerance; }
inline bool approx_eq(float a, float b) { return std::fabs(static_cast<double>(a) - b) < kLayoutTolerance; }
// Running maximum and minimum.
inline void raise_to(float& value, float candidate) {
  if (exceeds(candidate, value)) value = candidate;
}
inline void lower_to(float& value, float candidate) {
  if (below(candidate, value)) value = candidate;
}
// NaN gives 0; the rest is clamped to +-2^25.
inline float clamp25(float x) {
  if (std::isnan(x)) return 0;
  return x < -kLayoutClamp ? -kLayoutClamp : (x > kLayoutClamp ? kLayoutClamp : x);
}

}  // namespace folia
