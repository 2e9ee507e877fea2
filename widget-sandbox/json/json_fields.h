// Reading typed fields out of a JSON object: each descriptor names a key and
// the optional text or number it fills. Absent keys and values of another
// type leave their target untouched; a non-object fills nothing.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "widget-sandbox/json/json.h"

namespace sandbox {

struct JsonField {
  std::string_view key;
  std::variant<std::optional<std::string>*, std::optional<double>*> target;
};

inline void json_read_fields(const JsonValue& value, const std::vector<JsonField>& fields) {
  if (!value.is_object()) return;
  for (const JsonField& field : fields) {
    const JsonValue* v = json_object_get(value, field.key);
    if (v == nullptr) continue;
    if (auto* text = std::get_if<std::optional<std::string>*>(&field.target)) {
      if (v->is_string()) **text = v->as_string();
    } else if (auto* number = std::get_if<std::optional<double>*>(&field.target)) {
      if (v->is_number() && std::isfinite(v->as_number())) **number = v->as_number();
    }
  }
}

}  // namespace sandbox
