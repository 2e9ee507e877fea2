// The effect, gap and outline fields of an element's computed style, and the
// two single-property steps the patch code also calls on their own.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// Gaps, opacity, aspect ratio, backface visibility, containment, accent
// colour and colour scheme, the outline and the box shadows. Reads `color`,
// `display` and the font, which must be computed.
void compute_effects_style(ComputedStyle& style, StyleContext& context);
void compute_opacity(ComputedStyle& style, StyleContext& context);
// Reads `color`, which must be computed.
void compute_background_color(ComputedStyle& style, StyleContext& context);

}  // namespace folia
