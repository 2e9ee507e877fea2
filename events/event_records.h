// DOM event records: one JSON object per event, naming its type and the
// shadow node it targets by id, with keys in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

// Whether the type carries the pointer keys ("pointerId", "pointerType", ...).
bool is_pointer_kind_type(std::string_view type);
// The DOM pointerId of a platform pointer: 1 for a mouse, else the id + 2 (in 64 bits).
std::int64_t dom_pointer_id(std::int32_t touch_identifier, bool is_mouse);

JsonValue build_pointer_event_record(const shadow::ShadowDocument&, std::string_view type, std::int64_t target,
                                     const PointerEventInput&, EventOrigin origin);
// A textarea's own text; any other node's first "value" attribute; else empty.
std::string node_current_value(const shadow::ShadowNode&);
// "focus", "blur", "change", ... with the node's value; filtered before it is built.
void queue_value_event(EventsState&, const shadow::ShadowDocument&, std::string_view type, std::int64_t target,
                       std::vector<JsonValue>& out);
void queue_image_load_event(EventsState&, bool fatal, std::int64_t target, std::vector<JsonValue>& out, float width,
                            float height);

}  // namespace events
