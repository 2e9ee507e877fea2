// SVG shape elements: the path built from the attributes, its paint
// resolved, then drawn through the container or hit-tested.
#pragma once

#include <vector>

#include "folia/el_svg/svg_walk_state.h"

namespace folia {

// Dash numbers taken before the odd-count repetition.
inline constexpr std::size_t kMaxDashes = 256;

void svg_draw_shape_element(SvgWalkState& walk, ElementId element);
// Whether the element's vector-effect is non-scaling-stroke.
bool non_scaling_stroke(Document& doc, DocumentContainerHandle& ctx, const std::vector<SvgUseLink>& chain,
                        ElementId element);
struct SvgShapeGeometry;
// Records the element as the walk's hit when the query point lies in what
// it paints: its fill area (unless its fill is none) or within half its
// stroke width of its outline (when it has a stroke); pointer-events none
// leaves it out.
void svg_hit_test_shape(SvgWalkState& walk, ElementId element, const SvgShapeGeometry& geometry);
// Whether the query point lies in the box mapped by the walk's transform,
// widened by `margin`.
bool svg_point_in_transformed_box(const SvgWalkState& walk, float x0, float y0, float x1, float y1, float margin);

}  // namespace folia
