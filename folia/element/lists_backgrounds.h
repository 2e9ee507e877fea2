// Lists, generated content, cursor and background layers of an element; the
// list and background images are requested from the container here.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

void compute_content_and_cursor(ComputedStyle& style, StyleContext& context);
void compute_list_style(ComputedStyle& style, StyleContext& context);
void compute_background_layers(ComputedStyle& style, StyleContext& context);

}  // namespace folia
