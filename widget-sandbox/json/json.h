// The ordered JSON value shared by every widget module, with its strict reader
// and compact writer.
//
// Objects keep their entries in insertion order and are scanned linearly; a
// text that repeats a key keeps both entries, and lookups and sets act on the
// first. The reader reports only failure: each caller words its own refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sandbox {

enum class JsonKind : std::uint8_t { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct JsonEntry;

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::vector<JsonEntry>;

  // Defined below, once JsonEntry is complete.
  JsonValue();
  JsonValue(std::nullptr_t);
  explicit JsonValue(bool b);
  explicit JsonValue(double n);
  explicit JsonValue(std::string s);
  explicit JsonValue(std::string_view s);
  explicit JsonValue(const char* s);
  explicit JsonValue(Array a);
  explicit JsonValue(Object o);

  static JsonValue array();
  static JsonValue object();

  JsonKind kind() const { return static_cast<JsonKind>(v_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_bool() const { return kind() == JsonKind::Boolean; }
  bool is_number() const { return kind() == JsonKind::Number; }
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  // Accessors; each requires the matching kind.
  bool as_bool() const { return std::get<bool>(v_); }
  double as_number() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const;
  Object& as_object();

  // Pointer accessors: null when the kind differs.
  const bool* if_bool() const { return std::get_if<bool>(&v_); }
  const double* if_number() const { return std::get_if<double>(&v_); }
  const std::string* if_string() const { return std::get_if<std::string>(&v_); }
  const Array* if_array() const { return std::get_if<Array>(&v_); }
  const Object* if_object() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::variant<std::monostate, bool, double, std::string, Array, std::vector<JsonEntry>> v_;
};

struct JsonEntry {
  std::string key;
  JsonValue value;
  friend bool operator==(const JsonEntry&, const JsonEntry&) = default;
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(std::nullptr_t) {}
inline JsonValue::JsonValue(bool b) : v_(b) {}
inline JsonValue::JsonValue(double n) : v_(n) {}
inline JsonValue::JsonValue(std::string s) : v_(std::move(s)) {}
inline JsonValue::JsonValue(std::string_view s) : v_(std::string(s)) {}
inline JsonValue::JsonValue(const char* s) : v_(std::string(s)) {}
inline JsonValue::JsonValue(Array a) : v_(std::move(a)) {}
inline JsonValue::JsonValue(Object o) : v_(std::move(o)) {}
inline JsonValue JsonValue::array() { return JsonValue(Array{}); }
inline JsonValue JsonValue::object() { return JsonValue(Object{}); }
inline const JsonValue::Object& JsonValue::as_object() const { return std::get<Object>(v_); }
inline JsonValue::Object& JsonValue::as_object() { return std::get<Object>(v_); }
inline const JsonValue::Object* JsonValue::if_object() const { return std::get_if<Object>(&v_); }

// The depth limit every caller uses but the engine stream's runtime frames.
inline constexpr std::uint32_t kJsonDepthLimit = 128;

// One parse: the text, the position reached, the depth limit and whether lone
// surrogate escapes are kept (as their own 3-byte form) instead of U+FFFD.
struct JsonReader {
  const char* text;
  std::size_t length;
  std::size_t position;
  std::uint32_t depth_limit;
  bool keep_lone_surrogates;
};

// Reads one value at the position (no leading whitespace skipped) and advances past it.
std::optional<JsonValue> json_parse_value(JsonReader& reader, std::uint32_t depth);
// Reads one quoted string.
std::optional<std::string> json_parse_string(JsonReader& reader);
// Reads exactly four hexadecimal digits.
std::optional<std::uint16_t> json_parse_hex4(JsonReader& reader);
// A whole text: whitespace around one value and nothing else.
std::optional<JsonValue> json_parse(std::string_view text, std::uint32_t depth_limit = kJsonDepthLimit,
                                    bool keep_lone_surrogates = false);

void json_write_value(const JsonValue& value, std::string& out);
std::string json_to_string(const JsonValue& value);
void json_write_string(std::string_view bytes, std::string& out);
// Integral numbers below 1e15 as integers; others in their shortest digits,
// plain or exponent form, whichever is shorter; non-finite as null.
std::string json_write_number(double x);
void json_write_number(double x, std::string& out);
// 17 significant digits; finite numbers only.
std::string format_number_precise(double x);

// First entry with the key; none for a missing key or a non-object.
const JsonValue* json_object_get(const JsonValue& value, std::string_view key);
JsonValue* json_object_get(JsonValue& value, std::string_view key);
// Like json_object_get, but a shared constant null for a missing key or a non-object.
const JsonValue& json_object_get_or_null(const JsonValue& value, std::string_view key);
// Appends; a non-array is first replaced by an empty array.
JsonValue& json_array_push(JsonValue& value, JsonValue element);

// The object set family: a non-object becomes an empty object; an existing
// key has its first entry's value replaced in place; otherwise appended.
JsonValue& json_set_value(JsonValue& value, std::string_view key, JsonValue member);
JsonValue& json_set_number(JsonValue& value, std::string_view key, double n);
JsonValue& json_set_bool(JsonValue& value, std::string_view key, bool b);
JsonValue& json_set_text(JsonValue& value, std::string_view key, std::string_view text);
JsonValue& json_set_text_owned(JsonValue& value, std::string_view key, std::string text);
JsonValue& json_set_type(JsonValue& value, std::string_view type);
// The rendering side's names for the same operations.
inline JsonValue& json_put_value(JsonValue& v, std::string_view k, JsonValue m) { return json_set_value(v, k, std::move(m)); }
inline JsonValue& json_put_number(JsonValue& v, std::string_view k, double n) { return json_set_number(v, k, n); }
inline JsonValue& json_put_int(JsonValue& v, std::string_view k, std::int32_t n) { return json_set_number(v, k, n); }
inline JsonValue& json_put_bool(JsonValue& v, std::string_view k, bool b) { return json_set_bool(v, k, b); }
inline JsonValue& json_put_text(JsonValue& v, std::string_view k, std::string_view t) { return json_set_text(v, k, t); }
inline JsonValue& json_put_text_owned(JsonValue& v, std::string_view k, std::string t) {
  return json_set_text_owned(v, k, std::move(t));
}

}  // namespace sandbox
