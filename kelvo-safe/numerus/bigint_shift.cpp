// Shifts of signed big integers; the right shift rounds toward minus infinity.
#include <bit>

#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

// Splits bit counts into whole digits and 0 to 63 bits for the unsigned shifts. Those drop bits
// toward zero, so the floor shift adds one to a negative value's magnitude when a set bit is lost:
// -5 shifted by 1 goes from 5 to 2 to 3, giving -3.
SignedBigInt bigint_shift_left(const SignedBigInt& x, std::uint64_t n) {
  if (x.sign == Sign::NoSign) return SignedBigInt{};
  return SignedBigInt{biguint_shift_left(x.magnitude, n / 64, static_cast<unsigned>(n % 64)), x.sign};
}

SignedBigInt bigint_shift_right_floor(BigUintOperand m, Sign sign, std::uint64_t n) {
  bool correct = false;
  if (sign == Sign::Minus) {
    const BigUint& v = m.get();
    std::size_t i = 0;
    while (i < v.size() && v[i] == 0) ++i;
    if (i == v.size()) detail::fail("negative values are non-zero");
    std::uint64_t t = 64 * static_cast<std::uint64_t>(i) + static_cast<unsigned>(std::countr_zero(v[i]));
    // Decided before m is moved away below. t is the lowest set bit, so -4 shifted by 2 loses
    // nothing.
    correct = n > 0 && t < n;
  }
  BigUint r;
  if (m.get().is_zero()) {
    r = m.take();
  } else {
    r = biguint_shift_right(std::move(m), n / 64, static_cast<unsigned>(n % 64));
  }
  // Also lifts a magnitude shifted out to zero, so -1 stays -1.
  if (correct) r = biguint_increment(std::move(r));
  return bigint_from_biguint(sign, std::move(r));
}

SignedBigInt bigint_shift_right_floor(const SignedBigInt& x, std::uint64_t n) {
  return bigint_shift_right_floor(BigUintOperand(x.magnitude), x.sign, n);
}

SignedBigInt bigint_shift_right_floor(SignedBigInt&& x, std::uint64_t n) {
  return bigint_shift_right_floor(BigUintOperand(std::move(x.magnitude)), x.sign, n);
}

}  // namespace kelvo::numerus
