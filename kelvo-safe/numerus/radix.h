// Digit text of big integers in radix 2 to 36, and the parser back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/numerus/bigint.h"
#include "kelvo-safe/numerus/biguint.h"

namespace kelvo::numerus {

enum class ParseBigIntErrorKind : std::uint8_t { Empty = 0, InvalidDigit = 1 };

struct ParseBigIntError {
  ParseBigIntErrorKind kind;
};

// "ParseBigIntError { kind: Empty }" and the like (for diagnostics).
std::string parse_bigint_error_text(ParseBigIntError error);

// A parsed value or the reason the text is not one.
class ParseBigIntResult {
 public:
  ParseBigIntResult(BigUint&& value) : value_(static_cast<BigUint&&>(value)), ok_(true) {}
  ParseBigIntResult(ParseBigIntError error) : error_(error), ok_(false) {}

  bool ok() const { return ok_; }
  // Valid only when ok().
  const BigUint& value() const& { return value_; }
  BigUint&& value() && { return static_cast<BigUint&&>(value_); }
  // Valid only when !ok().
  ParseBigIntError error() const { return error_; }

 private:
  BigUint value_;
  ParseBigIntError error_{ParseBigIntErrorKind::Empty};
  bool ok_;
};

// ASCII digits, least significant first, lowercase above 9; zero is "0".
// A radix outside 2 to 36 is a fatal stop.
std::vector<std::uint8_t> biguint_to_radix_digits(const BigUint& value, std::uint32_t radix);

// Digit text with an optional leading "+" and "_" separators (not leading,
// not right after the "+"); no "-" and no radix prefix. Letters of either case.
ParseBigIntResult biguint_from_radix_digits(std::string_view text, std::uint32_t radix);

// Digit values (not ASCII), least significant first, of 1, 2 or 4 bits each.
BigUint biguint_from_pow2_digits(std::span<const std::uint8_t> values, unsigned bits);

// Appends the decimal text ("-" first for Minus values).
void bigint_write_decimal(const SignedBigInt& value, std::string& out);
std::string bigint_to_decimal(const SignedBigInt& value);

// Execution-budget charge for the decimal text of a value of this many bits:
// d = bits / 64 + 1, cost d * d / 128, saturating at 2^32 - 1 from d * d >= 2^39.
std::uint32_t bigint_decimal_text_cost(std::uint64_t bit_length);

}  // namespace kelvo::numerus
