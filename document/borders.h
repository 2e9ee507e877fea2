// Border drawing: one stroked rounded rectangle for uniform borders, filled
// trapezoids or ring wedges for mixed ones (adjacent sides of one colour
// filled together), and dashed or dotted strokes fitted to their length and
// cut to shape by temporary clips.
#pragma once

#include <array>

#include "document/widget_container.h"

namespace document {

struct DashPattern {
  float dash = 0, gap = 0;
  bool solid = true, round = false;
};
// The dash (or dot) and gap fitted to a line of `length` and `width`.
DashPattern border_dash_pattern(bool dotted, bool closed, float length, float width);
// Sets the stroke's line end and dash list.
void apply_dash_pattern(VectorPath& path, const DashPattern& pattern);
// Appends one closed rounded rectangle: move, then four lines and cubics.
void path_add_rounded_rect(VectorPath& path, const std::array<float, 4>& rect, const std::array<float, 8>& radii);

// Slot 35.
void container_draw_borders(WidgetContainer& c, const folia::BordersRecord& borders, const folia::RenderRect& box);

}  // namespace document
