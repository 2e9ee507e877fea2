// SVG gradient paint servers: a fill or stroke url reference to a
// linearGradient or radialGradient becomes a paint server in user space.
#pragma once

#include <string_view>
#include <vector>

#include "folia/el_svg/svg_walk_state.h"
#include "folia/paint/paint_records.h"

namespace folia {

// Stops taken from one gradient; later stop children are passed over.
inline constexpr std::size_t kMaxGradientStops = 256;

// A number, or the number / 100 with a "%" right after it; the fallback
// when the attribute has no number at its start.
float svg_number_or_percent_attribute(const Document& doc, ElementId element, std::string_view name, float fallback);

// Fills `server` for the element's property ("fill" or "stroke") when it
// refers to a gradient with stops; `points` are the shape's coordinates
// (for bounding-box units), `opacity` the paint opacity.
void svg_paint_server(SvgPaintServer& server, SvgWalkState& walk, ElementId element, std::string_view property,
                      const std::vector<float>& points, float opacity);

}  // namespace folia
