// A complete, styled document from an HTML text and a default sheet.
#pragma once

#include <string_view>

#include "cstd/shared_text.h"
#include "folia/document/document.h"

namespace folia {

// Sorts the rules ascending by specificity (a, b, c, d), then order; stable.
void sort_selectors_by_specificity(StyleSheet& sheet);

// Parses the HTML, builds the element tree, applies the default sheet, the
// attributes, the page's sheets and the user sheet in that order, then styles
// the tree and builds the template index.
// The document keeps the text it is given: a shared text is held, not copied.
Document document_from_html(const cstd::SharedText& html, std::string_view default_sheet, StringIdTable& names,
                            DocumentContainerHandle& handle);

}  // namespace folia
