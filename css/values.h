// The widget side's CSS value readers: numbers, dimensions, lists, opaque
// constructs, calc(), times, lengths, angles, opacity and scale factors.
//
// Every routine is a pure function: it keeps no state, reports a bad value
// through its result and never stops the program. CSS whitespace here is
// space, TAB, LF, FF and CR (not VT); keywords match after ASCII-only
// lower-casing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace css {

inline bool css_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline char css_lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline bool css_is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool css_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A hexadecimal digit's value, or -1.
inline int css_hex_value(char c) {
  if (css_is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The text without CSS whitespace at either end (a view into it).
std::string_view css_trim(std::string_view text);
// A copy with 'A'..'Z' lower-cased; every other byte unchanged.
std::string css_lower(std::string_view text);
// Byte-exact comparison of the lower-cased text with a lower-case keyword.
bool css_equals_lower(std::string_view text, std::string_view keyword);

// The whole trimmed text as one finite number (decimal or "0x" forms).
std::optional<double> css_parse_number(std::string_view text);

struct CssDimension {
  double number = 0;
  std::string unit;  // lower-cased, possibly empty
};
std::optional<CssDimension> css_parse_dimension(std::string_view text);

// Splits at `separator` outside parentheses and quotes; a backslash keeps the
// byte after it. Items are not trimmed; a final empty item is dropped.
std::vector<std::string> css_split_list(std::string_view text, char separator);
// Comma items split further at whitespace outside parentheses; no empty token.
std::vector<std::string> css_split_tokens(std::string_view text);
// The tokens of css_split_tokens as views into the text: the first `capacity`
// go to `out`; answers how many there are in all.
std::size_t css_split_token_views(std::string_view text, std::string_view* out, std::size_t capacity);

// The position just after a string, comment, url(...) or escape that starts
// at `pos`, or `pos` itself when none starts there.
std::size_t css_skip_opaque(std::string_view text, std::size_t pos);
// The position just after the first "*/" at or after `start`; none without one.
std::optional<std::size_t> css_find_comment_end(std::string_view text, std::size_t start);

// calc(): the evaluator's cursor over a lower-cased text.
enum class CalcMode : std::uint8_t { Time, Length };
enum class CalcKind : std::uint8_t { Unitless = 0, Dimension = 1, Error = 2 };
struct CssCalcCursor {
  std::string_view text;  // lower-cased
  double percent_base = 0;
  std::size_t pos = 0;
  CalcMode mode = CalcMode::Length;
};
struct CalcResult {
  CalcKind kind = CalcKind::Error;
  double value = 0;
};
// Nesting deeper than 15 is an error.
inline constexpr int kCalcMaxDepth = 15;
// Longer calc() texts are not evaluated.
inline constexpr std::size_t kCalcMaxBytes = 512;
CalcResult css_calc_sum(CssCalcCursor& cursor, int depth);

// Seconds; "ms", "s" or a calc() of times. A unitless number is no time.
std::optional<double> css_parse_time(std::string_view text);
// Pixels; "px", "%" of `percent_base`, a unitless 0 or a calc() of those.
std::optional<double> css_parse_length_px(std::string_view text, double percent_base);
// Radians; "deg", "rad", "grad", "turn" or a unitless 0.
std::optional<double> css_parse_angle(std::string_view text);
// A number or a percentage, clamped to 0..1.
std::optional<float> css_parse_opacity(std::string_view text);
// A number or a percentage, unclamped.
std::optional<double> css_parse_scale_factor(std::string_view text);

}  // namespace css
