#include "folia/element/box_lengths.h"

#include <cmath>

#include "folia/element/lists_backgrounds.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

float snap_border_width(float x) {
  if (x >= 0.0001f && x < 0.5f && std::fabs(x - 0.5f) >= 0.0001f) return 0.5f;
  return std::floor(2 * x) / 2;
}

namespace {

void absolute(StyleContext& c, ComputedStyle& s, CssLength& l) { css_length_resolve_px(c.units, l, s.font.metrics); }

void border_side(StyleContext& c, ComputedStyle& s, StringId color_id, StringId style_id, StringId width_id,
          BorderSide ComputedStyle::*field) {
  BorderSide& b = s.*field;
  // Colour: only an explicit inherit (or a revert finding one) copies the parent's.
  Resolved r = resolve_declared(c, color_id, ValueKind::Color, false);
  b.color = r.pick == Pick::kOwn ? r.value->get<WebColor>() : r.pick == Pick::kParent ? (c.parent->*field).color : s.color;
  b.style = resolve_keyword(c, style_id, false, BorderStyle::kNone, [field](const ComputedStyle& p) { return (p.*field).style; },
                            kBorderStyleCount);
  b.width = resolve_length(c, width_id, false, CssLength::px(3), [field](const ComputedStyle& p) { return (p.*field).width; });
}

}  // namespace

void compute_box_lengths(ComputedStyle& s, StyleContext& c) {
  auto len = [&](StringId id, bool inherited, CssLength initial, CssLength ComputedStyle::*field) {
    s.*field = resolve_length(c, id, inherited, std::move(initial), field);
  };
  // 9. sizes, margins, paddings.
  len(kWidth, false, CssLength::keyword_at(0), &ComputedStyle::width);
  len(kHeight, false, CssLength::keyword_at(0), &ComputedStyle::height);
  len(kMinWidth, false, CssLength::keyword_at(0), &ComputedStyle::min_width);
  len(kMinHeight, false, CssLength::keyword_at(0), &ComputedStyle::min_height);
  len(kMaxWidth, false, CssLength::keyword_at(0), &ComputedStyle::max_width);
  len(kMaxHeight, false, CssLength::keyword_at(0), &ComputedStyle::max_height);
  absolute(c, s, s.width);
  s.specified_width = s.width;
  for (CssLength* l : {&s.height, &s.min_width, &s.min_height, &s.max_width, &s.max_height}) absolute(c, s, *l);
  len(kMarginLeft, false, CssLength::px(0), &ComputedStyle::margin_left);
  len(kMarginRight, false, CssLength::px(0), &ComputedStyle::margin_right);
  len(kMarginTop, false, CssLength::px(0), &ComputedStyle::margin_top);
  len(kMarginBottom, false, CssLength::px(0), &ComputedStyle::margin_bottom);
  for (CssLength* l : {&s.margin_left, &s.margin_right, &s.margin_top, &s.margin_bottom}) absolute(c, s, *l);
  len(kPaddingLeft, false, CssLength::px(0), &ComputedStyle::padding_left);
  len(kPaddingRight, false, CssLength::px(0), &ComputedStyle::padding_right);
  len(kPaddingTop, false, CssLength::px(0), &ComputedStyle::padding_top);
  len(kPaddingBottom, false, CssLength::px(0), &ComputedStyle::padding_bottom);
  for (CssLength* l : {&s.padding_left, &s.padding_right, &s.padding_top, &s.padding_bottom}) absolute(c, s, *l);

  // 10. borders, then the corner radii.
  border_side(c, s, kBorderLeftColor, kBorderLeftStyle, kBorderLeftWidth, &ComputedStyle::border_left);
  border_side(c, s, kBorderRightColor, kBorderRightStyle, kBorderRightWidth, &ComputedStyle::border_right);
  border_side(c, s, kBorderTopColor, kBorderTopStyle, kBorderTopWidth, &ComputedStyle::border_top);
  border_side(c, s, kBorderBottomColor, kBorderBottomStyle, kBorderBottomWidth, &ComputedStyle::border_bottom);
  for (BorderSide* b : {&s.border_left, &s.border_right, &s.border_top, &s.border_bottom}) {
    if (b->style == BorderStyle::kNone || b->style == BorderStyle::kHidden) b->width = CssLength::px(0);
    if (b->width.is_keyword || b->width.unit == unit::kPercent) continue;
    b->width = CssLength::px(snap_border_width(layout_resolve_length_clamped(c.units, b->width, s.font.metrics, 0)));
  }
  // Record slots: top-left, top-right, bottom-right, bottom-left; the
  // properties come top-left, top-right, bottom-left, bottom-right.
  struct Radius {
    StringId id;
    std::size_t slot;
  };
  static const Radius kRadii[] = {{kBorderTopLeftRadiusX, 0},     {kBorderTopLeftRadiusY, 1},
                                  {kBorderTopRightRadiusX, 2},    {kBorderTopRightRadiusY, 3},
                                  {kBorderBottomLeftRadiusX, 6},  {kBorderBottomLeftRadiusY, 7},
                                  {kBorderBottomRightRadiusX, 4}, {kBorderBottomRightRadiusY, 5}};
  for (const Radius& r : kRadii) {
    std::size_t slot = r.slot;
    s.border_radius.r[slot] = resolve_length(c, r.id, false, CssLength::px(0),
                                             [slot](const ComputedStyle& p) { return p.border_radius.r[slot]; });
  }
  for (CssLength& l : s.border_radius.r) absolute(c, s, l);

  // 11. tables.
  s.border_collapse = resolve_keyword(c, kBorderCollapse, true, BorderCollapse::kSeparate,
                                      &ComputedStyle::border_collapse, kBorderCollapseCount);
  s.table_layout =
      resolve_keyword(c, kTableLayout, false, TableLayout::kAuto, &ComputedStyle::table_layout, kTableLayoutCount);
  len(kFoliaBorderSpacingX, true, CssLength::px(0), &ComputedStyle::border_spacing_x);
  len(kFoliaBorderSpacingY, true, CssLength::px(0), &ComputedStyle::border_spacing_y);
  absolute(c, s, s.border_spacing_x);
  absolute(c, s, s.border_spacing_y);

  // 12. offsets and z-index (kept as declared).
  len(kLeft, false, CssLength::keyword_at(0), &ComputedStyle::left);
  len(kRight, false, CssLength::keyword_at(0), &ComputedStyle::right);
  len(kTop, false, CssLength::keyword_at(0), &ComputedStyle::top);
  len(kBottom, false, CssLength::keyword_at(0), &ComputedStyle::bottom);
  for (CssLength* l : {&s.left, &s.right, &s.top, &s.bottom}) absolute(c, s, *l);
  len(kZIndex, false, CssLength::keyword_at(0), &ComputedStyle::z_index);

  // 13. content, cursor, text-indent.
  compute_content_and_cursor(s, c);
  len(kTextIndent, true, CssLength::px(0), &ComputedStyle::text_indent);
  absolute(c, s, s.text_indent);

  // 14. line height.
  len(kLineHeight, true, CssLength::keyword_at(0), &ComputedStyle::line_height);
  if (s.line_height.is_keyword) {
    s.line_height_px = s.font.metrics.height;
  } else if (s.line_height.unit != unit::kNone) {
    float px = layout_resolve_length_clamped(c.units, s.line_height, s.font.metrics, s.font.metrics.size);
    s.line_height = CssLength::px(px);
    s.line_height_px = px;
  } else {
    s.line_height_px = css_clamp_px(s.line_height.value * css_length_plain_px(s.font_size));
  }
}

}  // namespace folia
