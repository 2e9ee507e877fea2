#include "folia/render_item/anonymous.h"

#include <string>
#include <utility>
#include <vector>

#include "folia/element/cascade_style.h"
#include "folia/render_item/render_tree.h"
#include "folia/style/declarations.h"

namespace folia {

namespace {

DeclarationCache& declaration_cache(Document& doc, DocumentContainerHandle& handle) {
  if (handle.declaration_cache) return *handle.declaration_cache;
  if (!doc.declaration_cache) doc.declaration_cache = std::make_shared<DeclarationCache>();
  return *doc.declaration_cache;
}

Style parse_style_text(Document& doc, DocumentContainerHandle& handle, std::string_view style_text) {
  Style style;
  style_add_declarations(style, handle.names, declaration_cache(doc, handle), style_text, &handle.container);
  return style;
}

// The declarations of an anonymous element's style text. In a render tree
// build each text is parsed once and its declarations copied for every
// further element: nothing a parse reads (the text, the name table, the
// container) changes while the tree is built.
Style anonymous_declarations(Document& doc, DocumentContainerHandle& handle, std::string_view style_text) {
  RenderArena& arena = doc.render_items;
  if (!handle.parse_anonymous_styles_once || !arena.in_build) return parse_style_text(doc, handle, style_text);
  for (const auto& [text, style] : arena.anonymous_declarations) {
    if (text == style_text) return style;
  }
  Style style = parse_style_text(doc, handle, style_text);
  arena.anonymous_declarations.emplace_back(std::string(style_text), style);
  return style;
}

// White-space runs and nodes that never render sit between table parts
// without breaking them up.
bool is_filler(const Document& doc, ElementId element) {
  const Element& e = document_element(doc, element);
  if (e.kind == ElementKind::kComment) return true;
  // White space kept by its white-space value is content.
  return e.kind == ElementKind::kSpace && white_space_collapses(e.computed.read().white_space);
}

}  // namespace

ElementId create_anonymous_element(Document& doc, DocumentContainerHandle& handle, ElementId parent,
                                   std::string_view style_text) {
  RenderArena& arena = doc.render_items;
  ElementId id;
  if (!arena.free_elements.empty()) {
    id = arena.free_elements.back();
    arena.free_elements.pop_back();
  } else {
    id = element_create(doc, ElementKind::kGeneric);
  }
  element_set_style(doc, id, anonymous_declarations(doc, handle, style_text));
  Element& e = document_element(doc, id);
  e.is_anonymous = true;
  e.parent = parent;
  const Element& owner = document_element(doc, parent);
  if (owner.is_anonymous) arena.anonymous_children[parent].push_back(id);
  const std::uint64_t parent_serial = owner.computed.read().style_serial;
  if (auto hit = arena.anonymous_styles.find(AnonymousStyleProbe{parent_serial, style_text});
      hit != arena.anonymous_styles.end()) {
    document_element(doc, id).computed.set(hit->second, doc.style_writes);
    return id;
  }
  element_cascade_style(doc, handle, id);
  // Serials only grow, so old entries never hit again once their parents
  // are restyled; the map is emptied once it holds a style per element.
  if (arena.anonymous_styles.size() >= doc.elements.size()) arena.anonymous_styles.clear();
  arena.anonymous_styles.emplace(AnonymousStyleKey{parent_serial, std::string(style_text)},
                                 document_element(doc, id).computed.ref());
  return id;
}

RenderItemRef create_anonymous_table_box(Document& doc, DocumentContainerHandle& handle, ElementId parent,
                                         std::string_view display_text, bool as_parent) {
  const ElementId id = create_anonymous_element(doc, handle, parent, "display:" + std::string(display_text));
  const Display display = element_display(doc, id);
  RenderItemKind kind = RenderItemKind::kTablePart;
  if (as_parent) {
    if (display == Display::kTable || display == Display::kInlineTable) kind = RenderItemKind::kTable;
    if (display == Display::kTableRow) kind = RenderItemKind::kTableRow;
  } else if (display == Display::kTableCell) {
    kind = RenderItemKind::kBlock;
    element_set_tag_name(doc, handle.names, id, "table_cell");
  } else if (display == Display::kTableRow) {
    kind = RenderItemKind::kTableRow;
  }
  return render_item_new(doc, handle.container, kind, id);
}

void ensure_table_parent(Document& doc, DocumentContainerHandle& handle, RenderItemRef item, Display display,
                         std::string_view display_text) {
  RenderArena& arena = doc.render_items;
  const RenderItem* it = arena.get(item);
  if (!it || !it->parent) return;
  ++arena.tree_changes;
  const RenderItemRef parent = *it->parent;
  const RenderItem* p = arena.get(parent);
  if (!p) return;
  const Display have = element_display(doc, p->element);
  if (have == display) return;
  // A row's parent may be any kind of row group.
  if (display == Display::kTableRowGroup &&
      (have == Display::kTableHeaderGroup || have == Display::kTableFooterGroup)) {
    return;
  }
  const ElementId parent_element = p->element;
  const Display own = element_display(doc, it->element);

  const std::vector<RenderItemRef> siblings = p->children;
  std::size_t at = 0;
  while (at < siblings.size() && siblings[at] != item) ++at;
  if (at == siblings.size()) return;
  const auto joins = [&](RenderItemRef r) {
    const RenderItem* s = arena.get(r);
    if (!s) return false;
    const Display d = element_display(doc, s->element);
    if (is_filler(doc, s->element) || d == Display::kNone || d == own) return true;
    // Every table part beside it goes into the same anonymous table.
    return display == Display::kTable && d >= Display::kTableCaption && d <= Display::kTableRowGroup;
  };
  std::size_t first = at, end = at + 1;
  while (first > 0 && joins(siblings[first - 1])) --first;
  while (end < siblings.size() && joins(siblings[end])) ++end;
  // Outside a table, white space before the first part and after the last
  // is not between two of them: it stays the parent's.
  const bool tabular = have == Display::kTable || have == Display::kInlineTable || have == Display::kTableRow ||
                       have == Display::kTableRowGroup || have == Display::kTableHeaderGroup ||
                       have == Display::kTableFooterGroup;
  if (!tabular) {
    while (first < at && is_filler(doc, arena.get(siblings[first])->element)) ++first;
    while (end > at + 1 && is_filler(doc, arena.get(siblings[end - 1])->element)) --end;
  }
  // The table made for parts inside an inline box is an inline-level one.
  if (display == Display::kTable && have == Display::kInline) display_text = "inline-table";

  const RenderItemRef box = create_anonymous_table_box(doc, handle, parent_element, display_text, true);
  for (std::size_t i = first; i < end; ++i) render_item_append_child(arena, box, siblings[i]);
  std::vector<RenderItemRef> removed = render_item_drain_children(arena, parent, first, end);
  RenderItem* owner = arena.get(parent);
  owner->children.insert(owner->children.begin() + static_cast<std::ptrdiff_t>(first), box);
  RenderItem* b = arena.get(box);
  b->refcount += 2;  // the parent's entry and the fix-up list's
  b->parent = parent;
  for (RenderItemRef r : removed) render_item_release(doc, r);
  doc.table_fixup_items.push_back(box);
}

void wrap_children_in_table_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef item, Display display,
                                std::string_view display_text) {
  RenderArena& arena = doc.render_items;
  const RenderItem* it = arena.get(item);
  if (!it) return;
  ++arena.tree_changes;
  const ElementId element = it->element;
  const bool captions_stay = display == Display::kTableRowGroup;

  std::optional<std::size_t> start;  // the pending run's first position
  std::vector<RenderItemRef> run;
  // Moves the run into a new box at its first position. Only the run's own
  // entries leave the children: a caption passed over inside the run stays
  // where it is, and the entries behind it that joined go with the box.
  const auto end_run = [&](std::size_t end) {
    const RenderItemRef box = create_anonymous_table_box(doc, handle, element, display_text, false);
    for (RenderItemRef r : run) render_item_append_child(arena, box, r);
    RenderItem* b = arena.get(box);
    b->refcount += 2;  // the item's entry and the fix-up list's
    b->parent = item;
    doc.table_fixup_items.push_back(box);
    RenderItem* owner = arena.get(item);
    std::vector<RenderItemRef> kept;
    std::vector<RenderItemRef> removed;
    kept.reserve(owner->children.size() + 1);
    for (std::size_t i = 0; i < owner->children.size(); ++i) {
      if (i == *start) kept.push_back(box);
      const RenderItemRef r = owner->children[i];
      const RenderItem* c = arena.get(r);
      const bool moved = i >= *start && i < end && c && c->parent == box;
      (moved ? removed : kept).push_back(r);
    }
    owner->children = std::move(kept);
    for (RenderItemRef r : removed) render_item_release(doc, r);
    const std::size_t next = *start + 1;
    start.reset();
    run.clear();
    return next;
  };

  std::size_t pos = 0;
  while (true) {
    const RenderItem* owner = arena.get(item);
    if (pos >= owner->children.size()) break;
    const RenderItemRef child = owner->children[pos];
    const RenderItem* c = arena.get(child);
    if (!c) {
      ++pos;
      continue;
    }
    Display d = element_display(doc, c->element);
    // Header and footer groups are row groups of a table too.
    if (captions_stay && (d == Display::kTableHeaderGroup || d == Display::kTableFooterGroup)) {
      d = Display::kTableRowGroup;
    }
    const bool filler = is_filler(doc, c->element) || d == Display::kNone;
    // Captions and column elements stay the table's own children.
    const bool caption = captions_stay && (d == Display::kTableCaption || d == Display::kTableColumnGroup ||
                                           d == Display::kTableColumn);
    if (!start) {
      if (d != display && !filler && !caption) {
        start = pos;
        run.push_back(child);
      }
      ++pos;
    } else if (d == display) {
      pos = end_run(pos);
    } else {
      if (!caption) run.push_back(child);
      ++pos;
    }
  }
  if (start) end_run(arena.get(item)->children.size());
}

void element_release_render_item(Document& doc, ElementId element) {
  if (element >= doc.elements.size()) return;
  Element& e = document_element(doc, element);
  if (!e.is_anonymous || e.anonymous_render_count == 0) return;
  if (--e.anonymous_render_count != 0) return;
  element_record_reset(doc, element, ElementKind::kGeneric);
  RenderArena& arena = doc.render_items;
  arena.free_elements.push_back(element);
  auto entry = arena.anonymous_children.find(element);
  if (entry == arena.anonymous_children.end()) return;
  const std::vector<ElementId> made = std::move(entry->second);
  arena.anonymous_children.erase(entry);
  for (ElementId child : made) {
    Element& c = document_element(doc, child);
    if (c.is_anonymous && c.anonymous_render_count > 0 && c.parent == element) c.parent.reset();
  }
}

}  // namespace folia
