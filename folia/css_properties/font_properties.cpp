/*
 * Computes an element's font and the text properties that depend on it, in a fixed order. The size
 * comes first, from the parent or the default size; the family can then rescale it, and only after
 * that are the units rebuilt for the element's other lengths. The font itself is requested last,
 * when the style holds everything its description is built from. The parent's style must already
 * be complete, because its size, numeric weight and monospace flags are all read here.
 */
#include "folia/css_properties/font_properties.h"

#include <cmath>

#include "folia/css_properties/text_properties.h"
#include "folia/document/document.h"
#include "folia/document/font_cache.h"
#include "folia/element/revert_units.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

// Rows stand for default sizes 9 to 16 and columns for keywords 0 to 6. Column 3 equals the
// default size itself.
constexpr float kSizeTable[8][7] = {
    {9, 9, 9, 9, 11, 14, 18},  {9, 9, 9, 10, 12, 15, 20},  {9, 9, 9, 11, 13, 17, 22},
    {9, 9, 10, 12, 14, 18, 24}, {9, 9, 10, 13, 16, 20, 26}, {9, 9, 11, 14, 17, 21, 28},
    {9, 10, 12, 15, 17, 23, 30}, {9, 10, 13, 16, 18, 24, 32},
};

// Looks only at the text before the first NUL, with outer blanks and quotes removed, so a quoted
// name matches as well.
bool is_monospace(std::string_view family) {
  family = family.substr(0, family.find('\0'));
  std::size_t b = family.find_first_not_of(" \t\"'");
  if (b == std::string_view::npos) return false;
  std::size_t e = family.find_last_not_of(" \t\"'");
  return css_ascii_iequal(family.substr(b, e - b + 1), "monospace");
}

// Keywords 2 and 3 step up or down from the parent's weight: a parent of 400 gives 700 and 100.
// The root has no parent to step from and gets fixed values.
float weight_number(const CssLength& w, bool root, float parent) {
  switch (w.keyword) {
    case 1: return 700;
    case 2:
      if (root) return 700;
      return parent < 400 ? 400 : parent < 600 ? 700 : 900;
    case 3:
      if (root) return 100;
      return parent < 600 ? 100 : parent < 800 ? 400 : 700;
    default: return 400;
  }
}

}  // namespace

float font_size_for_keyword(std::int32_t k, float d, float p) {
  // Keywords 7 and 8 scale the parent's size, not the default: a parent of 12 gives 10 and 14.4.
  if (k == 7) return p / 1.2f;
  if (k == 8) return p * 1.2f;
  // Rounds to the nearest row, halves upward: a default of 12.5 gives 3.5, which becomes row 4,
  // the row for 13.
  float dd = d - 9;
  auto r = static_cast<std::int32_t>(dd);
  if (dd - static_cast<float>(r) >= 0.5f) ++r;
  if (r >= 0 && r <= 7 && k >= 0 && k <= 6) return kSizeTable[r][k];
  // Defaults outside the table use plain ratios instead: a default of 20 with keyword 6 gives 40.
  switch (k) {
    case 0: return d * 3 / 5;
    case 1: return d * 3 / 4;
    case 2: return d * 8 / 9;
    case 4: return d * 6 / 5;
    case 5: return d * 1.5f;
    case 6: return d * 2;
    default: return d;
  }
}

