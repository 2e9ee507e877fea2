#include "css/normalize_colors.h"

#include "css/color.h"
#include "css/format.h"
#include "css/values.h"

namespace css {

namespace {

// Reads the arguments of colour functions that share one closing ')', as
// in "rgb(rgb(rgb(1 2 3)": the starts come in increasing order, and each
// start's arguments are its first piece (read from the start) and the first
// numbers after that piece. The scan for those numbers only moves forward,
// so nested functions cost one pass over their text together instead of a
// pass each.
class SharedCloseArgs {
 public:
  void reset(std::string_view text, std::size_t close) {
    text_ = text;
    close_ = close;
    scan_ = 0;
    sep_ = 0;
    sep_known_ = false;
    held_ = 0;
  }

  // The same as css_parse_color_args(text.substr(s, close - s)).
  CssColorArgs args_from(std::size_t s) {
    if (!sep_known_ || sep_ < s) {
      sep_ = s;
      while (sep_ < close_ && !css_color_arg_separator(text_[sep_])) ++sep_;
      sep_known_ = true;
    }
    const std::size_t first_end = sep_;
    CssColorArgs args;
    double value = 0;
    bool percent = false;
    if (first_end > s && css_color_arg_piece(text_.substr(s, first_end - s), value, percent))
      css_add_color_arg(args, value, percent);
    std::size_t dropped = 0;
    while (dropped < held_ && held_numbers_[dropped].start < first_end) ++dropped;
    for (std::size_t i = dropped; i < held_; ++i) held_numbers_[i - dropped] = held_numbers_[i];
    held_ -= dropped;
    if (scan_ < first_end) scan_ = first_end;
    while (held_ < kHeld && scan_ < close_) {
      while (scan_ < close_ && css_color_arg_separator(text_[scan_])) ++scan_;
      const std::size_t start = scan_;
      while (scan_ < close_ && !css_color_arg_separator(text_[scan_])) ++scan_;
      if (scan_ > start && css_color_arg_piece(text_.substr(start, scan_ - start), value, percent))
        held_numbers_[held_++] = {start, value, percent};
    }
    for (std::size_t i = 0; i < held_; ++i) css_add_color_arg(args, held_numbers_[i].value, held_numbers_[i].percent);
    return args;
  }

 private:
  // Only the first four numbers are kept, so no more are looked ahead for.
  static constexpr std::size_t kHeld = 4;
  struct Number {
    std::size_t start = 0;
    double value = 0;
    bool percent = false;
  };
  std::string_view text_;
  std::size_t close_ = 0;
  std::size_t scan_ = 0;  // where the look-ahead for numbers goes on
  std::size_t sep_ = 0;   // the first separator (or the close) at or after the last start
  bool sep_known_ = false;
  Number held_numbers_[kHeld];
  std::size_t held_ = 0;
};

}  // namespace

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
  SharedCloseArgs close_args;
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
        close_args.reset(text, next_close);
      }
      const std::size_t close = next_close;
      if (close != std::string_view::npos) {
        CssColorArgs args = close_args.args_from(end + 1);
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
