#include "folia/testing/layout_driver.h"

#include <cmath>
#include <limits>
#include <vector>

#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia::testing {

namespace {

std::uint64_t elements_from_root(const Document& doc) {
  if (!doc.root) return 0;
  std::uint64_t n = 0;
  std::vector<ElementId> stack{*doc.root};
  while (!stack.empty()) {
    const ElementId id = stack.back();
    stack.pop_back();
    ++n;
    for (ElementId c : document_element(doc, id).children) stack.push_back(c);
  }
  return n;
}

// Marks the boxes whose layout is never reused: images, list items with
// an image marker and every box whose subtree holds an absolutely or fixed
// positioned box (positioned boxes are placed after their container).
// Answers whether the item was marked.
bool mark_uncacheable(Document& doc, RenderItemRef ref) {
  RenderItem& item = layout_item(doc, ref);
  const Element& e = document_element(doc, item.element);
  const ComputedStyle& s = e.computed.read();
  bool marked = s.position == Position::kAbsolute || s.position == Position::kFixed || e.kind == ElementKind::kImage ||
                (s.display == Display::kListItem && !s.list_style_image.empty());
  const std::vector<RenderItemRef> children = item.children;
  for (RenderItemRef c : children) {
    if (doc.render_items.get(c) && mark_uncacheable(doc, c)) marked = true;
  }
  layout_item(doc, ref).uncacheable = marked ? 1 : 0;
  return marked;
}

}  // namespace

void refresh_viewport_generation(Document& doc, const std::array<float, 4>& viewport) {
  LayoutCounters& counters = doc.render_items.layout;
  bool changed = counters.viewport_generation == 0;
  for (std::size_t i = 0; i < 4; ++i) changed = changed || !(std::fabs(viewport[i] - counters.viewport[i]) < 0.0001f);
  if (!changed) return;
  if (counters.viewport_generation == std::numeric_limits<std::uint64_t>::max()) {
    kelvo::fatal("viewport generation overflow");
  }
  ++counters.viewport_generation;
  counters.viewport = viewport;
}

bool layout_document(Document& doc, DocumentContainerHandle& handle, float viewport_width, float viewport_height,
                     std::optional<std::uint64_t> box_limit) {
  LayoutCounters& counters = doc.render_items.layout;
  counters.box_count = 0;
  counters.float_visits = 0;
  counters.box_limit = box_limit ? *box_limit : 100000 + 50 * elements_from_root(doc);
  advance_layout_serial(doc);
  refresh_viewport_generation(doc, handle.container.get_viewport());
  if (doc.root_item && doc.render_items.get(*doc.root_item)) mark_uncacheable(doc, *doc.root_item);
  if (doc.root_item && !counters.box_limit_exceeded) {
    layout_render_item(doc, handle, *doc.root_item, root_containing_block(viewport_width, viewport_height), nullptr,
                       false, 0, 0);
  }
  return counters.box_limit_exceeded == 0;
}

std::array<float, 4> document_border_box(const Document& doc, RenderItemRef ref) {
  const RenderItem& item = layout_item(doc, ref);
  float x = item.x, y = item.y;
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
