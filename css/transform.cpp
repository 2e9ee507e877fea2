/*
 * Turns the CSS transform list and the separate scale, rotate and translate properties into 2D
 * affine matrices, and a transform origin into a point. For a list, function_matrix builds one
 * matrix per function and css_matrix_multiply folds it into the running product. Empty text and
 * "none" succeed with the identity matrix; an empty origin means the centre of the box. The public
 * parsers return false for text they reject and write their output parameters only on success, so
 * a caller's earlier values survive a failure.
 */
#include "css/transform.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "css/values.h"

namespace css {

namespace {

// Takes radians. A quarter turn gives about a = 0, b = 1, c = -1, d = 0, which sends the point (1,
// 0) to (0, 1).
CssMatrix2D rotation(double theta) {
  CssMatrix2D r;
  r.a = static_cast<float>(std::cos(theta));
  r.b = static_cast<float>(std::sin(theta));
  r.c = static_cast<float>(-std::sin(theta));
  r.d = static_cast<float>(std::cos(theta));
  return r;
}

bool is_none_or_empty(std::string_view trimmed) { return trimmed.empty() || css_equals_lower(trimmed, "none"); }

// An individual transform property's tokens; false for an empty text or
// "none", which is the identity.
bool property_tokens(std::string_view text, std::vector<std::string>& tokens) {
  text = css_trim(text);
  if (is_none_or_empty(text)) return false;
  tokens = css_split_tokens(text);
  return true;
}

// A length that parses with base 0 and equals 0 (the unused z of 3D forms).
bool is_zero_length(std::string_view text) {
  std::optional<double> z = css_parse_length_px(text, 0);
  return z && *z == 0;
}

// matrix() has the longest argument list and sets this; css_parse_transform sizes its argument
// array by it.
constexpr std::size_t kMaxArguments = 6;

// One function's matrix; false for an unknown name or bad arguments.
bool function_matrix(std::string_view name, const std::string_view* args, std::size_t n, float width, float height,
                     CssMatrix2D& f) {
  // These helpers index args without a check, so the count test has to come before them in each
  // branch. They write `out` only when the text parses, so a preset default survives.
  auto length = [&](std::size_t i, double base, double& out) {
    std::optional<double> v = css_parse_length_px(args[i], base);
    if (v) out = *v;
    return v.has_value();
  };
  auto factor = [&](std::size_t i, double& out) {
    std::optional<double> v = css_parse_scale_factor(args[i]);
    if (v) out = *v;
    return v.has_value();
  };
  auto angle = [&](std::size_t i, double& out) {
    std::optional<double> v = css_parse_angle(args[i]);
    if (v) out = *v;
    return v.has_value();
  };
  double x = 0, y = 0, z = 0;
  // Names are compared in lower case, as css_parse_transform passes them. The branches that set
  // single fields rely on f arriving as the identity.
  if (name == "matrix") {
    if (n != 6) return false;
    double v[6];
    for (std::size_t i = 0; i < 6; ++i) {
      std::optional<double> p = css_parse_number(args[i]);
      if (!p) return false;
      v[i] = *p;
    }
    f = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
         static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5])};
    return true;
  }
  if (name == "translate" || name == "translate3d") {
    std::size_t max = name == "translate" ? 2 : 3;
    if (n < 1 || n > max) return false;
    // With one argument y keeps its 0. A third argument must parse, but its value is dropped.
    if (!length(0, width, x) || (n >= 2 && !length(1, height, y)) || (n == 3 && !length(2, 0, z))) return false;
    f.e = static_cast<float>(x);
    f.f = static_cast<float>(y);
    return true;
  }
  if (name == "translatex" || name == "translatey" || name == "translatez") {
    if (n != 1) return false;
    // translatez has its argument checked against base 0 and then leaves f as the identity, since
    // depth has no place in a 2D matrix.
    double base = name == "translatex" ? width : (name == "translatey" ? height : 0);
    if (!length(0, base, x)) return false;
    if (name == "translatex") f.e = static_cast<float>(x);
    if (name == "translatey") f.f = static_cast<float>(x);
    return true;
  }
  if (name == "scale" || name == "scale3d") {
    std::size_t max = name == "scale" ? 2 : 3;
    if (n < 1 || n > max) return false;
    if (!factor(0, x)) return false;
    // Preset before the second argument is read: scale(2) gives a = 2, d = 2, while scale(2, 3)
    // gives d = 3.
    y = x;
    if ((n >= 2 && !factor(1, y)) || (n == 3 && !factor(2, z))) return false;
    f.a = static_cast<float>(x);
    f.d = static_cast<float>(y);
    return true;
  }
  if (name == "scalex" || name == "scaley") {
    if (n != 1 || !factor(0, x)) return false;
    (name == "scalex" ? f.a : f.d) = static_cast<float>(x);
    return true;
  }
  if (name == "rotate" || name == "rotatez") {
    if (n != 1 || !angle(0, x)) return false;
    f = rotation(x);
    return true;
  }
  if (name == "skew") {
    if (n < 1 || n > 2 || !angle(0, x) || (n == 2 && !angle(1, y))) return false;
    // The x angle goes to c and the y angle to b. skew(45deg) gives c = 1, and b = tan(0) = 0
    // because y kept its default.
    f.b = static_cast<float>(std::tan(y));
    f.c = static_cast<float>(std::tan(x));
    return true;
  }
  if (name == "skewx" || name == "skewy") {
    if (n != 1 || !angle(0, x)) return false;
    (name == "skewx" ? f.c : f.b) = static_cast<float>(std::tan(x));
    return true;
  }
  return false;
}

