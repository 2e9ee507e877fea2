// Reads a list of CSS transform functions.
#pragma once

#include "folia/element/computed_style.h"

namespace folia {

// Empties `list`, then fills it from `values`. True on success (possibly
// empty, as for "none"); false with `list` empty when a function is
// malformed. Lengths are left as declared.
bool parse_transform_list(const CssTokens& values, std::vector<TransformFunction>& list);

}  // namespace folia
