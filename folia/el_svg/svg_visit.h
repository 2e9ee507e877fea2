// Entry into and exit from an SVG element during the walk: whether it is
// drawn, its visibility, opacity and transform (a layer when drawing, the
// walk's own matrix when hit-testing) and the role it plays.
#pragma once

#include <optional>

#include "folia/el_svg/svg_walk_state.h"

namespace folia {

enum class SvgRole : std::uint8_t { kContainer = 0, kGroup = 1, kText = 2, kUse = 3, kShape = 4 };

struct SvgVisit {
  bool skip = false, layer_pushed = false, hidden = false;
  SvgRole role = SvgRole::kContainer;
  std::int32_t child_visibility = -1;  // -1 unset, 0 visible, 1 hidden
};

SvgVisit svg_enter_element(SvgWalkState& walk, ElementId element, std::int32_t inherited_visibility);
void svg_leave_element(SvgWalkState& walk, bool layer_pushed);
// The viewBox: four numbers with a positive width and height, else none.
std::optional<RenderRect> svg_viewbox_attribute(const Document& doc, ElementId element);

}  // namespace folia
