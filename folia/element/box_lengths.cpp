/*
 * Fills the box fields of a computed style from the element's declarations, its parent and the
 * initial values, turning lengths into px while keywords and percentages mostly stay as declared.
 * The element's colour, font size and font metrics must be set beforehand, since borders and
 * relative units read them. Where initial_box_lengths is set, undeclared sizes, margins, paddings,
 * borders, radii and offsets take their initial value without being resolved. Line height has to
 * be settled before vertical-align, whose percentages refer to it.
 */
#include "folia/element/box_lengths.h"

#include <cmath>

#include "folia/document/document.h"
#include "folia/element/lists_backgrounds.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

// Rounds down to half pixels, except that a thin line is raised rather than lost: 0.3 gives 0.5,
// 1.3 gives 1 and 1.7 gives 1.5.
float snap_border_width(float x) {
  if (x >= 0.0001f && x < 0.5f && std::fabs(x - 0.5f) >= 0.0001f) return 0.5f;
  return std::floor(2 * x) / 2;
}

namespace {

// Keywords and percentages stay as they are (the resolution's own first test, here without the call).
void absolute(StyleContext& c, ComputedStyle& s, CssLength& l) {
  if (l.is_keyword || l.unit == unit::kPercent) return;
  css_length_resolve_px(c.units, l, s.font.metrics);
}

// The member pointer names the side, so one body serves all four and an inherited value comes from
// the same side of the parent.
void border_side(StyleContext& c, ComputedStyle& s, StringId color_id, StringId style_id, StringId width_id,
          BorderSide ComputedStyle::*field) {
  BorderSide& b = s.*field;
  // Colour: only an explicit inherit (or a revert finding one) copies the parent's.
  Resolved r = resolve_declared(c, color_id, ValueKind::Color, false);
  // Without a declared colour the border follows the element's own, so s.color must already be
  // computed. The parent is read only when the pick asks for it.
  b.color = r.pick == Pick::kOwn ? r.value->get<WebColor>() : r.pick == Pick::kParent ? (c.parent->*field).color : s.color;
  b.style = resolve_keyword(c, style_id, false, BorderStyle::kNone, [field](const ComputedStyle& p) { return (p.*field).style; },
                            kBorderStyleCount);
  // The initial 3 px applies whatever the style is; the caller sets the width to 0 when the style
  // is none or hidden.
  b.width = resolve_length(c, width_id, false, CssLength::px(3), [field](const ComputedStyle& p) { return (p.*field).width; });
}

}  // namespace

