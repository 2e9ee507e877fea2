/*
 * Gives access to the embedded profile and extracts its style sheet, parsing once and keeping the
 * result for the process.
 */
#include "shadow/widget_profile.h"

#include <cstddef>

#include "widget-sandbox/json/json.h"

namespace shadow {

// The extern is needed: a const at namespace scope otherwise has internal linkage and would not
// link to a definition elsewhere.
extern const char kWidgetProfileBytes[];
extern const std::size_t kWidgetProfileSize;

std::string_view widget_profile_text() { return {kWidgetProfileBytes, kWidgetProfileSize}; }

std::string ua_stylesheet_from_profile(std::string_view text) {
  sandbox::JsonReader reader{text.data(), text.size(), 0, sandbox::kJsonDepthLimit, false};
  std::optional<sandbox::JsonValue> profile = sandbox::json_parse_value(reader, 0);
  if (!profile) return {};
  // The parser stops at the end of the value, so the rest must be checked here.
  for (std::size_t i = reader.position; i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return {};
  }
  const sandbox::JsonValue* tables = sandbox::json_object_get(*profile, "tables");
  if (!tables || !tables->is_object()) return {};
  const sandbox::JsonValue* sheet = sandbox::json_object_get(*tables, "uaStylesheet");
  if (!sheet || !sheet->is_string()) return {};
  return sheet->as_string();
}

std::string_view widget_profile_ua_stylesheet() {
  // A function-local static: initialised once, concurrent first callers wait.
  static const std::string sheet = ua_stylesheet_from_profile(widget_profile_text());
  // The view points into the static string, so it outlives the call.
  return sheet;
}

}  // namespace shadow
