// An svg root drawn as replaced content: its content mapped into the
// content box by the viewBox and preserveAspectRatio, clipped to the box,
// and painted by a walk that the container may keep as a cached picture.
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// How an svg root's user space maps into its content box at (x, y) of size
// w x h: a point (u, v) lands at (a u + e, d v + f); the viewBox origin and
// size (the content size without one). None when a value is not finite.
struct SvgRootMapping {
  float a, d, e, f, vx, vy, vw, vh;
};
std::optional<SvgRootMapping> svg_root_mapping(const Document& doc, ElementId element, float x, float y, float w,
                                               float h);

// The SVG element under (x, y), a point in the space of the svg root item's
// parent content box: the last shape or text in document order whose hit box
// holds it; none when the item is not an svg root or no element is hit.
std::optional<ElementId> svg_hit_element(Document& doc, DocumentContainerHandle& ctx, RenderItemRef item, float x,
                                         float y);

void draw_svg_root(Document& doc, DocumentContainerHandle& ctx, ElementId element, void* target,
                   const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);

}  // namespace folia
