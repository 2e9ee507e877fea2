#include "events/element_methods.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "document/document_entry.h"
#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/focus.h"
#include "events/pointer_input.h"
#include "folia/render_item/render_item_access.h"

namespace events {

std::int64_t utf16_length(std::string_view text) {
  std::int64_t n = 0;
  for (unsigned char c : text) {
    if (c >= 0x80 && c <= 0xBF) continue;
    n += c >= 0xF0 && c <= 0xF7 ? 2 : 1;
  }
  return n;
}

std::optional<std::int32_t> integer_argument(const JsonValue& args, std::size_t k) {
  if (!args.is_array() || args.as_array().size() <= k) return std::nullopt;
  const JsonValue& v = args.as_array()[k];
  if (!v.is_number()) return std::nullopt;
  const double d = v.as_number();
  if (std::isnan(d)) return 0;
  if (std::isinf(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

void call_element_method(InputState& input, shadow::ShadowDocument& doc, InputServices& services, std::int64_t node,
                         std::string_view name, const JsonValue& args, std::vector<JsonValue>& out) {
  EditState& edit = input.events.edit;
  if (name == "blur") {
    if (node == edit.focused_id && node != 0) blur_focused_field(input, doc, out);
  } else if (name == "focus") {
    if (services.now_ms() / 1000 - input.last_activation_s < 1 && node != 0 && find_text_field(doc, node) == node)
      focus_text_field(input, doc, services, node, out);
  } else if (name == "select") {
    if (node != 0 && node == edit.focused_id) {
      const std::int64_t len = utf16_length(edit.value);
      if (len > std::numeric_limits<std::int32_t>::max()) std::abort();
      edit.selection_start = 0;
      edit.selection_end = static_cast<std::int32_t>(len);
      bump_edit_generation(input.events);
    }
  } else if (name == "setSelectionRange") {
    if (node != 0 && node == edit.focused_id) {
      const std::int64_t len64 = utf16_length(edit.value);
      if (len64 > std::numeric_limits<std::int32_t>::max()) std::abort();
      const auto len = static_cast<std::int32_t>(len64);
      const std::int32_t start = std::clamp(integer_argument(args, 0).value_or(0), 0, len);
      const std::int32_t end = std::clamp(integer_argument(args, 1).value_or(start), start, len);
      edit.selection_start = start;
      edit.selection_end = end;
      bump_edit_generation(input.events);
    }
  } else if (name == "observeResize") {
    input.resize_observed.try_emplace(node);
  } else if (name == "unobserveResize") {
    input.resize_observed.erase(node);
  } else if (name == "setPointerCapture" || name == "releasePointerCapture") {
    const std::int64_t p = integer_argument(args, 0).value_or(0);
    const bool set = name == "setPointerCapture" && node_has_render_item(services, node);
    std::vector<std::int32_t> ids;
    for (const auto& [id, record] : input.events.pointer_states)
      if (dom_pointer_id(record.pointer_id, record.mouse_like) == p) ids.push_back(id);
    for (std::int32_t id : ids) {
      const auto it = input.events.pointer_states.find(id);
      if (it == input.events.pointer_states.end()) continue;
      if (set) {
        change_pointer_capture(input, doc, services, true, id, nullptr, node, out);
      } else if (it->second.capture_target == node) {
        change_pointer_capture(input, doc, services, true, id, nullptr, 0, out);
      }
    }
  }
}

void set_focused_value(InputState& input, std::int64_t node, std::string_view text) {
  EditState& edit = input.events.edit;
  if (node == 0 || node != edit.focused_id || edit.value == text) return;
  edit.value = std::string(text);
  edit.selection_start = edit.selection_end = -1;
  bump_edit_generation(input.events);
}

void forget_resize_observation(InputState& input, std::int64_t node) { input.resize_observed.erase(node); }

void flush_resize_observations(InputState& input, const shadow::ShadowDocument& doc, InputServices& services,
                               std::vector<JsonValue>& out) {
  if (input.resize_observed.empty() || doc.frozen || doc.render_pending) return;
  JsonValue entries = JsonValue::array();
  for (auto& [id, reported] : input.resize_observed) {
    std::array<float, 2> now{0, 0};
    if (document::WidgetDocument* w = services.layout()) {
      if (const std::optional<folia::ElementId> e = document::widget_document_element(*w, id)) {
        const folia::RenderRect r = folia::element_box(*w->document, w->container, *e);
        now = {r.width, r.height};
      }
    }
    if (reported == now) continue;
    reported = now;
    JsonValue entry = JsonValue::object();
    sandbox::json_set_number(entry, "id", static_cast<double>(id));
    sandbox::json_set_number(entry, "width", now[0]);
    sandbox::json_set_number(entry, "height", now[1]);
    sandbox::json_array_push(entries, std::move(entry));
  }
  if (entries.as_array().empty()) return;
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "type", "resize");
  sandbox::json_set_value(r, "entries", std::move(entries));
  out.push_back(std::move(r));
}

void reset_pointer_states(InputState& input) { clear_pointer_states(input.events); }

}  // namespace events
