// Addition of unsigned and signed big integers.
#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

using detail::add_carry;

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// One ADC (or SBB) chain over the rows, four digits a turn. The loops count
// with LEA and DEC, which leave the carry flag alone.
#define NUMERUS_CARRY_DIGIT(OP, OFF, T)      \
  "mov " OFF "(%[a]), %[" T "]\n\t"         \
  OP " " OFF "(%[b]), %[" T "]\n\t"         \
  "mov %[" T "], " OFF "(%[a])\n\t"
// The n & 3 odd digits go first, one a turn, then the groups of four, all in a single chain; 11
// digits make 3 single turns and 2 groups. Between clc and the closing sbb only the chain's own
// instruction may write the carry flag, or a carry is lost. jrcxz skips a loop with a zero count
// and ties the counter to rcx. The closing sbb of a register with itself turns the flag into 0 or
// all ones.
#define NUMERUS_CARRY_ROW(OP)                                                                     \
  "mov %[rem], %%rcx\n\t"                                                                        \
  "clc\n\t"                                                                                      \
  "jrcxz 2f\n"                                                                                    \
  "1:\n\t" NUMERUS_CARRY_DIGIT(OP, "0", "t0")                                                    \
  "lea 8(%[a]), %[a]\n\t"                                                                        \
  "lea 8(%[b]), %[b]\n\t"                                                                        \
  "dec %%rcx\n\t"                                                                                \
  "jnz 1b\n"                                                                                      \
  "2:\n\t"                                                                                       \
  "mov %[quads], %%rcx\n\t"                                                                      \
  "jrcxz 4f\n"                                                                                    \
  "3:\n\t" NUMERUS_CARRY_DIGIT(OP, "0", "t0") NUMERUS_CARRY_DIGIT(OP, "8", "t1")                 \
      NUMERUS_CARRY_DIGIT(OP, "16", "t0") NUMERUS_CARRY_DIGIT(OP, "24", "t1")                    \
  "lea 32(%[a]), %[a]\n\t"                                                                       \
  "lea 32(%[b]), %[b]\n\t"                                                                       \
  "dec %%rcx\n\t"                                                                                \
  "jnz 3b\n"                                                                                      \
  "4:\n\t"                                                                                       \
  "sbb %[t0], %[t0]\n\t"                                                                         \
  : [a] "+r"(a), [b] "+r"(b), [t0] "=&r"(t0), [t1] "=&r"(t1)                                     \
  : [rem] "r"(rem), [quads] "r"(quads)                                                           \
  : "rcx", "cc", "memory"

// Adds n digits of b into a and returns the carry out. With n = 0 both loops are skipped and the
// cleared flag gives 0.
Digit add_row_adc(Digit* a, const Digit* b, std::size_t n) {
  Digit t0, t1;
  std::size_t rem = n & 3, quads = n >> 2;
  __asm__(NUMERUS_CARRY_ROW("adc"));
  // Reduces the all-ones mask to a carry of 1.
  return t0 & 1;
}

// The same chain with a borrow: subtracts n digits of b from a and returns 1 if b's row was
// larger.
Digit sub_row_sbb(Digit* a, const Digit* b, std::size_t n) {
  Digit t0, t1;
  std::size_t rem = n & 3, quads = n >> 2;
  __asm__(NUMERUS_CARRY_ROW("sbb"));
  return t0 & 1;
}
#undef NUMERUS_CARRY_ROW
#undef NUMERUS_CARRY_DIGIT
#define NUMERUS_HAS_CARRY_ROWS 1
#endif

}  // namespace

// Both paths leave the same digits in a. The carry out is returned, not stored, so the caller must
// pass it on to the next digit.
Digit detail::add_row(Digit* a, const Digit* b, std::size_t n) {
#ifdef NUMERUS_HAS_CARRY_ROWS
  if (carry_rows()) return add_row_adc(a, b, n);
#endif
  Digit carry = 0;
  for (std::size_t i = 0; i < n; ++i) a[i] = add_carry(a[i], b[i], carry);
  return carry;
}

Digit detail::sub_row(Digit* a, const Digit* b, std::size_t n) {
#ifdef NUMERUS_HAS_CARRY_ROWS
  if (carry_rows()) return sub_row_sbb(a, b, n);
#endif
  Digit borrow = 0;
  for (std::size_t i = 0; i < n; ++i) a[i] = detail::sub_borrow(a[i], b[i], borrow);
  return borrow;
}

// Adds b into a without changing a's length. The caller must deal with a returned carry, as there
// is no digit left to hold it.
Digit biguint_add_into(MutDigitSlice a, DigitSlice b) {
  if (b.size() > a.size()) detail::fail(detail::kSplitPoint);
  Digit carry = detail::add_row(a.data(), b.data(), b.size());
  std::size_t i = b.size();
  // Stops at the first digit that does not wrap. {2^64 - 1, 7} plus {1} becomes {0, 8} and returns
  // 0.
  for (; carry && i < a.size(); ++i) {
    a[i] += 1;
    carry = a[i] == 0;
  }
  return carry;
}

