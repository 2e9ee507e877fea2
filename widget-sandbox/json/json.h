// The ordered JSON value shared by every widget module, with its strict reader
// and compact writer.
//
// Objects keep their entries in insertion order and are scanned linearly; a
// text that repeats a key keeps both entries, and lookups and sets act on the
// first. The reader reports only failure: each caller words its own refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <new>
#include <vector>

namespace sandbox {

// KeptList: an array kept as its text by a parse asked to keep such lists
// (JsonKeptLists), read item by item (json_for_each_item); no other value
// holds one.
enum class JsonKind : std::uint8_t { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5, KeptList = 6 };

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
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  static JsonValue array();
  static JsonValue object();
  // The reader's own form of a kept list (the item count, the items' depth,
  // the depth limit, the surrogate flag, then the array's text), made only by
  // json_parse from text it has checked.
  static JsonValue kept_list(std::string form);
  const std::string* if_kept_list() const { return kind_ == JsonKind::KeptList ? &s_ : nullptr; }

  JsonKind kind() const { return kind_; }
  bool is_null() const { return kind_ == JsonKind::Null; }
  bool is_bool() const { return kind_ == JsonKind::Boolean; }
  bool is_number() const { return kind_ == JsonKind::Number; }
  bool is_string() const { return kind_ == JsonKind::String; }
  bool is_array() const { return kind_ == JsonKind::Array; }
  bool is_object() const { return kind_ == JsonKind::Object; }

  // Accessors; each requires the matching kind (std::bad_variant_access otherwise).
  bool as_bool() const { return check(JsonKind::Boolean), b_; }
  double as_number() const { return check(JsonKind::Number), n_; }
  const std::string& as_string() const { return check(JsonKind::String), s_; }
  std::string& as_string() { return check(JsonKind::String), s_; }
  const Array& as_array() const { return check(JsonKind::Array), a_; }
  Array& as_array() { return check(JsonKind::Array), a_; }
  const Object& as_object() const;
  Object& as_object();

  // Pointer accessors: null when the kind differs.
  const bool* if_bool() const { return is_bool() ? &b_ : nullptr; }
  const double* if_number() const { return is_number() ? &n_ : nullptr; }
  const std::string* if_string() const { return is_string() ? &s_ : nullptr; }
  const Array* if_array() const { return is_array() ? &a_ : nullptr; }
  const Object* if_object() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  void check(JsonKind k) const {
    if (kind_ != k) [[unlikely]] wrong_kind();
  }
  [[noreturn]] static void wrong_kind();
  // Only strings and containers own storage; the other kinds need no destructor.
  void destroy() noexcept {
    if (kind_ >= JsonKind::String) destroy_owned();
  }
  void destroy_owned() noexcept;
  void construct_from(const JsonValue& other);
  void construct_from(JsonValue&& other) noexcept;

  // A tagged union rather than a std::variant: moves and destruction of the
  // scalar kinds are plain copies with no dispatch.
  union {
    bool b_;
    double n_;
    std::string s_;
    Array a_;
    Object o_;
  };
  JsonKind kind_;
};

struct JsonEntry {
  JsonEntry() = default;
  JsonEntry(std::string k, JsonValue v) : key(std::move(k)), value(std::move(v)) {}
  // A key with a null value, its bytes copied once.
  explicit JsonEntry(std::string_view k) : key(k) {}

  std::string key;
  JsonValue value;
  friend bool operator==(const JsonEntry&, const JsonEntry&) = default;
};

