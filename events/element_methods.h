// Element methods whose effect lies in the renderer (focus, blur, selection
// of a text field, pointer capture, resize observation) and the operations
// that keep the focused value, the observed set and the pointers in step.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

void call_element_method(InputState&, shadow::ShadowDocument&, InputServices&, std::int64_t node,
                         std::string_view name, const JsonValue& args, std::vector<JsonValue>& out);
void set_focused_value(InputState&, std::int64_t node, std::string_view text);
void forget_resize_observation(InputState&, std::int64_t node);
// {"type":"resize","entries":[{"id","width","height"}...]} for the observed
// nodes, ascending, whose content box size changed since it was last
// reported (a node without an element counts as 0 by 0); nothing while the
// document is stopped or an update is owed.
void flush_resize_observations(InputState&, const shadow::ShadowDocument&, InputServices&,
                               std::vector<JsonValue>& out);
void reset_pointer_states(InputState&);

// UTF-16 code units of a UTF-8 text.
std::int64_t utf16_length(std::string_view text);
// Argument k as a 32-bit integer (truncated, saturated; NaN 0); none when missing or not a number.
std::optional<std::int32_t> integer_argument(const JsonValue& args, std::size_t k);

}  // namespace events
