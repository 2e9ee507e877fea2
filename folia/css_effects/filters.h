// The filter and backdrop-filter lists of an element.
#pragma once

#include "folia/element/style_pass.h"

namespace folia {

// Reads a filter list from its raw component values into `out`; false (with
// `out` empty) for a malformed list. Lengths are left as declared.
bool parse_filter_list(const CssTokens& values, std::vector<FilterFunction>& out, const DocumentContainer* container);

// Fills `filter` and `backdrop_filter` with pixel lengths and the element's
// colour for currentcolor; sets the document's has_backdrop_filter.
void compute_filter_lists(ComputedStyle& style, StyleContext& context);

}  // namespace folia
