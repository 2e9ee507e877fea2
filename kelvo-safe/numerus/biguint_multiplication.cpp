// Multiplication: schoolbook rows, half split, Karatsuba and Toom-3.
#include <algorithm>
#include <atomic>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

using detail::u128;

namespace {

bool processor_has_mulx_adx() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 8)) != 0 && (b & (1u << 19)) != 0;  // BMI2, ADX
#else
  return false;
#endif
}

const bool kProcessorHasMulxAdx = processor_has_mulx_adx();
std::atomic<bool> carry_chain_kernels_allowed{true};

}  // namespace

bool detail::carry_chain_kernels() {
  return kProcessorHasMulxAdx && carry_chain_kernels_allowed.load(std::memory_order_relaxed);
}

bool detail::carry_rows() { return carry_chain_kernels_allowed.load(std::memory_order_relaxed); }

void biguint_allow_carry_chain_kernels(bool allowed) {
  carry_chain_kernels_allowed.store(allowed, std::memory_order_relaxed);
}

namespace {

constexpr std::size_t kSchoolbookMax = 64;
constexpr std::size_t kKaratsubaMax = 256;

// acc[0..n) += y[0..n) * d; returns the carry out of the top.
inline Digit mac_row_plain(Digit* acc, const Digit* y, std::size_t n, Digit d) {
  Digit carry = 0;
  for (std::size_t j = 0; j < n; ++j) {
    u128 p = static_cast<u128>(y[j]) * d + acc[j] + carry;
    acc[j] = static_cast<Digit>(p);
    carry = static_cast<Digit>(p >> 64);
  }
  return carry;
}

// acc[0..n) -= y[0..n) * d; returns what is borrowed from above the top.
Digit submul_row_plain(Digit* acc, const Digit* y, std::size_t n, Digit d) {
  Digit borrow = 0;
  for (std::size_t k = 0; k < n; ++k) {
    u128 prod = static_cast<u128>(y[k]) * d + borrow;
    Digit lo = static_cast<Digit>(prod);
    Digit hi = static_cast<Digit>(prod >> 64);
    Digit cur = acc[k];
    acc[k] = cur - lo;
    borrow = hi + (cur < lo);
  }
  return borrow;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same rows with MULX and two carry chains, four digits a turn: ADCX
// carries the product's high words, ADOX the accumulator (for a subtraction
// as an addition of the complement, the chain started at one), so neither
// chain waits for the other. The loops count with LEA and JRCXZ, which leave
// both flags alone. One digit: PRE goes before the accumulator is added.
#define NUMERUS_ROW_DIGIT(OFF, HIGH_IN, HIGH_OUT, PRE)    \
  "mulx " OFF "(%[y]), %[lo], %[" HIGH_OUT "]\n\t"        \
  "adcx %[" HIGH_IN "], %[lo]\n\t" PRE                     \
  "adox " OFF "(%[acc]), %[lo]\n\t"                        \
  "mov %[lo], " OFF "(%[acc])\n\t"
#define NUMERUS_ROW_LOOPS(PRE)                                                                  \
  "mov %[rem], %%rcx\n\t"                                                                       \
  "jrcxz 2f\n"                                                                                  \
  "1:\n\t" NUMERUS_ROW_DIGIT("0", "prev", "hi", PRE) "mov %[hi], %[prev]\n\t"                  \
  "lea 8(%[y]), %[y]\n\t"                                                                       \
  "lea 8(%[acc]), %[acc]\n\t"                                                                   \
  "lea -1(%%rcx), %%rcx\n\t"                                                                    \
  "jrcxz 2f\n\t"                                                                                \
  "jmp 1b\n"                                                                                    \
  "2:\n\t"                                                                                      \
  "mov %[quads], %%rcx\n\t"                                                                     \
  "jrcxz 4f\n"                                                                                  \
  "3:\n\t" NUMERUS_ROW_DIGIT("0", "prev", "hi", PRE) NUMERUS_ROW_DIGIT("8", "hi", "prev", PRE) \
      NUMERUS_ROW_DIGIT("16", "prev", "hi", PRE) NUMERUS_ROW_DIGIT("24", "hi", "prev", PRE)    \
  "lea 32(%[y]), %[y]\n\t"                                                                      \
  "lea 32(%[acc]), %[acc]\n\t"                                                                  \
  "lea -1(%%rcx), %%rcx\n\t"                                                                    \
  "jrcxz 4f\n\t"                                                                                \
  "jmp 3b\n"                                                                                    \
  "4:\n\t"

#define NUMERUS_ROW_OPERANDS                                                                 \
  : [acc] "+r"(acc), [y] "+r"(y), [prev] "+r"(prev), [lo] "=&r"(lo), [hi] "=&r"(hi) \
  : [rem] "r"(rem), [quads] "r"(quads), "d"(d)                                       \
  : "rcx", "cc", "memory"

template <bool Subtract>
Digit row_adx(Digit* acc, const Digit* y, std::size_t n, Digit d) {
  Digit prev = 0, lo, hi;
  std::size_t rem = n & 3, quads = n >> 2;
  if constexpr (Subtract) {
    __asm__("mov $0x7fffffffffffffff, %[lo]\n\t"
            "add $1, %[lo]\n\t" NUMERUS_ROW_LOOPS("not %[lo]\n\t")
            "mov $0, %k[lo]\n\t"
            "adcx %[lo], %[prev]\n\t"
            "mov $0, %k[hi]\n\t"
            "adox %[hi], %[hi]\n\t"
            NUMERUS_ROW_OPERANDS);
    // The complement's chain ends with one unless the subtraction borrowed.
    return prev + 1 - hi;
  } else {
    __asm__("xor %k[lo], %k[lo]\n\t" NUMERUS_ROW_LOOPS("")
            "mov $0, %k[lo]\n\t"
            "adcx %[lo], %[prev]\n\t"
            "adox %[lo], %[prev]\n\t"
            NUMERUS_ROW_OPERANDS);
    return prev;
  }
}
#undef NUMERUS_ROW_OPERANDS
#undef NUMERUS_ROW_LOOPS
#undef NUMERUS_ROW_DIGIT
#endif

inline Digit mac_row(Digit* acc, const Digit* y, std::size_t n, Digit d) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (detail::carry_chain_kernels()) return row_adx<false>(acc, y, n, d);
#endif
  return mac_row_plain(acc, y, n, d);
}

// acc[k..) += carry, carried up as far as it goes.
void add_carry_at(MutDigitSlice acc, std::size_t k, u128 carry) {
  if (carry == 0) return;
  if (k >= acc.size()) detail::fail("carry overflow during multiplication!");
  Digit c = 0;
  acc[k] = detail::add_carry(acc[k], static_cast<Digit>(carry), c);
  c += static_cast<Digit>(carry >> 64);
  for (++k; c != 0; ++k) {
    if (k == acc.size()) detail::fail("carry overflow during multiplication!");
    Digit v = acc[k] + c;
    c = v < c;
    acc[k] = v;
  }
}

void schoolbook(MutDigitSlice acc, DigitSlice x, DigitSlice y) {
  std::size_t i = 0;
  for (; i < x.size(); ++i) {
    Digit d = x[i];
    if (d == 0) continue;
    if (i > acc.size() || acc.size() - i < y.size()) detail::fail(detail::kSplitPoint);
    Digit carry = mac_row(acc.data() + i, y.data(), y.size(), d);
    std::size_t k = i + y.size();
    if (k >= acc.size()) detail::fail(detail::kSplitPoint);
    add_carry_at(acc, k, carry);
  }
}

void karatsuba(MutDigitSlice acc, DigitSlice x, DigitSlice y) {
  std::size_t h = x.size() / 2;
  if (y.size() < h) detail::fail(detail::kSplitPoint);
  DigitSlice x0 = x.first(h), x1 = x.subspan(h);
  DigitSlice y0 = y.first(h), y1 = y.subspan(h);
  std::size_t n = x1.size() + y1.size() + 1;
  BigUint p = BigUint::zeroed(n);

  mul_accumulate(p.digits_mut(), x1, y1);
  biguint_normalize(p);
  biguint_add_into(acc.subspan(h), p.digits());
  biguint_add_into(acc.subspan(2 * h), p.digits());

  p.clear();
  p.resize(n);
  mul_accumulate(p.digits_mut(), x0, y0);
  biguint_normalize(p);
  biguint_add_into(acc, p.digits());
  biguint_add_into(acc.subspan(h), p.digits());

  SignedDifference j0 = biguint_sub_sign(x1, x0);
  SignedDifference j1 = biguint_sub_sign(y1, y0);
  switch (sign_product(j0.sign, j1.sign)) {
    case Sign::Plus:
      p.clear();
      p.resize(n);
      mul_accumulate(p.digits_mut(), j0.magnitude.digits(), j1.magnitude.digits());
      biguint_normalize(p);
      biguint_sub_slices(acc.subspan(h), p.digits());
      break;
    case Sign::Minus:
      mul_accumulate(acc.subspan(h), j0.magnitude.digits(), j1.magnitude.digits());
      break;
    case Sign::NoSign:
      break;
  }
}

SignedBigInt signed_mul(const SignedBigInt& a, const SignedBigInt& b) {
  return bigint_from_biguint(sign_product(a.sign, b.sign), biguint_mul(a.magnitude, b.magnitude));
}

SignedBigInt signed_mul_owned(SignedBigInt&& a, SignedBigInt&& b) {
  Sign s = sign_product(a.sign, b.sign);
  return bigint_from_biguint(s, biguint_mul_owned(std::move(a.magnitude), std::move(b.magnitude)));
}

// Exact division of the magnitude by 3, top down in half digits.
void divide_by_three(SignedBigInt& v) {
  detail::div_half_in_place(v.magnitude.digits_mut(), 3);
  biguint_normalize(v.magnitude);
  if (v.magnitude.is_zero()) v.sign = Sign::NoSign;
}

void add_signed_into(MutDigitSlice acc, std::size_t offset, const SignedBigInt& v) {
  if (v.sign == Sign::NoSign) return;
  if (offset > acc.size()) detail::fail(detail::kSplitPoint);
  MutDigitSlice dst = acc.subspan(offset);
  if (v.magnitude.size() > dst.size()) detail::fail(detail::kSplitPoint);
  if (v.sign == Sign::Plus) {
    biguint_add_into(dst, v.magnitude.digits());
  } else {
    biguint_sub_slices(dst, v.magnitude.digits());
  }
}

void toom3(MutDigitSlice acc, DigitSlice x, DigitSlice y) {
  std::size_t i = y.size() / 3 + 1;
  std::size_t a = std::min(x.size(), i);
  std::size_t b = std::min(x.size() - a, i);
  SignedBigInt x0 = bigint_from_slice(x.first(a));
  SignedBigInt x1 = bigint_from_slice(x.subspan(a, b));
  SignedBigInt x2 = bigint_from_slice(x.subspan(a + b));
  std::size_t c = std::min(y.size() - i, i);
  SignedBigInt y0 = bigint_from_slice(y.first(i));
  SignedBigInt y1 = bigint_from_slice(y.subspan(i, c));
  SignedBigInt y2 = bigint_from_slice(y.subspan(i + c));

  // Evaluation at 0, 1, -1, -2 and infinity.
  SignedBigInt p = bigint_add_ref(x0, x2);
  SignedBigInt q = bigint_add_ref(y0, y2);
  SignedBigInt p2 = bigint_sub_ref(p, x1);
  SignedBigInt q2 = bigint_sub_ref(q, y1);
  SignedBigInt r0 = signed_mul(x0, y0);
  SignedBigInt r4 = signed_mul(x2, y2);
  SignedBigInt r1 = signed_mul_owned(bigint_add_owned(std::move(p), std::move(x1)),
                                     bigint_add_owned(std::move(q), std::move(y1)));
  SignedBigInt r2 = signed_mul(p2, q2);
  SignedBigInt px = bigint_add_owned(std::move(p2), std::move(x2));
  biguint_mul_u64(px.magnitude, 2);
  px = bigint_sub_owned(std::move(px), std::move(x0));
  SignedBigInt qy = bigint_add_owned(std::move(q2), std::move(y2));
  biguint_mul_u64(qy.magnitude, 2);
  qy = bigint_sub_owned(std::move(qy), std::move(y0));
  SignedBigInt r3 = signed_mul_owned(std::move(px), std::move(qy));

  // Interpolation (Bodrato's sequence).
  SignedBigInt comp3 = bigint_sub_owned_ref(std::move(r3), r1);
  divide_by_three(comp3);
  SignedBigInt comp1 = bigint_shift_right_floor(bigint_sub_owned_ref(std::move(r1), r2), 1);
  SignedBigInt comp2 = bigint_sub_owned_ref(std::move(r2), r0);
  // comp2 - comp3 as -(comp3 - comp2), reusing comp3's buffer.
  SignedBigInt diff = bigint_sub_owned_ref(std::move(comp3), comp2);
  bigint_negate(diff);
  comp3 = bigint_add_owned(bigint_shift_right_floor(std::move(diff), 1), bigint_shift_left(r4, 1));
  comp2 = bigint_add_owned(std::move(comp2), bigint_sub_ref(comp1, r4));
  comp1 = bigint_sub_owned_ref(std::move(comp1), comp3);

  // Recomposition.
  add_signed_into(acc, 4 * i, r4);
  add_signed_into(acc, 3 * i, comp3);
  add_signed_into(acc, 2 * i, comp2);
  add_signed_into(acc, i, comp1);
  add_signed_into(acc, 0, r0);
}

}  // namespace

