// What a render item draws of its own besides its children, by the kind of
// its element: box decorations and list marker, then the replaced content.
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// (x, y) is the origin the item's box is relative to; the clip is used for
// culling only.
void draw_replaced_content(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                           const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);

}  // namespace folia
