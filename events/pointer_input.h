// Pointer input: the table of active pointers, hit testing, the layout's
// press state, DOM pointer, mouse and click records, mouse text selection,
// and the gesture steps with their decisions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

inline constexpr std::size_t kMaxPointers = 64;
inline constexpr double kCoordinateLimit = 1e9;

std::vector<JsonValue> handle_pointer_input(InputState&, shadow::ShadowDocument&, InputServices&, const PointerInput&);

// Carries out a gesture decision of the start and move steps: "contextmenu"
// for a widget's hold or menu click, then the hand-over when it is asked for
// and the hand-over flag is set.
void apply_gesture_decision(InputState&, shadow::ShadowDocument&, InputServices&, std::int32_t pointer_id,
                            const GestureDecision&, std::vector<JsonValue>& out);
// The hold rule at the current time for the gesture pointer, carried out.
void arbitrate_gesture(InputState&, shadow::ShadowDocument&, InputServices&, std::int32_t pointer_id,
                       std::vector<JsonValue>& out);
// The down records the pointer itself; a touch start has no effect of its own.
void note_touch_start(InputState&, const PointerInput&);

// The records of one pointer as the renderer's dispatch builds them: nothing
// for a touch type of a mouse-like pointer or a type not wanted; pointerdown
// and mousedown of a touch are untrusted.
void dispatch_pointer_record(InputState&, const shadow::ShadowDocument&, std::string_view type, std::int64_t target,
                             const PointerRecord&, int phase, std::vector<JsonValue>& out, EventOrigin origin);

// The layout's press or hover update (0 press, 1 move, 2 release, other
// kinds cancel), with the container's queued diagnostics moved onto the
// document's; whether a style changed.
bool press_state_update(shadow::ShadowDocument&, InputServices&, int mode, bool keep_hover, double x, double y);
bool release_press_state(shadow::ShadowDocument&, InputServices&, const PointerRecord&, int phase);
void move_container_diagnostics(shadow::ShadowDocument&, InputServices&);

bool shadow_node_is_ancestor(const shadow::ShadowDocument&, std::int64_t ancestor, std::int64_t node);
// The node's origin for offset values; (0, 0) without a render item or layout.
EventOrigin node_event_origin(InputServices&, std::int64_t node);
bool node_has_render_item(InputServices&, std::int64_t node);

}  // namespace events
