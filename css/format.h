// The one way widget-side code writes a CSS number.
#pragma once

#include <string>

namespace css {

// Never an exponent: integers below 1e9 as integers, others with at most
// `decimals` digits after the point and no trailing zeros; NaN, infinities
// and negative zero give "0".
std::string css_format_number(double x, int decimals);
void css_format_number(double x, int decimals, std::string& out);

}  // namespace css
