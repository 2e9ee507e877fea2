#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/math_sum_precise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"

namespace kelvo {

namespace {

constexpr double kTwo1023 = 0x1.0p1023;

}  // namespace

// With 2^1024 units outstanding the sum is formed as an exact integer
// multiple of 2^-1074 (every double is one) and rounded once.
double ExactSum::overflowed_result() const {
  numerus::SignedBigInt total = numerus::bigint_shift_left(numerus::signed_bigint_from_i64(overflow_), 1024 + 1074);
  for (std::size_t i = 0; i < count_; ++i) {
    // |p| = m x 2^(e - 1075) for a biased exponent e >= 1, m x 2^-1074 below.
    auto bits = std::bit_cast<std::uint64_t>(data_[i]);
    std::uint64_t e = (bits >> 52) & 0x7FF;
    auto m = static_cast<std::int64_t>((bits & ((std::uint64_t{1} << 52) - 1)) | (e != 0 ? std::uint64_t{1} << 52 : 0));
    if (bits >> 63) m = -m;
    numerus::SignedBigInt term = numerus::bigint_shift_left(numerus::signed_bigint_from_i64(m), e != 0 ? e - 1 : 0);
    total = numerus::bigint_add_owned(std::move(total), std::move(term));
  }
  if (total.is_zero()) return 0.0;
  return biguint_to_f64(total.magnitude, total.sign == numerus::Sign::Minus, -1074);
}

void ExactSum::push(double x) {
  if (count_ == capacity_) {
    std::vector<double> grown(capacity_ * 2);
    std::copy(data_, data_ + count_, grown.begin());
    spill_ = std::move(grown);
    data_ = spill_.data();
    capacity_ = spill_.size();
  }
  data_[count_++] = x;
}

void ExactSum::add(double x) {
  if (std::isnan(x)) {
    nan_ = true;
    return;
  }
  if (std::isinf(x)) {
    (x > 0 ? positive_infinity_ : negative_infinity_) = true;
    return;
  }
  if (!(x == 0 && std::signbit(x))) only_negative_zero_ = false;
  if (x == 0) return;
  add_finite(x);
}

// Two-sum of the new value against every partial from the smallest up; the
// nonzero low parts stay as partials, the running high part goes on top.
void ExactSum::add_finite(double x) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    double y = data_[i];
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    double hi = x + y;
    if (std::isinf(hi)) {
      // Both of one sign with |x| >= 2^1023: take 2^1024 out of x exactly.
      double sign = hi > 0 ? 1.0 : -1.0;
      overflow_ += hi > 0 ? 1 : -1;
      x = (x - sign * kTwo1023) - sign * kTwo1023;
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      hi = x + y;
    }
    double lo = y - (hi - x);
    if (lo != 0) data_[kept++] = lo;
    x = hi;
  }
  count_ = kept;
  push(x);
}

double ExactSum::result() {
  if (nan_ || (positive_infinity_ && negative_infinity_)) return NAN;
  if (positive_infinity_) return INFINITY;
  if (negative_infinity_) return -INFINITY;
  if (only_negative_zero_) return -0.0;
  if (overflow_ != 0) return overflowed_result();
  if (count_ == 0) return 0.0;
  // Sum from the top down until a rounding error appears; a lower partial of
  // the same sign as that error breaks a halfway tie away from even.
  std::size_t n = count_;
  double hi = data_[--n];
  double lo = 0;
  while (n > 0) {
    double x = hi;
    double y = data_[--n];
    hi = x + y;
    if (std::isinf(hi)) return hi;
    double y_rounded = hi - x;
    lo = y - y_rounded;
    if (lo != 0) break;
  }
  if (n > 0 && ((lo < 0 && data_[n - 1] < 0) || (lo > 0 && data_[n - 1] > 0))) {
    double y = lo * 2;
    double x = hi + y;
    double y_rounded = x - hi;
    if (y == y_rounded) hi = x;
  }
  return hi == 0 ? 0.0 : hi;
}

}  // namespace kelvo
