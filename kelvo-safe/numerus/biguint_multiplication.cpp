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

using detail::trimmed;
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

}  // namespace

std::atomic<bool> detail::carry_chain_kernels_on{kProcessorHasMulxAdx};
std::atomic<bool> detail::carry_rows_on{true};

void biguint_allow_carry_chain_kernels(bool allowed) {
  detail::carry_chain_kernels_on.store(allowed && kProcessorHasMulxAdx, std::memory_order_relaxed);
  detail::carry_rows_on.store(allowed, std::memory_order_relaxed);
}

namespace {

constexpr std::size_t kSchoolbookMax = 40;
constexpr std::size_t kKaratsubaMax = 150;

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

// Inlined into each caller: a call per row costs as much as a short row's
// digits.
template <bool Subtract>
__attribute__((always_inline)) inline Digit row_adx(Digit* acc, const Digit* y, std::size_t n, Digit d) {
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

// to = x * y, zero above the product: each row's carry is the next digit
// above it, not yet written.
void schoolbook_set(MutDigitSlice to, DigitSlice x, DigitSlice y) {
  const std::size_t n = y.size();
  if (to.size() < x.size() + n) detail::fail(detail::kSplitPoint);
  std::fill(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(n), Digit{0});
  for (std::size_t i = 0; i < x.size(); ++i) to[i + n] = x[i] ? mac_row(to.data() + i, y.data(), n, x[i]) : 0;
  std::fill(to.begin() + static_cast<std::ptrdiff_t>(x.size() + n), to.end(), Digit{0});
}

// Room for the temporaries of a Karatsuba product and of the products it
// makes in turn, taken from the front as the recursion goes down. The room
// is not cleared: every temporary is written before it is read.
struct Scratch {
  Digit* digits;
  std::size_t size;
};

void mul_acc(MutDigitSlice acc, DigitSlice b, DigitSlice c, Scratch scratch);
void mul_set(MutDigitSlice to, DigitSlice b, DigitSlice c, Scratch scratch);

// The scratch when it holds `need` digits; otherwise, at the first product
// of a recursion, `room` digits of a buffer held by `own`.
Scratch scratch_with(Scratch scratch, std::size_t need, std::size_t room, BigUint& own) {
  if (scratch.size >= need) return scratch;
  own = BigUint::with_capacity(room);
  return {own.data(), room};
}

// |a - b| written to `to` (a.size() digits, a at least as long as b); its
// sign is that of a - b.
Sign difference_into(Digit* to, DigitSlice a, DigitSlice b) {
  auto order = biguint_cmp(trimmed(a), trimmed(b));
  if (order == 0) return Sign::NoSign;
  MutDigitSlice d(to, a.size());
  if (order > 0) {
    std::copy(a.begin(), a.end(), to);
    biguint_sub_slices(d, b);
    return Sign::Plus;
  }
  std::copy(b.begin(), b.end(), to);
  std::fill(to + b.size(), to + a.size(), Digit{0});
  biguint_sub_slices(d, a);
  return Sign::Minus;
}

// acc += x * y by three half products: x1*y1 and x0*y0 added at their places
// and at the middle, (x1 - x0)(y1 - y0) taken off the middle.
void karatsuba(MutDigitSlice acc, DigitSlice x, DigitSlice y, Scratch scratch) {
  std::size_t h = x.size() / 2;
  if (y.size() < h) detail::fail(detail::kSplitPoint);
  DigitSlice x0 = x.first(h), x1 = x.subspan(h);
  DigitSlice y0 = y.first(h), y1 = y.subspan(h);
  std::size_t n = x1.size() + y1.size() + 1;
  std::size_t need = n + x1.size() + y1.size();
  BigUint own;
  // Each level's share is under two thirds of the one above.
  scratch = scratch_with(scratch, need, 6 * (x.size() + y.size()) + 128, own);
  Digit* p = scratch.digits;
  Digit* j0 = p + n;
  Digit* j1 = j0 + x1.size();
  const Scratch rest{j1 + y1.size(), scratch.size - need};
  MutDigitSlice product(p, n);

  mul_set(product, x1, y1, rest);
  DigitSlice high = trimmed(product);
  biguint_add_into(acc.subspan(h), high);
  biguint_add_into(acc.subspan(2 * h), high);

  mul_set(product, x0, y0, rest);
  DigitSlice low = trimmed(product);
  biguint_add_into(acc, low);
  biguint_add_into(acc.subspan(h), low);

  Sign s0 = difference_into(j0, x1, x0);
  Sign s1 = difference_into(j1, y1, y0);
  DigitSlice d0 = trimmed(DigitSlice(j0, x1.size())), d1 = trimmed(DigitSlice(j1, y1.size()));
  switch (sign_product(s0, s1)) {
    case Sign::Plus:
      mul_set(product, d0, d1, rest);
      biguint_sub_slices(acc.subspan(h), trimmed(product));
      break;
    case Sign::Minus:
      mul_acc(acc.subspan(h), d0, d1, rest);
      break;
    case Sign::NoSign:
      break;
  }
}

// to = x * y (to zero above the product), x of h + h1 digits and y of h + k
// digits, h1 <= k < h + 2 h1: the half products x0*y0 and x1*y1 written in
// place, and their sum less (x1 - x0)(y1 - y0) added once at the middle.
void karatsuba_set(MutDigitSlice to, DigitSlice x, DigitSlice y, Scratch scratch) {
  const std::size_t h = x.size() / 2;
  DigitSlice x0 = x.first(h), x1 = x.subspan(h);
  DigitSlice y0 = y.first(h), y1 = y.subspan(h);
  const std::size_t n = x1.size() + y1.size() + 1;
  const std::size_t need = 2 * n + x1.size() + y1.size();
  BigUint own;
  scratch = scratch_with(scratch, need, 6 * (x.size() + y.size()) + 128, own);
  Digit* t = scratch.digits;
  Digit* p = t + n;
  Digit* j0 = p + n;
  Digit* j1 = j0 + x1.size();
  const Scratch rest{j1 + y1.size(), scratch.size - need};

  mul_set(to.first(2 * h), x0, y0, rest);
  mul_set(to.subspan(2 * h), x1, y1, rest);
  // t = x0*y0 + x1*y1, n digits (the high product is the longer).
  MutDigitSlice middle(t, n);
  const DigitSlice high = to.subspan(2 * h, n - 1);
  std::copy(high.begin(), high.end(), t);
  t[n - 1] = 0;
  biguint_add_into(middle, DigitSlice(to.data(), 2 * h));

  Sign s0 = difference_into(j0, x1, x0);
  Sign s1 = difference_into(j1, y1, y0);
  DigitSlice d0 = trimmed(DigitSlice(j0, x1.size())), d1 = trimmed(DigitSlice(j1, y1.size()));
  switch (sign_product(s0, s1)) {
    case Sign::Plus:
      mul_set(MutDigitSlice(p, n), d0, d1, rest);
      biguint_sub_slices(middle, trimmed(DigitSlice(p, n)));
      break;
    case Sign::Minus:
      mul_acc(middle, d0, d1, rest);
      break;
    case Sign::NoSign:
      break;
  }
  biguint_add_into(to.subspan(h), trimmed(middle));
}

// Toom-3 works on values of a fixed width in two's complement, so that its
// signed evaluations and interpolation are plain additions, subtractions and
// shifts of whole rows, all in scratch.

// a += b modulo B^len(a).
void wrap_add(MutDigitSlice a, DigitSlice b) { biguint_add_into(a, b); }

// a -= b modulo B^len(a).
void wrap_sub(MutDigitSlice a, DigitSlice b) {
  Digit borrow = detail::sub_row(a.data(), b.data(), b.size());
  for (std::size_t i = b.size(); borrow && i < a.size(); ++i) borrow = a[i]-- == 0;
}

void wrap_negate(MutDigitSlice a) {
  Digit carry = 1;
  for (Digit& d : a) {
    d = ~d + carry;
    carry = carry && d == 0;
  }
}

bool wrap_negative(DigitSlice a) { return (a.back() >> 63) != 0; }

// Arithmetic shift right by one.
void wrap_halve(MutDigitSlice a) {
  for (std::size_t i = 0; i + 1 < a.size(); ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
  a.back() = static_cast<Digit>(static_cast<std::int64_t>(a.back()) >> 1);
}

void wrap_double(MutDigitSlice a) {
  for (std::size_t i = a.size(); i-- > 1;) a[i] = (a[i] << 1) | (a[i - 1] >> 63);
  a[0] <<= 1;
}

// Exact division by 3 modulo B^len: each quotient digit is the remaining
// digit times the inverse of 3 modulo 2^64; 3q overshoots it by a multiple of
// 2^64, carried into the next digit.
void wrap_divide_by_three(MutDigitSlice a) {
  constexpr Digit kInverse3 = 0xAAAAAAAAAAAAAAABull;
  Digit carry = 0;
  for (Digit& d : a) {
    Digit borrow = d < carry;
    Digit t = d - carry;
    Digit q = t * kInverse3;
    d = q;
    carry = static_cast<Digit>((static_cast<u128>(q) * 3) >> 64) + borrow;
  }
}

// Sign and magnitude of a two's complement row (negated in place).
Sign wrap_magnitude(MutDigitSlice a, DigitSlice& magnitude) {
  Sign sign = Sign::Plus;
  if (wrap_negative(a)) {
    wrap_negate(a);
    sign = Sign::Minus;
  }
  magnitude = trimmed(a);
  return magnitude.empty() ? Sign::NoSign : sign;
}

// to = a * b with the sign given, as a two's complement row.
void wrap_product(MutDigitSlice to, DigitSlice a, DigitSlice b, Sign sign, Scratch rest) {
  if (sign == Sign::NoSign) {
    std::fill(to.begin(), to.end(), Digit{0});
    return;
  }
  mul_set(to, a, b, rest);
  if (sign == Sign::Minus) wrap_negate(to);
}

// The evaluations at 1, -1 and -2 of the three pieces v0 + v1 t + v2 t^2,
// each e digits: at 1 unsigned, at -1 and -2 as sign and magnitude.
struct Evaluations {
  DigitSlice at1, at_m1, at_m2;
  Sign sign_m1, sign_m2;
};

Evaluations evaluate(DigitSlice v0, DigitSlice v1, DigitSlice v2, Digit* room, std::size_t e) {
  MutDigitSlice p(room, e), one(room + e, e), m1(room + 2 * e, e), m2(room + 3 * e, e);
  std::fill(p.begin(), p.end(), Digit{0});
  std::copy(v0.begin(), v0.end(), p.begin());
  wrap_add(p, v2);
  std::copy(p.begin(), p.end(), one.begin());
  wrap_add(one, v1);
  std::copy(p.begin(), p.end(), m1.begin());
  wrap_sub(m1, v1);
  // 2 (v(-1) + v2) - v0 = v0 - 2 v1 + 4 v2.
  std::copy(m1.begin(), m1.end(), m2.begin());
  wrap_add(m2, v2);
  wrap_double(m2);
  wrap_sub(m2, v0);
  Evaluations ev;
  ev.at1 = trimmed(one);
  ev.sign_m1 = wrap_magnitude(m1, ev.at_m1);
  ev.sign_m2 = wrap_magnitude(m2, ev.at_m2);
  return ev;
}

// A nonnegative coefficient added into the accumulator at `offset`.
void add_coefficient(MutDigitSlice acc, std::size_t offset, DigitSlice c) {
  if (wrap_negative(c)) detail::fail("negative coefficient in Toom-3 product");
  c = trimmed(c);
  if (c.empty()) return;
  if (offset > acc.size() || c.size() > acc.size() - offset) detail::fail(detail::kSplitPoint);
  biguint_add_into(acc.subspan(offset), c);
}

// acc += x * y from three pieces each: the products at 0, 1, -1, -2 and
// infinity, then Bodrato's interpolation sequence.
void toom3(MutDigitSlice acc, DigitSlice x, DigitSlice y, Scratch scratch) {
  const std::size_t i = y.size() / 3 + 1;
  const std::size_t a = std::min(x.size(), i);
  const std::size_t b = std::min(x.size() - a, i);
  const std::size_t c = std::min(y.size() - i, i);
  DigitSlice x0 = x.first(a), x1 = x.subspan(a, b), x2 = x.subspan(a + b);
  DigitSlice y0 = y.first(i), y1 = y.subspan(i, c), y2 = y.subspan(i + c);
  // Evaluations are below 7 B^i and products below 49 B^2i: a digit more
  // holds the sign.
  const std::size_t e = i + 2, w = 2 * i + 3;
  const std::size_t need = 8 * e + 5 * w;
  BigUint own;
  scratch = scratch_with(scratch, need, 12 * (x.size() + y.size()) + 256, own);
  Digit* at = scratch.digits;
  Evaluations ex = evaluate(x0, x1, x2, at, e);
  Evaluations ey = evaluate(y0, y1, y2, at + 4 * e, e);
  at += 8 * e;
  MutDigitSlice r0(at, w), r1(at + w, w), rm1(at + 2 * w, w), rm2(at + 3 * w, w), rinf(at + 4 * w, w);
  const Scratch rest{at + 5 * w, scratch.size - need};
  wrap_product(r0, x0, y0, trimmed(x0).empty() || trimmed(y0).empty() ? Sign::NoSign : Sign::Plus, rest);
  wrap_product(r1, ex.at1, ey.at1, ex.at1.empty() || ey.at1.empty() ? Sign::NoSign : Sign::Plus, rest);
  wrap_product(rm1, ex.at_m1, ey.at_m1, sign_product(ex.sign_m1, ey.sign_m1), rest);
  wrap_product(rm2, ex.at_m2, ey.at_m2, sign_product(ex.sign_m2, ey.sign_m2), rest);
  wrap_product(rinf, x2, y2, trimmed(x2).empty() || trimmed(y2).empty() ? Sign::NoSign : Sign::Plus, rest);

  // c3 = (r(-2) - r(1)) / 3; c1 = (r(1) - r(-1)) / 2; c2 = r(-1) - r(0);
  // c3 = (c2 - c3) / 2 + 2 r(inf); c2 += c1 - r(inf); c1 -= c3.
  MutDigitSlice c3 = rm2, c1 = r1, c2 = rm1;
  wrap_sub(c3, r1);
  wrap_divide_by_three(c3);
  wrap_sub(c1, rm1);
  wrap_halve(c1);
  wrap_sub(c2, r0);
  wrap_sub(c3, c2);
  wrap_negate(c3);
  wrap_halve(c3);
  wrap_add(c3, rinf);
  wrap_add(c3, rinf);
  wrap_add(c2, c1);
  wrap_sub(c2, rinf);
  wrap_sub(c1, c3);

  add_coefficient(acc, 4 * i, rinf);
  add_coefficient(acc, 3 * i, c3);
  add_coefficient(acc, 2 * i, c2);
  add_coefficient(acc, i, c1);
  add_coefficient(acc, 0, r0);
}

}  // namespace

Digit detail::submul_row(Digit* acc, const Digit* y, std::size_t n, Digit d) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (carry_chain_kernels()) return row_adx<true>(acc, y, n, d);
#endif
  return submul_row_plain(acc, y, n, d);
}

namespace {

void mul_acc(MutDigitSlice acc, DigitSlice b, DigitSlice c, Scratch scratch) {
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
      mul_acc(acc, x, y.first(m), scratch);
      if (acc.size() < m) detail::fail(detail::kSplitPoint);
      acc = acc.subspan(m);
      b = x;
      c = y.subspan(m);
      continue;
    }
    if (x.size() <= kKaratsubaMax) {
      karatsuba(acc, x, y, scratch);
    } else {
      toom3(acc, x, y, scratch);
    }
    return;
  }
}

