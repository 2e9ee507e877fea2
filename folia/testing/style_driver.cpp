/*
 * Styles a whole document or one subtree through a declaration cache owned by the caller, whose
 * address stays in the handle afterwards, so the cache must outlive any later styling through that
 * handle.
 */
#include "folia/testing/style_driver.h"

#include <optional>
#include <set>

#include "folia/document/document_from_html.h"
#include "folia/element/style_subtree.h"

namespace folia::testing {

void style_document(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, std::string_view html,
                    const std::string* ua_sheet) {
  // The declaration cache is the caller's, so that the tools can report on it.
  ctx.declaration_cache = &cache;
  doc = document_from_html(html, ua_sheet ? std::string_view(*ua_sheet) : std::string_view(), ctx.names, ctx);
}

void style_subtree_again(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, ElementId id) {
  ctx.declaration_cache = &cache;
  // Starts the var() budget afresh, so that this pass does not go on from what an earlier one
  // used.
  doc.var_budget = {};
  style_subtree(doc, ctx, id, true);
}

void add_pseudo_class_chain(Document& doc, ElementId id, StringId name) {
  for (std::optional<ElementId> at = id; at; at = document_element(doc, *at).parent) {
    // Appended without a check for duplicates, and nothing is restyled here; style_subtree_again
    // does that.
    document_element(doc, *at).pseudo_classes.push_back(name);
  }
}

std::size_t count_computed_styles(const Document& doc) {
  std::set<const void*> seen;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    // Elements sharing a record have one identity and count once; those without a record are
    // skipped.
    if (const void* p = doc.elements[i].computed.identity()) seen.insert(p);
  }
  return seen.size();
}

}  // namespace folia::testing
