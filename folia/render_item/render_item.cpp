/*
 * Makes, changes and frees render items in the slots of the document's arena, and edits the lists
 * that link them. A reference is a slot index with a generation; freeing a slot changes its
 * generation, so a reference to the next item there differs from the old one. Items are held by
 * counts: putting one in a child list adds a count, and the release of the last one frees the item
 * and goes on to what it held.
 */
#include "folia/render_item/render_item.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "folia/document/document.h"
#include "folia/render_item/anonymous.h"

namespace folia {

namespace {

// Stops at the largest count instead of wrapping to 0, which a release would take for an item
// nobody else holds.
void count_up(RenderItem& item) {
  if (item.refcount != std::numeric_limits<std::uint32_t>::max()) ++item.refcount;
}

void take(RenderArena& arena, RenderItemRef ref) {
  if (RenderItem* item = arena.get(ref)) count_up(*item);
}

// No count changes: the references pass to `to`, and whoever empties it must release each one.
template <class List>
void move_refs(List& from, std::vector<RenderItemRef>& to) {
  to.insert(to.end(), from.begin(), from.end());
  from.clear();
}

// Gives a fresh item, which holds no kind record, the record of its kind;
// an empty text or inline record left by the slot's last item is taken
// instead of a new one.
void give_kind_record(RenderArena& arena, RenderItem& item, RenderItemKind kind, PooledPtr<TextRun>& spare_text,
                      PooledPtr<InlineContext>& spare_inline) {
  switch (kind) {
    case RenderItemKind::kTable: item.box_records.write().table_grid = std::make_unique<TableGridHolder>(); break;
    case RenderItemKind::kText: item.text_run = spare_text ? std::move(spare_text) : arena.text_runs.make(); break;
    case RenderItemKind::kInlineContext:
      item.inline_context = spare_inline ? std::move(spare_inline) : arena.inline_contexts.make();
      break;
    case RenderItemKind::kFlex: item.box_records.write().flex_lines = std::make_unique<std::vector<FlexLine>>(); break;
    default: break;
  }
}

// The box edges (margins, paddings, borders) an item keeps across a change
// of kind, in the item's field order.
using BoxEdges = std::array<float, 12>;
BoxEdges box_edges_of(const RenderItem& it) {
  return {it.margin_left,  it.margin_right,  it.margin_top,  it.margin_bottom, it.padding_left, it.padding_right,
          it.padding_top,  it.padding_bottom, it.border_left, it.border_right,  it.border_top,   it.border_bottom};
}
// Reads the places in the order `box_edges_of` writes them: 0 to 3 margins, 4 to 7 paddings, 8 to
// 11 borders. The two must change together.
void set_box_edges(RenderItem& it, const BoxEdges& e) {
  it.margin_left = e[0], it.margin_right = e[1], it.margin_top = e[2], it.margin_bottom = e[3];
  it.padding_left = e[4], it.padding_right = e[5], it.padding_top = e[6], it.padding_bottom = e[7];
  it.border_left = e[8], it.border_right = e[9], it.border_top = e[10], it.border_bottom = e[11];
}

// Moves every reference the item holds onto `work`, emptying its lists.
void take_held_refs(RenderItem& item, std::vector<RenderItemRef>& work) {
  // The parent link is not among them, since attaching a child sets it without counting the
  // parent.
  move_refs(item.children, work);
  move_refs(item.positioned, work);
  if (item.text_run) move_refs(item.text_run->pieces, work);
  if (item.box_records.read().table_grid && item.box_records.read().table_grid->grid) table_grid_take_refs(*item.box_records.read().table_grid->grid, work);
  if (item.box_records.read().flex_lines) {
    for (FlexLine& line : *item.box_records.read().flex_lines) {
      for (FlexItem& fi : line.items) work.push_back(fi.item);
      line.items.clear();
    }
  }
}

// The root element's font size for rem, as box edges resolve it.
float root_font_size(const Document& doc) {
  if (doc.elements.empty()) return 0;
  const CssLength& size = document_element(doc, 0).computed.read().font_size;
  if (size.is_keyword) return 0;
  if (size.calc) {
    float v = css_length_to_px(*size.calc, nullptr, 0);
    return std::isfinite(v) ? v : 0;
  }
  return size.value;
}

}  // namespace

std::size_t RenderArena::live_count() const {
  return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const RenderItem& i) { return i.live; }));
}

