// Custom properties and var(): the unresolved declarations of a table
// replaced by what they stand for, in their cascade order.
#pragma once

#include <functional>
#include <optional>

#include "folia/css/style.h"
#include "folia/css/var.h"
#include "folia/element/element.h"
#include "folia/style/var_memo.h"

namespace folia {

class DocumentContainer;
struct DocumentContainerHandle;

// Looks a custom property up past the element's own table: fills `out` and
// answers true, or answers false, setting `invalid` for a guaranteed-invalid
// value.
using CustomPropertyLookup = std::function<bool(StringId id, CssTokens& out, bool& invalid)>;

// The ancestors' lookup: from `parent` upwards over tag elements, the first
// raw value wins; a CSS-wide keyword ends the search as invalid.
bool inherited_custom_property_lookup(const Document& doc, std::optional<ElementId> parent, StringId id,
                                      CssTokens& out, bool& invalid);

// Resolves the var() declarations and custom properties of an element's
// table in place, reading custom properties past the table from `parent`
// upwards. One budget of 16384 substituted values covers the call, chained to
// the document's restyle budget. With the handle's `memo_variables`, a
// declared value whose substitution reads the same custom property values as
// an earlier one takes that one's result.
//
// With `record`, the call also lists the custom properties its substitutions
// read (repeats included, those answered by remembered resolutions too) and
// whether a budget ran out.
struct VarResolutionRecord {
  std::vector<StringId> reads;
  bool exhausted = false;
};
void resolve_element_variables(Document& doc, DocumentContainerHandle& handle, ElementId self, Style& style,
                               VarResolutionRecord* record = nullptr);

// A custom property as the ancestors give it to a substitution: from
// `parent` upwards, the first raw value (kValue, with its payload), a
// CSS-wide keyword (kInvalid) or none.
VarMemoRead inherited_custom_property_read(const Document& doc, std::optional<ElementId> parent, StringId id);

}  // namespace folia
