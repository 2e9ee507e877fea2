// Helpers shared by the arithmetic modules.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/biguint.h"

namespace kelvo::numerus::detail {

__extension__ typedef unsigned __int128 u128;

inline constexpr std::string_view kSubtractUnderflow = "Cannot subtract b from a because b is larger than a.";
inline constexpr std::string_view kSplitPoint = "split point beyond the length";
inline constexpr std::string_view kDivideByZero = "attempt to divide by zero";
inline constexpr std::string_view kCapacityOverflow = "capacity overflow";

[[noreturn]] inline void fail(std::string_view message) { kelvo::fatal(message); }

// Whether the multiplication rows take the MULX/ADCX/ADOX kernel: on when the
// processor has those instructions, unless switched off (the tests run both
// ways). Read once per row, so kept where the rows can inline the read.
extern std::atomic<bool> carry_chain_kernels_on;
// Whether the ADC/SBB addition rows, which every x86-64 processor has, may
// run (the same switch).
extern std::atomic<bool> carry_rows_on;
inline bool carry_chain_kernels() { return carry_chain_kernels_on.load(std::memory_order_relaxed); }
inline bool carry_rows() { return carry_rows_on.load(std::memory_order_relaxed); }
// acc[0..n) -= y[0..n) * d; returns what is borrowed from above the top.
Digit submul_row(Digit* acc, const Digit* y, std::size_t n, Digit d);
// to = b * c, zero above the product; to holds at least len(b) + len(c) digits.
void mul_into(MutDigitSlice to, DigitSlice b, DigitSlice c);
// a[0..n) += b[0..n) (or -=); returns the carry (borrow) out of the top, 0 or 1.
Digit add_row(Digit* a, const Digit* b, std::size_t n);
Digit sub_row(Digit* a, const Digit* b, std::size_t n);

// The slice without its zero top digits.
inline DigitSlice trimmed(DigitSlice a) {
  while (!a.empty() && a.back() == 0) a = a.first(a.size() - 1);
  return a;
}

// a + b + carry; carry in and out are 0 or 1.
inline Digit add_carry(Digit a, Digit b, Digit& carry) {
  Digit s = a + b;
  Digit c1 = s < a;
  Digit t = s + carry;
  Digit c2 = t < s;
  carry = c1 | c2;
  return t;
}

// a - b - borrow; borrow in and out are 0 or 1.
inline Digit sub_borrow(Digit a, Digit b, Digit& borrow) {
  Digit d = a - b;
  Digit b1 = a < b;
  Digit t = d - borrow;
  Digit b2 = d < borrow;
  borrow = b1 | b2;
  return t;
}

// (high * 2^64 + low) / divisor with high < divisor; returns the quotient and sets the remainder.
inline Digit div_wide(Digit high, Digit low, Digit divisor, Digit& remainder) {
#if defined(__x86_64__)
  Digit q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(divisor));
  remainder = r;
  return q;
#else
  u128 n = (static_cast<u128>(high) << 64) | low;
  Digit q = static_cast<Digit>(n / divisor);
  remainder = low - q * divisor;
  return q;
#endif
}

// Division by a fixed digit with its top bit set through the reciprocal
// v = floor((B^2 - 1) / d) - B (Moller and Granlund, "Improved division by
// invariant integers"): two multiplications and two corrections in place of
// a hardware division.
struct Reciprocal {
  Digit d;
  Digit v;
};

inline Reciprocal reciprocal_of(Digit d) {
  // (B^2 - 1) / d - B = ((B - 1 - d) * B + (B - 1)) / d, whose high word is below d.
  Digit r;
  return {d, div_wide(~d, ~Digit{0}, d, r)};
}

// (high * 2^64 + low) / r.d with high < r.d; returns the quotient and sets the remainder.
inline Digit div_wide_by(Digit high, Digit low, const Reciprocal& r, Digit& remainder) {
  u128 p = static_cast<u128>(r.v) * high + ((static_cast<u128>(high) << 64) | low);
  Digit q = static_cast<Digit>(p >> 64) + 1;
  Digit rem = low - q * r.d;
  if (rem > static_cast<Digit>(p)) {
    --q;
    rem += r.d;
  }
  if (rem >= r.d) [[unlikely]] {
    ++q;
    rem -= r.d;
  }
  remainder = rem;
  return q;
}

// Divides the digits in place, top down, by a nonzero digit through the
// reciprocal of its normalised form; returns the remainder. The dividend is
// shifted left by the divisor's shift on the fly: the quotient is the same,
// the remainder comes out shifted.
inline Digit div_digit_in_place(MutDigitSlice digits, Digit divisor) {
  const std::size_t n = digits.size();
  if (n == 0) return 0;
  const unsigned s = static_cast<unsigned>(__builtin_clzll(divisor));
  const Reciprocal r = reciprocal_of(divisor << s);
  Digit rem = 0;
  if (s == 0) {
    for (std::size_t i = n; i-- > 0;) digits[i] = div_wide_by(rem, digits[i], r, rem);
    return rem;
  }
  rem = digits[n - 1] >> (64 - s);
  for (std::size_t i = n; i-- > 0;) {
    Digit low = (digits[i] << s) | (i ? digits[i - 1] >> (64 - s) : 0);
    digits[i] = div_wide_by(rem, low, r, rem);
  }
  return rem >> s;
}

// The remainder only, leaving the digits unchanged.
inline Digit rem_half(DigitSlice digits, Digit divisor) {
  Digit r = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    Digit x = digits[i];
    r = ((r << 32) | (x >> 32)) % divisor;
    r = ((r << 32) | (x & 0xFFFFFFFFull)) % divisor;
  }
  return r;
}

// |x| - |y| or |y| - |x| in place in the larger operand's buffer, with the
// sign given for each case; the other operand is released; equal gives zero.
SignedBigInt owned_difference(SignedBigInt&& x, SignedBigInt&& y, Sign x_larger_sign, Sign y_larger_sign);
// x consumed, y borrowed: |x| - |y| in place, or |y| - |x| into x's buffer.
SignedBigInt owned_ref_difference(SignedBigInt&& x, const SignedBigInt& y, Sign x_larger_sign, Sign y_larger_sign);

}  // namespace kelvo::numerus::detail
