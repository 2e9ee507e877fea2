// Small locale-independent number readers shared by the attribute and
// selector parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cstd {

struct IntRead {
  std::int32_t value = 0;
  std::size_t used = 0;  // bytes read, ending after the last digit; 0 when no digit
};

// Skips leading TAB, LF, VT, FF, CR and space, reads an optional sign and
// decimal digits. Values beyond the signed 32-bit range clamp to it.
IntRead cstd_atoi(const char* text, std::size_t length);

struct FloatRead {
  std::size_t used = 0;  // 0 when no number was read
  float value = 0;
};

// Skips leading white space as above and reads a decimal number: optional
// sign, digits with an optional fraction (at least one digit in all), and an
// optional exponent. No hexadecimal, infinity or NaN forms.
FloatRead cstd_strtod(const char* text, std::size_t length);

// The value in plain decimal with exactly `decimals` digits after the point
// (no point for 0), correctly rounded from the exact binary value, ties to
// even; every negative value keeps its '-' ("-0.000"). Non-finite values give
// "nan", "-nan", "inf" or "-inf".
std::string cstd_format_fixed(double value, int decimals);

// printf's %g with six significant digits: fixed form for decimal exponents
// -4 to 5, else "d.ddddde+XX"; trailing fraction zeros removed.
std::string cstd_format_g(double value);

}  // namespace cstd
