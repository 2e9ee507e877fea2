// Division with remainder: one-digit divisors, long division, and recursive
// block division for long operands.
#include <algorithm>
#include <bit>

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

using detail::trimmed;
using detail::u128;

namespace {

constexpr std::size_t kRecursiveDividendMin = 257;
constexpr std::size_t kRecursiveDivisorMin = 129;

BigUint long_division(BigUint&& u, const BigUint& d, BigUint& quotient) {
  const std::size_t ld = d.size();
  const Digit* dd = d.data();
  const Digit b0 = dd[ld - 1];
  const Digit b1 = dd[ld - 2];
  const detail::Reciprocal b0_inverse = detail::reciprocal_of(b0);
  quotient = BigUint::zeroed(u.size() - ld + 1);
  Digit* qd = quotient.data();
  Digit a0 = 0;
  for (std::size_t j = u.size() - ld + 1; j-- > 0;) {
    Digit* ud = u.data();
    std::size_t top = u.size() - 1;
    Digit a1 = ud[top];
    Digit a2 = ud[top - 1];
    Digit q;
    u128 r;
    if (a0 < b0) {
      Digit rem;
      q = detail::div_wide_by(a0, a1, b0_inverse, rem);
      r = rem;
    } else {
      q = ~Digit{0};
      r = static_cast<u128>(a0) + a1;
    }
    while ((r >> 64) == 0 && ((r << 64) | a2) < static_cast<u128>(q) * b1) {
      --q;
      r += b0;
    }
    // u[j .. j + ld) -= q * d.
    Digit borrow = detail::submul_row(ud + j, dd, ld, q);
    if (borrow > a0) {
      --q;
      biguint_add_into(MutDigitSlice(ud + j, ld), d.digits());
    }
    qd[j] = q;
    a0 = u.pop();
  }
  if (a0) u.push(a0);
  biguint_normalize(u);
  biguint_normalize(quotient);
  return std::move(u);
}

// Recursive block division on digit rows, in place (Burnikel and Ziegler's
// two-by-one and three-by-two steps). Only the leaves, long divisions of
// fewer than kRecursiveDivisorMin digits, and the products allocate.
void rows_three_by_two(Digit* q, Digit* a, const Digit* b, std::size_t h, Digit* product);

// a[0, 2n) below b * B^n, b of n digits with its top bit set: the quotient
// to q[0, n), the remainder to a[0, n) (a[n, 2n) becomes zero).
void rows_two_by_one(Digit* q, Digit* a, const Digit* b, std::size_t n, Digit* product) {
  if (n % 2 != 0 || n < kRecursiveDivisorMin) {
    BigUint u = BigUint::from_slice(DigitSlice(a, 2 * n));
    biguint_normalize(u);
    BigUint d = BigUint::from_slice(DigitSlice(b, n));
    BigUint quotient;
    if (biguint_cmp(u, d) >= 0) u = long_division(std::move(u), d, quotient);
    std::fill(q, q + n, Digit{0});
    std::copy(quotient.digits().begin(), quotient.digits().end(), q);
    std::fill(a, a + 2 * n, Digit{0});
    std::copy(u.digits().begin(), u.digits().end(), a);
    return;
  }
  const std::size_t h = n / 2;
  rows_three_by_two(q + h, a + h, b, h, product);
  rows_three_by_two(q, a, b, h, product);
}

// a[0, 3h) below b * B^h, b of 2h digits (b1 above b2) with its top bit set:
// the quotient to q[0, h), the remainder to a[0, 2h).
void rows_three_by_two(Digit* q, Digit* a, const Digit* b, std::size_t h, Digit* product) {
  const DigitSlice b1(b + h, h), b2(b, h);
  MutDigitSlice a3(a, 3 * h), a12(a + h, 2 * h);
  if (biguint_cmp(trimmed(DigitSlice(a + 2 * h, h)), trimmed(b1)) < 0) {
    // q = [a1 a2] / b1, c = [a1 a2] mod b1 in a[h, 2h).
    rows_two_by_one(q, a + h, b + h, h, product);
  } else {
    // a1 = b1: q = B^h - 1 and c = [a1 a2] - q b1 = a2 + b1.
    std::fill(q, q + h, ~Digit{0});
    biguint_sub_slices(MutDigitSlice(a + 2 * h, h), b1);
    biguint_add_into(a12, b1);
  }
  // [c a3] - q b2, put right by adding b back at most twice.
  MutDigitSlice d(product, 2 * h);
  std::fill(d.begin(), d.end(), Digit{0});
  DigitSlice qs = trimmed(DigitSlice(q, h)), b2s = trimmed(b2);
  if (!qs.empty() && !b2s.empty()) mul_accumulate(d, qs, b2s);
  Digit borrow = detail::sub_row(a, product, 2 * h);
  for (std::size_t i = 2 * h; borrow && i < 3 * h; ++i) borrow = a[i]-- == 0;
  while (borrow) {
    for (std::size_t i = 0; i < h && q[i]-- == 0; ++i) {
    }
    if (biguint_add_into(a3, DigitSlice(b, 2 * h))) borrow = 0;
  }
}

// Block division of a long dividend by a normalised divisor of
// kRecursiveDivisorMin digits or more. The block is the divisor's length
// rounded up to j * 2^k with j below kRecursiveDivisorMin, so that the halving
// recursion ends in long divisions of j digits and the divisor is padded by
// fewer than 2^k low zero digits. The dividend is cut into blocks of that
// length and divided top down, each remainder carried into the next block.
DivRem block_division(BigUintOperand u, const BigUint& d) {
  const std::size_t nd = d.size();
  unsigned k = 0;
  while (((nd + (std::size_t{1} << k) - 1) >> k) >= kRecursiveDivisorMin) ++k;
  const std::size_t n = ((nd + (std::size_t{1} << k) - 1) >> k) << k;
  const std::size_t pad = n - nd;
  BigUint b = pad ? biguint_shift_left(d, pad, 0) : BigUint(d);
  BigUint a = pad ? biguint_shift_left(std::move(u), pad, 0) : u.take();
  const DigitSlice ad = a.digits();
  const std::size_t blocks = (ad.size() + n - 1) / n;
  // Two blocks of work: the next block of the dividend below the remainder
  // so far; then room for the products.
  BigUint work = BigUint::zeroed(3 * n);
  Digit* w = work.data();
  const DigitSlice top = ad.subspan((blocks - 1) * n);
  std::copy(top.begin(), top.end(), w + n);
  BigUint q = BigUint::zeroed((blocks - 1) * n + 1);
  // The top block is below 2b (b has its top bit set), so its quotient is 0 or 1.
  if (biguint_cmp(trimmed(DigitSlice(w + n, n)), b.digits()) >= 0) {
    biguint_sub_slices(MutDigitSlice(w + n, n), b.digits());
    q[(blocks - 1) * n] = 1;
  }
  for (std::size_t i = blocks - 1; i-- > 0;) {
    const DigitSlice low = ad.subspan(i * n, n);
    std::copy(low.begin(), low.end(), w);
    rows_two_by_one(q.data() + i * n, w, b.data(), n, w + 2 * n);
    std::copy(w, w + n, w + n);
  }
  a.release();
  biguint_normalize(q);
  BigUint r = BigUint::from_slice(DigitSlice(w + n, n));
  biguint_normalize(r);
  if (pad && !r.is_zero()) r = biguint_shift_right(std::move(r), pad, 0);
  return {std::move(q), std::move(r)};
}

}  // namespace

