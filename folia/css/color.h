// CSS colours and angles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "folia/css/component.h"

namespace folia {

class DocumentContainer;

struct WebColor {
  std::uint8_t is_current_color = 0;
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  static WebColor rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return WebColor{0, r, g, b, a};
  }
  static WebColor current() { return WebColor{1, 0, 0, 0, 255}; }
  static WebColor transparent() { return WebColor{0, 0, 0, 0, 0}; }
  friend bool operator==(const WebColor&, const WebColor&) = default;
};

// Every reader answers a colour, the current colour, or none.
std::optional<WebColor> web_color_parse(const CssToken& token, const DocumentContainer* container);
std::optional<WebColor> web_color_from_hash(const CssToken& token);
std::optional<WebColor> web_color_from_rgb(const CssToken& token);
std::optional<WebColor> web_color_from_hsl(const CssToken& token);
std::optional<WebColor> web_color_from_ident(const CssToken& token, const DocumentContainer* container);
// The replacement text of a colour name: the named-colour table, then the
// container; empty for neither.
std::string web_color_name_text(std::string_view name, const DocumentContainer* container);

struct ColorChannels {
  CssLength c1, c2, c3;
  CssLength alpha = CssLength::make(unit::kNone, 1);
};
bool web_color_parse_space_args(const CssTokens& tokens, bool hue_first, ColorChannels& out);
std::uint32_t color_channel_to_byte(const CssLength& channel, float base);
struct Rgb {
  float r, g, b;
};
Rgb hsl_to_rgb(float hue, float saturation, float lightness);

// An angle in degrees. Unknown units are not angles (and are not interned).
std::optional<float> css_parse_angle(const CssToken& token, bool allow_percentage);

// Rounding half away from zero, as the colour readers use it.
std::uint32_t css_round_half_away(float v);

}  // namespace folia
