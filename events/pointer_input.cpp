/*
 * Turns one pointer sample into the event records it causes, and keeps the state that ties the
 * samples of one press together. handle_pointer_input first brings the document up to date, then
 * sends phase 0 to the down step, phase 1 to the move step and other phases to the end step. The
 * steps share the pointer table, the gesture state and the text selection in InputState. A down
 * creates the table entry, and a move or end without one does nothing. Down and move obtain a
 * gesture decision early but carry it out after the DOM events, while an end may hand the gesture
 * over before them.
 */
#include "events/pointer_input.h"

#include <algorithm>
#include <cmath>

#include "document/document_entry.h"
#include "events/details_toggle.h"
#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/focus.h"
#include "events/gestures.h"
#include "events/text_rows.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"

namespace events {
namespace {

double viewport_width(InputServices& services) {
  const document::WidgetDocument* wd = services.layout();
  return wd != nullptr ? wd->container.viewport_width : 0;
}

// Joins node id and event type, so node 12 with "mousedown" gives "12:mousedown", the form looked
// up in prevented_keys.
std::string key_of(std::int64_t id, std::string_view type) { return std::to_string(id) + ":" + std::string(type); }

// Whether a primary mouse press at the point starts a text selection; when it
// does, the anchor and focus are set.
bool start_selection(InputState& input, const shadow::ShadowDocument& doc, InputServices& services,
                     std::int64_t target, double x, double y) {
  // A prevented pointerdown or mousedown on the target or on an ancestor in the shadow tree blocks
  // the selection.
  for (std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, target); slot;) {
    const shadow::ShadowNode& node = shadow::shadow_node_at(doc, *slot);
    if (input.events.prevented_keys.contains(key_of(node.id, "pointerdown")) ||
        input.events.prevented_keys.contains(key_of(node.id, "mousedown"))) {
      return false;
    }
    slot = node.parent;
  }
  document::WidgetDocument* wd = services.layout();
  if (wd == nullptr || !wd->document || !node_has_render_item(services, target)) return false;
  const folia::Document& d = *wd->document;
  // An element with kAuto defers to its parent, so the nearest ancestor with another value
  // decides, and only kText lets the selection start. Reaching the root with nothing but kAuto
  // means no selection.
  for (std::optional<folia::ElementId> e = document::widget_document_element(*wd, target); e;
       e = folia::document_element(d, *e).parent) {
    const folia::UserSelect u = folia::document_element(d, *e).computed.read().user_select;
    if (u == folia::UserSelect::kAuto) continue;
    if (u != folia::UserSelect::kText) return false;
    // The rows must match the present layout before the point is turned into a caret position.
    refresh_text_rows(input.events, services);
    const std::optional<TextPosition> at = caret_at_point(input.events.rows, services, x, y);
    if (!at) return false;
    input.selection_pointer = -1;
    input.events.anchor = input.events.focus = *at;
    return true;
  }
  return false;
}

// Whether the node is a button with a `disabled` attribute or lies inside one:
// as in a browser, a press, release or click there reaches no listener.
bool in_disabled_button(const shadow::ShadowDocument& doc, std::int64_t id) {
  for (std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, id); slot;) {
    const shadow::ShadowNode& node = shadow::shadow_node_at(doc, *slot);
    if (node.tag == "button" && std::any_of(node.attributes.begin(), node.attributes.end(),
                                            [](const auto& a) { return a.first == "disabled"; }))
      return true;
    slot = node.parent;
  }
  return false;
}

// Builds the input of a press record from the stored pointer. Button 2 reports buttons as 2, and
// the other buttons report 1. Movement and detail keep their defaults, because a press has
// neither.
PointerEventInput down_input(const PointerRecord& r) {
  PointerEventInput in;
  in.client_x = r.last_x;
  in.client_y = r.last_y;
  in.touch_identifier = r.pointer_id;
  in.button = r.button;
  in.buttons = r.button == 2 ? 2 : 1;
  in.modifiers = r.modifiers;
  in.is_primary = r.is_primary;
  in.is_mouse = r.mouse_like;
  return in;
}

