// Mouse hover: the hovered node, the layout's hover state, the DOM hover
// sequence (out, leave, over, enter, then move) and the cursor to show.
#pragma once

#include <string>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

std::vector<JsonValue> handle_hover_input(InputState&, shadow::ShadowDocument&, InputServices&, const HoverInput&);
// The layout forgets its hovered element; whether a style changed.
bool clear_hover_state(InputServices&);
// "auto" for a stopped document or an empty cursor; else lower-cased and trimmed.
std::string hover_cursor(const shadow::ShadowDocument&, InputServices&);
// A notifier operation that records that it was called.
void set_flag_callback(bool* flag);

}  // namespace events
