#include "css/format.h"

#include <charconv>
#include <cmath>

#include "cstd/cstd.h"

namespace css {

void css_format_number(double x, int decimals, std::string& out) {
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  // Range-tested before the conversion to an integer.
  if (std::fabs(x) < 1e9 && x == std::round(x)) {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(x));
    out.append(digits, r.ptr);
    return;
  }
  char small[128];
  std::string large;
  std::string_view fixed;
  auto r = std::to_chars(small, small + sizeof small, x, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  if (r.ec == std::errc()) {
    fixed = std::string_view(small, static_cast<std::size_t>(r.ptr - small));
  } else {
    large = cstd::cstd_format_fixed(x, decimals);
    fixed = large;
  }
  if (fixed.size() > 63) fixed = fixed.substr(0, 63);
  if (fixed.find('.') != std::string_view::npos) {
    while (!fixed.empty() && fixed.back() == '0') fixed.remove_suffix(1);
    if (!fixed.empty() && fixed.back() == '.') fixed.remove_suffix(1);
  }
  if (fixed == "-0") fixed = "0";
  out += fixed;
}

std::string css_format_number(double x, int decimals) {
  std::string out;
  css_format_number(x, decimals, out);
  return out;
}

}  // namespace css
