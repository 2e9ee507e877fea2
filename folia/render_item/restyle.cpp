#include "folia/render_item/restyle.h"

#include <algorithm>
#include <utility>

#include "folia/css/component.h"
#include "folia/css/declaration.h"
#include "folia/css/stylesheet.h"
#include "folia/element/apply_rules.h"
#include "folia/element/generated_content.h"
#include "folia/element/match.h"
#include "folia/element/pending.h"
#include "folia/element/style_subtree.h"
#include "folia/element/tree_ops.h"
#include "folia/patch/attribute_refill.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/render_tree.h"

namespace folia {

void document_add_sheet(Document& doc, DocumentContainerHandle& handle, StyleSheet& sheet, std::string_view text,
                        const std::string& base_url, std::shared_ptr<MediaList> media, float root_font_size) {
  SheetContext context(handle.names, &handle.container);
  context.quirks = doc.quirks;
  context.features = doc.media;
  context.root_font_size = root_font_size;
  if (media) context.media_lists.insert(context.media_lists.begin(), media);
  css_parse_stylesheet(sheet, text, base_url, context, std::move(media), true);
  for (const std::shared_ptr<MediaList>& list : context.media_lists) {
    if (std::find(doc.media_lists.begin(), doc.media_lists.end(), list) == doc.media_lists.end()) {
      doc.media_lists.push_back(list);
    }
  }
}

bool update_media_lists(Document& doc, StringIdTable& names) {
  if (++doc.media_generation == 0) doc.media_generation = 1;
  bool changed = false;
  for (const std::shared_ptr<MediaList>& list : doc.media_lists) {
    if (!list) continue;
    const bool matches = media_list_matches(*list, names, doc.media);
    changed = changed || matches != list->matches;
    list->matches = matches;
  }
  return changed;
}

RestyleScope::RestyleScope(Document& doc) : doc_(doc) {
  if (doc.restyle_depth == 0 && doc.sheet_apply_depth == 0 && doc.patch_depth == 0) {
    doc.match_steps = 0;
    doc.sibling_index.forget();
    doc.var_budget = {};
  }
  ++doc.restyle_depth;
}

RestyleScope::~RestyleScope() { --doc_.restyle_depth; }

namespace {

MatchContext match_context(Document& doc, DocumentContainerHandle& handle) {
  return MatchContext{doc, handle.names, &doc.match_steps, handle.short_circuit_combinators,
                      doc.sheet_apply_depth > 0 && handle.uncharged_sibling_scans, &doc.sibling_index};
}

bool is_text_run(const Document& doc, ElementId id) {
  return document_element(doc, id).computed.read().display == Display::kInlineText;
}

// The element's attribute declarations, parsed again from their queue.
void reparse_pending(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  const std::vector<PendingDeclaration> entries(
      document_element(doc, id).pending_declarations.begin(),
      document_element(doc, id).pending_declarations.begin() +
          static_cast<long>(std::min<std::uint64_t>(document_element(doc, id).pending_applied,
                                                    document_element(doc, id).pending_declarations.size())));
  for (const PendingDeclaration& entry : entries) pending_declaration_parse(doc, handle, id, entry);
}

// Whether a declaration of the style may change a box's size or place
// (anything beyond the paint-only properties; a property's raw text counts
// as the property).
bool reaches_layout(StringIdTable& names, const Style& style) {
  const RawPropertyTable& raw = css_raw_property_table(names);
  return std::any_of(style.values.begin(), style.values.end(), [&](const auto& v) {
    const SharedName held = names.name(v.first);
    std::string_view name = *held;
    if (raw.raw_ids.contains(v.first) && name.starts_with(kRawPropertyPrefix)) name.remove_prefix(kRawPropertyPrefix.size());
    // The longhands of the background and decoration shorthands paint only.
    return !light_property(name) && !name.starts_with("background-") && !name.starts_with("text-decoration");
  });
}

void apply_entry(Document& doc, DocumentContainerHandle& handle, ElementId id, std::size_t index,
                 const MatchContext& match) {
  const std::shared_ptr<CssSelector> rule = document_element(doc, id).matched_rules[index].rule;
  document_element(doc, id).matched_rules[index].applied = false;
  if (!rule || !rule->style || (rule->media && !rule->media->matches)) return;
  const std::uint32_t flags = element_match_selector(match, id, *rule, false);
  if (flags == 0) return;
  if ((flags & kUnevaluated) && element_match_selector(match, id, *rule, true) == 0) return;
  const Element& e = document_element(doc, id);
  if (flags & (kForBefore | kForAfter)) {
    // The existing box takes the rule again; the entry records the match.
    const bool after = (flags & kForAfter) != 0;
    document_element(doc, id).matched_rules[index].applied = true;
    if (e.children.empty()) return;
    const ElementId box = after ? e.children.back() : e.children.front();
    const Element& b = document_element(doc, box);
    if (b.is_tag() && b.tag_name == (after ? names::kTagAfter : names::kTagBefore)) {
      pseudo_apply_content(doc, handle, box, *rule->style);
    }
    return;
  }
  if (e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter) {
    pseudo_apply_content(doc, handle, id, *rule->style);
  } else {
    element_add_style(doc, handle, id, *rule->style);
  }
  document_element(doc, id).matched_rules[index].applied = true;
}

bool targets_generated_box(const CssSelector& rule) {
  return std::any_of(rule.simple.begin(), rule.simple.end(),
                     [](const CssSimpleSelector& s) { return s.kind == CssSimpleSelector::kPseudoElement; });
}

}  // namespace

// The element's recorded rules matched again with its pseudo-classes. A
// ::before or ::after rule of an element changes when it starts or stops
// matching; on the box itself such rules never count.
bool matched_rules_changed(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  const Element& e = document_element(doc, id);
  if (!e.is_tag()) return false;
  const bool box = e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter;
  const MatchContext match = match_context(doc, handle);
  // Matching reads the document and changes no element, so the list is read in place.
  for (const MatchedRule& m : e.matched_rules) {
    if (!m.rule || (m.rule->media && !m.rule->media->matches)) continue;
    const std::uint32_t r = element_match_selector(match, id, *m.rule, true);
    const bool generated = !box && targets_generated_box(*m.rule);
    const bool flipped =
        generated ? (r != 0) != m.applied : (r == kMatched && !m.applied) || (r == 0 && m.applied);
    if (flipped) return true;
  }
  return false;
}

namespace {

// The element's ::before and ::after boxes made or removed as its matched
// rules now give them content, before the rules are applied to them.
bool settle_generated_boxes(Document& doc, ElementId id, const MatchContext& match) {
  const Element& e = document_element(doc, id);
  if (e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter) return false;
  bool matched[2] = {false, false};
  const Style* content[2] = {nullptr, nullptr};
  bool any = false;
  for (const MatchedRule& m : e.matched_rules) {
    if (!m.rule || !m.rule->style || (m.rule->media && !m.rule->media->matches) || !targets_generated_box(*m.rule))
      continue;
    any = true;
    const std::uint32_t flags = element_match_selector(match, id, *m.rule, true);
    if (!(flags & (kForBefore | kForAfter))) continue;
    const int side = (flags & kForAfter) ? 1 : 0;
    matched[side] = true;
    if (m.rule->style->find(names::kContent)) content[side] = m.rule->style.get();
  }
  if (!any) return false;
  bool changed = element_settle_generated_box(doc, id, false, matched[0], content[0]);
  changed |= element_settle_generated_box(doc, id, true, matched[1], content[1]);
  return changed;
}

// apply_entry, noting a layout due when the entry starts or stops applying
// a rule that reaches past paint.
void apply_entry_noted(Document& doc, DocumentContainerHandle& handle, ElementId id, std::size_t index,
                       const MatchContext& match) {
  const bool was = document_element(doc, id).matched_rules[index].applied;
  apply_entry(doc, handle, id, index, match);
  const MatchedRule& m = document_element(doc, id).matched_rules[index];
  if (m.applied != was && m.rule && m.rule->style && reaches_layout(handle.names, *m.rule->style)) {
    doc.restyle_layout_due = true;
  }
}

// The rectangles of the element's live render items in document
// coordinates: fragments when it has them, else the border box.
void report_item_rects(const Document& doc, const DocumentContainer& container, ElementId id,
                       const std::function<void(const Rect&)>& on_rect) {
  for (const RenderItemRef ref : document_element(doc, id).render_items) {
    const RenderItem* item = doc.render_items.get(ref);
    if (!item) continue;
    const std::array<float, 4> pos = render_item_position(doc, container, ref);
    if (!item->fragments.empty()) {
      float ox = pos[0] - item->x, oy = pos[1] - item->y;
      if (item->scroll) {
        ox -= item->scroll->values[6];
        oy -= item->scroll->values[7];
      }
      for (const RenderRect& f : item->fragments) on_rect(Rect{f.x + ox, f.y + oy, f.width, f.height});
      continue;
    }
    const float left = item->padding_left + item->border_left, top = item->padding_top + item->border_top;
    on_rect(Rect{pos[0] - left, pos[1] - top, pos[2] + left + item->padding_right + item->border_right,
                 pos[3] + top + item->padding_bottom + item->border_bottom});
  }
}

}  // namespace

void report_element_rects(Document& doc, DocumentContainerHandle& handle, ElementId id,
                          const std::function<void(const Rect&)>& on_rect) {
  if (!on_rect) return;
  // SVG content has no boxes of its own: its root draws it, so the root's
  // box is what is painted again.
  if (doc.has_svg && document_element(doc, id).render_items.empty()) {
    if (const std::optional<ElementId> root = outermost_svg_root(doc, id); root && *root != id) {
      report_item_rects(doc, handle.container, *root, on_rect);
      return;
    }
  }
  report_item_rects(doc, handle.container, id, on_rect);
  for (const ElementId child : document_element(doc, id).children) {
    report_item_rects(doc, handle.container, child, on_rect);
  }
}

void reapply_rules(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  Element& e = document_element(doc, id);
  e.declarations.values.clear();
  e.declarations.counter = 0;
  e.increment_applications = 0;
  const MatchContext match = match_context(doc, handle);
  if (settle_generated_boxes(doc, id, match)) doc.restyle_layout_due = true;
  const std::size_t n = e.matched_rules.size();
  // The order of creation: user-agent rules, the attributes, then the page's and user rules.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& rule = document_element(doc, id).matched_rules[i].rule;
    if (rule && rule->origin == 0) apply_entry_noted(doc, handle, id, i, match);
  }
  reparse_pending(doc, handle, id);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& rule = document_element(doc, id).matched_rules[i].rule;
    if (!rule || rule->origin != 0) apply_entry_noted(doc, handle, id, i, match);
  }
  element_refresh_quote_boxes(doc, handle, id);
}