void pointer_down(InputState& input, shadow::ShadowDocument& doc, InputServices& services, const PointerInput& p,
                  std::vector<JsonValue>& out) {
  auto& states = input.events.pointer_states;
  // The limit applies to new ids only. With 64 pointers active a 65th is ignored, but a second
  // down for an id already in the table still replaces its record.
  if (!states.contains(p.pointer_id) && states.size() >= kMaxPointers) return;
  PointerRecord r;
  // The previous position starts at the press point, so the first reported movement is measured
  // from there.
  r.down_x = r.last_x = r.prev_x = p.x;
  r.down_y = r.last_y = r.prev_y = p.y;
  r.pointer_id = p.pointer_id;
  r.modifiers = p.modifiers;
  r.button = p.button;
  r.is_primary = p.is_primary;
  // A mouse counts as touch while mouse_as_touch is set, except for button 2, which stays
  // mouse-like. is_touch below looks at the device alone, so such a mouse has both flags false.
  r.mouse_like = p.is_mouse && (p.button == 2 || !input.mouse_as_touch);
  r.is_touch = !p.is_mouse;
  r.down_target = services.element_at_point(p.x, p.y, &r.origin);
  states[p.pointer_id] = r;

  GestureDecision start;
  if (p.is_primary) {
    const double now = services.now_ms();
    input.selection_pointer = -1;
    // Read before the selection is cleared below. A press drops the old selection even if it
    // starts no new one, and the redraw further down removes the old highlight.
    const bool had_selection = !(input.events.anchor == input.events.focus);
    services.note_press(r.down_target, p.y, now / 1000);
    input.events.anchor = input.events.focus = {};
    bool selection = false;
    if (p.button == 0 && r.mouse_like && r.down_target != 0) {
      selection = start_selection(input, doc, services, r.down_target, p.x, p.y);
      if (selection) input.selection_pointer = p.pointer_id;
    }
    if (had_selection) services.set_redraw();
    // A press that selects text takes fixed claims instead of those from the target's touch
    // policy. The claims record goes out before the DOM events of this press.
    const GestureClaims claims =
        selection ? GestureClaims{true, false, false} : gesture_claims_from_policy(services.gesture_touch_policy(r.down_target));
    out.push_back(gesture_claim_record(claims));
    input.gesture.gesture_pointer = p.pointer_id;
    start = gesture_start(input.gesture, now, p.x, p.y, r.mouse_like, p.button, claims, input.right_to_left,
                          viewport_width(services));
  }
  // Only button 0 changes the layout's press state. This comes before the DOM events are
  // dispatched.
  if (p.button == 0 && press_state_update(doc, services, 0, false, p.x, p.y)) services.restyle_after_input();
  // The table is searched again after the calls above, and without an entry no press event is
  // sent.
  const auto it = states.find(p.pointer_id);
  if (it != states.end() && r.down_target != 0 && !in_disabled_button(doc, r.down_target)) {
    services.dispatch_pointer_event("pointerdown", r.down_target, it->second, 0, out, r.origin);
    if (event_type_wanted(input.events, "mousedown")) {
      // The mousedown of a pointer that is not mouse-like is queued as untrusted, matching the
      // rule in dispatch_pointer_record.
      queue_event_record(input.events, doc.frozen,
                         build_pointer_event_record(doc, "mousedown", r.down_target, down_input(r), r.origin), out,
                         r.mouse_like);
    }
    if (!r.mouse_like && event_type_wanted(input.events, "touchstart")) {
      PointerEventInput in = down_input(r);
      in.is_mouse = false;
      queue_event_record(input.events, doc.frozen,
                         build_pointer_event_record(doc, "touchstart", r.down_target, in, r.origin), out, true);
    }
  }
  // The decision was taken before the press events but is applied after them, so a contextmenu or
  // hand-over follows pointerdown in the output.
  if (p.is_primary) apply_gesture_decision(input, doc, services, p.pointer_id, start, out);
  services.flush_observations(out);
}