Digit detail::submul_row(Digit* acc, const Digit* y, std::size_t n, Digit d) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (carry_chain_kernels()) return row_adx<true>(acc, y, n, d);
#endif
  return submul_row_plain(acc, y, n, d);
}

void mul_accumulate(MutDigitSlice acc, DigitSlice b, DigitSlice c) {
  for (;;) {
    // Low zero digits contribute nothing.
    for (DigitSlice* s : {&b, &c}) {
      if (!s->empty() && (*s)[0] == 0) {
        std::size_t k = 1;
        while (k < s->size() && (*s)[k] == 0) ++k;
        if (k == s->size()) return;
        if (acc.size() < k) detail::fail(detail::kSplitPoint);
        *s = s->subspan(k);
        acc = acc.subspan(k);
      }
    }
    DigitSlice x = c, y = b;
    if (b.size() < c.size()) {
      x = b;
      y = c;
    }
    if (x.size() <= kSchoolbookMax) {
      schoolbook(acc, x, y);
      return;
    }
    if (y.size() >= 2 * x.size()) {
      std::size_t m = y.size() / 2;
      mul_accumulate(acc, x, y.first(m));
      if (acc.size() < m) detail::fail(detail::kSplitPoint);
      acc = acc.subspan(m);
      b = x;
      c = y.subspan(m);
      continue;
    }
    if (x.size() <= kKaratsubaMax) {
      karatsuba(acc, x, y);
    } else {
      toom3(acc, x, y);
    }
    return;
  }
}

