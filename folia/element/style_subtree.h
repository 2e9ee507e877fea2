// Styling a subtree: each element's computed style, parents before children,
// by element kind.
#pragma once

#include "folia/document/document.h"

namespace folia {

// Styles `id` and, with `recurse`, its descendants in tree order.
void style_subtree(Document& doc, DocumentContainerHandle& handle, ElementId id, bool recurse);

}  // namespace folia
