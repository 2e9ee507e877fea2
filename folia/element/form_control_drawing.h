// The built-in look of form controls (kinds 15 to 19): text-field frames and
// spin buttons, check boxes and radio buttons, range sliders, colour
// swatches, button and select faces with the select's arrows, text areas
// with their resize grip, and fieldsets whose top border stops at the legend.
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// Draws the element's box where each kind's order says; the text of
// controls is drawn by their anonymous children.
void draw_form_control(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                       const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);

}  // namespace folia
