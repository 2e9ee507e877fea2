#include "folia/patch/markup_diff.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "folia/document/template_index.h"
#include "folia/document/tree_builder.h"
#include "folia/element/element_init.h"
#include "folia/element/html_tag.h"
#include "folia/element/pending.h"
#include "folia/element/restyle_after_patch.h"
#include "folia/element/text_refill.h"
#include "folia/hit/targets.h"
#include "folia/patch/attribute_refill.h"
#include "folia/patch/hole_apply.h"
#include "folia/patch/patch.h"
#include "folia/patch/selector_deps.h"
#include "folia/patch/style_scan.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

bool generated_as(const Element& e, ElementKind kind, StringId tag) {
  return e.kind == kind || (e.is_tag() && e.tag_name == tag);
}

const tansy::NodeList* node_children(const tansy::HtmlParseOutput& tree, tansy::NodeIndex node) {
  const tansy::HtmlNode& n = tree.nodes[node];
  if (const tansy::ElementData* e = n.element_data()) return &e->children;
  if (n.type == tansy::kNodeDocument) return &tansy::node_document(n).children;
  return nullptr;
}

// The text bytes below a node: a bound on the text pieces its build makes.
std::uint64_t subtree_text_bytes(const tansy::HtmlParseOutput& tree, tansy::NodeIndex node) {
  std::uint64_t bytes = 0;
  std::vector<tansy::NodeIndex> work{node};
  while (!work.empty()) {
    const tansy::NodeIndex at = work.back();
    work.pop_back();
    if (const tansy::TextData* t = tree.nodes[at].text_data()) bytes += t->text.size();
    if (const tansy::NodeList* kids = node_children(tree, at)) work.insert(work.end(), kids->begin(), kids->end());
  }
  return bytes;
}

// Whether building the changed children could pass the builder's budgets,
// which count for the document's whole life: the builder would then cut a
// subtree that a fresh build keeps.
bool rebuilds_fit_budgets(const Document& doc, const tansy::HtmlParseOutput& tree,
                          const std::vector<ChildReplacement>& rebuilds, std::uint64_t& nodes) {
  std::uint64_t elements = 0, bytes = 0;
  nodes = 0;
  for (const ChildReplacement& r : rebuilds) {
    const tansy::NodeList* kids = node_children(tree, r.new_parent);
    if (!kids) return false;
    for (std::size_t k = 0; k < r.changed.size() && k < kids->size(); ++k) {
      if (!r.changed[k]) continue;
      const tansy::NodeIndex child = (*kids)[k];
      const tansy::ElementCount count = tansy::parse_tree_count_elements(tree.nodes.data(), tree.nodes.size(), child);
      elements += count.elements;
      nodes += count.nodes + 1;
      bytes += subtree_text_bytes(tree, child);
    }
  }
  return static_cast<std::uint64_t>(std::max(doc.build_count, 0)) + elements <= kMaxTagElements &&
         static_cast<std::uint64_t>(std::max(doc.piece_count, 0)) + bytes <= kMaxTextPieces;
}

std::vector<ElementId> chain_of(const Document& doc, std::optional<ElementId> id) {
  std::vector<ElementId> chain;
  for (std::optional<ElementId> at = id; at; at = document_element(doc, *at).parent) chain.push_back(*at);
  return chain;
}

