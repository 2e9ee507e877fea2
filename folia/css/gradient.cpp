/*
 * Parses gradient functions, background positions and layer sizes from component tokens.
 * css_parse_gradient splits the arguments at commas, tries the first group as a prelude for its
 * gradient type, then reads the remaining groups as color stops and hints. The prelude helpers
 * share a cursor into that group, move it past what they accept, and succeed when the whole group
 * is used up. css_parse_position serves two uses: with convert false it keeps edge keywords, which
 * become the gradient's side flags, and with convert true it turns them into percentages.
 */
#include "folia/css/gradient.h"

namespace folia {

namespace {

using namespace value_flag;

// Stands for a token past the end of a list, so the parsers can look ahead through at() without
// testing the size first.
const CssToken kNoToken;
const CssToken& at(const CssTokens& t, std::size_t i) { return i < t.size() ? t[i] : kNoToken; }

// The order is part of the result: indexes count from 1, so oklab is 8, the default in Gradient,
// and the hue-based spaces hsl, hwb, lch and oklch are 12 to 15.
constexpr std::string_view kSpaces[] = {"srgb",    "srgb-linear", "display-p3", "a98-rgb", "prophoto-rgb",
                                        "rec2020", "lab",         "oklab",      "xyz",     "xyz-d50",
                                        "xyz-d65", "hsl",         "hwb",        "lch",     "oklch"};
constexpr std::string_view kHueMethods[] = {"shorter", "longer", "increasing", "decreasing"};
constexpr std::string_view kRadialSizes[] = {"closest-corner", "closest-side", "farthest-corner", "farthest-side"};
constexpr std::string_view kShapes[] = {"circle", "ellipse"};
// Indexed like kPositionKeywords: left 0%, right 100%, top 0%, bottom 100%, center 50%.
constexpr float kPositionPercent[] = {0, 100, 0, 100, 50};


bool read_length(const CssToken& t, CssLength& out, int flags) { return css_value_from_tokens(out, t, flags); }

bool parse_interpolation(const CssTokens& g, std::size_t& i, Gradient& out) {
  if (!css_is_ident(at(g, i), "in")) return false;
  KeywordIndex space = token_keyword_index(at(g, i + 1), kSpaces, 1);
  if (!space.found) return false;
  out.color_space = static_cast<std::uint32_t>(space.value);
  std::size_t used = 2;
  // A hue method is read just for the hue-based spaces and must be followed by the word hue. "in
  // hsl longer hue" uses four tokens; "in lab longer hue" uses two, and the leftover words make
  // the prelude fail.
  if (space.value >= 12 && css_is_ident(at(g, i + 3), "hue")) {
    KeywordIndex method = token_keyword_index(at(g, i + 2), kHueMethods, 1);
    if (method.found) {
      out.hue_method = static_cast<std::uint32_t>(method.value);
      used = 4;
    }
  }
  i += used;
  return true;
}

bool parse_linear_direction(const CssTokens& g, std::size_t& i, Gradient& out) {
  if (auto a = css_parse_angle(at(g, i), false)) {
    out.angle = *a;
    ++i;
    return true;
  }
  if (!css_is_ident(at(g, i), "to")) return false;
  std::string a = css_token_ident_text(at(g, i + 1));
  std::string b = css_token_ident_text(at(g, i + 2));
  auto is_side = [](const std::string& s) { return s == "top" || s == "left" || s == "right" || s == "bottom"; };
  // Corners may be written in either order. "to top left" is swapped to a = left, b = top and
  // gives kLeft | kTop, while angle keeps its default. Two sides on one axis, as in "to left
  // right", fail.
  if (is_side(a) && is_side(b)) {
    if (a == "top" || a == "bottom") std::swap(a, b);
    if (!(a == "left" || a == "right") || !(b == "top" || b == "bottom")) return false;
    out.side_flags = (a == "left" ? side::kLeft : side::kRight) | (b == "top" ? side::kTop : side::kBottom);
    i += 3;
    return true;
  }
  if (a == "top") out.angle = 0;
  else if (a == "right") out.angle = 90;
  else if (a == "bottom") out.angle = 180;
  else if (a == "left") out.angle = 270;
  else return false;
  i += 2;
  return true;
}

bool parse_radial_size(const CssTokens& g, std::size_t& i, Gradient& out) {
  KeywordIndex k = token_keyword_index(at(g, i), kRadialSizes, 1);
  if (k.found) {
    out.size = static_cast<std::uint32_t>(k.value);
    ++i;
    return true;
  }
  CssLength x, y;
  // Two radii are tried before one, since "10px 20px" would otherwise match as a single radius and
  // leave 20px behind. Size 0 marks explicit radii. A single radius may not be a percentage.
  if (read_length(at(g, i), x, kLength | kPercentage | kNonNegative) &&
      read_length(at(g, i + 1), y, kLength | kPercentage | kNonNegative)) {
    out.radius_x = x;
    out.radius_y = y;
    out.size = 0;
    i += 2;
    return true;
  }
  if (read_length(at(g, i), x, kLength | kNonNegative)) {
    out.radius_x = x;
    out.size = 0;
    ++i;
    return true;
  }
  return false;
}

bool parse_at_position(const CssTokens& g, std::size_t& i, Gradient& out) {
  CssLength x, y;
  if (!css_parse_position(g, i, x, y, false)) return false;
  out.side_flags = 0;
  // Both tables are indexed by position keyword. The zeros are the keywords of the other axis,
  // which css_parse_position has already moved to their own side. "right 20%" gives kRight |
  // kLengthY, with 20% in position_y.
  static constexpr std::uint32_t kXFlags[] = {side::kLeft, side::kRight, 0, 0, side::kCenterX};
  static constexpr std::uint32_t kYFlags[] = {0, 0, side::kTop, side::kBottom, side::kCenterY};
  if (x.is_keyword) {
    out.side_flags |= kXFlags[x.keyword];
  } else {
    out.side_flags |= side::kLengthX;
    out.position_x = x;
  }
  if (y.is_keyword) {
    out.side_flags |= kYFlags[y.keyword];
  } else {
    out.side_flags |= side::kLengthY;
    out.position_y = y;
  }
  return true;
}

bool radial_prelude(const CssTokens& g, Gradient& out) {
  std::size_t i = 0;
  bool interp_first = parse_interpolation(g, i, out);
  int shape = 0;
  // The shape word may stand before or after the size, so "circle 20px" and "20px circle" read the
  // same. Both parts are optional.
  KeywordIndex s = token_keyword_index(at(g, i), kShapes, 1);
  if (s.found) {
    shape = s.value;
    ++i;
    parse_radial_size(g, i, out);
  } else if (parse_radial_size(g, i, out)) {
    KeywordIndex s2 = token_keyword_index(at(g, i), kShapes, 1);
    if (s2.found) {
      shape = s2.value;
      ++i;
    }
  }
  out.side_flags = 0;
  if (css_is_ident(at(g, i), "at")) {
    ++i;
    if (!parse_at_position(g, i, out)) return false;
  }
  // The color space may come before or after the shape and position. It is tried again just when
  // the first try failed, so a second "in ..." stays unread and fails the size test.
  if (!interp_first) parse_interpolation(g, i, out);
  if (i != g.size()) return false;
  bool rx = !out.radius_x.is_absent(), ry = !out.radius_y.is_absent();
  // A circle takes at most one radius, and an ellipse cannot have just one. With no shape word the
  // radii decide: "20px" makes a circle, "20px 40px" or no radius an ellipse.
  if (shape == 1 && ry) return false;
  if (shape == 2 && rx && !ry) return false;
  out.shape = shape != 0 ? static_cast<std::uint32_t>(shape) : (rx && !ry ? 1 : 2);
  return true;
}

bool conic_prelude(const CssTokens& g, Gradient& out) {
  std::size_t i = 0;
  bool interp_first = parse_interpolation(g, i, out);
  if (css_is_ident(at(g, i), "from")) {
    auto a = css_parse_angle(at(g, i + 1), false);
    if (!a) return false;
    out.from_angle = *a;
    i += 2;
  }
  if (css_is_ident(at(g, i), "at")) {
    ++i;
    if (!parse_at_position(g, i, out)) return false;
  }
  if (!interp_first) parse_interpolation(g, i, out);
  return i == g.size();
}

bool linear_prelude(const CssTokens& g, Gradient& out) {
  std::size_t i = 0;
  // Direction and color space may come in either order, but at least one is needed; otherwise the
  // group is left to be read as the first color stop.
  bool dir = parse_linear_direction(g, i, out);
  bool interp = parse_interpolation(g, i, out);
  if (!dir && !interp) return false;
  if (!dir) parse_linear_direction(g, i, out);
  return i == g.size();
}

bool parse_stop(const CssTokens& g, bool conic, std::vector<ColorStop>& stops, const DocumentContainer* container) {
  if (g.empty() || g.size() > 3) return false;
  auto color = web_color_parse(g[0], container);
  if (!color) return false;
  ColorStop stop;
  stop.color = *color;
  if (g.size() == 1) {
    stops.push_back(stop);
    return true;
  }
  // Two positions make two stops of the same color: "red 10% 40%" adds red at 10% and red at 40%.
  // A bad second position returns false with the first stop already added, so the caller must drop
  // the list on failure.
  for (std::size_t k = 1; k < g.size(); ++k) {
    ColorStop s = stop;
    if (conic) {
      auto a = css_parse_angle(g[k], true);
      if (!a) return false;
      s.position_kind = 1;
      s.angle = *a;
    } else if (!read_length(g[k], s.position, kLength | kPercentage)) {
      return false;
    }
    stops.push_back(s);
  }
  return true;
}

// A hint is a position alone in its group, with no color. Conic gradients store it as an angle,
// the others as a length or percentage.
bool parse_hint(const CssTokens& g, bool conic, ColorStop& hint) {
  if (g.size() != 1) return false;
  hint = ColorStop{};
  hint.is_hint = 1;
  if (conic) {
    auto a = css_parse_angle(g[0], true);
    if (!a) return false;
    hint.position_kind = 1;
    hint.angle = *a;
    return true;
  }
  return read_length(g[0], hint.position, kLength | kPercentage);
}

}  // namespace

std::optional<Gradient> css_parse_gradient(StringIdTable& names, const CssToken& token,
                                           const DocumentContainer* container) {
  if (token.kind != tok::kFunction) return std::nullopt;
  auto id = names.find(css_ascii_lower(token.name));
  // The range test needs the gradient names to have consecutive ids, from kLinearGradient to
  // kRepeatingConicGradient.
  if (!id || *id < names::kLinearGradient || *id > names::kRepeatingConicGradient) return std::nullopt;
  Gradient g;
  g.kind = *id;
  bool linear = *id == names::kLinearGradient || *id == names::kRepeatingLinearGradient;
  bool conic = *id == names::kConicGradient || *id == names::kRepeatingConicGradient;
  g.side_flags = linear ? 0 : side::kCenterX | side::kCenterY;
  std::vector<CssTokens> groups = css_split_at_commas(token.children);
  std::size_t first = 0;
  // A prelude parser can change its output before it fails. For "red, blue" radial_prelude clears
  // side_flags and then rejects "red", so it works on a copy and the centered default in g
  // survives.
  Gradient trial = g;
  bool prelude = linear ? linear_prelude(groups[0], trial) : conic ? conic_prelude(groups[0], trial)
                                                                   : radial_prelude(groups[0], trial);
  if (prelude) {
    g = trial;
    first = 1;
  }
  // At least two groups must remain after the prelude, which also means that the first of them
  // exists.
  if (groups.size() - first < 2) return std::nullopt;
  if (!parse_stop(groups[first], conic, g.stops, container)) return std::nullopt;
  for (std::size_t k = first + 1; k < groups.size(); ++k) {
    ColorStop hint;
    if (parse_hint(groups[k], conic, hint)) {
      // A hint must lie between two stops. In "red, 30%, blue" the hint is stored and k moves on
      // to blue; "red, 30%" fails here, and two hints in a row fail in parse_stop.
      if (k + 1 == groups.size()) return std::nullopt;
      g.stops.push_back(hint);
      ++k;
    }
    if (!parse_stop(groups[k], conic, g.stops, container)) return std::nullopt;
  }
  return g;
}

namespace {

// The three- and four-value forms of a background position: each axis an
// edge keyword with an offset from that edge ("right 10px bottom",
// "left top 20%"), or center; at least one offset given.
bool parse_edge_offsets(const CssTokens& tokens, std::size_t& index, CssLength& x, CssLength& y) {
  enum { kL = 0, kR = 1, kT = 2, kB = 3, kC = 4 };
  struct Part {
    std::int32_t edge = kC;
    std::optional<CssLength> offset;
    const CssToken* written = nullptr;  // the offset as written
  };
  std::size_t i = index;
  // Reads one edge keyword and, unless it is center, an optional offset. "center 10px" leaves 10px
  // unread, and the next part then fails because it must start with a keyword.
  const auto part = [&](Part& out) {
    CssLength k;
    if (!css_value_from_tokens(k, at(tokens, i), 0, kPositionKeywords) || !k.is_keyword) return false;
    out.edge = k.keyword;
    ++i;
    CssLength l;
    if (out.edge != kC && css_value_from_tokens(l, at(tokens, i), kLength | kPercentage) && !l.is_keyword) {
      out.offset = l;
      out.written = &at(tokens, i);
      ++i;
    }
    return true;
  };
  Part h, v;
  if (!part(h) || !part(v) || (!h.offset && !v.offset)) return false;
  // The axes may come in either order, so "bottom 10px right" is swapped. If an edge is still on
  // the wrong axis afterwards, as with "left right 5px", both parts named the same axis.
  if (h.edge == kT || h.edge == kB || v.edge == kL || v.edge == kR) std::swap(h, v);
  if (h.edge == kT || h.edge == kB || v.edge == kL || v.edge == kR) return false;
  // An offset from the far edge is the full length less the offset.
  const auto from_edge = [](const Part& p, CssLength& out) {
    if (!p.offset) {
      out = CssLength::make(unit::kPercent, kPositionPercent[p.edge]);
      return true;
    }
    if (p.edge == kL || p.edge == kT) {
      out = *p.offset;
      return true;
    }
    // A percentage is subtracted at once, so "right 20%" becomes 80%. Other offsets need a calc
    // tree: "right 10px" becomes calc(100% - (10px)), built from the offset as written so that its
    // unit is kept.
    if (p.offset->unit == unit::kPercent) {
      out = CssLength::make(unit::kPercent, 100 - p.offset->value);
      return true;
    }
    const CssTokens calc = css_parse_component_values("calc(100% - (" + css_token_to_text(*p.written) + "))",
                                                      parse_mode::kNestedNoWhitespace);
    return calc.size() == 1 && css_value_from_tokens(out, calc[0], kLength | kPercentage) && !out.is_keyword;
  };
  if (!from_edge(h, x) || !from_edge(v, y)) return false;
  index = i;
  return true;
}

}  // namespace

bool css_parse_position(const CssTokens& tokens, std::size_t& index, CssLength& x, CssLength& y, bool convert) {
  // This must come first: the two-value reading below would take "right 10px" from "right 10px
  // bottom" and leave bottom behind.
  if (convert && parse_edge_offsets(tokens, index, x, y)) return true;
  auto read = [&](std::size_t i, CssLength& out) {
    return css_value_from_tokens(out, at(tokens, i), kLength | kPercentage, kPositionKeywords);
  };
  CssLength a, b;
  if (!read(index, a)) return false;
  auto kw = [](const CssLength& l, int k) { return l.is_keyword && l.keyword == k; };
  enum { kL = 0, kR = 1, kT = 2, kB = 3, kC = 4 };
  std::size_t used;
  // With one value the other axis is centered. "top" is swapped to x = center, y = top, which
  // converts to 50% and 0%.
  if (!read(index + 1, b)) {
    b = CssLength::keyword_at(kC);
    if (kw(a, kT) || kw(a, kB)) std::swap(a, b);
    used = 1;
  } else {
    // Swapping needs a keyword in first place: "top left" and "center left" are put in order, but
    // "10px left" and "top 10px" are not and fail in the next test, as does "left right".
    if (a.is_keyword &&
        (((kw(a, kT) || kw(a, kB)) && b.is_keyword) || kw(b, kL) || kw(b, kR))) {
      std::swap(a, b);
    }
    if (kw(a, kT) || kw(a, kB) || kw(b, kL) || kw(b, kR)) return false;
    used = 2;
  }
  if (convert) {
    if (a.is_keyword) a = CssLength::make(unit::kPercent, kPositionPercent[a.keyword]);
    if (b.is_keyword) b = CssLength::make(unit::kPercent, kPositionPercent[b.keyword]);
  }
  x = a;
  y = b;
  index += used;
  return true;
}

bool css_parse_layer_size(const CssTokens& tokens, std::size_t& index, LayerSize& size) {
  CssLength w, h;
  if (!css_value_from_tokens(w, at(tokens, index), kLength | kPercentage | kNonNegative, kLayerSizeKeywords)) {
    return false;
  }
  // Cover and contain describe the whole size, so the keyword is stored in both fields and one
  // token is used.
  if (w.is_keyword && w.keyword != 0) {
    size = {w, w};
    ++index;
    return true;
  }
  const std::string_view kAuto[] = {"auto"};
  if (css_value_from_tokens(h, at(tokens, index + 1), kLength | kPercentage | kNonNegative, kAuto)) {
    size = {w, h};
    index += 2;
    return true;
  }
  // A missing height is auto: "50%" gives 50% by auto. Index 0 means auto in both keyword lists
  // used here.
  size = {w, CssLength::keyword_at(0)};
  ++index;
  return true;
}

}  // namespace folia
