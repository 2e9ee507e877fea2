#include "folia/testing/style_driver.h"

#include <set>

#include "folia/css/stylesheet.h"
#include "folia/element/html_tag.h"
#include "folia/element/style_subtree.h"
#include "folia/style/variables.h"
#include "folia/testing/doc_dump.h"

namespace folia::testing {

namespace {

// The caller's declaration cache, held without ownership.
void use_cache(Document& doc, DeclarationCache& cache) {
  doc.declaration_cache = std::shared_ptr<DeclarationCache>(std::shared_ptr<void>(), &cache);
}

void parse_author_sheets(Document& doc, DocumentContainerHandle& ctx) {
  SheetContext context(ctx.names, &ctx.container);
  context.quirks = doc.quirks;
  context.features = doc.media;
  for (const CssSource& source : doc.css_sources) {
    css_parse_stylesheet(doc.author_sheet, source.text, source.base_url, context, nullptr, true);
  }
  doc.css_sources.clear();
  for (const std::shared_ptr<MediaList>& list : context.media_lists) {
    list->matches = media_list_matches(*list, ctx.names, doc.media);
    doc.media_lists.push_back(list);
  }
  sort_sheet_rules(doc.author_sheet);
}

}  // namespace

void style_document(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, std::string_view html,
                    const std::string* ua_sheet) {
  doc.media = ctx.container.get_media_features();
  std::string empty;
  build_tree_document(doc, ctx, html, ua_sheet ? ua_sheet : &empty);
  if (!doc.root) return;
  parse_author_sheets(doc, ctx);
  const std::vector<std::shared_ptr<CssSelector>> rules = doc.author_sheet.selectors;
  if (!rules.empty()) apply_style_sheets_to_subtree(doc, ctx, *doc.root, rules);
  use_cache(doc, cache);
  style_subtree(doc, ctx, *doc.root, true);
  doc.styled = true;
}

void style_subtree_again(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, ElementId id) {
  use_cache(doc, cache);
  doc.var_budget = {};
  style_subtree(doc, ctx, id, true);
}

std::size_t count_computed_styles(const Document& doc) {
  std::set<const void*> seen;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    if (const void* p = doc.elements[i].computed.identity()) seen.insert(p);
  }
  return seen.size();
}

}  // namespace folia::testing