// "center", the axis' own keywords, or a length of the box size.
std::optional<double> css_parse_origin_component(std::string_view text, bool horizontal, double size) {
  // The axis decides which keywords count: "right" with size 200 gives 200 horizontally, but as a
  // vertical component it goes on to the length parser.
  std::string lowered = css_lower(text);
  if (lowered == "center") return size * 0.5;
  if (horizontal && lowered == "left") return 0.0;
  if (horizontal && lowered == "right") return size;
  if (!horizontal && lowered == "top") return 0.0;
  if (!horizontal && lowered == "bottom") return size;
  return css_parse_length_px(lowered, size);
}

}  // namespace

bool css_parse_transform(std::string_view text, float width, float height, CssMatrix2D& out) {
  text = css_trim(text);
  // Built up locally and copied to `out` at the end, so a bad function late in the list leaves
  // `out` alone.
  CssMatrix2D m;
  if (is_none_or_empty(text)) {
    out = m;
    return true;
  }
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && css_is_space(text[pos])) ++pos;
    if (pos >= text.size()) break;
    std::size_t open = text.find('(', pos);
    // Leftover text without a parenthesis, as in "scale(2) foo", rejects the whole list.
    if (open == std::string_view::npos) return false;
    std::string name = css_lower(css_trim(text.substr(pos, open - pos)));
    // Counting depth keeps nested parentheses inside the arguments: in "translate(calc(1px + 2px),
    // 0)" it goes 1, 2, 1, 0, and the last ')' is the end.
    int depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return false;
    CssMatrix2D f;
    // No function takes more than six arguments: a longer list fails by its count.
    std::array<std::string_view, kMaxArguments> args;
    const std::size_t n = css_split_token_views(text.substr(open + 1, close - open - 1), args.data(), args.size());
    // n can be larger than the array, so it is tested first; function_matrix would otherwise get a
    // count beyond the filled entries.
    if (n > args.size() || !function_matrix(name, args.data(), n, width, height, f)) return false;
    // The new function goes on the right, so the last one in the list acts on a point first.
    // "translate(10px) scale(2)" sends x = 1 to 12; the reverse order sends it to 22.
    m = css_matrix_multiply(m, f);
    pos = close + 1;
  }
  out = m;
  return true;
}

