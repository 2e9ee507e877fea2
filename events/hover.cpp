/*
 * Turns one mouse sample into the DOM hover sequence and keeps input.hover as the memory between
 * samples. A sample first brings the layout up to date, then updates the hover state and
 * hit-tests; the old and new nodes' chains are compared to find who is left and who is entered. A
 * leave sample has no new node, so it produces only the out and leave records.
 */
#include "events/hover.h"

#include <algorithm>
#include <cmath>

#include "css/declarations.h"
#include "document/document_entry.h"
#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/pointer_input.h"

namespace events {
namespace {

void hover_pair(InputState& input, const shadow::ShadowDocument& doc, InputServices& services,
                std::string_view pointer_type, std::string_view mouse_type, std::int64_t target,
                PointerEventInput in, std::vector<JsonValue>& out) {
  const EventOrigin origin = node_event_origin(services, target);
  // The pointer record goes before its mouse twin, and each type is built only if it is wanted.
  for (std::string_view type : {pointer_type, mouse_type}) {
    if (!event_type_wanted(input.events, type)) continue;
    queue_event_record(input.events, doc.frozen, build_pointer_event_record(doc, type, target, in, origin), out, true);
  }
}

}  // namespace

void set_flag_callback(bool* flag) { *flag = true; }

bool clear_hover_state(InputServices& services) {
  document::WidgetDocument* wd = services.layout();
  if (wd == nullptr || !wd->document) return false;
  // The leave form of the document's pointer update advances the
  // interaction counter and forgets the hovered element.
  return document::document_pointer_event(*wd, 3, false, 0, 0);
}

std::vector<JsonValue> handle_hover_input(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                                          const HoverInput& sample) {
  std::vector<JsonValue> out;
  services.open_input_frame();
  // Taken before any work, so the end of the call can tell a limit hit during this sample from one
  // hit earlier.
  const bool fatal_before = doc.frozen, paint_before = doc.paint_limited;
  input.last_activation_s = services.now_ms() / 1000;
  run_update_and_size_events(input, doc, services, out);
  const bool finite = std::isfinite(sample.x) && std::isfinite(sample.y);
  // Tested after the update pass, which may itself freeze the document. A leave is accepted even
  // with non-finite coordinates, because it does not use them; a move is dropped.
  if (!doc.frozen && (finite || sample.left != 0)) {
    const double x = finite ? std::clamp(sample.x, -kCoordinateLimit, kCoordinateLimit) : 0;
    const double y = finite ? std::clamp(sample.y, -kCoordinateLimit, kCoordinateLimit) : 0;
    const std::int64_t old = input.hover.node;
    std::int64_t now = 0;
    PointerEventInput in;
    in.touch_identifier = 1;
    in.modifiers = sample.modifiers;
    in.is_primary = true;
    in.is_mouse = true;
    bool transition = false;
    if (sample.left == 0) {
      // Needs the previous position, so it must come before the overwrite: from x 10 to x 15 gives
      // 5.
      in.movement_x = x - input.hover.x;
      in.movement_y = y - input.hover.y;
      input.hover.x = x;
      input.hover.y = y;
      input.hover.resting = true;
      in.client_x = x;
      in.client_y = y;
      // The hover state and any restyle come before the hit test, so the node is looked up in the
      // restyled layout.
      const bool changed = press_state_update(doc, services, 1, false, x, y);
      if (changed) services.restyle_after_input();
      now = services.element_at_point(x, y, nullptr);
      transition = now != old;
    } else {
      // A leave reports the last position the pointer was seen at, not the sample's own.
      in.client_x = input.hover.x;
      in.client_y = input.hover.y;
      input.hover.resting = false;
      const bool changed = clear_hover_state(services);
      move_container_diagnostics(doc, services);
      if (changed) services.restyle_after_input();
      transition = old != 0;
    }
    if (transition) {
      input.hover.node = now;
      const std::vector<std::int64_t> old_chain = node_ancestor_ids(doc, old);
      const std::vector<std::int64_t> new_chain = node_ancestor_ids(doc, now);
      // A copy, so that related_id does not leak into the move record built from in at the end.
      PointerEventInput t = in;
      if (old != 0) {
        t.related_id = now;
        hover_pair(input, doc, services, "pointerout", "mouseout", old, t, out);
        t.related_id = 0;
        // Ancestors common to both chains get nothing: with old chain 5, 3, 1 and new chain 7, 3,
        // 1, only 5 is left and only 7 is entered.
        for (std::int64_t id : old_chain)
          if (std::find(new_chain.begin(), new_chain.end(), id) == new_chain.end())
            hover_pair(input, doc, services, "pointerleave", "mouseleave", id, t, out);
      }
      if (now != 0) {
        t.related_id = old;
        hover_pair(input, doc, services, "pointerover", "mouseover", now, t, out);
        t.related_id = 0;
        // Walks the chain in the opposite direction to the leave loop.
        for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it)
          if (std::find(old_chain.begin(), old_chain.end(), *it) == old_chain.end())
            hover_pair(input, doc, services, "pointerenter", "mouseenter", *it, t, out);
      }
    }
    // Sent for each move over a node, with or without a transition; after a leave, now is still 0.
    if (now != 0) hover_pair(input, doc, services, "pointermove", "mousemove", now, in, out);
    services.flush_observations(out);
  }
  services.close_input_frame();
  // Runs only when this very sample froze the document, not on later samples.
  if (!fatal_before && doc.frozen) clear_pointer_states(input.events);
  if (!paint_before && doc.paint_limited) drop_coalesced_events(input.events);
  return out;
}

std::string hover_cursor(const shadow::ShadowDocument& doc, InputServices& services) {
  if (doc.frozen) return "auto";
  std::string text = css::css_trim_to_string(services.cursor_text());
  if (text.empty()) return "auto";
  // Lowers ASCII letters only, so the result does not depend on the locale.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace events
