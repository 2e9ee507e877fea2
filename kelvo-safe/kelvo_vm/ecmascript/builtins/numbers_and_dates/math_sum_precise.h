// The exact sum of a sequence of doubles, rounded once at the end.
//
// Finite values are added exactly into a list of non-overlapping partial
// doubles (largest last); a sum that leaves the double range moves whole
// units of 2^1024 into a signed overflow count, so that a later value of the
// other sign can still bring the result back into range (such a sum is
// rounded through an exact big integer). NaN, the
// infinities and the all-negative-zero case are tracked beside the sum.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kelvo {

class ExactSum {
 public:
  ExactSum() = default;
  ExactSum(const ExactSum&) = delete;
  ExactSum& operator=(const ExactSum&) = delete;
  void add(double x);
  // The sum of every value added, rounded to nearest, ties to even; -0 when
  // nothing or only -0 was added.
  double result();

 private:
  void add_finite(double x);
  double overflowed_result() const;
  void push(double x);

  // The partials live inline up to kInline, then in `spill_`; `data_`
  // points at whichever holds them.
  static constexpr std::size_t kInline = 32;
  std::array<double, kInline> inline_{};
  std::vector<double> spill_;
  double* data_ = inline_.data();
  std::size_t capacity_ = kInline;
  std::size_t count_ = 0;
  std::int64_t overflow_ = 0;  // units of 2^1024
  bool nan_ = false, positive_infinity_ = false, negative_infinity_ = false;
  bool only_negative_zero_ = true;
};

}  // namespace kelvo
