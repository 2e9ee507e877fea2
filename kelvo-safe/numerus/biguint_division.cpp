// Division with remainder: one-digit divisors, long division, and recursive
// division for long operands.
#include <algorithm>
#include <bit>

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

using detail::trimmed;
using detail::u128;

namespace {

// Quotients of up to this many digits are long divisions; longer ones are
// split in halves, each a division by the divisor's top half and a product.
constexpr std::size_t kDivideLeafMax = 40;

// Long division on digit rows: a[0, n + r) below b * B^r, b of n >= 2 digits
// with its top bit set. The quotient goes to q[0, r), the remainder to
// a[0, n); a[n, n + r) becomes zero.
void long_division_rows(Digit* q, Digit* a, const Digit* b, std::size_t n, std::size_t r) {
  const Digit b0 = b[n - 1];
  const Digit b1 = b[n - 2];
  const detail::Reciprocal b0_inverse = detail::reciprocal_of(b0);
  for (std::size_t j = r; j-- > 0;) {
    const Digit a0 = a[j + n];
    const Digit a1 = a[j + n - 1];
    const Digit a2 = a[j + n - 2];
    Digit qj;
    u128 rem;
    if (a0 < b0) {
      Digit rd;
      qj = detail::div_wide_by(a0, a1, b0_inverse, rd);
      rem = rd;
    } else {
      qj = ~Digit{0};
      rem = static_cast<u128>(a0) + a1;
    }
    while ((rem >> 64) == 0 && ((rem << 64) | a2) < static_cast<u128>(qj) * b1) {
      --qj;
      rem += b0;
    }
    // a[j, j + n] -= qj * b; the estimate is at most one too large here.
    Digit borrow = detail::submul_row(a + j, b, n, qj);
    if (borrow > a0) {
      --qj;
      detail::add_row(a + j, b, n);
    }
    a[j + n] = 0;
    q[j] = qj;
  }
}

// The top digits of a[0, n + r) less b when they are not below it (b has
// its top bit set, so they are below 2b): the top quotient digit, 0 or 1.
// What is left is below b * B^r.
Digit top_quotient_digit(Digit* a, const BigUint& b, std::size_t r) {
  const std::size_t n = b.size();
  if (biguint_cmp(trimmed(DigitSlice(a + r, n)), b.digits()) < 0) return 0;
  biguint_sub_slices(MutDigitSlice(a + r, n), b.digits());
  return 1;
}

BigUint long_division(BigUint&& u, const BigUint& d, BigUint& quotient) {
  const std::size_t ld = d.size();
  const std::size_t r = u.size() - ld;
  quotient = BigUint::zeroed(r + 1);
  quotient[r] = top_quotient_digit(u.data(), d, r);
  long_division_rows(quotient.data(), u.data(), d.data(), ld, r);
  u.truncate(ld);
  biguint_normalize(u);
  biguint_normalize(quotient);
  return std::move(u);
}

// Recursive division on digit rows (Burnikel and Ziegler's two-by-one and
// three-by-two steps, for any lengths): a[0, n + r) below b * B^r, b of n
// digits with its top bit set, r <= n. The quotient goes to q[0, r), the
// remainder to a[0, n); a[n, n + r) becomes zero. `product` holds n digits.
void divide_rows(Digit* q, Digit* a, const Digit* b, std::size_t n, std::size_t r, Digit* product) {
  if (r <= kDivideLeafMax) {
    long_division_rows(q, a, b, n, r);
    return;
  }
  if (r == n) {
    // The high half of the quotient, then the low half below its remainder.
    const std::size_t low = n / 2;
    divide_rows(q + low, a + low, b, n, n - low, product);
    divide_rows(q, a, b, n, low, product);
    return;
  }
  // The quotient of the top 2r digits by the top r digits of b (b1) is at
  // most two above the true one, as b1 has its top bit set.
  const std::size_t m = n - r;
  const Digit* b1 = b + m;
  if (biguint_cmp(trimmed(DigitSlice(a + n, r)), DigitSlice(b1, r)) < 0) {
    divide_rows(q, a + m, b1, r, r, product);
  } else {
    // The top r digits equal b1: q = B^r - 1, and the top 2r digits less
    // q * b1 are their low half plus b1.
    std::fill(q, q + r, ~Digit{0});
    std::fill(a + n, a + n + r, Digit{0});
    biguint_add_into(MutDigitSlice(a + m, 2 * r), DigitSlice(b1, r));
  }
  // Less q * b2 (the low m digits of b), put right by adding b back at most
  // twice: the sum carries out of the top once the value is no longer negative.
  DigitSlice qs = trimmed(DigitSlice(q, r)), b2s = trimmed(DigitSlice(b, m));
  if (qs.empty() || b2s.empty()) {
    std::fill(product, product + n, Digit{0});
  } else {
    detail::mul_into(MutDigitSlice(product, n), qs, b2s);
  }
  Digit borrow = detail::sub_row(a, product, n);
  for (std::size_t i = n; borrow && i < n + r; ++i) borrow = a[i]-- == 0;
  while (borrow) {
    for (std::size_t i = 0; i < r && q[i]-- == 0; ++i) {
    }
    if (biguint_add_into(MutDigitSlice(a, n + r), DigitSlice(b, n))) borrow = 0;
  }
}

// Division of a long dividend by a normalised divisor of more than
// kDivideLeafMax digits, in place in the dividend: the top n digits give a
// quotient digit of 0 or 1, then the quotient is found in steps of at most n
// digits (the odd part first), each remainder the top of the next step.
DivRem block_division(BigUintOperand u, const BigUint& d) {
  const std::size_t n = d.size();
  BigUint a = u.take();
  Digit* ad = a.data();
  std::size_t below = a.size() - n;
  BigUint q = BigUint::zeroed(below + 1);
  q[below] = top_quotient_digit(ad, d, below);
  BigUint product = BigUint::zeroed(n);
  while (below > 0) {
    const std::size_t r = below % n ? below % n : n;
    below -= r;
    divide_rows(q.data() + below, ad + below, d.data(), n, r, product.data());
  }
  product.release();
  biguint_normalize(q);
  a.truncate(n);
  biguint_normalize(a);
  return {std::move(q), std::move(a)};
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
  if (d.size() > kDivideLeafMax && uv.size() - d.size() > kDivideLeafMax) return block_division(std::move(u), d);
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