void reapply_rules_subtree(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  if (!document_element(doc, id).is_tag()) return;
  RestyleScope scope(doc);
  document_element(doc, id).base_style_saved = false;
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    const ElementId child = document_element(doc, id).children[i];
    if (!is_text_run(doc, child)) reapply_rules_subtree(doc, handle, child);
  }
  reapply_rules(doc, handle, id);
}

namespace {

// restyle_subtree below its scope: one scope covers the whole walk, as only
// whether a restyle runs is read from the depth.
bool restyle_walk(Document& doc, DocumentContainerHandle& handle, ElementId id,
                  const std::function<void(const Rect&)>& on_rect) {
  if (is_text_run(doc, id)) return false;
  bool changed = false;
  if (matched_rules_changed(doc, handle, id)) {
    if (doc.restyle_log) doc.restyle_log->push_back(id);
    report_element_rects(doc, handle, id, on_rect);
    reapply_rules_subtree(doc, handle, id);
    style_subtree(doc, handle, id, true);
    changed = true;
  }
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    if (restyle_walk(doc, handle, document_element(doc, id).children[i], on_rect)) changed = true;
  }
  return changed;
}

}  // namespace

bool restyle_subtree(Document& doc, DocumentContainerHandle& handle, ElementId id,
                     const std::function<void(const Rect&)>& on_rect) {
  RestyleScope scope(doc);
  const bool due = std::exchange(doc.restyle_layout_due, false);
  const bool changed = restyle_walk(doc, handle, id, on_rect);
  if (changed) {
    for (const ElementId box : document_refresh_generated_text(doc, handle)) style_subtree(doc, handle, box, true);
  }
  // Boxes that change size, place or kind: the render tree is built again
  // now, and the flag stays for the layout that follows.
  if (doc.restyle_layout_due) build_render_tree(doc, handle);
  doc.restyle_layout_due = doc.restyle_layout_due || due;
  return changed;
}

bool document_media_changed(Document& doc, DocumentContainerHandle& handle) {
  if (++doc.media_generation == 0) doc.media_generation = 1;
  doc.media = handle.container.get_media_features();
  if (!update_media_lists(doc, handle.names) || !doc.root) return false;
  reapply_rules_subtree(doc, handle, *doc.root);
  static_cast<void>(document_refresh_generated_text(doc, handle));
  style_subtree(doc, handle, *doc.root, true);
  build_render_tree(doc, handle);
  return true;
}

}  // namespace folia
