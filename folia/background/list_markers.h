// The box of an element as painting draws it first: its decorations, then a
// list item's marker (a shape or image through the container, or a counter
// text).
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

void draw_element_box(Document& doc, DocumentContainer& container, ElementId element, void* target,
                      const std::optional<RenderRect>& clip, RenderItemRef item, float x0, float y0);

}  // namespace folia
