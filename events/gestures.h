// Gesture arbitration with the client: the gesture of the primary pointer
// (press, tap, double tap, hold, drags, secondary click), who owns it, and
// the hand-over of a client's gesture.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "events/input_services.h"
#include "events/input_state.h"
#include "shadow/shadow_tree.h"

namespace events {

inline constexpr double kSlopPx = 10, kHoldMs = 500, kDoubleTapMs = 300, kDoubleTapPx = 40, kEdgePx = 20;

// {"type":"gesture","wants":y,"x":x,"y":y,"hold":hold}
JsonValue gesture_claim_record(const GestureClaims&);
// The claims packed by the touch policy: bit 0 x, bits 8-15 y, bits 16-23 hold.
GestureClaims gesture_claims_from_policy(std::uint32_t packed);

// x is mirrored by the caller's viewport width when right_to_left.
GestureDecision gesture_start(GestureState&, double now, double x, double y, bool mouse_like, std::int32_t button,
                              GestureClaims claims, bool right_to_left, double viewport_width);
std::optional<GestureDecision> gesture_move(GestureState&, double now, double x, double y, bool right_to_left,
                                            double viewport_width);
// The hold rule alone (the move step's second rule).
std::optional<GestureDecision> gesture_hold(GestureState&, double now);
std::optional<GestureDecision> gesture_end(GestureState&, double now, double x, double y, int phase,
                                           bool right_to_left, double viewport_width);

// The widget sees the pointer cancelled; the client gets {"type":"bubble",...}.
void hand_gesture_to_client(InputState&, shadow::ShadowDocument&, InputServices&, std::int32_t pointer_id,
                            const GestureDecision&, std::vector<JsonValue>& out);

}  // namespace events
