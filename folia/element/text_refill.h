// A new text for a text element in place, ready to be measured and styled
// again.
#pragma once

#include <string_view>

#include "folia/document/document.h"

namespace folia {

// Replaces the element's text, drops its text run (the container forgets
// it at once) and cached measures, marks the element changed for layout and
// gives it the starting style of a text run until the next restyle.
void element_set_text(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string_view text);

}  // namespace folia