// The item comes back attached to nothing and its count not raised: the caller attaches it or
// gives it to `render_item_discard`. An element index past the end is accepted and leaves the
// edges at their initial values.
RenderItemRef render_item_new(Document& doc, const DocumentContainer& container, RenderItemKind kind,
                              std::uint32_t element) {
  RenderArena& arena = doc.render_items;
  ++arena.change_count;
  ++arena.tree_changes;
  std::uint32_t index;
  std::uint32_t generation = 0;
  PooledPtr<TextRun> spare_text;
  PooledPtr<InlineContext> spare_inline;
  if (!arena.free_slots.empty()) {
    index = arena.free_slots.back();
    arena.free_slots.pop_back();
    RenderItem& slot = arena.slots[index];
    // Read before the slot is rebuilt, which would reset it and let the new reference equal an old
    // one.
    generation = slot.generation;
    // The lists of a free slot are empty; their storage is kept for the
    // next item instead of being freed and allocated again.
    auto children = std::move(slot.children);
    auto positioned = std::move(slot.positioned);
    auto fragments = std::move(slot.fragments);
    spare_text = std::move(slot.text_run);
    spare_inline = std::move(slot.inline_context);
    std::destroy_at(&slot);
    std::construct_at(&slot);
    slot.children = std::move(children);
    slot.positioned = std::move(positioned);
    slot.fragments = std::move(fragments);
  } else {
    index = static_cast<std::uint32_t>(arena.slots.size());
    arena.slots.emplace_back();
  }
  RenderItem& item = arena.slots[index];
  item.generation = generation;
  item.live = 1;
  item.kind = kind;
  item.element = element;
  if (element < doc.elements.size()) {
    Element& owner = document_element(doc, element);
    if (owner.is_anonymous) ++owner.anonymous_render_count;
    RenderArena::EdgeMemo& memo = arena.edge_memo;
    const bool remember = arena.in_build && memo.enabled;
    const ComputedStyleRef& style = owner.computed.ref();
    if (remember) {
      for (const RenderArena::EdgeMemo::Entry& entry : memo.entries) {
        // A style is matched by its record, not its contents, so an equal style in another record
        // is resolved again. A hit returns early and must therefore give the kind record here.
        if (entry.style.same_record(style)) {
          set_box_edges(item, entry.edges);
          give_kind_record(arena, item, kind, spare_text, spare_inline);
          return RenderItemRef{index, generation};
        }
      }
    }
    const ComputedStyle& s = style.read();
    const FontMetrics& font = s.font.metrics;
    // Most edges are 0, which every unit but calc() keeps at 0: that test
    // stays in line, and the units context is made for the first edge that
    // is not.
    std::optional<UnitsContext> units;
    const auto resolve = [&](const CssLength& l) __attribute__((noinline)) {
      if (!units) {
        units = layout_units_context(doc, container);
        units->root_font_size = root_font_size(doc);
      }
      return layout_resolve_length_clamped(*units, l, font, 0);
    };
    const auto px = [&](const CssLength& l) __attribute__((always_inline)) {
      // A keyword, such as an `auto` margin, counts as 0 here.
      if (l.is_keyword || (l.unit != unit::kCalc && l.value == 0)) return 0.0f;
      return resolve(l);
    };
    render_item_set_edges(item, s, px, true);
    if (remember) {
      RenderArena::EdgeMemo::Entry& entry = memo.entries[memo.next];
      entry.style = style;
      entry.edges = box_edges_of(item);
      // The entries are a ring: after the last comes entry 0, so a new style overwrites the one
      // stored longest ago.
      memo.next = static_cast<std::uint8_t>((memo.next + 1) % memo.entries.size());
    }
  }
  give_kind_record(arena, item, kind, spare_text, spare_inline);
  return RenderItemRef{index, generation};
}

