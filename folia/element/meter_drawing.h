// Meters and progress bars (kind 20): a rounded track across the border box
// and a rounded value bar over it, after the element's own box.
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

void draw_meter_or_progress(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                            const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);

}  // namespace folia
