// Text decoration, emphasis, spacing, feature texts and text shadows (part
// of the font step), and the font description built from them.
#pragma once

#include "folia/css/font.h"
#include "folia/element/style_pass.h"

namespace folia {

void compute_text_decoration(ComputedStyle& style, StyleContext& context);
void compute_text_emphasis(ComputedStyle& style, StyleContext& context);
void compute_spacing_and_features(ComputedStyle& style, StyleContext& context);
void compute_text_shadow(ComputedStyle& style, StyleContext& context);

// The merge of font-variant-numeric and font-feature-settings items.
std::string merge_feature_text(const std::string& numeric, const std::string& settings);
FontDescription font_description_from_style(const ComputedStyle& style);

}  // namespace folia
