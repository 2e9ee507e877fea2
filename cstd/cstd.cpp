#include "cstd/cstd.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <limits>
#include <string>

namespace cstd {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_space(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && is_space(text[i])) ++i;
  return i;
}

}  // namespace

IntRead cstd_atoi(const char* text, std::size_t length) {
  std::size_t i = skip_space(text, length);
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= length || !is_digit(text[i])) return {};
  std::int64_t magnitude = 0;
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (i < length && is_digit(text[i])) {
    if (magnitude < kCap) magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  std::int64_t v = negative ? -magnitude : magnitude;
  if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
  return {static_cast<std::int32_t>(v), i};
}

FloatRead cstd_strtod(const char* text, std::size_t length) {
  std::size_t start = skip_space(text, length);
  std::size_t i = start;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < length && is_digit(text[i])) ++i, ++digits;
  if (i < length && text[i] == '.') {
    std::size_t j = i + 1;
    std::size_t frac = 0;
    while (j < length && is_digit(text[j])) ++j, ++frac;
    if (frac > 0 || digits > 0) {
      digits += frac;
      i = j;
    }
  }
  if (digits == 0) return {};
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < length && is_digit(text[j])) {
      while (j < length && is_digit(text[j])) ++j;
      i = j;
    }
  }
  // from_chars refuses a leading "+"; skip it.
  std::size_t from = start + (text[start] == '+' ? 1 : 0);
  double d = 0;
  auto r = std::from_chars(text + from, text + i, d);
  if (r.ec == std::errc::result_out_of_range) {
    bool negative = text[start] == '-';
    // Either an overflow or an underflow: tell them apart by the exponent sign.
    std::string s(text + from, text + i);
    bool tiny = s.find("e-") != std::string::npos || s.find("E-") != std::string::npos;
    d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) d = -d;
  }
  return {i, static_cast<float>(d)};
}

}  // namespace cstd

namespace cstd {

namespace {

std::string non_finite_text(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value < 0 ? "-inf" : "inf";
}

// "2.500" -> "2.5", "3.000" -> "3"; a text without '.' stays as it is.
std::string trim_fraction_zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string cstd_format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite_text(value);
  if (decimals < 0) decimals = 0;
  // The longest fixed form of a double is about 310 integer digits.
  std::string buffer(static_cast<std::size_t>(decimals) + 330, '\0');
  auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  buffer.resize(static_cast<std::size_t>(r.ptr - buffer.data()));
  return buffer;
}

std::string cstd_format_g(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buffer[32];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 5);
  std::string_view sci(buffer, static_cast<std::size_t>(r.ptr - buffer));
  std::size_t e = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  if (exponent >= -4 && exponent <= 5) return trim_fraction_zeros(cstd_format_fixed(value, 5 - exponent));
  std::string out = trim_fraction_zeros(std::string(sci.substr(0, e)));
  out += exponent < 0 ? "e-" : "e+";
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

}  // namespace cstd