void pointer_move(InputState& input, shadow::ShadowDocument& doc, InputServices& services, const PointerInput& p,
                  std::vector<JsonValue>& out) {
  auto& states = input.events.pointer_states;
  auto it = states.find(p.pointer_id);
  // A move without a preceding down has no record, so plain hovering ends here.
  if (it == states.end()) return;
  it->second.last_x = p.x;
  it->second.last_y = p.y;
  it->second.modifiers = p.modifiers;
  const bool gesture_pointer = p.pointer_id == input.gesture.gesture_pointer;
  std::optional<GestureDecision> decision;
  // The gesture code sees every move of its pointer, including those within the slop that send no
  // DOM event. The decision waits until the DOM events are out.
  if (gesture_pointer)
    decision = gesture_move(input.gesture, services.now_ms(), p.x, p.y, input.right_to_left, viewport_width(services));
  if (p.pointer_id == input.selection_pointer) {
    refresh_text_rows(input.events, services);
    const std::optional<TextPosition> at = caret_at_point(input.events.rows, services, p.x, p.y);
    // A redraw is requested only when the caret position changes. A point with no caret keeps the
    // last focus.
    if (at && !(*at == input.events.focus)) {
      input.events.focus = *at;
      services.set_redraw();
    }
  }
  PointerRecord& r = it->second;
  // Once the pointer has left the slop circle, moved stays true, so coming back to the press point
  // still sends moves. Inside the circle prev_x and prev_y are left alone. If a press at x 100
  // goes to 101 within the slop and then to 120 outside it, the first move reports a movement of
  // 20, not 19.
  const bool within = !r.moved && std::hypot(p.x - r.down_x, p.y - r.down_y) <= kSlopPx;
  if (!within) {
    r.moved = true;
    if (services.layout() != nullptr && press_state_update(doc, services, 1, false, p.x, p.y))
      services.restyle_after_input();
    // The iterator is looked up afresh after the restyle, and the move ends early if the pointer
    // has left the table.
    it = states.find(p.pointer_id);
    if (it == states.end()) {
      services.flush_observations(out);
      return;
    }
    PointerRecord& rec = it->second;
    if (rec.down_target != 0) {
      std::int64_t move_target = rec.down_target;
      EventOrigin move_origin = rec.origin;
      // A mouse-like pointer is hit tested at each move, while a touch keeps sending to the
      // element it went down on.
      if (rec.mouse_like) move_target = services.element_at_point(p.x, p.y, &move_origin);
      // The events of this move are all built from one copy, so they agree on position, buttons
      // and capture target.
      const PointerRecord snapshot = rec;
      // Capture redirects pointermove only. The mousemove still goes to the element from the hit
      // test, or to the down target for a touch.
      if (snapshot.capture_target != 0) {
        services.dispatch_pointer_event("pointermove", snapshot.capture_target, snapshot, 1, out,
                                node_event_origin(services, snapshot.capture_target));
        if (move_target != 0)
          services.dispatch_pointer_event("mousemove", move_target, snapshot, 1, out, move_origin);
      } else if (move_target != 0) {
        services.dispatch_pointer_event("pointermove", move_target, snapshot, 1, out, move_origin);
        services.dispatch_pointer_event("mousemove", move_target, snapshot, 1, out, move_origin);
      }
      services.dispatch_pointer_event("touchmove", snapshot.down_target, snapshot, 1, out, snapshot.origin);
    }
    // Must follow the dispatches, since the movement values are the last position minus the
    // previous one and would otherwise be zero.
    rec.prev_x = p.x;
    rec.prev_y = p.y;
  }
  // The gesture pointer and its progress are checked again, because the dispatches above come
  // between taking the decision and applying it.
  if (gesture_pointer && p.pointer_id == input.gesture.gesture_pointer && input.gesture.progress != 2 && decision)
    apply_gesture_decision(input, doc, services, p.pointer_id, *decision, out);
}

