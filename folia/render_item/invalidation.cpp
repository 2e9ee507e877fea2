#include "folia/render_item/invalidation.h"

#include <utility>

#include "folia/layout/layout.h"
#include "folia/render_item/geometry.h"

namespace folia {

namespace {

void clear_measure_caches(RenderItem& item) {
  if (!item.layout_cache) return;
  for (MeasureCacheEntry& m : item.layout_cache->measure_cache) m.valid = 0;
}

void mark(Document& doc, RenderItemRef ref, RenderItem& item) {
  if (!item.needs_layout) doc.dirty_items.push_back(ref);
  item.needs_layout = 1;
  item.cache_valid = 0;
  clear_measure_caches(item);
}

// A size-contained formatting-context root, in flow and not replaced, whose
// layout is current (or already queued).
bool relayout_boundary(const Document& doc, const RenderItem& item) {
  const Element& e = document_element(doc, item.element);
  const ComputedStyle& s = e.computed.read();
  if (!(s.contain & 0x1) || item.uncacheable) return false;
  if (!starts_formatting_context(doc, item.element)) return false;
  if (e.kind == ElementKind::kImage || e.kind == ElementKind::kSvg) return false;
  if (s.position == Position::kAbsolute || s.position == Position::kFixed) return false;
  if (!item.needs_layout) {
    return item.cache_valid && item.layout_stamp == doc.render_items.layout.viewport_generation;
  }
  return item.relayout_queued;
}

}  // namespace

std::vector<RenderItemRef> live_render_item_refs(const Document& doc, std::span<const RenderItemRef> refs) {
  std::vector<RenderItemRef> live;
  live.reserve(4);
  for (const RenderItemRef r : refs) {
    if (doc.render_items.get(r)) live.push_back(r);
  }
  return live;
}

void element_mark_for_layout(Document& doc, bool stop_at_boundaries, ElementId element) {
  doc.changed_elements.insert(element);
  const auto& refs = document_element(doc, element).render_items;
  if (refs.empty()) return;
  if (refs.size() == 1) {
    // Most elements have one item: marked without copying the list (and
    // looked up read-only, so that the look-up counts as no change).
    const RenderItemRef only = refs.front();
    if (std::as_const(doc.render_items).get(only)) render_item_mark_for_layout(doc, stop_at_boundaries, only);
    return;
  }
  const std::vector<RenderItemRef> items = live_render_item_refs(doc, refs);
  for (const RenderItemRef r : items) render_item_mark_for_layout(doc, stop_at_boundaries, r);
}

// Marking an item that is marked already (needs layout, no valid cache or
// measurement) changes nothing, whether it is taken as a relayout boundary
// or not; so once a walk reached the root marking every item on the way, a
// later walk can stop at any of those items, as long as no item changed in
// between (a layout clearing marks, a new parent). Walks themselves only
// mark, so `seen_changes` is taken after each.
void render_item_mark_for_layout(Document& doc, bool stop_at_boundaries, RenderItemRef ref) {
  RenderArena::MarkedChains& chains = doc.render_items.marked_chains;
  if (chains.seen_changes != doc.render_items.change_count) ++chains.generation;
  const std::uint64_t generation = chains.generation;
  const bool stops = chains.enabled != 0;
  RenderItem& first = layout_item(doc, ref);
  bool reached_marked_chain = stops && first.chain_marked == generation;
  if (!reached_marked_chain) {
    mark(doc, ref, first);
    bool stopped_at_boundary = false;
    std::size_t marked_above = 0;
    for (std::optional<RenderItemRef> up = render_item_parent(doc.render_items, ref); up;
         up = render_item_parent(doc.render_items, *up)) {
      RenderItem& item = *doc.render_items.get(*up);
      if (stops && item.chain_marked == generation) break;
      if (stop_at_boundaries && relayout_boundary(doc, item)) {
        clear_measure_caches(item);
        item.needs_layout = 1;
        if (!item.relayout_queued) doc.relayout_roots.push_back(*up);
        item.relayout_queued = 1;
        stopped_at_boundary = true;
        break;
      }
      mark(doc, *up, item);
      ++marked_above;
    }
    if (stops && !stopped_at_boundary) {
      // Every item from `ref` up is marked, each with its chain.
      first.chain_marked = generation;
      for (std::optional<RenderItemRef> up = marked_above > 0 ? render_item_parent(doc.render_items, ref) : std::nullopt;
           up && marked_above > 0;
           up = render_item_parent(doc.render_items, *up), --marked_above) {
        doc.render_items.get(*up)->chain_marked = generation;
      }
    }
  }
  chains.seen_changes = doc.render_items.change_count;
}

}  // namespace folia
