// Division with remainder: one-digit divisors, long division, and recursive
// block division for long operands.
#include <algorithm>
#include <bit>

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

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
  // The top block is below 2b (b has its top bit set), so its quotient is 0 or 1.
  BigUint r = BigUint::from_slice(ad.subspan((blocks - 1) * n));
  biguint_normalize(r);
  BigUint q = BigUint::zeroed((blocks - 1) * n + 1);
  if (biguint_cmp(r, b) >= 0) {
    biguint_sub_assign(r, b);
    q[(blocks - 1) * n] = 1;
  }
  for (std::size_t i = blocks - 1; i-- > 0;) {
    BigUint low = BigUint::from_slice(ad.subspan(i * n, n));
    biguint_normalize(low);
    DivRem step = biguint_div_two_by_one(std::move(r), std::move(low), b, n);
    std::copy(step.quotient.digits().begin(), step.quotient.digits().end(), q.data() + i * n);
    step.quotient.release();
    r = std::move(step.remainder);
  }
  a.release();
  biguint_normalize(q);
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

DivRem biguint_div_block(BigUint&& a_hi, BigUint&& a_lo, BigUint&& b, std::size_t n) {
  if (n < kRecursiveDivisorMin) return biguint_div_rem(biguint_join(a_hi, std::move(a_lo), n), std::move(b));
  std::uint64_t bits = biguint_bit_length(b);
  if (n > (~std::uint64_t{0}) / 64 || bits > 64 * n) detail::fail("arithmetic overflow in block division");
  std::uint64_t s = 64 * n - bits;
  if (s == 0) return biguint_div_two_by_one(std::move(a_hi), std::move(a_lo), b, n);
  BigUint bs = biguint_shift_left(std::move(b), s / 64, static_cast<unsigned>(s % 64));
  BigUint as = biguint_shift_left(biguint_join(a_hi, std::move(a_lo), n), s / 64, static_cast<unsigned>(s % 64));
  a_hi.release();
  SplitParts parts = biguint_split(std::move(as), n);
  DivRem qr = biguint_div_two_by_one(std::move(parts.high), std::move(parts.low), bs, n);
  if (!qr.remainder.is_zero()) {
    qr.remainder = biguint_shift_right(std::move(qr.remainder), s / 64, static_cast<unsigned>(s % 64));
  }
  return qr;
}

DivRem biguint_div_two_by_one(BigUint&& a_hi, BigUint&& a_lo, const BigUint& b, std::size_t n) {
  std::size_t h = n / 2;
  SplitParts a12 = biguint_split(std::move(a_hi), h);
  SplitParts a34 = biguint_split(std::move(a_lo), h);
  SplitParts b12 = biguint_split(BigUint(b), h);
  DivRem first = biguint_div_three_by_two(std::move(a12.high), std::move(a12.low), std::move(a34.high), b12.high,
                                          b12.low, h);
  SplitParts r12 = biguint_split(std::move(first.remainder), h);
  DivRem second =
      biguint_div_three_by_two(std::move(r12.high), std::move(r12.low), std::move(a34.low), b12.high, b12.low, h);
  return {biguint_join(first.quotient, std::move(second.quotient), h), std::move(second.remainder)};
}

DivRem biguint_div_three_by_two(BigUint&& a1, BigUint&& a2, BigUint&& a3, const BigUint& b1, const BigUint& b2,
                                std::size_t n) {
  BigUint q, c, big_d;
  if (biguint_cmp(a1, b1) < 0) {
    DivRem qc = biguint_div_block(std::move(a1), std::move(a2), BigUint(b1), n);
    q = std::move(qc.quotient);
    c = std::move(qc.remainder);
    big_d = biguint_mul(q, b2);
  } else {
    q = BigUint::with_capacity(n);
    q.resize(n);
    for (Digit& digit : q.digits_mut()) digit = ~Digit{0};
    BigUint t = biguint_sub_owned_ref(std::move(a1), b1);
    c = biguint_join(t, std::move(a2), n);
    biguint_add_assign(c, b1);
    if (!b2.is_zero()) {
      big_d = biguint_shift_left(b2, n, 0);
      biguint_sub_assign(big_d, b2);
    }
  }
  BigUint t = biguint_join(c, std::move(a3), n);
  if (biguint_cmp(t, big_d) < 0) {
    BigUint big_b = biguint_join(b1, BigUint(b2), n);
    const BigUint one = biguint_from_u64(1);
    biguint_sub_assign(q, one);
    biguint_add_assign(t, big_b);
    if (biguint_cmp(t, big_d) < 0) {
      biguint_sub_assign(q, one);
      biguint_add_assign(t, big_b);
    }
  }
  biguint_sub_assign(t, big_d);
  return {std::move(q), std::move(t)};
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
