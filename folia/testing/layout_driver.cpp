/*
 * Runs a layout pass from a document's root render item and computes an item's border box in
 * document coordinates. layout_document resets the counters, lays out the flow, then places
 * positioned items, and returns false when the box limit was exceeded.
 */
#include "folia/testing/layout_driver.h"

#include <cmath>
#include <limits>
#include <vector>

#include "folia/render_item/positioned.h"
#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia::testing {

namespace {

std::uint64_t elements_from_root(const Document& doc) {
  if (!doc.root) return 0;
  std::uint64_t n = 0;
  // An explicit stack keeps deep trees off the call stack.
  std::vector<ElementId> stack;
  // Room for every element at once: a wide element pushes all its children.
  stack.reserve(doc.elements.size());
  stack.push_back(*doc.root);
  while (!stack.empty()) {
    const ElementId id = stack.back();
    stack.pop_back();
    ++n;
    for (ElementId c : document_element(doc, id).children) stack.push_back(c);
  }
  return n;
}

}  // namespace

bool layout_document(Document& doc, DocumentContainerHandle& handle, float viewport_width, float viewport_height,
                     std::optional<std::uint64_t> box_limit, std::array<float, 2>* content_extent) {
  LayoutCounters& counters = doc.render_items.layout;
  counters.box_count = 0;
  counters.float_visits = 0;
  // The default limit grows with the tree: 200 elements allow 110000 boxes.
  counters.box_limit = box_limit ? *box_limit : 100000 + 50 * elements_from_root(doc);
  advance_layout_serial(doc);
  refresh_viewport_generation(doc, handle.container.get_viewport());
  if (content_extent) *content_extent = {0, 0};
  if (doc.root_item && !counters.box_limit_exceeded) {
    const RenderItemRef root = *doc.root_item;
    const bool positioned = tree_walks_start(doc, root);
    layout_render_item(doc, handle, root, root_containing_block(viewport_width, viewport_height), nullptr, false, 0,
                       0);
    place_root_box(doc, root, viewport_width, viewport_height);
    // Checked again because the layout above can itself exceed the limit. The walks are finished
    // either way, and told whether positioned items were placed.
    const bool place = positioned && !counters.box_limit_exceeded;
    if (place) {
      doc.fixed_item_bounds.clear();
      layout_positioned(doc, handle, root);
    }
    const std::array<float, 2> extent = tree_walks_finish(doc, root, place);
    if (content_extent) *content_extent = extent;
  }
  document_layout_finished(doc);
  return counters.box_limit_exceeded == 0;
}

std::array<float, 4> document_border_box(const Document& doc, RenderItemRef ref) {
  const RenderItem& item = layout_item(doc, ref);
  float x = item.x, y = item.y;
  // Item positions are relative to the parent, so the offsets are summed up to the root. With x 10
  // in a parent at 30, left padding 5 and left border 1, the box starts at 34.
  for (std::optional<RenderItemRef> p = item.parent; p;) {
    const RenderItem* up = doc.render_items.get(*p);
    if (!up) break;
    x += up->x;
    y += up->y;
    p = up->parent;
  }
  return {x - item.padding_left - item.border_left, y - item.padding_top - item.border_top,
          item.width + item.padding_left + item.padding_right + item.border_left + item.border_right,
          item.height + item.padding_top + item.padding_bottom + item.border_top + item.border_bottom};
}

}  // namespace folia::testing
