// Images and canvases (kind 7): the element's box, then its picture placed
// by object-fit and object-position inside the snapped content box.
#pragma once

#include <optional>
#include <string_view>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

void draw_replaced_image(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                         const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);

// The box an image of iw x ih takes in `box` for a fit (trimmed, lower
// case: "cover", "contain", "scale-down", anything else the intrinsic size)
// and a position text (as declared). A non-finite or empty image size
// stretches the image over the box.
RenderRect place_replaced_image(const RenderRect& box, float iw, float ih, std::string_view fit,
                                std::string_view position);

}  // namespace folia
