#include "events/focus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "css/declarations.h"
#include "cstd/cstd.h"
#include "document/document_entry.h"
#include "events/event_records.h"
#include "events/pointer_input.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/item_queries.h"

namespace events {
namespace {

std::string lower_trimmed(std::string_view value) {
  std::string t = css::css_trim_to_string(value);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

void mark_document(shadow::ShadowDocument& doc) {
  doc.patchable = false;
  doc.markup_dirty = true;
  doc.render_pending = true;
}

}  // namespace

void bump_edit_generation(EventsState& events) {
  if (++events.edit_counter == 0) std::abort();
  events.edit.generation = events.edit_counter;
}

void reset_edit_state(EventsState& events) {
  std::string kept = std::move(events.edit.value_at_focus);
  events.edit = EditState{};
  events.edit.value_at_focus = std::move(kept);
  bump_edit_generation(events);
}

std::int64_t find_text_field(const shadow::ShadowDocument& doc, std::int64_t node) {
  std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, node);
  for (int tried = 0; slot && tried < 6; ++tried) {
    const shadow::ShadowNode& n = shadow::shadow_node_at(doc, *slot);
    if (n.kind != shadow::NodeKind::kElement || n.svg || (n.tag != "input" && n.tag != "textarea")) {
      slot = n.parent;
      continue;
    }
    std::string type;
    for (const auto& [name, value] : n.attributes) {
      if (name == "disabled") return 0;
      if (name == "type") type = lower_trimmed(value);
    }
    if (n.tag == "input" && !type.empty() && type != "tel" && type != "url" && type != "text" && type != "email" &&
        type != "search" && type != "number") {
      return 0;
    }
    return shadow::shadow_node_is_attached(doc, *slot) ? n.id : 0;
  }
  return 0;
}

std::optional<FieldMetrics> text_field_metrics(InputServices& services, std::int64_t node,
                                               std::array<float, 4>& second_box) {
  document::WidgetDocument* wd = services.layout();
  if (wd == nullptr || !wd->document || !node_has_render_item(services, node)) return std::nullopt;
  const folia::Document& d = *wd->document;
  const folia::ElementId element = *document::widget_document_element(*wd, node);
  const folia::Element& e = folia::document_element(d, element);
  const folia::ComputedStyle& s = e.computed.read();
  if (s.display == folia::Display::kNone) return std::nullopt;
  FieldMetrics m;
  const folia::RenderRect box = folia::element_box(d, wd->container, element);
  m.box = {box.x, box.y, box.width, box.height};
  m.font_family = s.font_family;
  m.line_metric = std::isfinite(s.line_height_px) ? s.line_height_px : 0;
  m.alignment = s.text_align == folia::TextAlign::kRight ? 2 : s.text_align == folia::TextAlign::kCenter ? 1 : 0;
  m.color = {s.color.r, s.color.g, s.color.b, s.color.a};
  m.font_size = services.font_size(s.font.handle);
  // A numeric weight is taken as it is; a keyword or a calculation keeps the default.
  if (!s.font_weight.is_keyword && s.font_weight.unit != folia::unit::kCalc && std::isfinite(s.font_weight.value))
    m.font_weight = static_cast<std::int32_t>(std::clamp(s.font_weight.value, -2147483648.0f, 2147483520.0f));
  bool clipped = false;
  folia::RenderRect clip;
  folia::PaintRadii radii{};
  m.displayed = folia::element_has_displayed_box(d, wd->handle, element, clipped, clip, radii);
  if (m.displayed && clipped) second_box = {clip.x, clip.y, clip.width, clip.height};
  m.second_box = second_box;
  return m;
}

void focus_text_field(InputState& input, shadow::ShadowDocument& doc, InputServices& services, std::int64_t node,
                      std::vector<JsonValue>& out) {
  EventsState& events = input.events;
  if (doc.frozen) return;
  if (node == events.edit.focused_id) {
    bump_edit_generation(events);
    return;
  }
  if (events.edit.focused_id != 0) blur_focused_field(input, doc, out);
  const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, node);
  if (!slot) return;
  const shadow::ShadowNode& n = shadow::shadow_node_at(doc, *slot);
  reset_edit_state(events);
  EditState& edit = events.edit;
  edit.focused_id = node;
  edit.is_textarea = n.tag == "textarea";
  edit.value = node_current_value(n);
  edit.value_at_focus = edit.value;
  for (const auto& [name, value] : n.attributes) {
    if (name == "type" && !edit.is_textarea) {
      edit.input_type = lower_trimmed(value);
    } else if (name == "readonly") {
      edit.readonly = true;
    } else if (name == "maxlength") {
      const std::string_view v = std::string_view(value).substr(0, value.find('\0'));
      const std::int32_t n32 = cstd::cstd_atoi(v.data(), v.size()).value;
      edit.max_length = n32 < 0 ? -1 : n32;
    } else if (name == "placeholder") {
      edit.placeholder = value;
    }
  }
  if (!edit.is_textarea && edit.input_type.empty()) edit.input_type = "text";
  if (std::optional<FieldMetrics> m = text_field_metrics(services, node, edit.metrics.second_box)) edit.metrics = *m;
  mark_document(doc);
  queue_value_event(events, doc, "focus", node, out);
  queue_value_event(events, doc, "focusin", node, out);
}

void blur_focused_field(InputState& input, shadow::ShadowDocument& doc, std::vector<JsonValue>& out) {
  EventsState& events = input.events;
  const std::int64_t old = events.edit.focused_id;
  if (old == 0) return;
  reset_edit_state(events);
  const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, old);
  if (!slot) return;
  mark_document(doc);
  if (node_current_value(shadow::shadow_node_at(doc, *slot)) != events.edit.value_at_focus)
    queue_value_event(events, doc, "change", old, out);
  queue_value_event(events, doc, "blur", old, out);
  queue_value_event(events, doc, "focusout", old, out);
}

void refresh_edit_state(InputState& input, shadow::ShadowDocument& doc, InputServices& services) {
  EditState& edit = input.events.edit;
  if (edit.focused_id == 0) return;
  const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(doc, edit.focused_id);
  if (!slot || !shadow::shadow_node_is_attached(doc, *slot)) {
    reset_edit_state(input.events);
    return;
  }
  const FieldMetrics old = edit.metrics;
  if (std::optional<FieldMetrics> m = text_field_metrics(services, edit.focused_id, edit.metrics.second_box)) {
    edit.metrics = *m;
    edit.metrics.color = old.color;
  }
  const FieldMetrics& now = edit.metrics;
  if (now.box != old.box || now.displayed != old.displayed || now.second_box != old.second_box ||
      now.font_size != old.font_size || now.line_metric != old.line_metric || now.alignment != old.alignment) {
    bump_edit_generation(input.events);
  }
}

}  // namespace events