bool css_parse_scale(std::string_view text, CssMatrix2D& out) {
  std::vector<std::string> tokens;
  if (!property_tokens(text, tokens)) {
    out = CssMatrix2D{};
    return true;
  }
  if (tokens.empty() || tokens.size() > 3) return false;
  double v[3] = {0, 0, 0};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::optional<double> s = css_parse_scale_factor(tokens[i]);
    if (!s) return false;
    v[i] = *s;
  }
  // Depth scaling can't be shown in 2D, so a third value passes only if it is exactly 1: "2 3 1"
  // is accepted, "2 3 2" is not.
  if (tokens.size() == 3 && v[2] != 1) return false;
  double sy = tokens.size() >= 2 ? v[1] : v[0];
  out = CssMatrix2D{static_cast<float>(v[0]), 0, 0, static_cast<float>(sy), 0, 0};
  return true;
}

bool css_parse_rotate(std::string_view text, CssMatrix2D& out) {
  std::vector<std::string> tokens;
  if (!property_tokens(text, tokens)) {
    out = CssMatrix2D{};
    return true;
  }
  // Stays empty for any form other than an angle or "z" plus an angle, so x and y axis rotations
  // fail below.
  std::optional<double> angle;
  if (tokens.size() == 1) {
    angle = css_parse_angle(tokens[0]);
  } else if (tokens.size() == 2 && (tokens[0] == "z" || tokens[0] == "Z")) {
    angle = css_parse_angle(tokens[1]);
  }
  if (!angle) return false;
  out = rotation(*angle);
  return true;
}

bool css_parse_translate(std::string_view text, float width, float height, CssMatrix2D& out) {
  std::vector<std::string> tokens;
  if (!property_tokens(text, tokens)) {
    out = CssMatrix2D{};
    return true;
  }
  if (tokens.empty() || tokens.size() > 3) return false;
  std::optional<double> x = css_parse_length_px(tokens[0], width);
  // A missing y means 0 here, whereas css_parse_scale repeats its first value.
  std::optional<double> y = tokens.size() >= 2 ? css_parse_length_px(tokens[1], height) : std::optional<double>(0.0);
  if (!x || !y || (tokens.size() == 3 && !is_zero_length(tokens[2]))) return false;
  out = CssMatrix2D{1, 0, 0, 1, static_cast<float>(*x), static_cast<float>(*y)};
  return true;
}

bool css_parse_transform_origin(std::string_view text, float width, float height, float& x, float& y) {
  std::vector<std::string> tokens = css_split_tokens(text);
  if (tokens.empty()) {
    x = width * 0.5f;
    y = height * 0.5f;
    return true;
  }
  if (tokens.size() > 3) return false;
  if (tokens.size() == 3 && !is_zero_length(tokens[2])) return false;
  auto lower_is = [&](std::size_t i, std::string_view word) { return css_equals_lower(tokens[i], word); };
  // A lone vertical keyword would otherwise be read as the x component: "top" becomes "center
  // top", which in a 200 by 100 box is (100, 0).
  if (tokens.size() == 1 && (lower_is(0, "top") || lower_is(0, "bottom"))) tokens.insert(tokens.begin(), "center");
  // Puts the horizontal part first, since keywords may come in either order: "top left" and
  // "center left" become "left top" and "left center".
  if (tokens.size() >= 2 &&
      (lower_is(0, "top") || lower_is(0, "bottom") || lower_is(1, "left") || lower_is(1, "right")))
    std::swap(tokens[0], tokens[1]);
  std::optional<double> ox = css_parse_origin_component(tokens[0], true, width);
  std::optional<double> oy =
      tokens.size() >= 2 ? css_parse_origin_component(tokens[1], false, height) : std::optional<double>(height * 0.5);
  if (!ox || !oy) return false;
  x = static_cast<float>(*ox);
  y = static_cast<float>(*oy);
  return true;
}

// The result applies f first and then m, with x' = a*x + c*y + e and y' = b*x + d*y + f. It is
// built in a separate r, so a caller may assign it back to either operand.
CssMatrix2D css_matrix_multiply(const CssMatrix2D& m, const CssMatrix2D& f) {
  CssMatrix2D r;
  r.a = m.a * f.a + m.c * f.b;
  r.b = m.b * f.a + m.d * f.b;
  r.c = m.a * f.c + m.c * f.d;
  r.d = m.b * f.c + m.d * f.d;
  r.e = m.a * f.e + m.c * f.f + m.e;
  r.f = m.b * f.e + m.d * f.f + m.f;
  return r;
}

}  // namespace css
