/*
 * Turns colour text into one packed 32-bit value. The parser trims and lower-cases the text, then
 * picks a branch by its shape: a leading '#', a function call, or a bare word looked up in a
 * sorted table. Every branch that computes channels rounds and clamps them through the same byte
 * conversion before packing. On failure the caller's packed value is left unwritten.
 */
#include "css/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "css/values.h"

namespace css {

namespace {

struct NamedColorRow {
  const char* name;
  const char* hex;  // "#RRGGBB"
};
constexpr NamedColorRow kNamedColorRows[] = {
#include "cstd/named_colors.inc"
};

struct PackedRow {
  std::string_view name;
  std::uint32_t packed;
};

// Built on the first call and only read afterwards; C++ makes that initialisation run once even
// with several threads. The rows are sorted by name because the lookup bisects them.
const std::array<PackedRow, std::size(kNamedColorRows)>& named_table() {
  static const auto table = [] {
    std::array<PackedRow, std::size(kNamedColorRows)> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Steps over the '#', so digit pair k starts at 2 * k.
      const char* h = kNamedColorRows[i].hex + 1;
      auto byte = [&](int k) {
        return static_cast<std::uint8_t>(css_hex_value(h[2 * k]) * 16 + css_hex_value(h[2 * k + 1]));
      };
      rows[i] = {kNamedColorRows[i].name, css_pack_color(byte(0), byte(1), byte(2), 255)};
    }
    std::sort(rows.begin(), rows.end(), [](const PackedRow& a, const PackedRow& b) { return a.name < b.name; });
    return rows;
  }();
  return table;
}

// A lower-cased copy of a short text kept on the stack.
class Lowered {
 public:
  // Texts of up to 96 bytes need no heap allocation. The view points into this object's own
  // storage, so it must not outlive the object or be carried over to a copy.
  explicit Lowered(std::string_view text) {
    if (text.size() <= sizeof small_) {
      for (std::size_t i = 0; i < text.size(); ++i) small_[i] = css_lower_byte(text[i]);
      view_ = std::string_view(small_, text.size());
    } else {
      large_ = css_lower(text);
      view_ = large_;
    }
  }
  std::string_view view() const { return view_; }

 private:
  char small_[96];
  std::string large_;
  std::string_view view_;
};

bool is_args_separator(char c) { return css_is_space(c) || c == ',' || c == '/'; }

double css_hue_to_rgb(double p, double q, double t) {
  // Callers shift the hue by a third either way, so one wrap brings it back into 0..1.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

std::uint8_t css_channel_byte(double value) {
  if (std::isnan(value)) return 0;
  if (value <= 0) return 0;
  // The range checks come before the cast, since converting an out-of-range double to a byte is
  // undefined. 127.5 rounds to 128.
  if (value >= 255) return 255;
  return static_cast<std::uint8_t>(std::round(value));  // half away from zero
}

std::optional<CssRgba> css_parse_hex_color(std::string_view digits) {
  std::size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
  int v[8];
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = css_hex_value(digits[i]);
    if (v[i] < 0) return std::nullopt;
  }
  double ch[4] = {0, 0, 0, 255};
  std::size_t channels = n == 3 || n == 6 ? 3 : 4;
  // A single digit is doubled by multiplying by 17: 'a' is 10 and gives 170, the same as "aa".
  // With three or six digits the alpha keeps its preset 255.
  for (std::size_t k = 0; k < channels; ++k) ch[k] = n <= 4 ? v[k] * 17 : v[2 * k] * 16 + v[2 * k + 1];
  return CssRgba{ch[0], ch[1], ch[2], ch[3] / 255};
}

bool css_color_arg_separator(char c) { return is_args_separator(c); }

bool css_color_arg_piece(std::string_view piece, double& value, bool& percent) {
  // The piece must not be empty, as its last byte is read unchecked; the argument splitter below
  // never passes an empty one.
  percent = piece.back() == '%';
  if (percent) piece.remove_suffix(1);
  // An angle unit is dropped, so "120deg" reads as 120.
  if (piece.size() > 2 && css_equals_lower(piece.substr(piece.size() - 3), "deg")) piece.remove_suffix(3);
  std::optional<double> v = css_parse_number(piece);
  if (!v) return false;
  value = percent ? *v / 100 : *v;
  return true;
}

void css_add_color_arg(CssColorArgs& args, double value, bool percent) {
  if (args.count < 3) args.percent[args.count] = percent;
  if (args.count < 4) args.values[args.count] = value;
  // Counts beyond the four kept values, so `count` must not be used as a bound for indexing
  // `values`.
  ++args.count;
}

CssColorArgs css_parse_color_args(std::string_view text) {
  CssColorArgs args;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_args_separator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_args_separator(text[i])) ++i;
    // Reached when only separators were left, as after a trailing comma.
    if (i == start) break;
    double value = 0;
    bool percent = false;
    // A piece that is no number takes no slot; the next number moves up into it.
    if (css_color_arg_piece(text.substr(start, i - start), value, percent)) css_add_color_arg(args, value, percent);
  }
  return args;
}

