// The standard number conversions (strtod, atoi, fixed notation and printf's
// %g), locale-independent, shared by the layout engine and the widget side;
// the one SipHash-1-3 of the tree; and the test tools' text quoting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cstd {

// A place in a text as an editor shows it: lines end at LF, CR LF or CR,
// columns count characters (UTF-8 sequences), both from 1.
struct TextPlace {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t column = 1;
};
// The place at `offset` (clamped to the text) of `text`, counted on from
// `from` when it lies at or before it, else from the start.
TextPlace cstd_text_place(std::string_view text, std::size_t offset, TextPlace from = {});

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

struct NumberRead {
  std::size_t used = 0;  // bytes taken, white space and sign included; 0 when no number was read
  double value = 0;      // 0 when no number was read
};

// strtod's grammar: leading TAB, LF, VT, FF, CR and space, one optional sign,
// then "inf", "infinity", "nan" or "nan(chars)" in any letter case, a "0x"
// hexadecimal mantissa with an optional binary exponent ("p"), or decimal
// digits with an optional fraction and exponent. Correctly rounded (ties to
// even); overflow gives an infinity, underflow 0 or a subnormal.
NumberRead cstd_parse_number_prefix(const char* text, std::size_t length);
inline NumberRead cstd_parse_number_prefix(std::string_view text) {
  return cstd_parse_number_prefix(text.data(), text.size());
}
// The same grammar, rounded once to a 32-bit float.
FloatRead cstd_strtod(const char* text, std::size_t length);

// The value in plain decimal with exactly `decimals` digits after the point
// (no point for 0), correctly rounded from the exact binary value, ties to
// even; every negative value keeps its '-' ("-0.000"). Non-finite values give
// "nan", "-nan", "inf" or "-inf".
std::string cstd_format_fixed(double value, int decimals);

// printf's %g with six significant digits: fixed form for decimal exponents
// -4 to 5, else "d.ddddde+XX"; trailing fraction zeros removed.
std::string cstd_format_g(double value);

// The text in double quotes with backslash escapes (\\ \" \n \t \r \f) and
// \xHH for the other control bytes: the one quoting of the test tools' lines.
std::string cstd_quote_text(std::string_view text);

// Trailing '0' bytes and then trailing '.' bytes removed from a text holding
// a '.' ("2.500" -> "2.5", "3.000" -> "3"); a text without '.' is unchanged.
std::string cstd_trim_fraction_zeros(std::string text);

// SipHash's initialisation words ("somepseudorandomlygeneratedbytes"). The
// analysis' name hash also uses the first two as its key until the embedding
// seeds one.
inline constexpr std::uint64_t kSipHashInit[4] = {0x736f6d6570736575ull, 0x646f72616e646f6dull,
                                                  0x6c7967656e657261ull, 0x7465646279746573ull};

// SipHash-1-3 of the bytes under the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);
// The same of the eight little-endian bytes of `word`, without the byte loop.
std::uint64_t siphash13_u64(std::uint64_t k0, std::uint64_t k1, std::uint64_t word);

}  // namespace cstd
