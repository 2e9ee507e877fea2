// Image load and error events after each batch of node operations.
#pragma once

#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

// Asks the image store about every img noted since the last call: "load"
// with the natural size, "error" for a refused source, or waiting under the
// image key while the picture is on its way.
void process_pending_images(InputState&, shadow::ShadowDocument&, InputServices&, std::vector<JsonValue>& out);

}  // namespace events
