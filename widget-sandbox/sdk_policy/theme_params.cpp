/*
 * Reduces the client's theme parameters to a fixed set of well-formed colours and turns them, and
 * the safe area, into JSON. Both theme functions walk kThemeParamKeys rather than the input, so
 * output order is fixed and unknown keys drop out.
 */
#include "widget-sandbox/sdk_policy/theme_params.h"

#include <cmath>

namespace sandbox {
namespace {

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The lowered colour when the value is "#" and six hexadecimal digits.
std::optional<std::string> colour(std::string_view value) {
  // With the length settled first, value[0] and the loop up to index 6 stay in bounds. "#FFF"
  // fails here; "#AbCdEf" becomes "#abcdef".
  if (value.size() != 7 || value[0] != '#') return std::nullopt;
  std::string out(value);
  for (std::size_t i = 1; i < 7; ++i) {
    if (!hex_digit(out[i])) return std::nullopt;
    if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// The result points into the map, so it holds only while the map lives unchanged.
const std::string* find(const StringMap& map, std::string_view key) {
  for (const auto& [k, v] : map)
    if (k == key) return &v;
  return nullptr;
}

}  // namespace

StringMap filter_theme_params(const StringMap& params) {
  StringMap kept;
  for (std::string_view key : kThemeParamKeys) {
    const std::string* value = find(params, key);
    if (value == nullptr) continue;
    // If the first entry of a key is malformed the key is left out; a later duplicate is not
    // tried.
    if (std::optional<std::string> c = colour(*value)) kept.emplace_back(std::string(key), std::move(*c));
  }
  return kept;
}

JsonValue theme_params_json(const StringMap& params) {
  JsonValue out = JsonValue::object();
  // Values are copied as they stand, since the colour test belongs to filter_theme_params.
  for (std::string_view key : kThemeParamKeys)
    if (const std::string* value = find(params, key)) out.as_object().push_back(JsonEntry{std::string(key), JsonValue(*value)});
  return out;
}

JsonValue safe_area_json(const SafeArea& area) {
  JsonValue out = JsonValue::object();
  const std::pair<std::string_view, double> members[] = {{"top", area.top},
                                                         {"right", area.right},
                                                         {"bottom", area.bottom},
                                                         {"left", area.left},
                                                         {"cornerLeft", area.corner_left},
                                                         {"cornerRight", area.corner_right}};
  // JSON has no form for NaN or infinity.
  for (const auto& [name, value] : members) json_set_number(out, name, std::isfinite(value) ? value : 0.0);
  return out;
}

}  // namespace sandbox
