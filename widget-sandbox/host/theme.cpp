/*
 * Carries a widget's theme from client JSON to everything that shows it. decode_theme fills a
 * record without normalising it; host_set_theme normalises on the calling thread and hands the
 * result to apply_theme on the host thread. There the theme is stored first, then goes to the
 * renderer, the validator and the engine. theme_message writes the member names that decode_theme
 * reads, so the two lists must change together.
 */
#include "widget-sandbox/host/theme.h"

#include <cmath>

#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/json/json_fields.h"
#include "widget-sandbox/sdk_policy/theme_params.h"

namespace sandbox {

// The match is exact: "Dark" and an empty text both give "light".
std::string colour_scheme_of(std::string_view scheme) { return scheme == "dark" ? "dark" : "light"; }

ThemeRecord normalise_theme(ThemeRecord theme) {
  theme.color_scheme = colour_scheme_of(theme.color_scheme);
  theme.params = filter_theme_params(theme.params);
  return theme;
}

// Only a missing or non-string colorScheme rejects the whole theme; a button or text member that
// is no object just leaves its fields unset. The scheme is kept as received, so "blue" stays
// "blue" until normalise_theme makes it "light".
std::optional<ThemeRecord> decode_theme(const JsonValue& value) {
  const JsonValue* scheme = json_object_get(value, "colorScheme");
  if (scheme == nullptr || !scheme->is_string()) return std::nullopt;
  ThemeRecord t;
  t.color_scheme = scheme->as_string();
  // The parameters are read by name: a member that is no text is dropped
  // alone, the others stay.
  if (const JsonValue* params = json_object_get(value, "params"); params != nullptr && params->is_object()) {
    for (const JsonEntry& e : *params->if_object()) {
      if (e.value.is_string()) t.params.emplace_back(e.key, e.value.as_string());
    }
  }
  if (const JsonValue* button = json_object_get(value, "button"); button != nullptr && button->is_object()) {
    json_read_fields(*button, {{"bg", &t.button_bg},
                               {"text", &t.button_text},
                               {"radius", &t.button_radius},
                               {"font", &t.button_font},
                               {"padding", &t.button_padding},
                               {"height", &t.button_height},
                               {"pressedOpacity", &t.pressed_opacity},
                               {"disabledOpacity", &t.disabled_opacity}});
  }
  if (const JsonValue* text = json_object_get(value, "text"); text != nullptr && text->is_object()) {
    json_read_fields(*text, {{"fontSize", &t.text_font_size},
                             {"lineHeight", &t.text_line_height},
                             {"padding", &t.text_padding}});
  }
  return t;
}

JsonValue named_value_object(const std::vector<NamedValue>& entries) {
  JsonValue out = JsonValue::object();
  for (const auto& [name, value] : entries) {
    // The variant tells number from text, the optional inside it present from absent. A present
    // but empty text still counts as present. NaN and infinity are skipped because JSON cannot
    // express them: radius "4px", an unset font and a NaN opacity leave only the radius.
    if (const auto* number = std::get_if<std::optional<double>>(&value)) {
      if (*number && std::isfinite(**number)) json_set_number(out, name, **number);
    } else if (const auto& text = std::get<std::optional<std::string>>(value)) {
      json_set_text(out, name, *text);
    }
  }
  return out;
}

std::string theme_message(const ThemeRecord& t) {
  JsonValue theme = JsonValue::object();
  json_set_text(theme, "colorScheme", t.color_scheme);
  json_set_value(theme, "params", theme_params_json(t.params));
  json_set_value(theme, "button",
                 named_value_object({{"bg", t.button_bg},
                                     {"text", t.button_text},
                                     {"radius", t.button_radius},
                                     {"font", t.button_font},
                                     {"padding", t.button_padding},
                                     {"height", t.button_height},
                                     {"pressedOpacity", t.pressed_opacity},
                                     {"disabledOpacity", t.disabled_opacity}}));
  json_set_value(theme, "text",
                 named_value_object({{"fontSize", t.text_font_size},
                                     {"lineHeight", t.text_line_height},
                                     {"padding", t.text_padding}}));
  JsonValue message = JsonValue::object();
  json_set_type(message, "theme");
  json_set_value(message, "theme", std::move(theme));
  return json_to_string(message);
}

void host_set_theme(const std::shared_ptr<SharedHostRecord>& record, ThemeRecord theme) {
  hop(record, [theme = normalise_theme(std::move(theme))](SharedHostRecord& host, HostThreadState& state) mutable {
    apply_theme(host, state, std::move(theme));
  });
}

void apply_theme(SharedHostRecord& record, HostThreadState& state, ThemeRecord theme) {
  if (record.released.load(std::memory_order_acquire)) return;
  // The name, the parameters and the message are taken now because the record is moved into the
  // state below.
  const std::string name = theme.color_scheme;
  const StringMap params = theme.params;
  const std::string message = theme_message(theme);
  {
    // The borrow ends with this block, before any call out of the host: a call that came back into
    // the theme group while it was held would be fatal.
    auto stored = state.theme.borrow();
    stored->name = name;
    stored->theme = std::move(theme);
  }
  // A closing host still stores the theme but sends nothing.
  if (record.closing.load(std::memory_order_acquire)) return;
  if (std::shared_ptr<RendererSink> sink = state.sink.get()) sink->colour_scheme(name);
  deliver_uncounted(record, state, message);
  // Frozen widgets get no new operations, though the scheme, the theme message and the engine's
  // notice still go out.
  if (!state.flags.get().frozen) {
    std::string ops;
    if (std::shared_ptr<ValidatorHandle> validator = record.validator_handle())
      ops = validator_invoke(*validator, "__v_setTheme", {name});
    // Without a validator, or with an empty answer, an empty batch is delivered so the message
    // stays valid JSON; the observer is not called for it.
    if (ops.empty()) ops = "[]";
    deliver_uncounted(record, state, "{\"type\":\"ops\",\"ops\":" + ops + "}");
    if (ops != "[]")
      if (const auto* observer = record.ops_observer.get(); observer && *observer) (*observer)(ops);
  }
  if (EngineHandle* engine = record.engine_handle()) post_theme_message(*engine, name, params);
}

}  // namespace sandbox
