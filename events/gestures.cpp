/*
 * Decides step by step whether a press belongs to the widget or the client. gesture_start resets
 * the shared GestureState, gesture_move and gesture_hold settle an undecided owner by time first
 * and distance second, and gesture_end closes the gesture and remembers a tap for the next start,
 * so the calls must come in that order. hand_gesture_to_client then turns a decision into a
 * cancelled pointer for the widget and a bubble record for the client.
 */
#include "events/gestures.h"

#include <cmath>

#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/pointer_input.h"

namespace events {
namespace {

constexpr const char* kKindNames[] = {"press", "tap", "double-tap", "hold", "drag-x", "drag-y", "menu-click"};
constexpr const char* kActionNames[] = {"menu", "swipe", "scroll", "back", "menu"};

// Folds right-to-left onto left-to-right so that one edge test serves both: in a 400 px viewport,
// x 390 becomes 10 and counts as the edge.
double mirrored(double x, bool right_to_left, double viewport_width) { return right_to_left ? viewport_width - x : x; }

// Repeats the stored decision with hand_over 0, so later samples do not ask for a second
// hand-over.
GestureDecision state_decision(const GestureState& g) { return {0, g.edge, kWidgetNothing, g.action, g.kind}; }

// The rules for a sample beyond the slop; `write` keeps them in the state.
GestureDecision beyond_slop(GestureState& g, double dx, double dy, bool write) {
  // A tie counts as vertical: dx 12 with dy 12 is a drag-y.
  const bool horizontal = std::fabs(dx) > std::fabs(dy);
  std::uint8_t owner = g.owner, kind = g.kind, action = g.action, hand_over = 0;
  // A hold the widget owns can still be lost: a vertical drag turns it into the client's scroll,
  // while a horizontal one leaves it unchanged.
  if (g.owner == kWidget && g.kind == kHold) {
    if (!horizontal) {
      owner = kClient;
      kind = kDragY;
      action = kActionScroll;
      hand_over = 1;
    }
  } else if (g.owner != kUndecided) {
    // decided otherwise: no change
  } else if (!horizontal) {
    kind = kDragY;
    if (g.mouse != 0) {
      owner = kWidget;
      action = kActionNone;
    } else {
      owner = kClient;
      action = kActionScroll;
      hand_over = 1;
    }
  } else {
    kind = kDragX;
    if (g.mouse != 0 || g.claim_x != 0) {
      owner = kWidget;
      action = kActionNone;
    } else {
      owner = kClient;
      action = g.edge != 0 ? kActionBack : kActionSwipe;
      hand_over = 1;
    }
  }
  if (write) {
    g.owner = owner;
    g.kind = kind;
    g.action = action;
  }
  return {hand_over, g.edge, kWidgetNothing, action, kind};
}

// The undecided owner is what makes a hold fire once: gesture_hold sets an owner, and so does
// leaving the slop in a move, after which no hold is due.
bool hold_due(const GestureState& g, double now) {
  return g.owner == kUndecided && g.mouse == 0 && now - g.down_time >= kHoldMs;
}

}  // namespace

JsonValue gesture_claim_record(const GestureClaims& c) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", "gesture");
  sandbox::json_set_bool(r, "wants", c.y);
  sandbox::json_set_bool(r, "x", c.x);
  sandbox::json_set_bool(r, "y", c.y);
  sandbox::json_set_bool(r, "hold", c.hold);
  return r;
}

GestureClaims gesture_claims_from_policy(std::uint32_t packed) {
  // Shifts bind tighter than the mask, and any nonzero byte counts as a claim: 0x00010100 gives y
  // and hold but not x.
  return {(packed & 1u) != 0, (packed >> 8 & 0xffu) != 0, (packed >> 16 & 0xffu) != 0};
}

GestureDecision gesture_start(GestureState& g, double now, double x, double y, bool mouse_like, std::int32_t button,
                              GestureClaims claims, bool right_to_left, double viewport_width) {
  const double xm = mirrored(x, right_to_left, viewport_width);
  const bool edge = xm < kEdgePx && !mouse_like;
  // Must be worked out before tap_pending is cleared below. Both positions are mirrored ones, so
  // the distance holds in either direction.
  const bool candidate =
      g.tap_pending == 1 && now - g.tap_time <= kDoubleTapMs && std::hypot(xm - g.tap_x, y - g.tap_y) <= kDoubleTapPx;
  g.tap_pending = 0;
  // Without claims, a horizontal drag from the edge reaches beyond_slop unclaimed and becomes the
  // client's back action.
  if (edge) claims = {};
  g.kind = kPress;
  g.action = kActionNone;
  g.down_time = now;
  g.down_x = xm;
  g.down_y = y;
  g.mouse = mouse_like ? 2 : 0;
  g.owner = kUndecided;
  g.claim_x = claims.x;
  g.claim_y = claims.y;
  g.claim_hold = claims.hold;
  g.edge = edge;
  g.double_tap_candidate = candidate;
  g.progress = 0;
  // A secondary press is decided at once, without waiting for time or movement. Its hold claim
  // survives the edge rule because a mouse-like press is never an edge press.
  if (mouse_like && button == 2) {
    g.kind = kMenuClick;
    if (g.claim_hold != 0) {
      g.owner = kWidget;
      return {0, g.edge, kWidgetContextmenu, kActionNone, kMenuClick};
    }
    g.owner = kClient;
    g.action = kActionMenu;
    return {1, g.edge, kWidgetNothing, kActionMenu, kMenuClick};
  }
  return {0, g.edge, kWidgetNothing, kActionNone, kPress};
}

