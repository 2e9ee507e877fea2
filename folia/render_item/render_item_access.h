// Reading render items through their references: the liveness check, the
// line and cell rectangles of inline boxes and table rows, and the box of
// an element over its render items.
#pragma once

#include <optional>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// The item of a live reference; null for a freed or reused slot.
const RenderItem* render_item_get(const Document& doc, RenderItemRef ref);

// Inline boxes: their line fragments. Table rows: one rectangle per cell,
// as tall as the cell plus the row's vertical padding and borders, in the
// row's parent's space like the row's own position. None for every other
// kind and for a dead reference.
std::optional<std::vector<RenderRect>> render_item_fragments(const Document& doc, RenderItemRef ref);

// The element's content box in document coordinates over its live render
// items: the first live item's box, with the x and y moved to any later
// item's larger origin (the size stays the first item's). Zero without a
// live item.
RenderRect element_box(const Document& doc, const DocumentContainer& container, ElementId element);

}  // namespace folia