DivRemDigit biguint_div_rem_digit(BigUint&& u, Digit d) {
  if (d == 0) detail::fail(detail::kDivideByZero);
  Digit r = detail::div_digit_in_place(u.digits_mut(), d);
  biguint_normalize(u);
  return {std::move(u), r};
}

DivRem biguint_div_rem(BigUintOperand u, BigUintOperand d) {
  if (d.get().is_zero()) detail::fail(detail::kDivideByZero);
  if (u.get().is_zero()) return {};
  if (d.get().size() == 1) {
    Digit dv = d.get()[0];
    if (dv == 1) return {u.take(), BigUint()};
    DivRemDigit r = biguint_div_rem_digit(u.take(), dv);
    return {std::move(r.quotient), biguint_from_u64(r.remainder)};
  }
  auto order = biguint_cmp(u.get(), d.get());
  if (order < 0) return {BigUint(), u.take()};
  if (order == 0) return {biguint_from_u64(1), BigUint()};
  const BigUint& dv = d.get();
  unsigned s = static_cast<unsigned>(std::countl_zero(dv[dv.size() - 1]));
  if (s == 0) return biguint_div_rem_core(std::move(u), dv);
  BigUint ds = biguint_shift_left(std::move(d), 0, s);
  BigUint us = biguint_shift_left(std::move(u), 0, s);
  DivRem qr = biguint_div_rem_core(std::move(us), ds);
  if (!qr.remainder.is_zero()) qr.remainder = biguint_shift_right(std::move(qr.remainder), 0, s);
  return qr;
}