inline JsonValue::JsonValue() : n_(0), kind_(JsonKind::Null) {}
inline JsonValue::JsonValue(std::nullptr_t) : JsonValue() {}
inline JsonValue::JsonValue(bool b) : b_(b), kind_(JsonKind::Boolean) {}
inline JsonValue::JsonValue(double n) : n_(n), kind_(JsonKind::Number) {}
inline JsonValue::JsonValue(std::string s) : s_(std::move(s)), kind_(JsonKind::String) {}
inline JsonValue::JsonValue(std::string_view s) : s_(s), kind_(JsonKind::String) {}
inline JsonValue::JsonValue(const char* s) : s_(s), kind_(JsonKind::String) {}
inline JsonValue::JsonValue(Array a) : a_(std::move(a)), kind_(JsonKind::Array) {}
inline JsonValue::JsonValue(Object o) : o_(std::move(o)), kind_(JsonKind::Object) {}
inline JsonValue::JsonValue(const JsonValue& other) { construct_from(other); }
inline JsonValue::JsonValue(JsonValue&& other) noexcept { construct_from(std::move(other)); }
inline JsonValue::~JsonValue() { destroy(); }
inline JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this == &other) return *this;
  if (kind_ >= JsonKind::String) {
    // The source may live inside this value: take it out before freeing.
    JsonValue taken(std::move(other));
    destroy_owned();
    construct_from(std::move(taken));
  } else {
    construct_from(std::move(other));
  }
  return *this;
}
inline void JsonValue::construct_from(JsonValue&& other) noexcept {
  kind_ = other.kind_;
  switch (kind_) {
    case JsonKind::String:
    case JsonKind::KeptList: new (&s_) std::string(std::move(other.s_)); break;
    case JsonKind::Array: new (&a_) Array(std::move(other.a_)); break;
    case JsonKind::Object: new (&o_) Object(std::move(other.o_)); break;
    case JsonKind::Number: n_ = other.n_; break;
    case JsonKind::Boolean: b_ = other.b_; break;
    case JsonKind::Null: break;
  }
}
inline JsonValue JsonValue::array() { return JsonValue(Array{}); }
inline JsonValue JsonValue::kept_list(std::string form) {
  JsonValue v(std::move(form));
  v.kind_ = JsonKind::KeptList;
  return v;
}
inline JsonValue JsonValue::object() { return JsonValue(Object{}); }
inline const JsonValue::Object& JsonValue::as_object() const { return check(JsonKind::Object), o_; }
inline JsonValue::Object& JsonValue::as_object() { return check(JsonKind::Object), o_; }
inline const JsonValue::Object* JsonValue::if_object() const { return is_object() ? &o_ : nullptr; }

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
// The lists a parse keeps as their text: the member named `member` of each
// object item of the array under the top-level object's member named `array`
// (a canvas's commands in an operation batch), when it is an array. Such a
// list is checked as the rest but costs its text and no values; its items are
// built one at a time as they are read.
struct JsonKeptLists {
  std::string_view array, member;
};
std::optional<JsonValue> json_parse(std::string_view text, std::uint32_t depth_limit, JsonKeptLists kept);
// The items of an array or of a kept list, none for another value.
std::optional<std::size_t> json_list_size(const JsonValue& list);
// Calls `visit` with each item of an array or a kept list, in order (a kept
// list's item is built for the call); nothing for another value.
void json_for_each_item(const JsonValue& list, const std::function<void(const JsonValue&)>& visit);

// What json_skim reads of a text: the first "type" member of its top-level
// object when that is a text, the length of the array under the first
// member named as asked, when that is an array, the length of the longest
// array that is a member of an object item of that array (0: none), and the
// items' weight: the sum over the items of the length of an object item's
// first member named `counted` when that is an array of at least one, else 1.
struct JsonShape {
  std::optional<std::string> type;
  std::optional<std::size_t> watched_length;
  std::size_t longest_item_list = 0;
  std::size_t item_weight = 0;
};
// Reads and checks the text as json_parse does (none exactly when it gives
// none) but builds no value: a pass over the bytes that holds nothing of them.
// An empty `watched` watches the top-level value itself when it is an array.
std::optional<JsonShape> json_skim(std::string_view text, std::string_view watched,
                                   std::uint32_t depth_limit = kJsonDepthLimit, std::string_view counted = {});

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
