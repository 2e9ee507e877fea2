// The canvas font shorthand ('italic bold 12px Arial, sans-serif').
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace css {

struct CanvasFont {
  std::string family = "sans-serif";
  float size = 10;  // px
  std::int32_t weight = 400;
  bool italic = false;
};

// Never fails: unusable tokens leave the defaults.
CanvasFont css_parse_canvas_font(std::string_view text);

}  // namespace css