void biguint_add_assign(BigUint& self, const BigUint& other) {
  std::size_t sl = self.size();
  Digit carry;
  if (sl < other.size()) {
    // Other's tail is copied before the low digits are added, so that a carry out of them can run
    // on into it. sl keeps the old length, which append changes.
    self.append(other.digits().subspan(sl));
    carry = biguint_add_into(self.digits_mut(), other.digits().first(sl));
  } else {
    carry = biguint_add_into(self.digits_mut(), other.digits());
  }
  if (carry) self.push(1);
}

BigUint biguint_add_ref(const BigUint& a, const BigUint& b) {
  // Cloning the longer operand leaves only a final carry that could lengthen the copy.
  if (a.size() >= b.size()) {
    BigUint r = a;
    biguint_add_assign(r, b);
    return r;
  }
  BigUint r = b;
  biguint_add_assign(r, a);
  return r;
}

BigUint biguint_add_owned(BigUint&& a, BigUint&& b) {
  // Chosen by capacity, not length, so the sum goes into the larger buffer and is less likely to
  // need a new one.
  if (a.capacity() >= b.capacity()) {
    biguint_add_assign(a, b);
    b.release();
    return std::move(a);
  }
  biguint_add_assign(b, a);
  a.release();
  return std::move(b);
}

BigUint biguint_add_u64(BigUint&& a, std::uint64_t d) {
  // Must come before the empty case, which would otherwise push a zero digit and leave the value
  // not normalised.
  if (d == 0) return std::move(a);
  if (a.is_zero()) {
    a.push(d);
    return std::move(a);
  }
  Digit* p = a.data();
  std::size_t n = a.size();
  p[0] += d;
  // An unsigned sum is smaller than its addend exactly when it wrapped.
  bool carry = p[0] < d;
  for (std::size_t i = 1; carry && i < n; ++i) {
    p[i] += 1;
    carry = p[i] == 0;
  }
  if (carry) a.push(1);
  return std::move(a);
}

void biguint_increment_assign(BigUint& value) { value = biguint_add_u64(std::move(value), 1); }

BigUint biguint_increment(BigUint&& value) { return biguint_add_u64(std::move(value), 1); }

Sign sign_product(Sign a, Sign b) {
  if (a == Sign::NoSign || b == Sign::NoSign) return Sign::NoSign;
  return a == b ? Sign::Plus : Sign::Minus;
}

// Zero is recognised by length alone, so a magnitude passed with Plus or Minus must already be
// normalised.
SignedBigInt bigint_from_biguint(Sign sign, BigUint&& magnitude) {
  if (sign == Sign::NoSign) {
    magnitude.clear();
    biguint_normalize(magnitude);
  } else if (magnitude.is_zero()) {
    sign = Sign::NoSign;
  }
  return SignedBigInt{std::move(magnitude), sign};
}

SignedBigInt bigint_from_unsigned(BigUint&& magnitude) {
  if (magnitude.is_zero()) {
    magnitude.release();
    return SignedBigInt{};
  }
  return SignedBigInt{std::move(magnitude), Sign::Plus};
}

SignedBigInt bigint_from_slice(DigitSlice digits) {
  BigUint m = BigUint::from_slice(digits);
  // from_slice keeps high zero digits, and a slice holding only zeros would otherwise come out as
  // Plus.
  biguint_normalize(m);
  return bigint_from_unsigned(std::move(m));
}

namespace {

SignedBigInt zero_value() { return SignedBigInt{}; }

// |x| - |y| of two values of known order, on a clone of the larger.
SignedBigInt magnitude_difference(Sign sign, const BigUint& larger, const BigUint& smaller) {
  BigUint r = larger;
  biguint_sub_assign(r, smaller);
  return bigint_from_biguint(sign, std::move(r));
}

}  // namespace

namespace detail {

// In place in the larger operand's buffer; the other is released. Equal magnitudes give zero.
SignedBigInt owned_difference(SignedBigInt&& x, SignedBigInt&& y, Sign x_larger_sign, Sign y_larger_sign) {
  // The order is settled first because the subtraction below needs the larger value on the left.
  // The result's sign comes from the two sign arguments; x.sign and y.sign are not read.
  auto order = biguint_cmp(x.magnitude, y.magnitude);
  if (order == 0) {
    x.magnitude.release();
    y.magnitude.release();
    return zero_value();
  }
  if (order > 0) {
    biguint_sub_slices(x.magnitude.digits_mut(), y.magnitude.digits());
    // High digits can cancel: {0, 1} minus {1} leaves {2^64 - 1, 0}, which must shrink to one
    // digit.
    biguint_normalize(x.magnitude);
    y.magnitude.release();
    return bigint_from_biguint(x_larger_sign, std::move(x.magnitude));
  }
  biguint_sub_slices(y.magnitude.digits_mut(), x.magnitude.digits());
  biguint_normalize(y.magnitude);
  x.magnitude.release();
  return bigint_from_biguint(y_larger_sign, std::move(y.magnitude));
}

// x consumed, y borrowed: |x| - |y| with x_larger_sign, or |y| - |x| in x's buffer with y_larger_sign.
SignedBigInt owned_ref_difference(SignedBigInt&& x, const SignedBigInt& y, Sign x_larger_sign, Sign y_larger_sign) {
  auto order = biguint_cmp(x.magnitude, y.magnitude);
  if (order == 0) {
    x.magnitude.release();
    return zero_value();
  }
  if (order > 0) {
    biguint_sub_assign(x.magnitude, y.magnitude);
    return bigint_from_biguint(x_larger_sign, std::move(x.magnitude));
  }
  // y is only borrowed, so the difference is written into x's storage and y stays unchanged.
  BigUint r = biguint_sub_from_ref(y.magnitude, std::move(x.magnitude));
  return bigint_from_biguint(y_larger_sign, std::move(r));
}

}  // namespace detail

