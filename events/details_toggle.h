// The click's default action: a click on the first summary of a details
// element toggles its "open" attribute and produces a "toggle" record.
#pragma once

#include <cstdint>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

void click_default_action(InputState&, shadow::ShadowDocument&, InputServices&, std::int64_t target,
                          std::vector<JsonValue>& out);

}  // namespace events