void compute_font_and_text_style(ComputedStyle& s, StyleContext& c) {
  const Style& declared = document_element(c.doc, c.element).declarations;
  // True only for a size declared on this element; an inherited one doesn't count, which the
  // monospace rule below relies on.
  const bool has_size = declared.find(kFontSize) != nullptr;
  // 1. to 4. the size.
  CssLength size = resolve_length(c, kFontSize, true, CssLength::keyword_at(3), &ComputedStyle::font_size);
  const float d = c.handle.container.get_default_font_size();
  // The root has no parent, so its percentages and relative keywords start from the default size.
  const float p = c.parent ? css_length_plain_px(c.parent->font_size) : d;
  float px;
  if (size.is_keyword) {
    px = font_size_for_keyword(size.keyword, d, p);
  } else if (size.unit == unit::kPercent) {
    px = css_clamp_px(p * size.value / 100);
  } else {
    FontMetrics parent_font;
    // Font-relative units in a font size refer to the parent, since the element's own size is
    // still being worked out.
    parent_font.size = p;
    parent_font.x_height = p;
    parent_font.ch_width = 0;
    parent_font.status = 1;
    // The rem base of the root's own size is the initial size.
    // Both branches are lvalues, so neither record is copied.
    static const ComputedStyle kInitial;
    UnitsContext units = element_units_context(c.parent ? s : kInitial, c);
    if (size.unit == unit::kCalc && size.calc) {
      // Percentages inside a calculation take the parent's size as their base.
      LengthContext lc{units, parent_font};
      px = css_length_to_px(*size.calc, &lc, p);
      // A calculation without a finite result gives size 0.
      px = std::isfinite(px) ? css_clamp_px(px) : 0;
    } else {
      px = layout_resolve_length_clamped(units, size, parent_font, 0);
    }
  }
  if (px < 0) px = 0;
  // 5. to 7. the family and the monospace rule.
  s.font_family = resolve_property(c, kFontFamily, ValueKind::Text, true, c.handle.container.get_default_font_family(),
                                   &ComputedStyle::font_family, [](const PropertyValue& v) { return v.get<std::string>(); });
  // Tracks whether the size goes back to a keyword. Without a declared size the parent's answer
  // carries over, and the root starts as true.
  s.font_size_from_keyword = has_size ? (size.is_keyword && size.keyword < 7)
                                      : (c.parent ? c.parent->font_size_from_keyword : true);
  // Here px was inherited from a parent that has already been through the monospace rule, so it
  // must not be reduced again.
  const bool inherited_mono = c.parent && c.parent->font_is_monospace && !has_size;
  if (s.font_size_from_keyword && is_monospace(s.font_family)) {
    s.font_is_monospace = true;
    // A keyword size of 16 becomes 13 on entering monospace; a monospace child that inherits it
    // stays at 13.
    if (!inherited_mono) px = px * 13 / 16;
  } else {
    s.font_is_monospace = false;
    // Undoes the inherited reduction on leaving monospace: 13 * 16 / 13 is 16 again.
    if (inherited_mono) px = px * 16 / 13;
  }
  // 8. to 10.
  s.font_size = CssLength::px(px);
  s.font_weight = resolve_length(c, kFontWeight, true, CssLength::keyword_at(0), &ComputedStyle::font_weight);
  s.font_style = resolve_keyword(c, kFontStyle, true, FontStyle::kNormal, &ComputedStyle::font_style, kFontStyleCount);
  // Must follow the final font size, so that later lengths in em use this element's size and not
  // the parent's.
  c.units = element_units_context(s, c);
  // 11. to 13.
  compute_text_decoration(s, c);
  compute_text_emphasis(s, c);
  // 14. the weight as a number.
  if (s.font_weight.is_keyword) {
    // The parent's weight is already a number, because this same step ran for it. The root's 0 is
    // never used in a comparison.
    float parent = c.parent ? std::trunc(css_length_plain_px(c.parent->font_weight)) : 0;
    s.font_weight = CssLength::px(weight_number(s.font_weight, c.parent == nullptr, parent));
  }
  // 15. to 17.
  compute_spacing_and_features(s, c);
  compute_text_shadow(s, c);
  // 18. the font.
  FontRecord font = document_get_font(c.doc, c.handle.container, font_description_from_style(s), c.handle.memo_fonts);
  s.font.handle = font.handle;
  // When no font was requested, the metrics already in the style are kept.
  if (font.metrics.status != kFontNotRequested) s.font.metrics = font.metrics;
}

}  // namespace folia
