// An svg root drawn as replaced content: its content mapped into the
// content box by the viewBox and preserveAspectRatio, clipped to the box,
// and painted by a walk that the container may keep as a cached picture.
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

void draw_svg_root(Document& doc, DocumentContainerHandle& ctx, ElementId element, void* target,
                   const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);

}  // namespace folia
