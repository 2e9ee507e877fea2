// Laying out a document for the tools and tests, as the widget document's
// container does: the box limit from the elements reached from the root, a
// new layout serial, the positioned-descendant lists, the root item at
// (0, 0) in the viewport, the placement of absolute and fixed boxes, then
// the content extent and the scroll states.
#pragma once

#include "folia/document/document.h"
#include "folia/layout/layout.h"
#include "folia/render_item/render_tree.h"

namespace folia::testing {

// Lays out the render tree; answers false when the box limit was reached.
// `box_limit` replaces the computed limit when set (0 for none);
// `content_extent` receives the document's content right and bottom.
bool layout_document(Document& doc, DocumentContainerHandle& handle, float viewport_width, float viewport_height,
                     std::optional<std::uint64_t> box_limit = std::nullopt,
                     std::array<float, 2>* content_extent = nullptr);

// The item's border box in document coordinates (x, y, width, height).
std::array<float, 4> document_border_box(const Document& doc, RenderItemRef item);

}  // namespace folia::testing
