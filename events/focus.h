// Focus, blur and the text-field edit state: the field a click or the
// "focus" method focuses, its edit state kept current after each update
// pass, and the focus records (none of which the queue delivers).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

// The input or textarea at or up to five levels above the node that is a
// usable text field attached to the root; else 0.
std::int64_t find_text_field(const shadow::ShadowDocument&, std::int64_t node);
void focus_text_field(InputState&, shadow::ShadowDocument&, InputServices&, std::int64_t node,
                      std::vector<JsonValue>& out);
void blur_focused_field(InputState&, shadow::ShadowDocument&, std::vector<JsonValue>& out);
// After a layout: drops the focus of a field that is gone and re-reads its metrics.
void refresh_edit_state(InputState&, shadow::ShadowDocument&, InputServices&);
void reset_edit_state(EventsState&);
// Increments the edit counter into the generation.
void bump_edit_generation(EventsState&);

// The field's drawing metrics; none without a layout, a render item or a current box.
std::optional<FieldMetrics> text_field_metrics(InputServices&, std::int64_t node, std::array<float, 4>& second_box);

}  // namespace events