std::optional<GestureDecision> gesture_hold(GestureState& g, double now) {
  if (g.progress == 2 || !hold_due(g, now)) return std::nullopt;
  g.kind = kHold;
  if (g.claim_hold != 0) {
    g.owner = kWidget;
    g.action = kActionNone;
    return GestureDecision{0, g.edge, kWidgetContextmenu, g.action, g.kind};
  }
  g.owner = kClient;
  g.action = kActionMenu;
  return GestureDecision{1, g.edge, kWidgetNothing, g.action, g.kind};
}

std::optional<GestureDecision> gesture_move(GestureState& g, double now, double x, double y, bool right_to_left,
                                            double viewport_width) {
  if (g.progress == 2) return std::nullopt;
  // Time goes before distance: a first sample 600 ms after the press and 30 px away is a hold, not
  // a drag.
  if (std::optional<GestureDecision> hold = gesture_hold(g, now)) return hold;
  if (g.progress == 1) return state_decision(g);
  const double dx = mirrored(x, right_to_left, viewport_width) - g.down_x, dy = y - g.down_y;
  if (std::hypot(dx, dy) <= kSlopPx) return state_decision(g);
  g.progress = 1;
  return beyond_slop(g, dx, dy, true);
}

std::optional<GestureDecision> gesture_end(GestureState& g, double now, double x, double y, int phase,
                                           bool right_to_left, double viewport_width) {
  if (phase != 2) {
    g.tap_pending = 0;
    g.progress = 2;
    g.gesture_pointer = -1;
    return std::nullopt;
  }
  // Kept before the overwrite, since the rules below depend on how far the gesture had got.
  const std::uint8_t old = g.progress;
  g.progress = 2;
  g.gesture_pointer = -1;
  if (old == 2) return std::nullopt;
  // Covers a release at 500 ms or later when no earlier step had applied the hold rule.
  if (hold_due(g, now)) {
    const bool claimed = g.claim_hold != 0;
    return GestureDecision{static_cast<std::uint8_t>(claimed ? 0 : 1), g.edge,
                           static_cast<std::uint8_t>(claimed ? kWidgetContextmenu : kWidgetNothing),
                           static_cast<std::uint8_t>(claimed ? kActionNone : kActionMenu), kHold};
  }
  if (old != 0) return state_decision(g);
  const double dx = mirrored(x, right_to_left, viewport_width) - g.down_x, dy = y - g.down_y;
  if (std::hypot(dx, dy) <= kSlopPx) {
    // Within the slop an owner can already be set by a hold or a secondary press; such a release
    // is not a tap.
    if (g.owner != kUndecided) return state_decision(g);
    // tap_pending stays 0 here, so a third quick tap starts a new pair instead of making another
    // double tap.
    if (g.double_tap_candidate != 0) return GestureDecision{0, g.edge, kWidgetDblclick, kActionNone, kDoubleTap};
    g.tap_pending = 1;
    g.tap_time = now;
    g.tap_x = g.down_x;
    g.tap_y = g.down_y;
    return GestureDecision{0, g.edge, kWidgetNothing, kActionNone, kTap};
  }
  // No move had left the slop, so the release position alone decides. The gesture is over, hence
  // the state is not written.
  return beyond_slop(g, dx, dy, false);
}

void hand_gesture_to_client(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                            std::int32_t pointer_id, const GestureDecision& decision, std::vector<JsonValue>& out) {
  const auto it = input.events.pointer_states.find(pointer_id);
  if (it == input.events.pointer_states.end()) return;
  // A copy, because the map entry is erased next and the cancel records still need its fields.
  PointerRecord record = it->second;
  input.events.pointer_states.erase(it);
  // Progress 2 silences later move, hold and end calls for this press, and the cleared tap keeps
  // the next press from becoming a double tap.
  if (pointer_id == input.gesture.gesture_pointer) {
    input.gesture.tap_pending = 0;
    input.gesture.progress = 2;
    input.gesture.gesture_pointer = -1;
  }
  if (pointer_id == input.selection_pointer) input.selection_pointer = -1;
  if (record.button == 0) {
    const bool changed = press_state_update(doc, services, 3, false, record.last_x, record.last_y);
    if (changed) services.restyle_after_input();
  }
  if (record.down_target != 0) {
    std::int64_t target = record.down_target;
    EventOrigin origin = record.origin;
    // Only pointercancel follows the capture; touchcancel below still goes to the node that was
    // pressed.
    if (record.capture_target != 0) {
      target = record.capture_target;
      origin = node_event_origin(services, target);
    }
    if (event_type_wanted(input.events, "pointercancel")) {
      PointerEventInput in;
      in.client_x = record.last_x;
      in.client_y = record.last_y;
      in.touch_identifier = pointer_id;
      in.button = record.button;
      in.modifiers = record.modifiers;
      in.is_primary = record.is_primary;
      in.is_mouse = record.mouse_like;
      queue_event_record(input.events, doc.frozen, build_pointer_event_record(doc, "pointercancel", target, in, origin),
                         out, true);
    }
    services.dispatch_pointer_event("touchcancel", record.down_target, record, 3, out, record.origin);
  }
  // Comes after the cancel records, so whatever it adds to out lands behind them.
  change_pointer_capture(input, doc, services, false, pointer_id, &record, 0, out);
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", "bubble");
  // Out-of-range values fall back to a valid name. kActionNone also maps to "menu", the last entry
  // of the table.
  sandbox::json_set_text(r, "action", kActionNames[decision.action < 5 ? decision.action : 4]);
  sandbox::json_set_text(r, "gesture", kKindNames[decision.kind < 7 ? decision.kind : 0]);
  sandbox::json_set_number(r, "x", record.last_x);
  sandbox::json_set_number(r, "y", record.last_y);
  sandbox::json_set_bool(r, "edge", decision.edge != 0);
  out.push_back(std::move(r));
}

}  // namespace events
