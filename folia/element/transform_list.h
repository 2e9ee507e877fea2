// The computed transform list, transform origin and transform box.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// Rebuilds `transform`: the individual translate, rotate and scale
// properties first, then the functions of transform, lengths made absolute.
void compute_transform_list(ComputedStyle& style, StyleContext& context);
// Fills transform_origin_x and _y, then transform_box.
void compute_transform_origin_and_box(ComputedStyle& style, StyleContext& context);

}  // namespace folia
