// Corner radii of concrete boxes and the drawing of a render item's borders.
#pragma once

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// Paint geometry compares with this tolerance: values closer than it are
// equal, magnitudes below it are zero.
inline constexpr float kPaintEpsilon = 1e-4f;

// The element's radii resolved for a box of w x h (x radii against the width,
// y radii against the height), then clamped.
PaintRadii border_radii_for_box(const CornerRadii& radii, float w, float h);
// Negative radii become 0, then each corner is scaled on its own to fit half
// the box. Idempotent; a corner with a zero half-size gets radii 0.
void clamp_border_radii(PaintRadii& radii, float w, float h);
// The radii moved in by the widths left, top, right, bottom (an inner
// edge's radii); a result below 0 becomes 0.
PaintRadii radii_inside(PaintRadii radii, float left, float top, float right, float bottom);
// Whether any side of the border record has a width.
bool has_border_width(const std::array<BorderSide, 4>& sides);
// The sides left, top, right, bottom of a computed style, a currentcolor
// side in the element's colour.
std::array<BorderSide, 4> style_border_sides(const ComputedStyle& style);
// A record with radii 0 and each side's width read in pixels; a side thinner
// than one device pixel of `pixel_ratio` is drawn one device pixel wide.
BordersRecord make_borders_record(const std::array<BorderSide, 4>& sides, float pixel_ratio);
// Draws the item's borders over `box`, which it snaps in place to device
// pixels; sides masked by the item's border flags draw with style none.
void paint_borders(Document& doc, DocumentContainer& container, RenderItemRef item, void* target, RenderRect& box);
// The same for a table part's share of collapsed borders: each side it draws
// is a rectangle, and a corner goes to the wider side (the horizontal one
// when they are as wide).
void paint_collapsed_borders(Document& doc, DocumentContainer& container, RenderItemRef item, void* target,
                             RenderRect& box);

}  // namespace folia
