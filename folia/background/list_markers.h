// The box of an element as painting draws it first: its decorations, then a
// list item's marker (a shape or image through the container, or a counter
// text).
#pragma once

#include <optional>
#include <string>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// A list item's counter marker text with its full stop ("12."), from its
// ordinal; empty for the shape styles and the counter styles drawn as a
// marker record.
std::string list_marker_counter_text(const Element& e);

void draw_element_box(Document& doc, DocumentContainer& container, ElementId element, void* target,
                      const std::optional<RenderRect>& clip, RenderItemRef item, float x0, float y0);

}  // namespace folia
