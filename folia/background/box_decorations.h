// Box decorations of one render item: outer shadows, background layers,
// inset shadows, borders and outline, in that order. Inline boxes and table
// rows are painted piece by piece.
#pragma once

#include <optional>
#include <vector>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// The element whose background fields the element's box paints: its own, the
// body's for a root without one, none for a body whose background moved to
// the root.
std::optional<ElementId> background_owner(const Document& doc, ElementId element);
ShadowRecord make_shadow_record(const Shadow& shadow);
// Draws the background layers `item`'s box paints for `element` (bottom
// layer first), at origin (x0, y0); the root's fill `clip` when given.
void draw_element_background(Document& doc, DocumentContainer& container, ElementId element, void* target,
                             const std::optional<RenderRect>& clip, RenderItemRef item, float x0, float y0);
// The top background layer of the element's box at origin (x0, y0): its
// painting area (snapped) with the box's radii, the image rectangle it is
// drawn in (snapped) and the positioning area; none without a background.
struct BackgroundArea {
  RenderRect clip, image, positioning;
  PaintRadii radii{};
};
std::optional<BackgroundArea> background_paint_area(Document& doc, DocumentContainer& container, ElementId element,
                                                    RenderItemRef item, float x0, float y0);
// Paints the background layers of a table part's box (`item`, at origin
// (x0, y0)) where they show: through `pieces`, its cells' border boxes
// relative to the same origin.
void paint_background_through(Document& doc, DocumentContainer& container, ElementId element, void* target,
                              const std::optional<RenderRect>& clip, RenderItemRef item, float x0, float y0,
                              const std::vector<RenderRect>& pieces);
// Paints the decorations of `item` (element `element`) at origin (x0, y0);
// a box whose decorations cannot reach `clip` is skipped, except the root's.
void paint_box_decorations(Document& doc, DocumentContainer& container, ElementId element, void* target,
                           const std::optional<RenderRect>& clip, RenderItemRef item, float x0, float y0);

}  // namespace folia
