// The font step of the style pass: font size, family, weight and style,
// the text properties that shape the font, and the element's font.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// Writes the font and text fields and `font`; sets `context.units` for the
// later steps.
void compute_font_and_text_style(ComputedStyle& style, StyleContext& context);

// The absolute-size keyword table (default size 9 to 16 by row), or the
// scaled default outside it.
float font_size_for_keyword(std::int32_t keyword, float default_size, float parent_size);

}  // namespace folia
