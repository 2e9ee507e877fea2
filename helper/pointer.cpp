/*
 * Keeps the press and hover records around the renderer's pointer handling, and tells the client
 * about clicks and cursor changes. pointer_pre_pass has to run before pointer_completion for the
 * same event: it opens the mouse record on a press, and the completion fills in that record's
 * start point, target and generation. Queries put to the renderer append their other events to the
 * caller's list, so that list is forwarded after the evaluation. A cursor message goes out only
 * when the answer differs from the last one recorded in GlueState.
 */
#include "helper/pointer.h"

#include <cmath>

#include "cstd/keyed_hash.h"
#include "helper/dispatcher.h"
#include "helper/host_side.h"
#include "wire/le.h"

namespace helper {

namespace {

// The limit is inclusive: with a slop of 10, a move of (6, 8) has length 10 and is still within.
bool within(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0) <= kClickSlop; }

bool is_event_of(const JsonValue& record, std::string_view ev_type, std::string_view* pointer_type) {
  const std::string* type = record_type(record);
  if (!type || *type != "event") return false;
  const JsonValue* ev = sandbox::json_object_get(record, "ev");
  if (!ev || !ev->is_object()) return false;
  const std::string* inner = record_type(*ev);
  if (!inner || *inner != ev_type) return false;
  if (pointer_type) {
    const JsonValue* p = sandbox::json_object_get(*ev, "pointerType");
    return p && p->is_string() && p->as_string() == *pointer_type;
  }
  return true;
}

bool member_bool(const JsonValue& record, std::string_view key) {
  const JsonValue* v = sandbox::json_object_get(record, key);
  return v && v->is_bool() && v->as_bool();
}

}  // namespace

void clear_press_records(GlueState& glue) {
  glue.mouse = MousePress{};
  glue.touch = TouchPress{};
}

std::uint64_t pointer_pre_pass(GlueState& glue, const wire::PointerEvent& event) {
  std::uint64_t candidate = 0;
  if (event.mouse) {
    MousePress& m = glue.mouse;
    if (event.phase == 0) {
      m = MousePress{};
      // Mouse and touch presses draw on one counter, so their ids do not collide.
      m.id = ++glue.press_counter;
      m.pressed = true;
      m.secondary = event.button == 2;
    } else if (event.phase == 2 || event.phase == 3) {
      // The id must be read before the record is wiped below. A cancel (phase 3) wipes the record
      // too but yields no candidate, and neither does a release of a secondary press.
      if (event.phase == 2 && m.pressed && !m.secondary) candidate = m.id;
      m = MousePress{};
    }
  } else {
    TouchPress& t = glue.touch;
    if (event.phase == 0) {
      t = TouchPress{};
      t.id = ++glue.press_counter;
      t.pressed = true;
    } else if (event.phase == 2 || event.phase == 3) {
      t = TouchPress{};
    }
  }
  return candidate;
}

void send_pointer_state(GlueState& glue, const std::vector<JsonValue>& events) {
  RenderingState& rs = *glue.rendering;
  if (!remote::first_failure(*glue.end).empty()) return;
  remote::PointerState state;
  state.text = rs.cursor_at_pointer(rs.fields().frozen_page);
  for (const JsonValue& e : events) {
    const std::string* type = record_type(e);
    if (type && *type == "gesture") {
      state.claim = GestureClaim{member_bool(e, "x"), member_bool(e, "y"), member_bool(e, "hold")};
      // The first gesture event decides the claim; later ones in the list are ignored.
      break;
    }
  }
  rs.refresh_flush_inputs();
  remote::send_renderer_events(*glue.end, rs.flush_state(), events, &state, nullptr, nullptr);
}

void pointer_completion(GlueContext& context, GlueState& glue, const wire::PointerEvent* pointer,
                        const wire::Hover* hover, std::vector<JsonValue>& events) {
  // Touch events count as well as mouse events and hovers; evaluate_hover puts this number in its
  // cursor message.
  ++glue.pointer_messages;
  if (hover) {
    glue.hover = HoverRecord{hover->state == 0, hover->x, hover->y};
    // Once the hover ends, the next evaluation builds a new document with a newly drawn key.
    if (hover->state != 0) glue.cursor_document.reset();
  } else if (pointer->mouse) {
    if (pointer->button == 0) glue.hover = HoverRecord{true, pointer->x, pointer->y};
    MousePress& m = glue.mouse;
    if (m.pressed && pointer->phase == 1) {
      // Sticky for the whole press: coming back within the slop does not clear it.
      if (!m.moved && !within(m.start_x, m.start_y, pointer->x, pointer->y)) m.moved = true;
      if (m.moved && m.same_target) {
        // The generation is compared first, so no query is made once the content has changed. A
        // false result latches, because the enclosing condition then skips this block for the rest
        // of the press. An unanswered query also counts as a different target.
        bool same = m.generation == content_generation(glue);
        if (same) {
          auto node = element_from_point(glue, pointer->x, pointer->y, events);
          same = node && static_cast<std::uint64_t>(*node) == m.target;
        }
        m.same_target = same;
      }
    } else if (m.pressed && pointer->phase == 0) {
      m.start_x = pointer->x;
      m.start_y = pointer->y;
      auto node = element_from_point(glue, pointer->x, pointer->y, events);
      // An unanswered query is stored as target 0, the same as a hit on no node.
      m.target = node ? static_cast<std::uint64_t>(*node) : 0;
      m.generation = content_generation(glue);
      m.same_target = !m.secondary;
    }
  }
  propagate_renderer_failure(context, glue);
  if (!glue_healthy(*context.shared)) return;
  if (glue.rendering) {
    RenderingState& rs = *glue.rendering;
    // The baseline is the cursor_at_pointer answer that send_pointer_state also puts in its flush,
    // so evaluate_hover sends a message only where the evaluated cursor differs from it.
    glue.last_cursor_pointer = rs.cursor_at_pointer(rs.fields().frozen_page) == "pointer";
    evaluate_hover(context, glue, events);
  }
}

