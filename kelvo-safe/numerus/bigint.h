// Signed big integers: a BigUint magnitude with a one-byte sign.
//
// Invariant: the sign is NoSign exactly when the magnitude is zero. The
// engine's heap BigInt records hold exactly this pair.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>

#include "kelvo-safe/numerus/biguint.h"

namespace kelvo::numerus {

enum class Sign : std::uint8_t { Minus = 0, NoSign = 1, Plus = 2 };

// Plus and Minus exchange; NoSign stays.
inline Sign sign_flip(Sign s) { return static_cast<Sign>(2 - static_cast<std::uint8_t>(s)); }
// NoSign if either is NoSign, Plus when equal, else Minus.
Sign sign_product(Sign a, Sign b);

struct SignedBigInt {
  BigUint magnitude;
  Sign sign = Sign::NoSign;

  bool is_zero() const { return sign == Sign::NoSign; }
};

// With NoSign the magnitude is cleared and normalised; a zero magnitude turns
// any sign into NoSign; anything else is kept as given.
SignedBigInt bigint_from_biguint(Sign sign, BigUint&& magnitude);
// Zero gives the canonical zero with NoSign (buffer released), anything else Plus.
SignedBigInt bigint_from_unsigned(BigUint&& magnitude);
// Digits copied (one inline, more exactly sized), normalised, Plus or NoSign.
SignedBigInt bigint_from_slice(DigitSlice digits);

// Order: Minus < NoSign < Plus, then by magnitude (reversed for Minus).
std::strong_ordering bigint_cmp(const SignedBigInt& a, const SignedBigInt& b);
inline bool operator==(const SignedBigInt& a, const SignedBigInt& b) { return bigint_cmp(a, b) == 0; }
inline std::strong_ordering operator<=>(const SignedBigInt& a, const SignedBigInt& b) { return bigint_cmp(a, b); }
// Exchanges Plus and Minus in place.
void bigint_negate(SignedBigInt& value);

// Addition and subtraction.
SignedBigInt bigint_add_ref(const SignedBigInt& x, const SignedBigInt& y);
SignedBigInt bigint_sub_ref(const SignedBigInt& x, const SignedBigInt& y);
SignedBigInt bigint_add_owned(SignedBigInt&& x, SignedBigInt&& y);
SignedBigInt bigint_sub_owned(SignedBigInt&& x, SignedBigInt&& y);
SignedBigInt bigint_add_owned_ref(SignedBigInt&& x, const SignedBigInt& y);
SignedBigInt bigint_sub_owned_ref(SignedBigInt&& x, const SignedBigInt& y);
SignedBigInt bigint_add_u64(SignedBigInt&& x, std::uint64_t d);
SignedBigInt bigint_sub_u64(SignedBigInt&& x, std::uint64_t d);
// (|a| - |b| sign, magnitude) after stripping high zero digits.
struct SignedDifference {
  Sign sign;
  BigUint magnitude;
};
SignedDifference biguint_sub_sign(DigitSlice a, DigitSlice b);

// Shifts. The right shift rounds toward minus infinity.
SignedBigInt bigint_shift_left(const SignedBigInt& x, std::uint64_t count);
SignedBigInt bigint_shift_right_floor(BigUintOperand magnitude, Sign sign, std::uint64_t count);
SignedBigInt bigint_shift_right_floor(const SignedBigInt& x, std::uint64_t count);
SignedBigInt bigint_shift_right_floor(SignedBigInt&& x, std::uint64_t count);

// Bitwise operations over the infinite two's-complement form.
void bigint_and_assign(SignedBigInt& self, const SignedBigInt& other);
void bigint_or_assign(SignedBigInt& self, const SignedBigInt& other);
void bigint_xor_assign(SignedBigInt& self, const SignedBigInt& other);

// value^exponent; 0^0 is 1.
SignedBigInt bigint_pow_u32(const SignedBigInt& x, std::uint32_t exponent);

// Remainders of truncated division (sign of the dividend); a zero divisor is fatal.
SignedBigInt bigint_rem(const SignedBigInt& x, const SignedBigInt& y);
SignedBigInt i64_rem_bigint(std::int64_t a, const SignedBigInt& y);

// Machine numbers.
// A finite double truncated toward zero (infinities and NaN are the caller's to sort out).
SignedBigInt bigint_from_f64_trunc(double x);
// A signed 128-bit value in two's complement, given as its low and high words.
SignedBigInt bigint_from_i128(std::uint64_t low, std::uint64_t high);
// The inline one-digit magnitude |v| with its sign.
SignedBigInt signed_bigint_from_i64(std::int64_t v);
// The value when it fits a signed 64-bit integer.
std::optional<std::int64_t> bigint_to_i64(const SignedBigInt& x);

// Decimal text, "-" first for negative values.
std::ostream& operator<<(std::ostream& out, const SignedBigInt& x);

}  // namespace kelvo::numerus
