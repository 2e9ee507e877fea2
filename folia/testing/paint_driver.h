// The full paint of a laid-out document, as the widget document's container
// paints it: the root item as a layer when its element creates a stacking
// context, otherwise its own box and then its children in z order.
#pragma once

#include <optional>

#include "folia/document/document.h"

namespace folia::testing {

// Moves the paint stamp on (never to 0) so that extents cached before a new
// layout are computed again.
void advance_paint_stamp(Document& doc);

// Paints the document into `target` with the clip; cull_to_clip is cleared
// for the paint unless `cull`, and restored afterwards.
void paint_document(Document& doc, DocumentContainerHandle& handle, void* target,
                    const std::optional<RenderRect>& clip, bool cull = false);

}  // namespace folia::testing