BigUint biguint_mul_slices(DigitSlice a, DigitSlice b) {
  std::size_t n = a.size() + b.size() + 1;
  BigUint r = BigUint::zeroed(n);
  mul_accumulate(r.digits_mut(), a, b);
  biguint_normalize(r);
  return r;
}

BigUint biguint_mul(const BigUint& a, const BigUint& b) {
  if (a.is_zero() || b.is_zero()) return BigUint();
  if (b.size() == 1) {
    BigUint r = a;
    biguint_mul_u64(r, b[0]);
    return r;
  }
  if (a.size() == 1) {
    BigUint r = b;
    biguint_mul_u64(r, a[0]);
    return r;
  }
  return biguint_mul_slices(a.digits(), b.digits());
}

BigUint biguint_mul_owned(BigUint&& a, BigUint&& b) {
  if (a.is_zero() || b.is_zero()) {
    a.release();
    b.release();
    return BigUint();
  }
  if (b.size() == 1) {
    biguint_mul_u64(a, b[0]);
    b.release();
    return std::move(a);
  }
  if (a.size() == 1) {
    biguint_mul_u64(b, a[0]);
    a.release();
    return std::move(b);
  }
  BigUint r = biguint_mul_slices(a.digits(), b.digits());
  a.release();
  b.release();
  return r;
}