bool css_named_color(std::string_view name, std::uint32_t& packed) {
  if (css_equals_lower(name, "transparent")) {
    packed = 0;
    return true;
  }
  // Names have 3 to 20 bytes; the table is searched by bisection.
  char lowered[24];
  // The upper bound also protects the fixed buffer filled next.
  if (name.size() < 3 || name.size() > sizeof lowered) return false;
  for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = css_lower_byte(name[i]);
  std::string_view key(lowered, name.size());
  const auto& table = named_table();
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const PackedRow& row, std::string_view k) { return row.name < k; });
  // The bisection yields the first name not below the key, which may be a different name.
  if (it == table.end() || it->name != key) return false;
  packed = it->packed;
  return true;
}

bool parse_color(std::string_view text, std::uint32_t& packed) {
  text = css_trim(text);
  if (text.empty()) return false;
  Lowered lowered(text);
  std::string_view s = lowered.view();
  if (s[0] == '#') {
    std::optional<CssRgba> c = css_parse_hex_color(s.substr(1));
    if (!c) return false;
    packed = css_pack_color(css_channel_byte(c->red), css_channel_byte(c->green), css_channel_byte(c->blue),
                            css_channel_byte(c->alpha * 255));
    return true;
  }
  std::size_t open = s.find('(');
  if (open == std::string_view::npos || s.back() != ')') {
    if (s == "currentcolor") {
      // No inherited colour is known here, so the keyword gives opaque black.
      packed = 0xFF000000u;
      return true;
    }
    return css_named_color(s, packed);
  }
  std::string_view name = s.substr(0, open);
  bool rgb = name == "rgb" || name == "rgba";
  bool hsl = name == "hsl" || name == "hsla";
  if (!rgb && !hsl) return false;
  // Leaves out both parentheses: for "rgb(1,2,3)", of size 10 with `open` 3, the 5 bytes "1,2,3"
  // remain.
  CssColorArgs args = css_parse_color_args(s.substr(open + 1, s.size() - open - 2));
  if (args.count < 3) return false;
  // The alpha is a fraction by now: 50% was read as 0.5, gives 127.5 and packs as 128.
  double alpha = args.count >= 4 ? 255 * args.values[3] : 255;
  double r, g, b;
  if (rgb) {
    r = args.percent[0] ? args.values[0] * 255 : args.values[0];
    g = args.percent[1] ? args.values[1] * 255 : args.values[1];
    b = args.percent[2] ? args.values[2] * 255 : args.values[2];
  } else {
    // fmod keeps the sign of its input, so the hue is shifted and reduced again: -30 becomes 330,
    // and 390 becomes 30.
    double h = std::fmod(std::fmod(args.values[0], 360) + 360, 360);
    double sat = clamp01(args.values[1]);
    double light = clamp01(args.values[2]);
    // q and p are the highest and lowest channel levels. For hsl(120, 100%, 50%) they are 1 and 0,
    // and the three hue lookups give pure green.
    double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
    double p = 2 * light - q;
    double t = h / 360;
    r = css_hue_to_rgb(p, q, t + 1.0 / 3) * 255;
    g = css_hue_to_rgb(p, q, t) * 255;
    b = css_hue_to_rgb(p, q, t - 1.0 / 3) * 255;
  }
  packed = css_pack_color(css_channel_byte(r), css_channel_byte(g), css_channel_byte(b), css_channel_byte(alpha));
  return true;
}

}  // namespace css
