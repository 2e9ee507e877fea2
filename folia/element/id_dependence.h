// Whether style rules can tell elements apart by their id.
#pragma once

#include "folia/css/selector.h"
#include "folia/names/string_id.h"

namespace folia {

struct Document;

// An id selector, or an attribute selector on "id" (any case), anywhere in
// the chain or inside argument selectors.
bool selector_uses_id(const StringIdTable& names, const CssSelector& selector);

// The document's cached answer over its three rule lists (computed on first use).
bool document_rules_use_ids(Document& doc, const StringIdTable& names);

}  // namespace folia
