#include "folia/element/html_tag.h"

#include "folia/document/document.h"
#include "folia/element/apply_rules.h"

namespace folia {

void apply_style_sheets_to_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                   const std::vector<std::shared_ptr<CssSelector>>& rules) {
  Element& e = document_element(doc, id);
  if (!e.is_tag()) return;
  if (e.kind == ElementKind::kAnchor && e.attributes.count("href")) e.pseudo_classes.push_back(names::kLink);
  if (doc.sheet_apply_depth == 0 && doc.restyle_depth == 0) doc.match_steps = 0;
  ++doc.sheet_apply_depth;
  for (const std::shared_ptr<CssSelector>& rule : rules) element_apply_sheet_rule(doc, ctx, id, rule);
  // The child list is read afresh each step: rules may add ::before and
  // ::after boxes, which are walked too.
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    ElementId child = document_element(doc, id).children[i];
    if (document_element(doc, child).computed.read().display == display::kInlineText) continue;
    apply_style_sheets_to_subtree(doc, ctx, child, rules);
  }
  --doc.sheet_apply_depth;
}

}  // namespace folia
