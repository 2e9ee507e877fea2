// The style sheet application walk: the rules of a sheet over an element
// and its subtree.
#pragma once

#include <memory>
#include <vector>

#include "folia/css/selector.h"
#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Marks an anchor with "href" as :link, applies the rules to the element,
// then walks its children (reading the list afresh, skipping text runs).
// Kinds above 22 are left alone. Keeps the document's depth counters and
// resets the match-step budget at the outermost walk.
void apply_style_sheets_to_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                   const std::vector<std::shared_ptr<CssSelector>>& rules);

}  // namespace folia