void mul_set(MutDigitSlice to, DigitSlice b, DigitSlice c, Scratch scratch) {
  DigitSlice x = b.size() < c.size() ? b : c, y = b.size() < c.size() ? c : b;
  if (x.size() <= kSchoolbookMax) {
    schoolbook_set(to, x, y);
    return;
  }
  if (x.size() <= kKaratsubaMax && y.size() < 2 * x.size() &&
      to.size() >= x.size() + y.size()) {
    karatsuba_set(to, x, y, scratch);
    return;
  }
  std::fill(to.begin(), to.end(), Digit{0});
  mul_acc(to, b, c, scratch);
}

}  // namespace

void mul_accumulate(MutDigitSlice acc, DigitSlice b, DigitSlice c) { mul_acc(acc, b, c, Scratch{nullptr, 0}); }

void detail::mul_into(MutDigitSlice to, DigitSlice b, DigitSlice c) { mul_set(to, b, c, Scratch{nullptr, 0}); }

BigUint biguint_mul_slices(DigitSlice a, DigitSlice b) {
  std::size_t n = a.size() + b.size() + 1;
  // Every digit is written by the product.
  BigUint r = BigUint::with_capacity(n);
  r.set_size(n);
  detail::mul_into(r.digits_mut(), a, b);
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
