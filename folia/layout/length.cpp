/*
 * Turns computed lengths into pixel sizes for layout, each tagged with whether it came from a
 * percentage or calc tree or from another unit.
 */
#include "folia/layout/length.h"

#include <cmath>

#include "folia/document/document.h"

namespace folia {

UnitsContext layout_units_context(const Document& doc, const DocumentContainer& container) {
  UnitsContext u;
  u.container = &container;
  u.viewport_width = doc.media.width;
  u.viewport_height = doc.media.height;
  u.root_font_size = doc.root ? css_length_plain_px(document_element(doc, *doc.root).computed.read().font_size) : 0;
  return u;
}

void size_value_from_length(const Document& doc, const DocumentContainer& container, ElementId element,
                            const CssLength& length, float base, SizeValue& out) {
  if (length.is_keyword) return;
  if (length.unit == unit::kPercent) {
    // The stored value is already in pixels and the kind only records its origin: 25% of a base of
    // 200 gives 50.
    out = {css_clamp_px(base * length.value / 100), SizeKind::kPercent};
    return;
  }
  if (length.unit == unit::kCalc) {
    // A missing tree counts as 0, and so does a result that is infinite or NaN.
    float v = length.calc ? css_length_to_px(*length.calc, nullptr, base) : 0;
    out = {std::isfinite(v) ? css_clamp_px(v) : 0, SizeKind::kPercent};
    return;
  }
  const FontMetrics& font = document_element(doc, element).computed.read().font.metrics;
  out = {layout_resolve_length_clamped(layout_units_context(doc, container), length, font, 0), SizeKind::kAbsolute};
}

}  // namespace folia
