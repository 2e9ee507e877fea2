#include "folia/document/document_from_html.h"

#include <algorithm>
#include <cmath>

#include "folia/css/length.h"
#include "folia/css/media.h"
#include "folia/css/tokenizer.h"
#include "folia/document/template_index.h"
#include "folia/document/tree_builder.h"
#include "folia/element/element_init.h"
#include "folia/element/html_tag.h"
#include "folia/element/pending.h"
#include "folia/element/generated_content.h"
#include "folia/element/style_subtree.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"

namespace folia {

namespace {

// Appended to the default sheet in quirks mode: tables do not inherit font
// sizes and weights.
constexpr std::string_view kQuirksTableRule =
    "\ntable { font-size: medium; font-weight: normal; font-style: normal; }\n";

// The root's declared font-size as a bare number, for media lists in rem.
float root_font_number(const Document& doc) {
  const PropertyValue* v = document_element(doc, *doc.root).declarations.find(names::kFontSize);
  const CssLength* l = v ? v->get_if<CssLength>() : nullptr;
  if (!l || l->is_keyword) return 0;
  if (l->unit == unit::kCalc) {
    const float px = l->calc ? css_length_to_px(*l->calc, nullptr, 0) : 0;
    return std::isfinite(px) ? px : 0;
  }
  return l->value;
}

void apply_sheet(Document& doc, DocumentContainerHandle& handle, const StyleSheet& sheet) {
  const std::vector<std::shared_ptr<CssSelector>> snapshot = sheet.selectors;
  if (!snapshot.empty()) apply_style_sheets_to_subtree(doc, handle, *doc.root, snapshot);
}

}  // namespace

void sort_selectors_by_specificity(StyleSheet& sheet) {
  std::stable_sort(sheet.selectors.begin(), sheet.selectors.end(),
                   [](const std::shared_ptr<CssSelector>& a, const std::shared_ptr<CssSelector>& b) {
                     if (a->specificity != b->specificity) return a->specificity < b->specificity;
                     return a->order < b->order;
                   });
}

Document document_from_html(const cstd::SharedText& html, std::string_view default_sheet, StringIdTable& names,
                            DocumentContainerHandle& handle) {
  (void)names;  // the handle carries the same table
  Document doc;
  doc.html = html;
  doc.parse_tree.emplace();
  tansy::HtmlParseOutput& tree = *doc.parse_tree;
  // The tree's long values stay in doc.html, which the document keeps with it.
  tansy::tansy_parse_viewing_source(tree, doc.html.data(), doc.html.size());
  if (tree.stopped) {
    handle.container.report_limit("elements");
    doc.limit_hit = true;
  }
  const std::uint32_t quirks = tansy::node_document(tree.nodes[tree.document]).quirks_mode;
  doc.quirks = quirks == 1 || quirks == 2 ? static_cast<std::uint8_t>(quirks) : 0;
  if (tree.root) {
    doc.record_node_map = true;
    // At most one entry per parse node: the table is not moved as it fills.
    doc.node_elements.reserve(tree.nodes.size());
    std::vector<ElementId> made;
    build_element_subtree(doc, handle, tree, *tree.root, made, true);
    doc.record_node_map = false;
    if (!made.empty()) doc.root = made.back();
  }
  doc.default_sheet_text = std::string(default_sheet);
  if (++doc.media_generation == 0) doc.media_generation = 1;
  if (!doc.styled) {
    doc.styled = true;
    if (!doc.default_sheet_text.empty()) {
      std::string text = doc.default_sheet_text;
      if (doc.quirks == 1) text += kQuirksTableRule;
      DefaultSheetCache* cache = handle.default_sheet_cache;
      if (cache && cache->filled && cache->quirks == doc.quirks && cache->text == text) {
        doc.master_sheet = cache->sheet;
      } else {
        const std::size_t media_lists = doc.media_lists.size();
        handle.container.set_default_sheet_mode(true);
        document_add_sheet(doc, handle, doc.master_sheet, text, "", nullptr);
        handle.container.set_default_sheet_mode(false);
        sort_selectors_by_specificity(doc.master_sheet);
        if (cache) {
          // Media lists are evaluated per document: a sheet with any is not shared.
          cache->filled = doc.media_lists.size() == media_lists;
          cache->text = cache->filled ? std::move(text) : std::string();
          cache->quirks = doc.quirks;
          cache->sheet = cache->filled ? doc.master_sheet : StyleSheet{};
        }
      }
    }
    if (doc.root) {
      doc.media = handle.container.get_media_features();
      Element& root = document_element(doc, *doc.root);
      if (root.is_tag() && std::find(root.pseudo_classes.begin(), root.pseudo_classes.end(), names::kRoot) ==
                               root.pseudo_classes.end()) {
        root.pseudo_classes.push_back(names::kRoot);
      }
      apply_sheet(doc, handle, doc.master_sheet);
      element_init(doc, handle, *doc.root);
      apply_pending_declarations(doc, handle);

      const std::vector<CssSource> sources = std::move(doc.css_sources);
      doc.css_sources.clear();
      for (const CssSource& source : sources) {
        std::shared_ptr<MediaList> media;
        if (!source.media.empty()) {
          MediaParseContext context(handle.names, &handle.container, doc.media, root_font_number(doc));
          media = std::make_shared<MediaList>();
          media->lists.push_back(media_query_list_parse(css_tokenize(css_preprocess(source.media)), context));
        }
        document_add_sheet(doc, handle, doc.author_sheet, source.text, source.base_url, std::move(media));
      }
      doc.sheet_sources = sources;
      sort_selectors_by_specificity(doc.author_sheet);
      update_media_lists(doc, handle.names);
      apply_sheet(doc, handle, doc.author_sheet);
      apply_sheet(doc, handle, doc.user_sheet);
      style_subtree(doc, handle, *doc.root, true);
      // Counters and quote marks read the style attributes too, which the
      // cascade merged after the sheets made the generated text.
      for (const ElementId box : document_refresh_generated_text(doc, handle)) style_subtree(doc, handle, box, true);
      build_render_tree(doc, handle);
    }
  }
  document_build_template_index(doc);
  // A document cut short by a limit is rebuilt, never updated in place.
  doc.updatable = doc.parse_tree.has_value() && !doc.limit_hit;
  return doc;
}

}  // namespace folia
