/*
 * Works out the gap, opacity, containment, outline, shadow and background fields of a computed
 * style. Properties that go through the resolve helpers take the element's own declaration, the
 * parent's computed value or an initial value; box shadows are read straight from the
 * declarations. Results are then made concrete against the element's own colour, display and font,
 * which is why those must be computed first.
 */
#include "folia/element/effects.h"

#include <cmath>

#include "folia/css_effects/filters.h"
#include "folia/css_properties/shadows.h"
#include "folia/document/document.h"
#include "folia/element/clip_path.h"
#include "folia/element/style_resolve.h"
#include "folia/element/transform_list.h"

namespace folia {

using namespace names;

namespace {

// Converts the length in place using this element's font metrics, so calling it before the font is
// computed would give wrong pixels.
void absolute(StyleContext& c, ComputedStyle& s, CssLength& l) { css_length_resolve_px(c.units, l, s.font.metrics); }

// A colour with the currentcolor flag becomes the element's own colour; any
// other keeps its channels with the flag clear.
WebColor own_color(const WebColor& v, const WebColor& color) {
  if (v.is_current_color) return color;
  return WebColor::rgba(v.r, v.g, v.b, v.a);
}

// The result may still carry the currentcolor flag; compute_outline passes it through own_color to
// settle it.
WebColor resolve_color(StyleContext& c, StringId id, bool inherited, WebColor initial, WebColor ComputedStyle::*field) {
  return resolve_property(c, id, ValueKind::Color, inherited, initial, field,
                          [](const PropertyValue& v) { return v.get<WebColor>(); });
}

// The field's type is deduced so that fields of different widths can share this helper. The
// parent's value is widened to the same integer type as a declared one, so a stored true comes
// back as 1 and still passes a test against 1.
std::int32_t resolve_integer(StyleContext& c, StringId id, bool inherited, std::int32_t initial,
                             auto ComputedStyle::*field) {
  Resolved r = resolve_declared(c, id, ValueKind::Integer, inherited);
  if (r.pick == Pick::kOwn) return r.value->get<std::int32_t>();
  if (r.pick == Pick::kParent) return static_cast<std::int32_t>(c.parent->*field);
  return initial;
}

// Outline widths snap to half pixels, with anything visible but under half a
// pixel drawn as half a pixel.
float snap_outline_width(float w) {
  if (w >= 0.0001f && w < 0.5f && std::fabs(w - 0.5f) >= 0.0001f) return 0.5f;
  // Rounds down rather than to the nearest half: 1.7 gives floor(3.4) / 2 = 1.5.
  return std::floor(2 * w) / 2;
}

// The initial value is a keyword, and a gap that is still a keyword after resolving counts as 0
// px.
void compute_gaps(ComputedStyle& s, StyleContext& c) {
  s.row_gap = resolve_length(c, kRowGap, false, CssLength::keyword_at(0), &ComputedStyle::row_gap);
  s.column_gap = resolve_length(c, kColumnGap, false, CssLength::keyword_at(0), &ComputedStyle::column_gap);
  for (CssLength* gap : {&s.row_gap, &s.column_gap}) {
    if (gap->is_keyword) {
      *gap = CssLength::px(0);
    } else {
      absolute(c, s, *gap);
    }
  }
}

void compute_contain(ComputedStyle& s, StyleContext& c) {
  std::int32_t bits = resolve_integer(c, kContain, false, 0, &ComputedStyle::contain);
  // Only the low five bits are kept as containment flags.
  s.contain = static_cast<std::uint32_t>(bits) & 31;
  const auto d = static_cast<std::int32_t>(s.display);
  if (s.contain == 0 || d > 14) return;
  // The display value decides which flags survive: this group loses all of them, the next loses
  // the lowest two (31 becomes 28), and 1, 3, 5 and values above 14 keep what was declared.
  if (d == 0 || d == 2 || d >= 9) {
    s.contain = 0;
  } else if (d == 4 || d == 6 || d == 7 || d == 8) {
    s.contain &= ~3u;
  }
}

void compute_outline(ComputedStyle& s, StyleContext& c) {
  std::int32_t style = resolve_integer(c, kOutlineStyle, false, 0, &ComputedStyle::outline_style);
  // A number outside 0 to 9 falls back to 0, which also forces the width to 0 below.
  s.outline_style = style >= 0 && style <= 9 ? static_cast<std::uint8_t>(style) : 0;

  s.outline_color = own_color(resolve_color(c, kOutlineColor, false, WebColor::current(), &ComputedStyle::outline_color),
                              s.color);

  CssLength width = resolve_length(c, kOutlineWidth, false, CssLength::px(3), &ComputedStyle::outline_width);
  // Styles 0 and 1 have no width even if one is declared, so the style has to be settled before
  // this test. Without it the initial 3 px would remain.
  if (s.outline_style <= 1) width = CssLength::px(0);
  // Keywords and percentages are stored as they are; the other branch resolves to pixels first,
  // because snapping works on a pixel number.
  if (width.is_keyword || width.unit == unit::kPercent) {
    s.outline_width = width;
  } else {
    s.outline_width =
        CssLength::px(snap_outline_width(layout_resolve_length_clamped(c.units, width, s.font.metrics, 0)));
  }

  s.outline_offset = resolve_length(c, kOutlineOffset, false, CssLength::px(0), &ComputedStyle::outline_offset);
  absolute(c, s, s.outline_offset);
}

void compute_box_shadow(ComputedStyle& s, StyleContext& c) {
  // The list is emptied first so that computing the same style again does not keep old shadows,
  // and so that an absent or non-token value means none.
  s.box_shadow.clear();
  const PropertyValue* v = c.declared && maybe_declared(c, kBoxShadow) ? c.declared->find(kBoxShadow) : nullptr;
  if (!v || v->kind != ValueKind::Tokens) return;
  // Every shadow is drawn for every box the rule matches: longer lists are
  // refused, as filter lists longer than 32 functions are.
  if (!parse_shadow_list(v->get<CssTokens>(), s.box_shadow, &c.handle.container) ||
      s.box_shadow.size() > kMaxBoxShadows) {
    // A list refused for its length has already been filled in, so it must be emptied: either the
    // whole list applies or none of it.
    s.box_shadow.clear();
    return;
  }
  for (Shadow& sh : s.box_shadow) {
    for (CssLength* l : {&sh.offset_x, &sh.offset_y, &sh.blur, &sh.spread}) absolute(c, s, *l);
    if (sh.color.is_current_color) sh.color = s.color;
  }
}

}  // namespace

void compute_opacity(ComputedStyle& s, StyleContext& c) {
  s.opacity = resolve_property(c, kOpacity, ValueKind::Number, false, 1.0f, &ComputedStyle::opacity,
                               [](const PropertyValue& v) { return v.get<float>(); });
}

void compute_background_color(ComputedStyle& s, StyleContext& c) {
  Resolved r = resolve_declared(c, kBackgroundColor, ValueKind::Color, false);
  WebColor v = WebColor::transparent();
  if (r.pick == Pick::kOwn) {
    v = r.value->get<WebColor>();
  } else if (r.pick == Pick::kParent) {
    // Inheriting a currentcolor background passes on the keyword, not the parent's resolved
    // colour: under a parent with red text, a child with blue text gets a blue background.
    v = c.parent->background_is_current_color ? WebColor::current() : c.parent->background_color;
  }
  // The flag is saved before own_color replaces the value with a plain colour; children that
  // inherit the background depend on it.
  s.background_is_current_color = v.is_current_color;
  s.background_color = own_color(v, s.color);
}

// compute_background_color is not one of these steps and has to be called separately.
void compute_effects_style(ComputedStyle& s, StyleContext& c) {
  compute_gaps(s, c);
  compute_opacity(s, c);
  const float ratio = resolve_property(c, kAspectRatio, ValueKind::Number, false, 0.0f, &ComputedStyle::aspect_ratio,
                                       [](const PropertyValue& v) { return v.get<float>(); });
  // The sign of the declared number carries the auto flag: -1.5 is stored as ratio 1.5 with auto
  // set, while the initial 0 leaves auto clear.
  s.aspect_ratio = std::fabs(ratio);
  s.aspect_ratio_auto = ratio < 0;
  s.backface_visibility = resolve_integer(c, kBackfaceVisibility, false, 0, &ComputedStyle::backface_visibility) == 1;
  compute_contain(s, c);
  s.accent_color = resolve_color(c, kAccentColor, true, WebColor::transparent(), &ComputedStyle::accent_color);
  s.color_scheme = resolve_integer(c, kColorScheme, true, 0, &ComputedStyle::color_scheme) == 1;
  compute_outline(s, c);
  compute_box_shadow(s, c);
  compute_filter_lists(s, c);
  compute_clip_path(s, c);
  compute_transform_list(s, c);
  compute_transform_origin_and_box(s, c);
}

}  // namespace folia