void hold(Document& doc, ElementId id) {
  Element& e = document_element(doc, id);
  if (!e.counted) return;
  if (e.holder_count == std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("element holder count overflow");
  ++e.holder_count;
}

std::optional<ElementId> first_attached(const Document& doc, const std::vector<ElementId>& chain) {
  for (const ElementId id : chain) {
    if (elements_attached(doc, {id})) return id;
  }
  return std::nullopt;
}

std::int32_t element_depth(const Document& doc, ElementId id) {
  std::int32_t depth = 1;
  for (std::optional<ElementId> up = document_element(doc, id).parent; up; up = document_element(doc, *up).parent) {
    ++depth;
  }
  return depth;
}

// The old children the replacement keeps no place for leave the tree: their
// attribute values (long data: sources among them) are given up before the
// new subtrees are built, so the old and new values are not held at once.
// Counted elements (hover and active holds) keep theirs.
void release_replaced_attributes(Document& doc, const ChildList& old, const ChildReplacement& r,
                                 std::optional<ElementId> before, std::optional<ElementId> after) {
  std::set<ElementId> kept;
  if (before) kept.insert(*before);
  if (after) kept.insert(*after);
  for (std::size_t k = 0; k < r.child_ids.size(); ++k) {
    if (k >= r.changed.size() || !r.changed[k]) kept.insert(r.child_ids[k].begin(), r.child_ids[k].end());
  }
  std::vector<ElementId> pending;
  for (const ElementId c : old) {
    if (!kept.count(c)) pending.push_back(c);
  }
  while (!pending.empty()) {
    Element& e = document_element(doc, pending.back());
    pending.pop_back();
    if (e.counted) continue;
    e.attributes.clear();
    for (const ElementId c : e.children) {
      if (!kept.count(c)) pending.push_back(c);
    }
  }
}

// Gives E the children the diff asks for: kept elements and subtrees built
// from the new tree, between its generated ::before and ::after boxes.
void rebuild_children(Document& doc, DocumentContainerHandle& ctx, const tansy::HtmlParseOutput& tree,
                      const ChildReplacement& r, std::vector<ElementId>& new_elements,
                      std::vector<ElementId>& created) {
  const ElementId e = r.parent;
  doc.build_depth = element_depth(doc, e);
  const ChildList old = document_element(doc, e).children;
  std::optional<ElementId> before, after;
  if (!old.empty() && generated_as(document_element(doc, old.front()), ElementKind::kBefore, names::kTagBefore)) {
    before = old.front();
  }
  if (!old.empty() && generated_as(document_element(doc, old.back()), ElementKind::kAfter, names::kTagAfter)) {
    after = old.back();
  }
  release_replaced_attributes(doc, old, r, before, after);
  std::vector<ElementId> children;
  if (before) children.push_back(*before);
  const tansy::NodeList* kids = node_children(tree, r.new_parent);
  for (std::size_t k = 0; k < r.child_ids.size(); ++k) {
    if (k >= r.changed.size() || !r.changed[k]) {
      children.insert(children.end(), r.child_ids[k].begin(), r.child_ids[k].end());
      continue;
    }
    if (!kids || k >= kids->size()) continue;
    std::vector<ElementId> built;
    build_element_subtree(doc, ctx, tree, (*kids)[k], built, true);
    for (const ElementId b : built) {
      if (document_element(doc, b).is_tag()) new_elements.push_back(b);
      created.push_back(b);
    }
    children.insert(children.end(), built.begin(), built.end());
  }
  if (after && after != before) children.push_back(*after);
  for (const ElementId c : old) {
    if (std::find(children.begin(), children.end(), c) == children.end()) document_element(doc, c).parent.reset();
  }
  for (const ElementId c : children) document_element(doc, c).parent = e;
  document_element(doc, e).children.assign(children.begin(), children.end());
}

// Matches the sheets against the new subtrees, with the element set-up and
// the inline styles between the default sheet and the page's sheets, as a
// fresh build does.
void style_new_elements(Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& new_elements) {
  const StyleSheet* sheets[] = {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet};
  for (std::size_t s = 0; s < 3; ++s) {
    if (s == 1) {
      for (const ElementId id : new_elements) element_init(doc, ctx, id);
      apply_pending_declarations(doc, ctx);
    }
    const std::vector<std::shared_ptr<CssSelector>> rules = sheets[s]->selectors;
    if (rules.empty()) continue;
    for (const ElementId id : new_elements) apply_style_sheets_to_subtree(doc, ctx, id, rules);
  }
}

}  // namespace

bool PatchMorphServices::text_fit_pieces(const Document& doc, DocumentContainerHandle& ctx,
                                         const std::vector<ElementId>& ids, std::string_view text,
                                         std::vector<std::string>& pieces) {
  // Reads the document only.
  return text_hole_words_match(const_cast<Document&>(doc), ctx, ids, text, pieces);
}