void biguint_mul_u64(BigUint& a, std::uint64_t d) {
  if (d == 0) {
    a.clear();
    return;
  }
  if (d == 1) return;
  if (std::has_single_bit(d)) {
    a = biguint_shift_left(std::move(a), 0, static_cast<unsigned>(std::countr_zero(d)));
    return;
  }
  Digit* p = a.data();
  Digit carry = 0;
  for (std::size_t i = 0, n = a.size(); i < n; ++i) {
    u128 t = static_cast<u128>(p[i]) * d + carry;
    p[i] = static_cast<Digit>(t);
    carry = static_cast<Digit>(t >> 64);
  }
  if (carry) a.push(carry);
}

namespace {

// acc * base for the power loop: by one word when either side has one digit.
BigUint pow_step(BigUint&& acc, const BigUint& base) {
  if (base.is_zero() || acc.is_zero()) return BigUint();
  if (base.size() == 1) {
    biguint_mul_u64(acc, base[0]);
    return std::move(acc);
  }
  if (acc.size() == 1) {
    BigUint r = base;
    biguint_mul_u64(r, acc[0]);
    return r;
  }
  return biguint_mul_slices(acc.digits(), base.digits());
}

}  // namespace

BigUint biguint_pow(BigUint&& base, std::uint32_t e) {
  if (e == 0) {
    base.release();
    return biguint_from_u64(1);
  }
  while ((e & 1) == 0) {
    base = biguint_mul(base, base);
    e >>= 1;
  }
  if (e == 1) return std::move(base);
  BigUint acc = base;
  for (;;) {
    base = biguint_mul(base, base);
    if (e & 2) acc = pow_step(std::move(acc), base);
    if (e < 4) break;
    e >>= 1;
  }
  base.release();
  return acc;
}

}  // namespace kelvo::numerus
