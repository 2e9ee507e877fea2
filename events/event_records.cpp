#include "events/event_records.h"

#include "events/event_queue.h"

namespace events {
namespace {

void lower_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

const shadow::ShadowNode* lookup_node(const shadow::ShadowDocument& doc, std::int64_t id) {
  const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, id);
  return slot ? &shadow::shadow_node_at(doc, *slot) : nullptr;
}

}  // namespace

bool is_pointer_kind_type(std::string_view type) {
  if (type.size() >= 7 && type.starts_with("pointer")) return true;
  if (type == "click" || type == "dblclick" || type == "contextmenu") return true;
  constexpr std::string_view kCapture = "pointercapture";
  for (std::size_t at = 0; at <= 4 && at + kCapture.size() <= type.size(); ++at) {
    if (type.substr(at, kCapture.size()) == kCapture) return true;
  }
  return false;
}

std::int64_t dom_pointer_id(std::int32_t touch_identifier, bool is_mouse) {
  return is_mouse ? 1 : static_cast<std::int64_t>(touch_identifier) + 2;
}

JsonValue build_pointer_event_record(const shadow::ShadowDocument& doc, std::string_view type, std::int64_t target,
                                     const PointerEventInput& in, EventOrigin origin) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", type);
  sandbox::json_set_number(r, "targetId", static_cast<double>(target));
  sandbox::json_set_number(r, "clientX", in.client_x);
  sandbox::json_set_number(r, "clientY", in.client_y);
  sandbox::json_set_number(r, "pageX", in.client_x);
  sandbox::json_set_number(r, "pageY", in.client_y);
  sandbox::json_set_number(r, "offsetX", in.client_x - static_cast<double>(origin.x));
  sandbox::json_set_number(r, "offsetY", in.client_y - static_cast<double>(origin.y));
  sandbox::json_set_number(r, "movementX", in.movement_x);
  sandbox::json_set_number(r, "movementY", in.movement_y);
  sandbox::json_set_number(r, "button", in.button);
  sandbox::json_set_number(r, "buttons", in.buttons);
  sandbox::json_set_number(r, "detail", in.detail);
  sandbox::json_set_number(r, "modifiers", in.modifiers);
  if (in.related_id != 0) sandbox::json_set_number(r, "relatedId", static_cast<double>(in.related_id));
  if (is_pointer_kind_type(type)) {
    sandbox::json_set_number(r, "pointerId", static_cast<double>(dom_pointer_id(in.touch_identifier, in.is_mouse)));
    sandbox::json_set_text(r, "pointerType", in.is_mouse ? "mouse" : "touch");
    sandbox::json_set_bool(r, "isPrimary", in.is_primary);
    sandbox::json_set_number(r, "pressure", in.buttons != 0 ? 0.5 : 0);
    if (type == "click") sandbox::json_set_bool(r, "defaultActions", true);
  }
  const shadow::ShadowNode* node = lookup_node(doc, target);
  if (node == nullptr) return r;
  if (node->tag != "input" && node->tag != "select" && node->tag != "button" && node->tag != "textarea") return r;
  bool radio_or_checkbox = false;
  for (const auto& [name, value] : node->attributes) {
    if (name != "type") continue;
    std::string t = value;
    lower_ascii(t);
    radio_or_checkbox = t == "radio" || t == "checkbox";
  }
  if (radio_or_checkbox) {
    bool checked = false;
    for (const auto& a : node->attributes) checked = checked || a.first == "checked";
    sandbox::json_set_bool(r, "checked", checked);
  }
  if (node->tag == "textarea") {
    sandbox::json_set_text(r, "value", node->text);
  } else {
    for (const auto& [name, value] : node->attributes)
      if (name == "value") sandbox::json_set_text(r, "value", value);
  }
  return r;
}

std::string node_current_value(const shadow::ShadowNode& node) {
  if (node.tag == "textarea") return node.text;
  for (const auto& [name, value] : node.attributes)
    if (name == "value") return value;
  return {};
}

void queue_value_event(EventsState& events, const shadow::ShadowDocument& doc, std::string_view type,
                       std::int64_t target, std::vector<JsonValue>& out) {
  if (doc.frozen || !event_type_wanted(events, type)) return;
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", type);
  sandbox::json_set_number(r, "targetId", static_cast<double>(target));
  if (const shadow::ShadowNode* node = lookup_node(doc, target)) sandbox::json_set_text(r, "value", node_current_value(*node));
  queue_event_record(events, doc.frozen, std::move(r), out, true);
}

void queue_image_load_event(EventsState& events, bool fatal, std::int64_t target, std::vector<JsonValue>& out,
                            float width, float height) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", "load");
  sandbox::json_set_number(r, "targetId", static_cast<double>(target));
  sandbox::json_set_number(r, "naturalWidth", width);
  sandbox::json_set_number(r, "naturalHeight", height);
  queue_event_record(events, fatal, std::move(r), out, true);
}

}  // namespace events
