// Subtraction of unsigned and signed big integers.
#include <algorithm>

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

using detail::sub_borrow;

// Computes a -= b in place and leaves zero top digits for the caller to normalise. A result below
// zero ends in fail(), which does not return, so the partly changed a is never handed back.
void biguint_sub_slices(MutDigitSlice a, DigitSlice b) {
  std::size_t n = std::min(a.size(), b.size());
  Digit borrow = detail::sub_row(a.data(), b.data(), n);
  if (borrow) {
    if (b.size() >= a.size()) detail::fail(detail::kSubtractUnderflow);
    // A zero digit turns into all ones and passes the borrow up; the first nonzero digit absorbs
    // it. {0, 0, 1} - {1} becomes {2^64 - 1, 2^64 - 1, 0}.
    for (std::size_t i = n;; ++i) {
      if (i == a.size()) detail::fail(detail::kSubtractUnderflow);
      Digit v = a[i];
      a[i] = v - 1;
      if (v != 0) break;
    }
  }
  // b may be longer than a as long as its extra digits are zero.
  for (std::size_t i = n; i < b.size(); ++i) {
    if (b[i] != 0) detail::fail(detail::kSubtractUnderflow);
  }
}

void biguint_sub_assign(BigUint& self, const BigUint& other) {
  biguint_sub_slices(self.digits_mut(), other.digits());
  biguint_normalize(self);
}

BigUint biguint_sub_owned_ref(BigUint&& a, const BigUint& b) {
  biguint_sub_assign(a, b);
  return std::move(a);
}

// Computes a - b in b's buffer, so each digit of b is read as subtrahend before the difference
// replaces it.
BigUint biguint_sub_from_ref(const BigUint& a, BigUint&& b) {
  std::size_t la = a.size(), lb = b.size();
  Digit borrow = 0;
  if (lb < la) {
    Digit* p = b.data();
    for (std::size_t i = 0; i < lb; ++i) p[i] = sub_borrow(a[i], p[i], borrow);
    // The digits of a above b's length have nothing subtracted but the borrow, so they are copied
    // in first and the borrow then runs through them. The append may move the buffer, hence the
    // fresh pointer q.
    b.append(a.digits().subspan(lb));
    if (borrow) {
      Digit* q = b.data();
      for (std::size_t i = lb;; ++i) {
        if (i == la) detail::fail(detail::kSubtractUnderflow);
        Digit v = q[i];
        q[i] = v - 1;
        if (v != 0) break;
      }
    }
  } else {
    Digit* p = b.data();
    for (std::size_t i = 0; i < la; ++i) p[i] = sub_borrow(a[i], p[i], borrow);
    if (borrow) detail::fail(detail::kSubtractUnderflow);
    for (std::size_t i = la; i < lb; ++i) {
      if (p[i] != 0) detail::fail(detail::kSubtractUnderflow);
    }
  }
  biguint_normalize(b);
  return std::move(b);
}

// Zero top digits are trimmed first, since biguint_cmp goes by length. The smaller is then taken
// from a copy of the larger, so the subtraction cannot underflow: 3 - 5 gives Minus and 2.
SignedDifference biguint_sub_sign(DigitSlice a, DigitSlice b) {
  while (!a.empty() && a.back() == 0) a = a.first(a.size() - 1);
  while (!b.empty() && b.back() == 0) b = b.first(b.size() - 1);
  auto order = biguint_cmp(a, b);
  if (order == 0) return {Sign::NoSign, BigUint()};
  DigitSlice larger = order > 0 ? a : b;
  DigitSlice smaller = order > 0 ? b : a;
  BigUint r = BigUint::heap_copy(larger);
  biguint_sub_slices(r.digits_mut(), smaller);
  biguint_normalize(r);
  return {order > 0 ? Sign::Plus : Sign::Minus, std::move(r)};
}

SignedBigInt bigint_sub_ref(const SignedBigInt& x, const SignedBigInt& y) {
  if (y.sign == Sign::NoSign) return SignedBigInt{x.magnitude, x.sign};
  if (x.sign == Sign::NoSign) return SignedBigInt{y.magnitude, sign_flip(y.sign)};
  // With opposite signs the magnitudes add and x's sign stays: 3 - (-5) = 8.
  if (x.sign != y.sign) return bigint_from_biguint(x.sign, biguint_add_ref(x.magnitude, y.magnitude));
  auto order = biguint_cmp(x.magnitude, y.magnitude);
  if (order == 0) return SignedBigInt{};
  if (order > 0) {
    BigUint r = x.magnitude;
    biguint_sub_assign(r, y.magnitude);
    return bigint_from_biguint(x.sign, std::move(r));
  }
  // Here |y| is larger, so the roles swap and the sign flips: 3 - 5 = -(5 - 3), and -3 - (-5) =
  // +(5 - 3).
  BigUint r = y.magnitude;
  biguint_sub_assign(r, x.magnitude);
  return bigint_from_biguint(sign_flip(x.sign), std::move(r));
}

SignedBigInt bigint_sub_owned(SignedBigInt&& x, SignedBigInt&& y) {
  if (y.sign == Sign::NoSign) {
    y.magnitude.release();
    return std::move(x);
  }
  if (x.sign == Sign::NoSign) {
    x.magnitude.release();
    y.sign = sign_flip(y.sign);
    return std::move(y);
  }
  // The sign is saved before x is moved from.
  Sign xs = x.sign;
  if (xs != y.sign) {
    return bigint_from_biguint(xs, biguint_add_owned(std::move(x.magnitude), std::move(y.magnitude)));
  }
  return detail::owned_difference(std::move(x), std::move(y), xs, sign_flip(xs));
}

SignedBigInt bigint_sub_owned_ref(SignedBigInt&& x, const SignedBigInt& y) {
  if (y.sign == Sign::NoSign) return std::move(x);
  if (x.sign == Sign::NoSign) {
    x.magnitude.release();
    return SignedBigInt{y.magnitude, sign_flip(y.sign)};
  }
  Sign xs = x.sign;
  if (xs != y.sign) {
    // The sum is built in x's own buffer, and x already has the right sign.
    biguint_add_assign(x.magnitude, y.magnitude);
    return std::move(x);
  }
  return detail::owned_ref_difference(std::move(x), y, xs, sign_flip(xs));
}

SignedBigInt bigint_sub_u64(SignedBigInt&& x, std::uint64_t d) {
  // x - d = -((-x) + d).
  x.sign = sign_flip(x.sign);
  // For x = 3 and d = 5 this adds 5 to -3, and flipping the resulting 2 gives -2.
  SignedBigInt r = bigint_add_u64(std::move(x), d);
  r.sign = sign_flip(r.sign);
  return r;
}

}  // namespace kelvo::numerus