// Finds the click target from the pressed and the released element, sends the click records, then
// does the default action, the focus change and any update that is due.
void pointer_click(InputState& input, shadow::ShadowDocument& doc, InputServices& services, const PointerRecord& r,
                   std::int64_t hit, EventOrigin hit_origin, bool dbl, std::vector<JsonValue>& out) {
  std::int64_t target = 0;
  // The click goes to whichever of the two elements contains the other. A press on a span inside a
  // button with the release on the button clicks the button. Two siblings contain neither each
  // other nor a common target here, so nothing is clicked.
  if (hit == r.down_target || shadow_node_is_ancestor(doc, r.down_target, hit)) {
    target = r.down_target;
  } else if (shadow_node_is_ancestor(doc, hit, r.down_target)) {
    target = hit;
  }
  // held was set by a hold that opened a context menu, so lifting the finger afterwards does not
  // click as well.
  if (target == 0 || !r.is_primary || r.button != 0 || r.held || in_disabled_button(doc, target)) return;
  // Has to be set before the dispatches, because it becomes the detail value. In a double click
  // both the click and the dblclick carry 2.
  input.click_count = dbl ? 2 : 1;
  const EventOrigin origin = target == r.down_target ? r.origin : hit_origin;
  services.dispatch_pointer_event("click", target, r, 2, out, origin);
  if (dbl) services.dispatch_pointer_event("dblclick", target, r, 2, out, origin);
  click_default_action(input, doc, services, target, out);
  // A click in a text field focuses it, and a click elsewhere takes the focus from the current
  // field.
  if (const std::int64_t field = find_text_field(doc, target); field != 0) {
    focus_text_field(input, doc, services, field, out);
  } else if (input.events.edit.focused_id != 0) {
    blur_focused_field(input, doc, out);
  }
  if (doc.render_pending) {
    run_update_after_input(input, doc, services, out);
    services.emit_size_events(out);
  }
}

void pointer_end(InputState& input, shadow::ShadowDocument& doc, InputServices& services, const PointerInput& p,
                 std::vector<JsonValue>& out) {
  auto& states = input.events.pointer_states;
  const auto it = states.find(p.pointer_id);
  if (it == states.end()) return;
  it->second.last_x = p.x;
  it->second.last_y = p.y;
  it->second.modifiers = p.modifiers;
  std::optional<GestureDecision> end;
  if (p.pointer_id == input.gesture.gesture_pointer) {
    // The gesture ends while the record is still in the table. On a hand-over the function returns
    // before erasing the entry, so hand_gesture_to_client is called with it present and no
    // pointerup or click is sent from here.
    end = gesture_end(input.gesture, services.now_ms(), p.x, p.y, p.phase, input.right_to_left,
                      viewport_width(services));
    input.gesture.gesture_pointer = -1;
    if (end && end->hand_over == 1 && input.hand_over) {
      hand_gesture_to_client(input, doc, services, p.pointer_id, *end, out);
      services.flush_observations(out);
      return;
    }
  }
  // Copied before the erase, which invalidates the iterator. The rest of the function works on
  // this copy.
  PointerRecord r = it->second;
  states.erase(it);
  if (p.pointer_id == input.selection_pointer) input.selection_pointer = -1;
  if (r.button == 0 && release_press_state(doc, services, r, p.phase)) services.restyle_after_input();
  if (r.down_target != 0 && p.phase == 2) {
    EventOrigin hit_origin;
    const std::int64_t hit = services.element_at_point(p.x, p.y, &hit_origin);
    // A mouse releases on the element now under it, a touch on the element it pressed.
    std::int64_t up_target = r.mouse_like ? hit : r.down_target;
    if (in_disabled_button(doc, up_target)) up_target = 0;
    const EventOrigin up_origin = r.mouse_like ? hit_origin : r.origin;
    // A capture target that is no longer rendered gives up its capture first. The call receives
    // the copy, and capture_target is tested again after it to choose the receiver of pointerup.
    if (r.capture_target != 0 && !node_has_render_item(services, r.capture_target))
      change_pointer_capture(input, doc, services, false, r.pointer_id, &r, 0, out);
    if (r.capture_target != 0) {
      services.dispatch_pointer_event("pointerup", r.capture_target, r, 2, out,
                              node_event_origin(services, r.capture_target));
      if (up_target != 0) services.dispatch_pointer_event("mouseup", up_target, r, 2, out, up_origin);
    } else if (up_target != 0) {
      services.dispatch_pointer_event("pointerup", up_target, r, 2, out, up_origin);
      services.dispatch_pointer_event("mouseup", up_target, r, 2, out, up_origin);
    }
    services.dispatch_pointer_event("touchend", r.down_target, r, 2, out, r.origin);
    // A touch that left the slop was a drag and does not click. A mouse may still click after
    // moving, if the pressed and released elements allow it.
    if (r.mouse_like || !r.moved) {
      const bool dbl = end && end->widget_event == kWidgetDblclick;
      pointer_click(input, doc, services, r, hit, hit_origin, dbl, out);
    }
  } else if (r.down_target != 0) {
    // A cancel uses the capture target or the pressed element without a new hit test, and never
    // leads to a click.
    if (r.capture_target != 0) {
      services.dispatch_pointer_event("pointercancel", r.capture_target, r, 3, out,
                              node_event_origin(services, r.capture_target));
    } else {
      services.dispatch_pointer_event("pointercancel", r.down_target, r, 3, out, r.origin);
    }
    services.dispatch_pointer_event("touchcancel", r.down_target, r, 3, out, r.origin);
  }
  // Capture is released after the final events, so they can still reach the capture target.
  change_pointer_capture(input, doc, services, false, r.pointer_id, &r, 0, out);
  services.flush_observations(out);
}

}  // namespace

