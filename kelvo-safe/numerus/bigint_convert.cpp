// Conversions between signed big integers and machine numbers, and decimal text.
#include <bit>
#include <cstring>
#include <string>

#include "kelvo-safe/numerus/radix.h"
#include "kelvo-safe/numerus/internal.h"

namespace kelvo::numerus {

// Turns machine numbers into sign and magnitude and back, and writes decimal text. A double's
// significand becomes a one-digit magnitude, shifted by the distance of its exponent field from
// 1075; 1.5 has field 1023, so 3 * 2^51 shifted right by 52 gives 1. Integer conversions negate in
// unsigned arithmetic, and the stream operator goes through bigint_to_decimal to
// bigint_write_decimal.
SignedBigInt bigint_from_f64_trunc(double x) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  // Dropping the sign bit makes -0.0 match as well as 0.0.
  if ((bits << 1) == 0) return SignedBigInt{};
  int e = static_cast<int>((bits >> 52) & 0x7FF);
  // Subnormals get the leading bit too, but their field of 0 shifts all 53 bits out.
  BigUint m = biguint_from_u64((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52));
  if (e >= 1075) {
    std::uint64_t s = static_cast<std::uint64_t>(e - 1075);
    m = biguint_shift_left(std::move(m), s / 64, static_cast<unsigned>(s % 64));
  } else {
    std::uint64_t s = static_cast<std::uint64_t>(1075 - e);
    m = biguint_shift_right(std::move(m), s / 64, static_cast<unsigned>(s % 64));
  }
  // Fractions below 1 end up here, where a set sign bit must not produce a negative zero.
  if (m.is_zero()) return bigint_from_biguint(Sign::NoSign, std::move(m));
  return SignedBigInt{std::move(m), (bits >> 63) ? Sign::Minus : Sign::Plus};
}

SignedBigInt bigint_from_i128(std::uint64_t low, std::uint64_t high) {
  if (low == 0 && high == 0) return SignedBigInt{};
  if (high >> 63) {
    // Two's-complement negation of the 128-bit value.
    std::uint64_t nl = ~low + 1;
    // The added one reaches the high word only if the low word wrapped: low 0 and high 2^64 - 1
    // give magnitude 2^64.
    std::uint64_t nh = ~high + (nl == 0 ? 1 : 0);
    return SignedBigInt{biguint_from_u128(nl, nh), Sign::Minus};
  }
  return SignedBigInt{biguint_from_u128(low, high), Sign::Plus};
}

SignedBigInt signed_bigint_from_i64(std::int64_t v) {
  if (v == 0) return SignedBigInt{};
  // Unsigned negation gives 2^63 for INT64_MIN, where signed negation would overflow.
  std::uint64_t m = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return SignedBigInt{biguint_from_u64(m), v < 0 ? Sign::Minus : Sign::Plus};
}

std::optional<std::int64_t> bigint_to_i64(const SignedBigInt& x) {
  const BigUint& m = x.magnitude;
  switch (x.sign) {
    case Sign::NoSign:
      return 0;
    case Sign::Plus:
      if (m.size() == 0) return 0;
      if (m.size() == 1 && m[0] <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(m[0]);
      return std::nullopt;
    case Sign::Minus:
      break;
  }
  if (m.size() >= 2) return std::nullopt;
  std::uint64_t n = m.size() ? m[0] : 0;
  if (n < (std::uint64_t{1} << 63)) return -static_cast<std::int64_t>(n);
  // Fits only as a negative value, and is kept apart because 2^63 has no positive int64 to negate.
  if (n == (std::uint64_t{1} << 63)) return INT64_MIN;
  return std::nullopt;
}

void bigint_write_decimal(const SignedBigInt& value, std::string& out) {
  std::vector<std::uint8_t> digits = biguint_to_radix_digits(value.magnitude, 10);
  if (value.sign == Sign::Minus) out.push_back('-');
  out.append(digits.rbegin(), digits.rend());
}

std::string bigint_to_decimal(const SignedBigInt& value) {
  std::string out;
  bigint_write_decimal(value, out);
  return out;
}

std::ostream& operator<<(std::ostream& out, const SignedBigInt& x) { return out << bigint_to_decimal(x); }

std::uint32_t bigint_decimal_text_cost(std::uint64_t bit_length) {
  std::uint64_t d = bit_length / 64 + 1;
  // Bounds d so that d * d cannot overflow; the next limit makes the quotient fit 32 bits. For
  // 6400 bits, d is 101 and the cost 10201 / 128 = 79.
  if (d >= (std::uint64_t{1} << 20)) return ~std::uint32_t{0};
  std::uint64_t dd = d * d;
  if (dd >= (std::uint64_t{1} << 39)) return ~std::uint32_t{0};
  return static_cast<std::uint32_t>(dd / 128);
}

}  // namespace kelvo::numerus
