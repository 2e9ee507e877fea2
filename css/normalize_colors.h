// Colours rewritten as rgba(r, g, b, a) so that two value texts pair their
// numbers for interpolation; every other byte stays.
#pragma once

#include <string>
#include <string_view>

namespace css {

std::string css_normalize_colors(std::string_view text);
// Appends "rgba(r, g, b, a)" with 4-decimal numbers; nothing is clamped.
void css_write_rgba(double red, double green, double blue, double alpha, std::string& out);

}  // namespace css