bool PatchMorphServices::element_update_in_place(const Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                                 std::string_view tag_name, bool svg,
                                                 const std::map<std::string, std::string>& attributes,
                                                 bool inside_select_or_rebuilding) {
  // Writes only the selector summary the document caches.
  return element_attribute_change_is_light(const_cast<Document&>(doc), ctx, id, std::string(tag_name), svg,
                                           attributes, inside_select_or_rebuilding);
}

bool PatchMorphServices::rule_selects_style_attribute(StringIdTable& names, const CssSelector& selector) {
  return selector_tests_style_attribute(names, selector);
}

bool PatchMorphServices::style_change_matters_to_generated_content(std::string_view old_style,
                                                                   std::string_view new_style) {
  return style_change_width_only(old_style, new_style);
}

bool update_document_by_diff(Document& doc, DocumentContainerHandle& ctx, const cstd::SharedText& markup, bool& changed) {
  const UpdateScope scope(doc);
  advance_rule_cache_generation(doc);
  doc.changed_elements.clear();
  doc.repaint_list.clear();
  doc.repaint_listed = 1;
  doc.layout_clean = 0;
  doc.laid_out = false;
  if (doc.root_item && ctx.release_option != 0) render_box_snapshot(doc);
  advance_layout_serial(doc);
  if (doc.restyle_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("restyle count overflow");
  ++doc.restyle_count;

  if (!doc.parse_tree || !doc.root || !doc.updatable || doc.diff_disabled || !(ctx.patch.diff_updates & 1)) {
    return false;
  }
  const std::int32_t flags = selector_dependency_flags(doc, ctx.names);
  if (flags & 4) return false;
  if (text_mentions_counter(markup)) return false;

  // The tree keeps its own characters and source offsets, its long values
  // as views of the caller's text, which the document holds once it is kept.
  tansy::HtmlParseOutput tree;
  tansy::tansy_parse_viewing_source(tree, markup.data(), markup.size());
  if (tree.stopped) return false;
  const std::uint32_t old_mode = tansy::node_document(doc.parse_tree->nodes[doc.parse_tree->document]).quirks_mode;
  const std::uint32_t new_mode = tansy::node_document(tree.nodes[tree.document]).quirks_mode;
  if (old_mode != new_mode) return false;
  const tansy::ElementCount size = tansy::parse_tree_count_elements(tree.nodes.data(), tree.nodes.size(), tree.document);
  if (size.elements > static_cast<std::uint32_t>(kMaxTagElements) ||
      size.max_depth >= static_cast<std::uint32_t>(kMaxBuildDepth)) {
    return false;
  }

  tansy::HtmlParseOutput old_tree = document_take_parse_tree(doc);
  PatchMorphServices services;
  MorphContext diff(doc, ctx, old_tree, doc.html, tree, markup, services);
  diff.rebuild_siblings = (flags & 1) != 0;
  diff.keys_disabled = (flags & 3) != 0;
  const SelectorDependencySummary& deps = doc.dependency_summary;
  diff.keep_head = (flags & 1) == 0 && !deps.counts_after;
  diff.keep_tail = (flags & 1) == 0 && !deps.counts_before;
  diff.head_edge = deps.last_edge;
  diff.tail_edge = deps.first_edge;
  // The diff costs more than a rebuild once it would build and restyle as
  // many nodes as the new tree holds: the rebuild does that once.
  std::uint64_t rebuilt = 0;
  if (!morph_children(diff, old_tree.document, tree.document, false, 0, false) ||
      !rebuilds_fit_budgets(doc, tree, diff.child_replacements, rebuilt) ||
      rebuilt + diff.style_updates.size() + diff.attribute_updates.size() >= size.nodes) {
    doc.parse_tree = std::move(old_tree);
    return false;
  }

  const std::vector<ElementId> hovered = chain_of(doc, doc.hover_target);
  const std::vector<ElementId> held = chain_of(doc, doc.active_target);
  for (const ElementId id : hovered) hold(doc, id);
  for (const ElementId id : held) hold(doc, id);

  // The kept elements and texts come as two lists, each in node order: sorted
  // once, not inserted one by one into the middle of the table.
  std::vector<NodeElementMap::value_type> kept;
  kept.reserve(diff.kept_elements.size() + diff.kept_texts.size());
  for (const MorphKeptElement& k : diff.kept_elements) kept.emplace_back(k.node, SmallVector<ElementId, 4>{k.element});
  for (const MorphKeptText& k : diff.kept_texts)
    kept.emplace_back(k.node, SmallVector<ElementId, 4>(k.elements.begin(), k.elements.end()));
  NodeElementMap node_elements;
  node_elements.assign(std::move(kept));
  std::swap(doc.node_elements, node_elements);

  std::vector<ElementId> restyled, new_elements, created, texted;
  // A style change of properties that keep the boxes restyles without a new
  // render tree, as the same change through a style hole does.
  bool styles_keep_boxes = true;
  for (const MorphStyleUpdate& u : diff.style_updates) {
    const std::map<std::string, std::string>& attributes = document_element(doc, u.element).attributes;
    const auto old_style = attributes.find("style");
    styles_keep_boxes = styles_keep_boxes &&
                        style_change_keeps_boxes(doc, u.element, old_style == attributes.end() ? "" : old_style->second,
                                                 u.style);
    element_set_attribute(doc, ctx.names, u.element, "style", u.style);
    restyled.push_back(u.element);
  }
  for (const MorphTextUpdate& u : diff.text_updates) {
    if (u.pieces.size() > u.elements.size()) kelvo::fatal("a text update has its elements");
    for (std::size_t k = 0; k < u.pieces.size(); ++k) {
      const ElementId id = u.elements[k];
      const ElementKind kind = document_element(doc, id).kind;
      if (kind == ElementKind::kText || kind == ElementKind::kSpace) element_set_text(doc, ctx, id, u.pieces[k]);
      texted.push_back(id);
    }
  }
  bool class_only = (ctx.patch.class_only_restyle & 1) && styles_keep_boxes && diff.child_replacements.empty();

  // What the diff found refers to the new tree only: the old tree and text
  // go as the new text is kept (the tree builder reads tag names from
  // doc.html). The document shares the caller's text, so the tree's views
  // stay where they are.
  diff.old_html = {};
  old_tree = tansy::HtmlParseOutput();
  // The template's holes view the old text; the index is built again below.
  document_drop_template_index(doc);
  doc.html = markup;
  diff.new_html = doc.html;
  doc.record_node_map = true;
  for (const ChildReplacement& r : diff.child_replacements) rebuild_children(doc, ctx, tree, r, new_elements, created);
  doc.record_node_map = false;
  doc.build_depth = 0;

  for (const MorphAttributeUpdate& u : diff.attribute_updates) {
    std::map<std::string, std::string> attributes = u.attributes;
    // The list numbering's ordinal is no markup attribute; the marker keeps it.
    if (const auto index = document_element(doc, u.element).attributes.find("list_index");
        index != document_element(doc, u.element).attributes.end()) {
      attributes.insert_or_assign("list_index", index->second);
    }
    const bool light = element_refill_attributes(doc, ctx, u.element, attributes, class_only, nullptr);
    restyled.push_back(u.element);
    class_only = class_only && light;
  }

  const bool updated = !diff.style_updates.empty() || !diff.child_replacements.empty() ||
                       !diff.attribute_updates.empty() || !diff.text_updates.empty();
  if (updated) {
    style_new_elements(doc, ctx, new_elements);
    restyle_after_patch(doc, ctx, restyled, created, class_only, texted, {}, {}, {});
    if (class_only) render_items_reset_boxes(doc, ctx.release_option != 0);
    document_set_hover_target(doc, first_attached(doc, hovered));
    document_set_active_target(doc, first_attached(doc, held));
  }
  doc.parse_tree = std::move(tree);
  document_build_template_index(doc);
  changed = updated;

  for (const ElementId id : held) element_release(doc, id);
  for (const ElementId id : hovered) element_release(doc, id);
  return true;
}

}  // namespace folia
