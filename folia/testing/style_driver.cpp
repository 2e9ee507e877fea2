#include "folia/testing/style_driver.h"

#include <set>

#include "folia/css/stylesheet.h"
#include "folia/element/html_tag.h"
#include "folia/element/style_pass.h"
#include "folia/style/variables.h"
#include "folia/testing/doc_dump.h"

namespace folia::testing {

namespace {

struct Walker {
  Document& doc;
  DocumentContainerHandle& ctx;
  DeclarationCache& cache;
  VarDocumentBudget budget;

  void style(ElementId id) {
    Element& e = document_element(doc, id);
    if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) return;  // styled with their parent
    if (e.is_tag()) {
      if (auto it = e.attributes.find("style"); it != e.attributes.end()) {
        style_add_declarations(e.declarations, ctx.names, cache, it->second, &ctx.container);
      }
      std::optional<ElementId> parent = e.parent;
      resolve_style_variables(
          e.declarations, ctx.names,
          [&](StringId pid, CssTokens& out, bool& invalid) {
            return inherited_custom_property_lookup(doc, parent, pid, out, invalid);
          },
          &budget, &ctx.container);
    }
    ComputedStyle s;
    StyleContext context{doc, ctx, id, nullptr, {}, std::nullopt, nullptr, {}};
    compute_element_style(s, context);
    s.style_serial = ++doc.style_serial;
    // Share the previous sibling's record when it is equal.
    Element& el = document_element(doc, id);
    bool shared = false;
    if (el.parent) {
      const std::vector<ElementId>& siblings = document_element(doc, *el.parent).children;
      for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] != id || i == 0) continue;
        const ComputedStyleRef& prev = document_element(doc, siblings[i - 1]).computed;
        ComputedStyle probe = s;
        probe.style_serial = prev.read().style_serial;
        if (prev.identity() && prev.read() == probe) {
          el.computed = prev;
          shared = true;
        }
        break;
      }
    }
    if (!shared) el.computed = ComputedStyleRef(std::move(s));
    // Text runs take their parent's style as inline text, one record per parent.
    std::optional<ComputedStyleRef> text_style;
    const std::vector<ElementId> children = document_element(doc, id).children;
    for (ElementId child : children) {
      Element& c = document_element(doc, child);
      if (c.kind == ElementKind::kText || c.kind == ElementKind::kSpace) {
        if (!text_style) {
          ComputedStyle t = document_element(doc, id).computed.read();
          t.display = Display::kInlineText;
          text_style.emplace(std::move(t));
        }
        c.computed = *text_style;
      } else {
        style(child);
      }
    }
  }
};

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
  Walker{doc, ctx, cache, {}}.style(*doc.root);
  doc.styled = true;
}

void style_subtree_again(Document& doc, DocumentContainerHandle& ctx, DeclarationCache& cache, ElementId id) {
  Walker{doc, ctx, cache, {}}.style(id);
}

std::size_t count_computed_styles(const Document& doc) {
  std::set<const void*> seen;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    if (const void* p = doc.elements[i].computed.identity()) seen.insert(p);
  }
  return seen.size();
}

}  // namespace folia::testing
