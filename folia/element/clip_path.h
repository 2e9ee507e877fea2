// The clip shape of an element: inset(), circle(), ellipse() or polygon().
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// Reads a basic shape from the raw component values of clip-path; false for
// anything else (lengths left as declared).
bool parse_clip_path(const CssTokens& values, ClipPathKind& kind, std::uint8_t& fill_rule,
                     std::vector<CssLength>& lengths);

// Fills the three clip-path fields; every length made absolute.
void compute_clip_path(ComputedStyle& style, StyleContext& context);

}  // namespace folia
