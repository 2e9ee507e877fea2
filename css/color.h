// CSS colours: hexadecimal, rgb()/rgba(), hsl()/hsla(), named colours,
// "transparent" and "currentcolor".
//
// A packed colour holds red in bits 0-7, green 8-15, blue 16-23 and alpha
// 24-31; 0xFF000000 is opaque black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace css {

bool parse_color(std::string_view text, std::uint32_t& packed);

struct CssRgba {
  double red = 0, green = 0, blue = 0;  // 0..255
  double alpha = 1;                     // 0..1
};
// The 3, 4, 6 or 8 hexadecimal digits after a '#'.
std::optional<CssRgba> css_parse_hex_color(std::string_view digits);

struct CssColorArgs {
  std::size_t count = 0;    // values read; only the first four are kept
  double values[4] = {};    // a percentage divided by 100
  bool percent[3] = {false, false, false};
};
// The text between the parentheses of a colour function; pieces that are no
// number are skipped.
CssColorArgs css_parse_color_args(std::string_view text);
// The pieces of those arguments: what separates them, one piece read as a
// number (a percentage divided by 100; false when it is no number), and a
// piece's number appended.
bool css_color_arg_separator(char c);
bool css_color_arg_piece(std::string_view piece, double& value, bool& percent);
void css_add_color_arg(CssColorArgs& args, double value, bool percent);

// A named colour in any ASCII letter case; "transparent" is 0.
bool css_named_color(std::string_view name, std::uint32_t& packed);

// A channel as a byte: NaN gives 0, else clamped to 0..255, rounded half away from zero.
std::uint8_t css_channel_byte(double value);
inline std::uint32_t css_pack_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

}  // namespace css
