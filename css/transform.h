// Transform function lists and the individual scale, rotate, translate and
// transform-origin properties.
#pragma once

#include <string_view>

namespace css {

// (x, y) maps to (a·x + c·y + e, b·x + d·y + f), as CSS matrix().
struct CssMatrix2D {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const CssMatrix2D&, const CssMatrix2D&) = default;
};

// m x f: applying the product applies f first. 32-bit float steps.
CssMatrix2D css_matrix_multiply(const CssMatrix2D& m, const CssMatrix2D& f);

// Empty or "none" is the identity; any bad function fails the whole list.
bool css_parse_transform(std::string_view text, float width, float height, CssMatrix2D& out);
bool css_parse_scale(std::string_view text, CssMatrix2D& out);
bool css_parse_rotate(std::string_view text, CssMatrix2D& out);
bool css_parse_translate(std::string_view text, float width, float height, CssMatrix2D& out);
// The origin in px; no token is the centre of the box.
bool css_parse_transform_origin(std::string_view text, float width, float height, float& x, float& y);

}  // namespace css
