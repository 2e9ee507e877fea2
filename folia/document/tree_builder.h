// Element records from the parse tree, under the document's size limits and
// the container's veto.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "folia/document/document.h"
#include "folia/tansy/html_parse.h"

namespace folia {

// Builds the elements of `node` and its descendants and appends the ids of
// the top-level ones (none, one, or one per text piece) to `out`. With
// `split_text` text nodes are cut into pieces by the container (never below
// a script). Refuses elements beyond 128 nested levels or 20,000 tag
// elements, and text pieces beyond 200,000, reporting each limit to the
// container and setting `limit_hit`.
void build_element_subtree(Document& doc, DocumentContainerHandle& ctx, const tansy::HtmlParseOutput& tree,
                           tansy::NodeIndex node, std::vector<ElementId>& out, bool split_text);

// One element for a tag name (its kind chosen by the exact bytes), with its
// tag name and attributes set.
ElementId element_create_for_tag(Document& doc, StringIdTable& names, std::string_view tag,
                                 std::map<std::string, std::string> attributes);

// Makes one text or space element for a piece and appends its id to `out`;
// counts it against the document's text-piece budget.
void text_piece_sink(Document& doc, DocumentContainerHandle& ctx, std::vector<ElementId>& out,
                     std::string_view piece, bool space);

}  // namespace folia
