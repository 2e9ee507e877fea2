// Shifts of magnitudes by whole digits and bits.
#include <cstring>

#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

// d counts whole digits and b the remaining bits, which must stay below 64. With v = {2^63}, d =
// 1, b = 1 the copy is {0, 2^63}; the loop leaves {0, 0} with carry 1, and the push gives {0, 0,
// 1}.
BigUint biguint_shift_left(BigUintOperand v, std::uint64_t d, unsigned b) {
  BigUint r;
  if (d > 0) {
    std::size_t len = v.get().size();
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 60;
    // d is tested alone first so that len + d + 1 cannot wrap in the second test.
    if (d >= kLimit || len + d + 1 >= kLimit) kelvo::fatal_allocation_failure(~std::size_t{0});
    r = BigUint::with_capacity(len + d + 1);
    r.resize(d);
    r.append(v.get().digits());
  } else {
    r = v.take();
  }
  // A zero b must skip the loop, since x >> 64 is undefined.
  if (b > 0) {
    Digit* p = r.data();
    Digit carry = 0;
    for (std::size_t i = d, n = r.size(); i < n; ++i) {
      Digit x = p[i];
      p[i] = (x << b) | carry;
      carry = x >> (64 - b);
    }
    if (carry) r.push(carry);
  }
  return r;
}

BigUint biguint_shift_right(BigUintOperand v, std::uint64_t d, unsigned b) {
  std::size_t len = v.get().size();
  BigUint r;
  if (d >= len) {
    if (v.is_owned()) {
      r = v.take();
      r.clear();
    }
    return r;
  }
  if (!v.is_owned()) {
    r = BigUint::from_slice(v.get().digits().subspan(d));
  } else {
    r = v.take();
    if (r.is_inline()) {
      // Inline values hold at most one digit and d < len here, so d can only be 0.
      if (d != 0) detail::fail("assertion failed: at most one digit is left");
    } else {
      std::size_t k = len - d;
      if (d) std::memmove(r.data(), r.data() + d, k * sizeof(Digit));
      r.set_size(k);
      std::size_t c = r.capacity();
      if (k < c / 2) {
        if (k == 1) {
          r.move_inline();
        } else if (k + 1 < c) {
          r.shrink_to(k + 1);
        }
      }
    }
  }
  if (b > 0) {
    Digit* p = r.data();
    Digit borrow = 0;
    for (std::size_t i = r.size(); i-- > 0;) {
      Digit x = p[i];
      p[i] = (x >> b) | borrow;
      borrow = x << (64 - b);
    }
    std::size_t n = r.size();
    // If the top digit was nonzero, a shift below 64 bits can empty that digit but not the one
    // under it.
    if (n && p[n - 1] == 0) r.set_size(n - 1);
  }
  return r;
}

}  // namespace kelvo::numerus