void send_click_report(GlueContext& context, std::uint64_t candidate, const std::vector<JsonValue>& events) {
  if (candidate == 0) return;
  for (const JsonValue& e : events) {
    if (!is_event_of(e, "click", nullptr)) continue;
    // Control byte, kind byte, then the press id in 8 bytes. One report is sent however many click
    // events the list holds.
    std::string bytes{static_cast<char>(kControl), static_cast<char>(kClickDuringPress)};
    wire::put_u64(bytes, candidate);
    send_to_client(*context.shared, bytes);
    return;
  }
}

std::vector<JsonValue> take_context_menu_events(std::vector<JsonValue>& events, std::string_view pointer_type) {
  std::vector<JsonValue> taken;
  std::vector<JsonValue> kept;
  for (JsonValue& e : events) {
    if (is_event_of(e, "contextmenu", &pointer_type))
      taken.push_back(std::move(e));
    else
      kept.push_back(std::move(e));
  }
  events.swap(kept);
  return taken;
}

void evaluate_hover(GlueContext& context, GlueState& glue, std::vector<JsonValue>& events) {
  GlueShared& shared = *context.shared;
  bool frozen;
  {
    std::lock_guard lock(shared.lock);
    frozen = shared.frozen;
  }
  if (!glue.hover.known || frozen) {
    // Recording the count even when nothing is evaluated keeps rehover_if_changed from trying
    // again until another layout happens.
    glue.hover_generation = static_cast<std::uint32_t>(layout_count(glue));
    return;
  }
  CursorAnswer answer = CursorAnswer::None;
  auto found = element_from_point(glue, glue.hover.x, glue.hover.y, events);
  if (found) {
    propagate_renderer_failure(context, glue);
    if (!glue_healthy(shared)) {
      answer = CursorAnswer::None;
    } else if (*found == 0) {
      answer = CursorAnswer::Auto;
    } else if (glue.rendering) {
      const std::int64_t h = *found;
      const MousePress& m = glue.mouse;
      const std::int64_t target = static_cast<std::int64_t>(m.target);
      const bool slop = m.pressed && !m.moved && within(m.start_x, m.start_y, glue.hover.x, glue.hover.y);
      const bool same_generation = m.generation == content_generation(glue);
      const bool held = m.same_target && same_generation;
      // While the pointer is within the slop, the pressed node stands in for the one under it.
      // With target 7 and the pointer now over 9: within the slop and held, pressed and active are
      // both 7; within the slop after a content change, both are 0; past the slop with the target
      // lost, pressed is 9 and active 0.
      const std::int64_t pressed = held ? (slop ? target : h) : (slop ? (same_generation ? target : 0) : h);
      const std::int64_t candidate = slop ? target : h;
      const std::int64_t active = (held && target == candidate) ? candidate : 0;
      if (!glue.cursor_document) {
        const cstd::KeyedHash key;  // drawn from the seeded source: the node ids are the widget's
        glue.cursor_document.emplace(key.k0, key.k1);
      }
      const std::int32_t before = layout_count(glue);
      answer = glue.rendering->evaluate_cursor(*glue.cursor_document, h, pressed, active);
      if (layout_count(glue) != before) {
        auto more = viewport_query(glue);
        for (auto& e : more) events.push_back(std::move(e));
      }
    }
  }
  propagate_renderer_failure(context, glue);
  if (!glue_healthy(shared)) return;
  // Read after the evaluation, so layouts the evaluation itself caused do not make
  // rehover_if_changed run again.
  glue.hover_generation = static_cast<std::uint32_t>(layout_count(glue));
  if (answer == CursorAnswer::None) return;
  const bool pointer = answer == CursorAnswer::Pointer;
  if (pointer == glue.last_cursor_pointer) return;
  glue.last_cursor_pointer = pointer;
  const std::string_view name = pointer ? "pointer" : "auto";
  // Two lead bytes, the 8-byte message count, a 4-byte length and the name: 18 bytes for "auto".
  std::string bytes{static_cast<char>(kControl), static_cast<char>(kCursorMessage)};
  wire::put_u64(bytes, glue.pointer_messages);
  wire::put_u32(bytes, static_cast<std::uint32_t>(name.size()));
  bytes.append(name);
  send_to_client(shared, bytes);
}

void rehover_if_changed(GlueContext& context, GlueState& glue) {
  if (!glue.hover.known || !glue.rendering || !glue_healthy(*context.shared)) return;
  if (glue.hover_generation == static_cast<std::uint32_t>(layout_count(glue))) return;
  // There is no caller's list here, so events the queries produce are forwarded from this one,
  // provided the glue is still healthy.
  std::vector<JsonValue> events;
  evaluate_hover(context, glue, events);
  if (glue_healthy(*context.shared)) forward_events(context, glue, events);
}

}  // namespace helper