std::vector<JsonValue> handle_pointer_input(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                                            const PointerInput& sample) {
  std::vector<JsonValue> out;
  services.open_input_frame();
  // Taken before the update below, so that a document frozen or limited by that update also counts
  // as changed during this input.
  const bool fatal_before = doc.frozen, paint_before = doc.paint_limited;
  input.last_activation_s = services.now_ms() / 1000;
  // Pending changes are applied first, so that the hit tests run on the current layout. This
  // update may itself freeze the document, hence the check that follows.
  run_update_and_size_events(input, doc, services, out);
  // A coordinate that is not finite does nothing more; huge ones are clamped
  // so that movement and its sums stay finite.
  if (!doc.frozen && std::isfinite(sample.x) && std::isfinite(sample.y)) {
    PointerInput p = sample;
    p.x = std::clamp(p.x, -kCoordinateLimit, kCoordinateLimit);
    p.y = std::clamp(p.y, -kCoordinateLimit, kCoordinateLimit);
    if (p.phase == 0) {
      pointer_down(input, doc, services, p, out);
    } else if (p.phase == 1) {
      pointer_move(input, doc, services, p, out);
    } else {
      pointer_end(input, doc, services, p, out);
    }
  }
  services.close_input_frame();
  // Cleanup happens only on the change from false to true, not again on later input to a document
  // that is already frozen.
  if (!fatal_before && doc.frozen) clear_pointer_states(input.events);
  if (!paint_before && doc.paint_limited) drop_coalesced_events(input.events);
  return out;
}

void apply_gesture_decision(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                            std::int32_t pointer_id, const GestureDecision& decision, std::vector<JsonValue>& out) {
  if (decision.widget_event == kWidgetContextmenu) {
    const auto it = input.events.pointer_states.find(pointer_id);
    if (it != input.events.pointer_states.end()) {
      // Only a hold marks the pointer, which makes pointer_click skip it later. A context menu
      // from another kind of decision clears the mark.
      it->second.held = decision.kind == kHold;
      const PointerRecord r = it->second;
      if (r.capture_target != 0) {
        services.dispatch_pointer_event("contextmenu", r.capture_target, r, 0, out,
                                node_event_origin(services, r.capture_target));
      } else if (r.down_target != 0) {
        services.dispatch_pointer_event("contextmenu", r.down_target, r, 0, out, r.origin);
      }
    }
  }
  if (decision.hand_over == 1 && input.hand_over) hand_gesture_to_client(input, doc, services, pointer_id, decision, out);
}

void arbitrate_gesture(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                       std::int32_t pointer_id, std::vector<JsonValue>& out) {
  // A hold timer may fire late, so a pointer that no longer owns the gesture, or a gesture whose
  // progress is 2, is left alone.
  if (pointer_id != input.gesture.gesture_pointer || input.gesture.progress == 2) return;
  if (const std::optional<GestureDecision> d = gesture_hold(input.gesture, services.now_ms()))
    apply_gesture_decision(input, doc, services, pointer_id, *d, out);
}