// Keeps the children, parent, element, count, generation and edges, so references to the item
// still match it after the change.
void render_item_change_kind(Document& doc, RenderItemRef ref, RenderItemKind kind) {
  RenderItem* it = doc.render_items.get(ref);
  if (!it) return;
  ++doc.render_items.tree_changes;
  // The item is made again in its slot: what it keeps is read out first, the
  // new kind's pooled record is made before the old records go back to their
  // pools, and everything else takes its initial value.
  auto children = std::move(it->children);
  const std::optional<RenderItemRef> parent = it->parent;
  const std::uint32_t element = it->element;
  const std::uint32_t refcount = it->refcount;
  const std::uint32_t generation = it->generation;
  const BoxEdges edges = box_edges_of(*it);
  PooledPtr<TextRun> text;
  PooledPtr<InlineContext> inline_context;
  if (kind == RenderItemKind::kText) text = doc.render_items.text_runs.make();
  if (kind == RenderItemKind::kInlineContext) inline_context = doc.render_items.inline_contexts.make();
  // Whatever else the item held goes with its old state.
  std::vector<RenderItemRef> held;
  // The children were moved out above, so this takes only the positioned, text, table and flex
  // references. Without it they would go with the old state and their counts would never be
  // lowered.
  take_held_refs(*it, held);
  std::destroy_at(it);
  std::construct_at(it);
  it->children = std::move(children);
  it->parent = parent;
  it->element = element;
  it->refcount = refcount;
  it->generation = generation;
  it->live = 1;
  it->kind = kind;
  set_box_edges(*it, edges);
  give_kind_record(doc.render_items, *it, kind, text, inline_context);
  // Released last, when the item is whole again, because a release can free other items and change
  // the arena.
  for (RenderItemRef r : held) render_item_release(doc, r);
}

// Releases nothing itself: the references the item held are added to `work`, and the caller must
// release each. A slot that is not live is skipped, which keeps an index from entering
// `free_slots` twice.
void render_item_free(Document& doc, std::uint32_t index, std::vector<RenderItemRef>& work) {
  if (index >= doc.render_items.slots.size()) return;
  RenderItem& item = doc.render_items.slots[index];
  if (!item.live) return;
  ++doc.render_items.change_count;
  ++doc.render_items.tree_changes;
  item.live = 0;
  ++item.generation;  // wraps
  take_held_refs(item, work);
  // The kind records are emptied at once; nothing reads a dead slot. The
  // empty text and inline records stay for the slot's next item.
  if (item.text_run) *item.text_run = TextRun{};
  if (item.inline_context) *item.inline_context = InlineContext{};
  item.box_records.reset();
  item.fragments.clear();
  doc.render_items.free_slots.push_back(index);
  element_release_render_item(doc, item.element);
}

// A count of 0 or 1 frees the item, and what it held goes on a work list, so a deep tree needs no
// deep call stack. Say a freed parent held a child of count 2 in both `children` and `positioned`:
// the child is pushed twice, the first pop lowers it to 1 and the second frees it.
void render_item_release(Document& doc, RenderItemRef ref) {
  RenderItem* first = doc.render_items.get(ref);
  if (!first) return;
  if (first->refcount > 1) {  // still held: nothing is freed
    --first->refcount;
    return;
  }
  std::vector<RenderItemRef> work{ref};
  while (!work.empty()) {
    RenderItemRef next = work.back();
    work.pop_back();
    RenderItem* item = doc.render_items.get(next);
    if (!item) continue;
    const std::uint32_t before = item->refcount;
    if (item->refcount > 0) --item->refcount;
    if (before <= 1) render_item_free(doc, next.index, work);
  }
}

