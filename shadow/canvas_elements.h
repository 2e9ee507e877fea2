// Canvas elements: their drawing states in the document, created on the first
// "canvas" operation, resized by their width and height attributes, and run
// through the canvas interpreter with the frames sent on to the client.
#pragma once

#include <cstdint>
#include <string_view>

#include "shadow/shadow_tree.h"

namespace shadow {

// The "canvas" operation on the node at the slot.
void apply_canvas_op(ShadowDocument&, Slot, const JsonValue& op, OperationContext&);
// False when the canvas has no state and none can be made (64 canvases).
bool ensure_canvas_context(ShadowDocument&, Slot, OperationContext&);
void run_canvas_op(ShadowDocument&, std::int64_t id, const JsonValue* cmds, OperationContext&);
// A new "width" or "height" on a canvas that has a state.
void resize_canvas_from_attribute(ShadowDocument&, Slot, std::string_view name, std::string_view value,
                                  OperationContext&);
// The first attribute of the name whose trimmed value starts with a digit, read as an integer.
std::int32_t attribute_as_int(const ShadowNode&, std::string_view name, std::int32_t fallback);

}  // namespace shadow