void note_touch_start(InputState&, const PointerInput&) {}

void dispatch_pointer_record(InputState& input, const shadow::ShadowDocument& doc, std::string_view type,
                             std::int64_t target, const PointerRecord& r, int phase, std::vector<JsonValue>& out,
                             EventOrigin origin) {
  if (type.starts_with("touch") && r.mouse_like) return;
  if (!event_type_wanted(input.events, type)) return;
  PointerEventInput in;
  in.client_x = r.last_x;
  in.client_y = r.last_y;
  in.touch_identifier = r.pointer_id;
  // Moves report button 0 whatever is pressed, and ends and cancels report no pressed buttons.
  // Dragging with button 2 gives button 0 and buttons 2, and its release gives button 2 and
  // buttons 0.
  in.button = phase == 1 ? 0 : r.button;
  in.buttons = phase == 2 || phase == 3 ? 0 : (r.button == 2 ? 2 : 1);
  in.modifiers = r.modifiers;
  in.is_primary = r.is_primary;
  in.is_mouse = r.mouse_like;
  in.detail = type == "click" || type == "dblclick" ? input.click_count : 0;
  if (phase == 1) {
    in.movement_x = r.last_x - r.prev_x;
    in.movement_y = r.last_y - r.prev_y;
  }
  const bool trusted = !((type == "mousedown" || type == "pointerdown") && !r.mouse_like);
  queue_event_record(input.events, doc.frozen, build_pointer_event_record(doc, type, target, in, origin), out, trusted);
}

void move_container_diagnostics(shadow::ShadowDocument& doc, InputServices& services) {
  for (std::string& d : services.take_container_diagnostics()) doc.diagnostics.push_back(std::move(d));
}

bool press_state_update(shadow::ShadowDocument& doc, InputServices& services, int mode, bool keep_hover, double x,
                        double y) {
  document::WidgetDocument* wd = services.layout();
  // Without a layout the update is skipped and the result is false, but queued diagnostics are
  // still collected.
  const bool changed = wd != nullptr && document::document_pointer_event(*wd, mode, keep_hover, x, y);
  move_container_diagnostics(doc, services);
  return changed;
}

// Hover is kept only after a real release of a mouse-like pointer. A touch leaves no hover behind,
// and neither does a cancel.
bool release_press_state(shadow::ShadowDocument& doc, InputServices& services, const PointerRecord& r, int phase) {
  return press_state_update(doc, services, phase == 2 ? 2 : phase, r.mouse_like && phase == 2, r.last_x, r.last_y);
}

// Walks the parent links from the node's parent upwards, so a node is not its own ancestor. The id
// 0 stands for no node and gives false, as does a node missing from the tree.
bool shadow_node_is_ancestor(const shadow::ShadowDocument& doc, std::int64_t ancestor, std::int64_t node) {
  if (ancestor == 0) return false;
  const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, node);
  if (!slot) return false;
  for (std::optional<shadow::Slot> s = shadow::shadow_node_at(doc, *slot).parent; s;) {
    const shadow::ShadowNode& n = shadow::shadow_node_at(doc, *s);
    if (n.id == ancestor) return true;
    s = n.parent;
  }
  return false;
}

bool node_has_render_item(InputServices& services, std::int64_t node) {
  const document::WidgetDocument* wd = services.layout();
  if (wd == nullptr || !wd->document) return false;
  const std::optional<folia::ElementId> e = document::widget_document_element(*wd, node);
  if (!e) return false;
  // A reference in the list may no longer resolve, so one that does is required.
  for (folia::RenderItemRef ref : folia::document_element(*wd->document, *e).render_items)
    if (folia::render_item_get(*wd->document, ref) != nullptr) return true;
  return false;
}

EventOrigin node_event_origin(InputServices& services, std::int64_t node) {
  // This check also guarantees that the layout, its document and the element exist, which the
  // unchecked dereferences below depend on.
  if (!node_has_render_item(services, node)) return {};
  const document::WidgetDocument* wd = services.layout();
  const folia::RenderRect r =
      folia::element_bounding_rect(*wd->document, wd->handle, *document::widget_document_element(*wd, node));
  return {r.x, r.y};
}

}  // namespace events
