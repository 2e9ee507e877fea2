/*
 * Turns the clip-path declaration of an element into a shape kind, a fill rule and a flat list of
 * lengths. compute_clip_path finds the declared tokens and hands them to parse_clip_path, which
 * picks one reader by function name; the readers append to or size the same list, whose layout
 * depends on the kind. Lengths keep their declared units until compute_clip_path resolves them
 * against the element's font.
 */
#include "folia/element/clip_path.h"

#include "folia/css/component.h"
#include "folia/document/document.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

constexpr std::size_t kMaxPolygonPoints = 1024;

bool read_length(const CssToken& t, CssLength& out, bool non_negative = false) {
  CssLength l;
  if (!css_value_from_tokens(l, t, value_flag::kLength | value_flag::kPercentage)) return false;
  // A calc length passes whatever its `value` holds; only plain negative numbers are refused.
  if (non_negative && !l.calc && l.value < 0) return false;
  out = l;
  return true;
}

// Leaves four offsets in the order top, right, bottom, left, plus a fifth entry only when `round`
// gives a radius.
bool read_inset(const CssTokens& a, std::vector<CssLength>& out) {
  std::size_t i = 0;
  for (; i < a.size() && !css_is_ident(a[i], "round"); ++i) {
    if (out.size() == 4) return false;
    CssLength l;
    if (!read_length(a[i], l)) return false;
    out.push_back(l);
  }
  if (out.empty()) return false;
  // Missing sides are filled as in the margin shorthand: one value serves all four, 1px 2px
  // becomes 1 2 1 2, and 1px 2px 3px becomes 1 2 3 2.
  if (out.size() == 1) out.resize(4, out[0]);
  if (out.size() == 2) out = {out[0], out[1], out[0], out[1]};
  if (out.size() == 3) out.push_back(out[1]);
  if (i == a.size()) return true;
  CssLength radius;
  // Exactly one radius may follow `round`; per-corner lists fail.
  if (a.size() != i + 2 || !read_length(a[i + 1], radius) || css_length_plain_px(radius) < 0) return false;
  out.push_back(radius);
  return true;
}

// Centre keywords: `zero` is the keyword for 0 px on this axis, `full` for 100 %.
bool read_centre(const CssToken& t, std::string_view zero, std::string_view full, CssLength& out) {
  if (css_is_ident(t, "center")) {
    out = CssLength::make(unit::kPercent, 50);
  } else if (css_is_ident(t, zero)) {
    out = CssLength::px(0);
  } else if (css_is_ident(t, full)) {
    out = CssLength::make(unit::kPercent, 100);
  } else {
    return read_length(t, out);
  }
  return true;
}

// Writes the radii first, then centre x and y: circle(10px at left 20%) gives 10px, 0px, 20%.
bool read_round_shape(const CssTokens& a, std::size_t radii, std::vector<CssLength>& out) {
  if (a.size() < radii) return false;
  out.resize(radii + 2);
  for (std::size_t i = 0; i < radii; ++i) {
    if (!read_length(a[i], out[i], true)) return false;
  }
  if (a.size() == radii) {
    out[radii] = out[radii + 1] = CssLength::make(unit::kPercent, 50);
    return true;
  }
  return a.size() == radii + 3 && css_is_ident(a[radii], "at") &&
         read_centre(a[radii + 1], "left", "right", out[radii]) &&
         read_centre(a[radii + 2], "top", "bottom", out[radii + 1]);
}

// Stores the points as x, y pairs; at least three points, so six lengths, are needed.
bool read_polygon(const CssTokens& a, std::uint8_t& fill_rule, std::vector<CssLength>& out) {
  std::size_t i = 0;
  if (!a.empty() && (css_is_ident(a[0], "evenodd") || css_is_ident(a[0], "nonzero"))) {
    fill_rule = css_is_ident(a[0], "evenodd") ? 1 : 0;
    if (a.size() < 3 || !a[1].is_delim(',')) return false;
    i = 2;
  }
  if (i == a.size()) return false;
  while (true) {
    CssLength x, y;
    // Both coordinates must exist before either is read, so an odd count fails here.
    if (i + 1 >= a.size() || !read_length(a[i], x) || !read_length(a[i + 1], y)) return false;
    out.push_back(x);
    out.push_back(y);
    i += 2;
    if (i == a.size()) break;
    // A comma must be followed by another point, so a trailing one is refused.
    if (!a[i].is_delim(',') || i + 1 == a.size()) return false;
    ++i;
  }
  // A point costs one step on every paint and hit test; drawn outlines need
  // many, so the cap is well above the filter list's.
  return out.size() >= 6 && out.size() <= 2 * kMaxPolygonPoints;
}

}  // namespace

bool parse_clip_path(const CssTokens& values, ClipPathKind& kind, std::uint8_t& fill_rule,
                     std::vector<CssLength>& lengths) {
  kind = ClipPathKind::kNone;
  fill_rule = 0;
  lengths.clear();
  const CssToken* fn = nullptr;
  for (const CssToken& t : values) {
    if (t.kind == tok::kWhitespace) continue;
    // A second token besides white space makes the whole value invalid.
    if (fn) return false;
    fn = &t;
  }
  if (!fn || fn->kind != tok::kFunction) return false;
  // The readers index tokens by position, so white space is dropped first.
  CssTokens args;
  for (const CssToken& t : fn->children) {
    if (t.kind != tok::kWhitespace) args.push_back(t);
  }
  const std::string name = css_ascii_lower(fn->name);
  bool ok = false;
  ClipPathKind k = ClipPathKind::kNone;
  std::uint8_t rule = 0;
  if (name == "inset") {
    k = ClipPathKind::kInset;
    ok = read_inset(args, lengths);
  } else if (name == "circle") {
    k = ClipPathKind::kCircle;
    ok = read_round_shape(args, 1, lengths);
  } else if (name == "ellipse") {
    k = ClipPathKind::kEllipse;
    ok = read_round_shape(args, 2, lengths);
  } else if (name == "polygon") {
    k = ClipPathKind::kPolygon;
    ok = read_polygon(args, rule, lengths);
  }
  if (!ok) {
    // A reader may have stored some lengths before it failed.
    lengths.clear();
    return false;
  }
  // Set only on success, so a failed parse leaves kNone and fill rule 0.
  kind = k;
  fill_rule = rule;
  return true;
}

void compute_clip_path(ComputedStyle& s, StyleContext& c) {
  // Reset first, since each early return below must leave no clip shape.
  s.clip_path.clear();
  s.clip_path_fill_rule = 0;
  s.clip_path_kind = ClipPathKind::kNone;
  const PropertyValue* v = c.declared && maybe_declared(c, kClipPath) ? c.declared->find(kClipPath) : nullptr;
  if (!v || v->kind != ValueKind::Tokens) return;
  if (!parse_clip_path(v->get<CssTokens>(), s.clip_path_kind, s.clip_path_fill_rule, s.clip_path)) return;
  // Needs `s.font` to be computed already, as font-relative units are resolved from its metrics.
  for (CssLength& l : s.clip_path) css_length_resolve_px(c.units, l, s.font.metrics);
}

}  // namespace folia
