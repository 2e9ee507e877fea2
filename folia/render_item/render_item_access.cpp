/*
 * Turns render item references into rectangles. Item references are checked through
 * render_item_get first, so dead or stale ones drop out of the results; a table row's rectangles
 * are worked out from its cells at each call, while an inline box answers with the fragments
 * stored on it.
 */
#include "folia/render_item/render_item_access.h"

#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"

namespace folia {

// The const document selects the arena's const get, which leaves change_count alone, so reading
// here drops no cache built from the items.
const RenderItem* render_item_get(const Document& doc, RenderItemRef ref) { return doc.render_items.get(ref); }

std::optional<std::vector<RenderRect>> render_item_fragments(const Document& doc, RenderItemRef ref) {
  const RenderItem* item = render_item_get(doc, ref);
  if (!item) return std::nullopt;
  if (item->kind == RenderItemKind::kInline) return item->fragments;
  if (item->kind != RenderItemKind::kTableRow) return std::nullopt;
  std::vector<RenderRect> out;
  const float above = item->padding_top + item->border_top;
  const float around = above + item->padding_bottom + item->border_bottom;
  for (RenderItemRef child : item->children) {
    const RenderItem* live = render_item_get(doc, child);
    if (!live) continue;
    const RenderItem& cell = *live;
    // Other children give no rectangle, so an index into the result need not match one into
    // children.
    if (document_element(doc, cell.element).computed.read().display != Display::kTableCell) continue;
    const float top = cell.y - cell.padding_top - cell.border_top - cell.margin_top;
    const float border_width =
        cell.width + cell.padding_left + cell.padding_right + cell.border_left + cell.border_right;
    const float margin_height = cell.height + cell.padding_top + cell.padding_bottom + cell.border_top +
                                cell.border_bottom + cell.margin_top + cell.margin_bottom;
    // Positions are content-box origins, hence the subtractions. With row y 50 and 3 of padding
    // and border above and below, a cell at y 8, 20 high, with 5 on each side has top 3 and margin
    // height 30: the rectangle starts at 50 + 3 - 3 = 50 and is 30 + 6 = 36 high.
    out.push_back({item->x + cell.x - cell.padding_left - cell.border_left, item->y + top - above,
                   border_width - cell.margin_left, margin_height + around});
  }
  return out;
}

RenderRect element_box(const Document& doc, const DocumentContainer& container, ElementId element) {
  RenderRect out;
  // A flag, not the zero box, marks the start: an item at x -20 would otherwise lose to 0.
  bool first = true;
  for (RenderItemRef ref : document_element(doc, element).render_items) {
    if (!render_item_get(doc, ref)) continue;
    const std::array<float, 4> box = render_item_position(doc, container, ref);
    if (first) {
      out = {box[0], box[1], box[2], box[3]};
      first = false;
      continue;
    }
    // Each axis moves by itself: boxes at (10, 40) and (6, 60) give the origin (10, 60), which
    // neither has.
    if (exceeds(box[0], out.x)) out.x = box[0];
    if (exceeds(box[1], out.y)) out.y = box[1];
  }
  return out;
}

}  // namespace folia