DivRem biguint_div_rem_core(BigUintOperand u, const BigUint& d) {
  const BigUint& uv = u.get();
  if (d.size() < 2 || (d[d.size() - 1] >> 63) == 0 || biguint_cmp(uv, d) <= 0) {
    detail::fail("division core needs a normalised divisor below the dividend");
  }
  if (!uv.is_inline() && uv.size() >= kRecursiveDividendMin && !d.is_inline() && d.size() >= kRecursiveDivisorMin) {
    return block_division(std::move(u), d);
  }
  DivRem qr;
  qr.remainder = long_division(u.take(), d, qr.quotient);
  return qr;
}

SplitParts biguint_split(BigUint&& x, std::size_t k) {
  if (!x.is_inline() && x.size() > k) {
    BigUint high = BigUint::from_slice(x.digits().subspan(k));
    x.truncate(k);
    biguint_normalize(high);
    biguint_normalize(x);
    return {std::move(high), std::move(x)};
  }
  return {BigUint(), std::move(x)};
}

BigUint biguint_join(const BigUint& high, BigUint&& low, std::size_t n) {
  if (low.size() > n) detail::fail(detail::kSplitPoint);
  low.reserve(n + high.size() - low.size());
  low.resize(n);
  low.append(high.digits());
  biguint_normalize(low);
  return std::move(low);
}

SignedBigInt bigint_rem(const SignedBigInt& x, const SignedBigInt& y) {
  const BigUint& ym = y.magnitude;
  bool small = false;
  Digit v = 0;
  if (y.sign == Sign::NoSign || (y.sign == Sign::Plus && ym.size() == 1 && ym[0] < (Digit{1} << 32))) {
    v = ym.size() ? ym[0] : 0;
    if (v == 0) detail::fail(detail::kDivideByZero);
    small = true;
  } else if (y.sign == Sign::Minus && ym.size() == 1 && ym[0] <= (Digit{1} << 31)) {
    v = ym[0];
    small = true;
  }
  if (small) {
    Digit r = detail::rem_half(x.magnitude.digits(), v);
    return bigint_from_biguint(r ? x.sign : Sign::NoSign, biguint_from_u64(r));
  }
  DivRem qr = biguint_div_rem(x.magnitude, ym);
  qr.quotient.release();
  return bigint_from_biguint(qr.remainder.is_zero() ? Sign::NoSign : x.sign, std::move(qr.remainder));
}

SignedBigInt i64_rem_bigint(std::int64_t a, const SignedBigInt& y) {
  const BigUint& ym = y.magnitude;
  if (ym.is_zero()) detail::fail(detail::kDivideByZero);
  Digit abs_a = a < 0 ? Digit{0} - static_cast<Digit>(a) : static_cast<Digit>(a);
  Digit r = ym.size() == 1 ? abs_a % ym[0] : abs_a;
  if (r == 0) return SignedBigInt{};
  return SignedBigInt{biguint_from_u64(r), a < 0 ? Sign::Minus : Sign::Plus};
}

}  // namespace kelvo::numerus
