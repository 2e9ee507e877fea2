// Marking changed elements and their boxes for the next layout. With the
// layout cache on, the walk up stops at a box whose size cannot depend on
// its content; that box is queued to be laid out again by itself.
#pragma once

#include <span>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// Records the element as changed and marks each of its live render items.
void element_mark_for_layout(Document& doc, bool stop_at_boundaries, ElementId element);
// Marks the item and its ancestors up to the root or the first boundary.
void render_item_mark_for_layout(Document& doc, bool stop_at_boundaries, RenderItemRef item);
// The live references of the list, in order.
std::vector<RenderItemRef> live_render_item_refs(const Document& doc, std::span<const RenderItemRef> refs);

}  // namespace folia
