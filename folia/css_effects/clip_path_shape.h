// The outline of an element's clip-path basic shape for its border box.
#pragma once

#include "folia/element/computed_style.h"
#include "folia/paint/paint_records.h"

namespace folia {

// A shape with the outline as its path and the value's fill rule; an empty
// path for no shape.
SvgShape clip_path_shape(const ComputedStyle& style, const RenderRect& border_box);

}  // namespace folia