SignedBigInt bigint_add_ref(const SignedBigInt& x, const SignedBigInt& y) {
  if (y.sign == Sign::NoSign) return SignedBigInt{x.magnitude, x.sign};
  if (x.sign == Sign::NoSign) return SignedBigInt{y.magnitude, y.sign};
  if (x.sign == y.sign) return bigint_from_biguint(x.sign, biguint_add_ref(x.magnitude, y.magnitude));
  // With unlike signs the smaller magnitude is subtracted from the larger, whose sign wins: 3 + -5
  // takes 5 - 3 = 2 with Minus.
  auto order = biguint_cmp(x.magnitude, y.magnitude);
  if (order == 0) return zero_value();
  if (order > 0) return magnitude_difference(x.sign, x.magnitude, y.magnitude);
  return magnitude_difference(y.sign, y.magnitude, x.magnitude);
}

SignedBigInt bigint_add_owned(SignedBigInt&& x, SignedBigInt&& y) {
  if (x.sign == Sign::NoSign) {
    // A zero value can still own a heap buffer, so it is released before the other operand is
    // handed back.
    x.magnitude.release();
    return std::move(y);
  }
  if (y.sign == Sign::NoSign) {
    y.magnitude.release();
    return std::move(x);
  }
  if (x.sign == y.sign) {
    Sign s = x.sign;
    return bigint_from_biguint(s, biguint_add_owned(std::move(x.magnitude), std::move(y.magnitude)));
  }
  Sign xs = x.sign, ys = y.sign;
  return detail::owned_difference(std::move(x), std::move(y), xs, ys);
}

SignedBigInt bigint_add_owned_ref(SignedBigInt&& x, const SignedBigInt& y) {
  if (y.sign == Sign::NoSign) return std::move(x);
  if (x.sign == Sign::NoSign) {
    x.magnitude.release();
    return SignedBigInt{y.magnitude, y.sign};
  }
  if (x.sign == y.sign) {
    // Magnitudes of equal sign only grow, so x's sign stays right and no zero check is needed.
    biguint_add_assign(x.magnitude, y.magnitude);
    return std::move(x);
  }
  Sign xs = x.sign;
  return detail::owned_ref_difference(std::move(x), y, xs, y.sign);
}

SignedBigInt bigint_add_u64(SignedBigInt&& x, std::uint64_t d) {
  switch (x.sign) {
    case Sign::NoSign:
      x.magnitude.release();
      return bigint_from_unsigned(biguint_from_u64(d));
    case Sign::Plus:
      // A positive value cannot become zero by adding d, so the sign is set directly.
      return SignedBigInt{biguint_add_u64(std::move(x.magnitude), d), Sign::Plus};
    case Sign::Minus:
      break;
  }
  BigUint& m = x.magnitude;
  std::size_t n = m.size();
  // Two or more normalised digits exceed any 64-bit d. Here |x| > d, so the result stays negative
  // and non-zero.
  if (n > 1 || (n == 1 && m[0] > d)) {
    // |x| - d, the borrow propagated upwards.
    Digit* p = m.data();
    // The borrow is read before the digit is overwritten, as in the loop below. For -2^64 plus 1,
    // {0, 1} becomes {2^64 - 1, 0} and is trimmed to one digit.
    Digit borrow = p[0] < d;
    p[0] -= d;
    for (std::size_t i = 1; borrow && i < n; ++i) {
      borrow = p[i] == 0;
      p[i] -= 1;
    }
    biguint_normalize(m);
    return SignedBigInt{std::move(m), Sign::Minus};
  }
  // From here |x| <= d, so d - v cannot wrap: -3 + 10 gives v = 3 and the result 7 with Plus.
  // Equality is handled apart, since zero must carry NoSign.
  Digit v = n ? m[0] : 0;
  m.release();
  if (v == d) return zero_value();
  return SignedBigInt{biguint_from_u64(d - v), Sign::Plus};
}

}  // namespace kelvo::numerus
