// Sizes, margins, paddings, borders, corner radii, border spacing, offsets,
// z-index, text-indent and line height of an element.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// Steps 9 to 14 of the pass (content and cursor, between the offsets and
// text-indent, are computed here too, in their place).
void compute_box_lengths(ComputedStyle& style, StyleContext& context);

// A border width as it is drawn: 0.5 px for widths in [0.0001, 0.5) not
// within 0.0001 of 0.5, else floor(2x) / 2.
float snap_border_width(float px);

}  // namespace folia
