/*
 * Turns queued declarations into parsed ones element by element, then runs the sheets' rules over
 * elements still waiting for their first styling. For each element the queue is drained first, so
 * the sheet pass finds those declarations already in place.
 */
#include "folia/element/pending.h"

#include <string>

#include "folia/css/component.h"
#include "folia/css/declaration.h"
#include "folia/document/document.h"
#include "folia/element/html_tag.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

void pending_declaration_parse(Document& doc, DocumentContainerHandle& ctx, ElementId id, PendingDeclaration entry) {
  CssTokens tokens = std::holds_alternative<CssTokens>(entry.value)
                         ? std::move(std::get<CssTokens>(entry.value))
                         : css_parse_component_values(std::get<std::string>(entry.value),
                                                      parse_mode::kNestedNoWhitespace);
  const DocumentContainer* container = nullptr;
  // Only a checked entry meets the container's filter. A refusal drops the whole declaration, and
  // the container goes on to the parser only for such entries.
  if (entry.container_check) {
    if (!ctx.container.accept_declaration(*ctx.names.name(entry.property), tokens)) return;
    container = &ctx.container;
  }
  css_parse_declaration(document_element(doc, id).declarations, ctx.names, entry.property, std::move(tokens),
                        entry.base_url, entry.important, container);
}

void apply_pending_declarations(Document& doc, DocumentContainerHandle& ctx) {
  const std::size_t n = doc.elements.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = static_cast<ElementId>(i);
    Element& e = document_element(doc, id);
    if (e.pending_applied == e.pending_declarations.size() && !e.needs_style) continue;
    if (e.pending_applied > e.pending_declarations.size()) kelvo::fatal("more pending declarations applied than held");
    // Copies just the unapplied tail: with 5 entries held and 2 applied, entries 2, 3 and 4 are
    // parsed. The mark moves before parsing starts, so an entry queued meanwhile stays beyond it
    // for the next pass.
    std::vector<PendingDeclaration> entries(e.pending_declarations.begin() + static_cast<long>(e.pending_applied),
                                            e.pending_declarations.end());
    e.pending_applied = e.pending_declarations.size();
    for (PendingDeclaration& entry : entries) pending_declaration_parse(doc, ctx, id, std::move(entry));
    Element& styled = document_element(doc, id);
    // `needs_style` stays set here, so `styled` is what stops a second styling on later passes.
    if (styled.needs_style && !styled.styled) {
      styled.styled = true;
      // A snapshot of the sheets' rules, in origin order: styling may change
      // the document's sheets meanwhile.
      std::vector<std::shared_ptr<CssSelector>> rules;
      for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
        rules.insert(rules.end(), sheet->selectors.begin(), sheet->selectors.end());
      }
      apply_style_sheets_to_subtree(doc, ctx, id, rules);
    }
  }
}

}  // namespace folia
