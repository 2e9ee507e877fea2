#include "css/normalize_colors.h"

#include "css/color.h"
#include "css/format.h"
#include "css/values.h"

namespace css {

void css_write_rgba(double red, double green, double blue, double alpha, std::string& out) {
  out += "rgba(";
  css_format_number(red, 4, out);
  out += ", ";
  css_format_number(green, 4, out);
  out += ", ";
  css_format_number(blue, 4, out);
  out += ", ";
  css_format_number(alpha, 4, out);
  out += ')';
}

std::string css_normalize_colors(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::size_t p = 0;
  // The first ')' after the last search's start, kept while the scan is
  // before it (npos: none follows), so the searches cost one pass together.
  std::size_t next_close = std::string_view::npos;
  bool close_known = false;
  while (p < text.size()) {
    char c = text[p];
    if (c == '#') {
      std::size_t end = p + 1;
      while (end < text.size() && (css_hex_value(text[end]) >= 0)) ++end;
      if (std::optional<CssRgba> rgba = css_parse_hex_color(text.substr(p + 1, end - p - 1))) {
        css_write_rgba(rgba->red, rgba->green, rgba->blue, rgba->alpha, out);
        p = end;
        continue;
      }
    }
    bool inside_word = p != 0 && (text[p - 1] == '-' || css_is_digit(text[p - 1]) || css_is_letter(text[p - 1]));
    if (!css_is_letter(c) || inside_word) {
      out += c;
      ++p;
      continue;
    }
    std::size_t end = p;
    while (end < text.size() && (css_is_letter(text[end]) || text[end] == '-')) ++end;
    std::string_view word = text.substr(p, end - p);
    if (end >= text.size() || text[end] != '(') {
      std::uint32_t packed = 0;
      if (css_named_color(word, packed)) {
        css_write_rgba(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, (packed >> 24) / 255.0, out);
      } else {
        out += word;
      }
      p = end;
      continue;
    }
    if (css_equals_lower(word, "rgb") || css_equals_lower(word, "rgba")) {
      if (!close_known || (next_close != std::string_view::npos && next_close < end + 1)) {
        next_close = text.find(')', end + 1);
        close_known = true;
      }
      const std::size_t close = next_close;
      if (close != std::string_view::npos) {
        CssColorArgs args = css_parse_color_args(text.substr(end + 1, close - end - 1));
        if (args.count >= 3) {
          double ch[3];
          for (int i = 0; i < 3; ++i) ch[i] = args.percent[i] ? args.values[i] * 255 : args.values[i];
          css_write_rgba(ch[0], ch[1], ch[2], args.count >= 4 ? args.values[3] : 1, out);
          p = close + 1;
          continue;
        }
      }
    }
    out += word;
    p = end;
  }
  return out;
}

}  // namespace css