void compute_box_lengths(ComputedStyle& s, StyleContext& c) {
  // With `inherited` true an undeclared property takes the parent's field. Units stay as they
  // come, so a caller that needs px follows with absolute().
  auto len = [&](StringId id, bool inherited, CssLength initial, CssLength ComputedStyle::*field) {
    s.*field = resolve_length(c, id, inherited, std::move(initial), field);
  };
  // A length the element does not declare takes its initial value, which
  // the unit resolution leaves as it is (a keyword, or 0 px); off, each is
  // resolved and made absolute.
  const bool skip_initial = c.handle.initial_box_lengths != 0;
  auto len_px = [&](StringId id, CssLength initial, CssLength ComputedStyle::*field) {
    // Only a firm no may skip the resolution; a property that might be declared, even as inherit,
    // has to go through it.
    if (skip_initial && !maybe_declared(c, id)) {
      s.*field = std::move(initial);
      return;
    }
    len(id, false, std::move(initial), field);
    absolute(c, s, s.*field);
  };
  // 9. sizes, margins, paddings.
  len_px(kWidth, CssLength::keyword_at(0), &ComputedStyle::width);
  // Copied after the units are resolved, so 2em at a 16 px font is 32 px in both fields.
  s.specified_width = s.width;
  len_px(kHeight, CssLength::keyword_at(0), &ComputedStyle::height);
  len_px(kMinWidth, CssLength::keyword_at(0), &ComputedStyle::min_width);
  len_px(kMinHeight, CssLength::keyword_at(0), &ComputedStyle::min_height);
  len_px(kMaxWidth, CssLength::keyword_at(0), &ComputedStyle::max_width);
  len_px(kMaxHeight, CssLength::keyword_at(0), &ComputedStyle::max_height);
  len_px(kMarginLeft, CssLength::px(0), &ComputedStyle::margin_left);
  len_px(kMarginRight, CssLength::px(0), &ComputedStyle::margin_right);
  len_px(kMarginTop, CssLength::px(0), &ComputedStyle::margin_top);
  len_px(kMarginBottom, CssLength::px(0), &ComputedStyle::margin_bottom);
  len_px(kPaddingLeft, CssLength::px(0), &ComputedStyle::padding_left);
  len_px(kPaddingRight, CssLength::px(0), &ComputedStyle::padding_right);
  len_px(kPaddingTop, CssLength::px(0), &ComputedStyle::padding_top);
  len_px(kPaddingBottom, CssLength::px(0), &ComputedStyle::padding_bottom);

  // 10. borders, then the corner radii. A side with none of its three
  // properties declared has the colour, no style and so no width.
  auto side = [&](StringId color_id, StringId style_id, StringId width_id, BorderSide ComputedStyle::*field) {
    BorderSide& b = s.*field;
    // All three must be undeclared, because any one of them can carry an explicit inherit that
    // needs the parent.
    if (skip_initial && !maybe_declared(c, color_id) && !maybe_declared(c, style_id) && !maybe_declared(c, width_id)) {
      b.color = s.color;
      b.style = BorderStyle::kNone;
      b.width = CssLength::px(0);
      return;
    }
    border_side(c, s, color_id, style_id, width_id, field);
    // Done before the snapping: a 5 px width without a border style takes up no space.
    if (b.style == BorderStyle::kNone || b.style == BorderStyle::kHidden) b.width = CssLength::px(0);
    if (b.width.is_keyword || b.width.unit == unit::kPercent) return;
    // The width becomes px first and is snapped second, since snapping works on drawn pixels: 1.3
    // px is stored as 1 px.
    b.width = CssLength::px(snap_border_width(layout_resolve_length_clamped(c.units, b.width, s.font.metrics, 0)));
  };
  side(kBorderLeftColor, kBorderLeftStyle, kBorderLeftWidth, &ComputedStyle::border_left);
  side(kBorderRightColor, kBorderRightStyle, kBorderRightWidth, &ComputedStyle::border_right);
  side(kBorderTopColor, kBorderTopStyle, kBorderTopWidth, &ComputedStyle::border_top);
  side(kBorderBottomColor, kBorderBottomStyle, kBorderBottomWidth, &ComputedStyle::border_bottom);
  // Record slots: top-left, top-right, bottom-right, bottom-left; the
  // properties come top-left, top-right, bottom-left, bottom-right.
  struct Radius {
    StringId id;
    std::size_t slot;
  };
  // Each corner has two slots, x then y, so bottom-right sits in 4 and 5 although its properties
  // are listed last.
  static const Radius kRadii[] = {{kBorderTopLeftRadiusX, 0},     {kBorderTopLeftRadiusY, 1},
                                  {kBorderTopRightRadiusX, 2},    {kBorderTopRightRadiusY, 3},
                                  {kBorderBottomLeftRadiusX, 6},  {kBorderBottomLeftRadiusY, 7},
                                  {kBorderBottomRightRadiusX, 4}, {kBorderBottomRightRadiusY, 5}};
  for (const Radius& r : kRadii) {
    std::size_t slot = r.slot;
    CssLength& l = s.border_radius.r[slot];
    if (skip_initial && !maybe_declared(c, r.id)) {
      l = CssLength::px(0);
      continue;
    }
    // A single array slot has no member pointer of its own, so a lambda reads the parent's
    // matching slot.
    l = resolve_length(c, r.id, false, CssLength::px(0), [slot](const ComputedStyle& p) { return p.border_radius.r[slot]; });
    absolute(c, s, l);
  }

  // 11. tables.
  s.border_collapse = resolve_keyword(c, kBorderCollapse, true, BorderCollapse::kSeparate,
                                      &ComputedStyle::border_collapse, kBorderCollapseCount);
  s.table_layout =
      resolve_keyword(c, kTableLayout, false, TableLayout::kAuto, &ComputedStyle::table_layout, kTableLayoutCount);
  // Border spacing inherits, so the shortcut in len_px would wrongly put 0 in place of the
  // parent's value; hence len and a separate absolute().
  len(kFoliaBorderSpacingX, true, CssLength::px(0), &ComputedStyle::border_spacing_x);
  len(kFoliaBorderSpacingY, true, CssLength::px(0), &ComputedStyle::border_spacing_y);
  absolute(c, s, s.border_spacing_x);
  absolute(c, s, s.border_spacing_y);

  // 12. offsets and z-index (kept as declared).
  len_px(kLeft, CssLength::keyword_at(0), &ComputedStyle::left);
  len_px(kRight, CssLength::keyword_at(0), &ComputedStyle::right);
  len_px(kTop, CssLength::keyword_at(0), &ComputedStyle::top);
  len_px(kBottom, CssLength::keyword_at(0), &ComputedStyle::bottom);
  len(kZIndex, false, CssLength::keyword_at(0), &ComputedStyle::z_index);

  // 13. content, cursor, text-indent.
  compute_content_and_cursor(s, c);
  len(kTextIndent, true, CssLength::px(0), &ComputedStyle::text_indent);
  absolute(c, s, s.text_indent);

  // 14. line height.
  len(kLineHeight, true, CssLength::keyword_at(0), &ComputedStyle::line_height);
  // The keyword stays in line_height, so a child that inherits it uses the height of its own font.
  if (s.line_height.is_keyword) {
    s.line_height_px = s.font.metrics.height;
  } else if (s.line_height.unit != unit::kNone) {
    // A length or percentage is fixed here and passed on as px: 150% at a 20 px font gives 30 px,
    // and a child with a 10 px font inherits 30 px as well.
    float px = layout_resolve_length_clamped(c.units, s.line_height, s.font.metrics, s.font.metrics.size);
    s.line_height = CssLength::px(px);
    s.line_height_px = px;
  } else {
    // A plain number is multiplied for this element but kept as a number in line_height: 1.5 gives
    // 30 px at a 20 px font, and a child at 10 px that inherits it gets 15 px.
    s.line_height_px = css_clamp_px(s.line_height.value * css_length_plain_px(s.font_size));
  }

  // A vertical-align length; a percentage is of the element's line height.
  len(kVerticalAlign, false, CssLength::px(0), &ComputedStyle::vertical_align_length);
  // Needs line_height_px from the step above: 50% of a 30 px line is 15 px.
  if (s.vertical_align_length.unit == unit::kPercent) {
    s.vertical_align_length = CssLength::px(css_clamp_px(s.vertical_align_length.value / 100 * s.line_height_px));
  } else {
    absolute(c, s, s.vertical_align_length);
  }
}

}  // namespace folia
