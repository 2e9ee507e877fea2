// Element queries the widget side asks without the cascade: the selector
// matches of a subtree (over the landed matcher), and the answers read
// through the node map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "folia/document/document.h"
#include "folia/element/match.h"

namespace folia {

// The match context for a query outside the cascade: the step counter is the
// document's only while a patch or another budgeted operation runs in it.
MatchContext query_match_context(const Document& doc, const DocumentContainerHandle& handle);

// Appends every tag element of the subtree (pre-order) that the selector
// matches; non-tag nodes are neither tested nor descended into.
void query_selector_all(const MatchContext& ctx, ElementId start, const CssSelector& selector,
                        std::vector<ElementId>& out);
// The match result of the whole chain (0, or kMatched with kForBefore or
// kForAfter).
std::uint32_t selector_chain_matches(const MatchContext& ctx, ElementId id, const CssSelector& selector);
// The same for the rightmost compound alone.
std::uint32_t selector_compound_matches(const MatchContext& ctx, ElementId id, const CssSelector& selector);

// Parses a selector text in the document's mode; null when it does not parse.
std::shared_ptr<CssSelector> parse_query_selector(StringIdTable& names, const Document& doc, std::string_view text);

// The trimmed text of the property's cascaded value for the node's element
// (its declared token list or raw copy, else the nearest ancestor's): word
// tokens joined by one space. Empty for an unknown node, a non-tag element,
// a never-interned name (the table does not grow) or no value.
std::string node_property_text(const Document* doc, StringIdTable& names, const std::map<std::int64_t, ElementId>& node_map,
                               std::int64_t node, std::string_view property);

}  // namespace folia