// Frees an item that nobody took. Unlike a release, it leaves an item of count 1 alone, since that
// count belongs to a holder.
void render_item_discard(Document& doc, RenderItemRef ref) {
  RenderItem* item = doc.render_items.get(ref);
  if (!item || item->refcount != 0) return;
  std::vector<RenderItemRef> held;
  render_item_free(doc, ref.index, held);
  while (!held.empty()) {
    RenderItemRef last = held.back();
    held.pop_back();
    render_item_release(doc, last);
  }
}

// The element's list takes no count, so it does not keep items alive; references to freed items
// are dropped from it at the next registration.
void render_item_register(Document& doc, std::uint32_t element, RenderItemRef ref) {
  if (element >= doc.elements.size()) return;
  auto& list = document_element(doc, element).render_items;
  if (list.empty()) {  // nothing to prune
    list.push_back(ref);
    return;
  }
  list.erase(std::remove_if(list.begin(), list.end(), [&](RenderItemRef r) { return doc.render_items.get(r) == nullptr; }),
             list.end());
  list.push_back(ref);
}

// Looks only at the front entry: when that item is gone the answer is empty, even if a later one
// is live.
std::optional<RenderItemRef> element_first_render_item(const Document& doc, std::uint32_t element) {
  if (element >= doc.elements.size()) return std::nullopt;
  const auto& list = document_element(doc, element).render_items;
  if (list.empty() || !doc.render_items.get(list.front())) return std::nullopt;
  return list.front();
}

// The parent takes a count of its own. The child is not removed from a former parent's list; only
// its parent link moves.
void render_item_append_child(RenderArena& arena, RenderItemRef parent, RenderItemRef child) {
  RenderItem* p = arena.get(parent);
  RenderItem* c = arena.get(child);
  if (!p || !c) return;
  ++arena.tree_changes;
  count_up(*c);
  p->children.push_back(child);
  c->parent = parent;
}

// Answers true also when the child was there already, and false when the parent is gone or the
// position is past the end. The child's parent link is not set here.
bool render_item_set_child(Document& doc, RenderItemRef parent, std::size_t position, RenderItemRef child) {
  RenderItem* p = doc.render_items.get(parent);
  if (!p || position >= p->children.size()) return false;
  RenderItemRef old = p->children[position];
  if (old == child) return true;
  ++doc.render_items.tree_changes;
  // Taken before the old child is released, because the old one may hold the new. When a wrapper
  // of count 1 is replaced by its own child of count 1, the child goes to 2, the wrapper is freed,
  // and the child is left at 1; the other order would free both.
  take(doc.render_items, child);
  p->children[position] = child;
  render_item_release(doc, old);
  return true;
}

void render_item_replace_children(Document& doc, RenderItemRef item, std::vector<RenderItemRef> children) {
  RenderItem* p = doc.render_items.get(item);
  if (!p) return;
  ++doc.render_items.tree_changes;
  // All new children are taken before the old are released, so one in both lists goes from 1 to 2
  // and back and is not freed in between. Parent links stay as they were.
  for (RenderItemRef r : children) take(doc.render_items, r);
  std::vector<RenderItemRef> old = std::exchange(p->children, std::move(children));
  for (RenderItemRef r : old) render_item_release(doc, r);
}

// Cuts out the children from `from` up to but not including `to`: of A, B, C, D, the range 1 to 3
// returns B and C and leaves A and D. The counts go with the returned references, so the caller
// must release each, even after passing it to a function that takes its own. A bad range changes
// nothing and returns an empty list.
std::vector<RenderItemRef> render_item_drain_children(RenderArena& arena, RenderItemRef item, std::size_t from,
                                                      std::size_t to) {
  RenderItem* p = arena.get(item);
  if (!p || to > p->children.size() || from > to) return {};
  ++arena.tree_changes;
  std::vector<RenderItemRef> out(p->children.begin() + static_cast<std::ptrdiff_t>(from),
                                 p->children.begin() + static_cast<std::ptrdiff_t>(to));
  p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(from),
                    p->children.begin() + static_cast<std::ptrdiff_t>(to));
  return out;
}

}  // namespace folia
