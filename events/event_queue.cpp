#include "events/event_queue.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "events/event_records.h"
#include "events/focus.h"
#include "events/pointer_input.h"

namespace events {
namespace {

constexpr std::array<std::string_view, 25> kAllowList = {
    "click",     "pointerdown",  "pointerup",     "pointermove",    "pointerenter",   "pointerleave",
    "pointerover", "pointerout", "pointercancel", "dblclick",       "contextmenu",    "mousedown",
    "mouseup",   "mousemove",    "mouseenter",    "mouseleave",     "mouseover",      "mouseout",
    "load",      "error",        "toggle",        "animationstart", "animationend",   "animationiteration",
    "transitionend"};
constexpr std::array<std::string_view, 7> kAlwaysDelivered = {"load",           "click",        "error", "toggle",
                                                              "animationstart", "animationend", "transitionend"};

// A JSON number as the coalescing key's integer: truncated in 64 bits, 0 when
// it is missing or not finite (a pointerId stays within 2^31 + 2).
std::int64_t key_integer(const JsonValue* v) {
  if (v == nullptr || !v->is_number() || !std::isfinite(v->as_number())) return 0;
  const double d = std::trunc(v->as_number());
  if (d >= 9.2e18 || d <= -9.2e18) return 0;
  return static_cast<std::int64_t>(d);
}

double number_or_zero(const JsonValue* v) { return v != nullptr && v->is_number() ? v->as_number() : 0; }

JsonValue envelope(JsonValue record, bool trusted) {
  JsonValue e = JsonValue::object();
  sandbox::json_set_text(e, "type", "event");
  sandbox::json_set_value(e, "ev", std::move(record));
  sandbox::json_set_bool(e, "trusted", trusted);
  return e;
}

bool allow_listed(std::string_view type) {
  return std::find(kAllowList.begin(), kAllowList.end(), type) != kAllowList.end();
}

// The string items of `items` that `keep` takes: only what the renderer can
// ever act on is stored, so a long list costs one pass and no set entries.
template <class Keep>
void replace_strings(cstd::KeyedSet<std::string>& set, const JsonValue* items, Keep keep) {
  set.clear();
  if (items == nullptr || !items->is_array()) return;
  for (const JsonValue& item : items->as_array())
    if (item.is_string() && keep(item.as_string())) set.insert(item.as_string());
}

bool read_flag(const JsonValue& message, std::string_view key) {
  const JsonValue* v = sandbox::json_object_get(message, key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

}  // namespace

bool event_type_wanted(const EventsState& events, std::string_view type) {
  if (!allow_listed(type)) return false;
  for (std::string_view t : kAlwaysDelivered)
    if (t == type) return true;
  return !events.listened_types.empty() && events.listened_types.contains(std::string(type));
}

void queue_event_record(EventsState& events, bool fatal, JsonValue record, std::vector<JsonValue>& out,
                        bool trusted) {
  if (fatal) return;
  const JsonValue* type_value = sandbox::json_object_get(record, "type");
  const std::string type = type_value != nullptr && type_value->is_string() ? type_value->as_string() : std::string();
  if (!event_type_wanted(events, type)) return;
  if (type == "mousemove" || type == "pointermove") {
    std::string key = type + ":" + std::to_string(key_integer(sandbox::json_object_get(record, "pointerId")));
    for (CoalescedEntry& entry : events.coalesced) {
      if (entry.key != key) continue;
      const double mx = number_or_zero(sandbox::json_object_get(record, "movementX")) +
                        number_or_zero(sandbox::json_object_get(entry.record, "movementX"));
      const double my = number_or_zero(sandbox::json_object_get(record, "movementY")) +
                        number_or_zero(sandbox::json_object_get(entry.record, "movementY"));
      sandbox::json_set_number(record, "movementX", mx);
      sandbox::json_set_number(record, "movementY", my);
      entry.record = std::move(record);
      return;
    }
    events.coalesced.push_back({std::move(key), std::move(record)});
    return;
  }
  flush_coalesced_events(events, out);
  out.push_back(envelope(std::move(record), trusted));
}

void flush_coalesced_events(EventsState& events, std::vector<JsonValue>& out) {
  for (CoalescedEntry& entry : events.coalesced) out.push_back(envelope(std::move(entry.record), true));
  events.coalesced.clear();
}

void drop_coalesced_events(EventsState& events) { events.coalesced.clear(); }

void clear_pointer_states(EventsState& events) { events.pointer_states.clear(); }

void apply_listen_message(InputState& input, const JsonValue& message) {
  const JsonValue* type = sandbox::json_object_get(message, "type");
  if (type == nullptr || !type->is_string()) return;
  if (type->as_string() == "listen") {
    replace_strings(input.events.listened_types, sandbox::json_object_get(message, "types"), allow_listed);
  } else if (type->as_string() == "preventDefault") {
    // A key is a node id, ":" and an event type; the default actions read
    // only allow-listed types and "touchstart" (the gesture policy).
    replace_strings(input.events.prevented_keys, sandbox::json_object_get(message, "keys"), [](std::string_view key) {
      const std::size_t colon = key.find(':');
      if (colon == std::string_view::npos) return false;
      const std::string_view type = key.substr(colon + 1);
      return type == "touchstart" || allow_listed(type);
    });
  } else if (type->as_string() == "arbitrate") {
    input.hand_over = read_flag(message, "bubble");
    input.mouse_as_touch = input.hand_over && read_flag(message, "touch");
    input.right_to_left = read_flag(message, "rtl");
  }
}

void change_pointer_capture(InputState& input, shadow::ShadowDocument& doc, InputServices& services, bool by_id,
                            std::int32_t pointer_id, PointerRecord* record, std::int64_t new_target,
                            std::vector<JsonValue>& out) {
  if (record == nullptr) {
    if (!by_id) return;
    const auto it = input.events.pointer_states.find(pointer_id);
    if (it == input.events.pointer_states.end()) return;
    record = &it->second;
  }
  const std::int64_t old = record->capture_target;
  if (old == new_target) return;
  record->capture_target = new_target;
  if (old != 0 && event_type_wanted(input.events, "lostpointercapture")) {
    PointerEventInput in;
    in.client_x = record->last_x;
    in.client_y = record->last_y;
    in.touch_identifier = record->pointer_id;
    in.button = record->button;
    in.modifiers = record->modifiers;
    in.is_primary = record->is_primary;
    in.is_mouse = record->mouse_like;
    queue_event_record(input.events, doc.frozen,
                       build_pointer_event_record(doc, "lostpointercapture", old, in, node_event_origin(services, old)),
                       out, true);
  }
  if (new_target != 0) {
    services.dispatch_pointer_event("gotpointercapture", new_target, *record, 1, out,
                                    node_event_origin(services, new_target));
  }
}

namespace {

void update_pass_steps(InputState& input, shadow::ShadowDocument& doc, InputServices& services) {
  services.update_pass();
  refresh_edit_state(input, doc, services);
  services.close_update_frame();
}

void after_pass(InputState& input, const shadow::ShadowDocument& doc, bool fatal_before, bool paint_before) {
  if (!fatal_before && doc.frozen) clear_pointer_states(input.events);
  if (!paint_before && doc.paint_limited) drop_coalesced_events(input.events);
}

}  // namespace

void run_update_after_input(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                            std::vector<JsonValue>&) {
  const bool fatal = doc.frozen, paint = doc.paint_limited;
  services.set_edited_node(input.events.edit.focused_id);
  update_pass_steps(input, doc, services);
  after_pass(input, doc, fatal, paint);
}

void run_update_and_size_events(InputState& input, shadow::ShadowDocument& doc, InputServices& services,
                                std::vector<JsonValue>& out) {
  const bool fatal = doc.frozen, paint = doc.paint_limited;
  services.set_edited_node(input.events.edit.focused_id);
  if (doc.render_pending) {
    update_pass_steps(input, doc, services);
    services.emit_size_events(out);
  }
  after_pass(input, doc, fatal, paint);
}

std::vector<std::int64_t> node_ancestor_ids(const shadow::ShadowDocument& doc, std::int64_t node) {
  std::vector<std::int64_t> ids;
  std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, node);
  while (slot) {
    const shadow::ShadowNode& n = shadow::shadow_node_at(doc, *slot);
    if (n.id != 0) ids.push_back(n.id);
    slot = n.parent;
  }
  return ids;
}

}  // namespace events
