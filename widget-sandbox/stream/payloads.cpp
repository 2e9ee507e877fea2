/*
 * Turns the JSON text of runtime frames into plain structs. Decoding from bytes goes through
 * parse_payload, which applies the size and depth limits and insists on exactly one value; the
 * decoders then walk the parsed tree. The small readers in the anonymous namespace set the
 * leniency: a member that is absent or of the wrong type leaves its target alone, so the defaults
 * in the struct declarations stand. Stricter cases answer none as a whole, such as a launch
 * configuration without its required members. Calls share no state.
 */
#include "widget-sandbox/stream/payloads.h"

#include <cmath>
#include <limits>

namespace sandbox {
namespace {

// JSON's own four white space characters; std::isspace would also take vertical tab and form feed,
// and depends on the locale.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const JsonValue* member(const JsonValue& object, std::string_view key) { return json_object_get(object, key); }

// Absent, non-number and non-finite members all read as none, so callers can compare and cast the
// result without meeting NaN or infinity.
std::optional<double> finite_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = member(object, key);
  if (v == nullptr || !v->is_number() || !std::isfinite(v->as_number())) return std::nullopt;
  return v->as_number();
}

void read_number(const JsonValue& object, std::string_view key, double& out) {
  if (auto n = finite_member(object, key)) out = *n;
}

// Only a JSON bool counts: 1 or "true" leaves out at its default.
void read_bool(const JsonValue& object, std::string_view key, bool& out) {
  const JsonValue* v = member(object, key);
  if (v != nullptr && v->is_bool()) out = v->as_bool();
}

// A JSON null reads the same as an absent member.
std::optional<std::string> text_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

void read_text(const JsonValue& object, std::string_view key, std::string& out) {
  if (auto t = text_member(object, key)) out = std::move(*t);
}

// One member that is not a string empties the whole map, since decode_string_map then answers none
// and value_or supplies an empty one.
StringMap map_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = member(object, key);
  if (v == nullptr) return {};
  return decode_string_map(*v).value_or(StringMap{});
}

LaunchContext decode_context(const JsonValue& v) {
  LaunchContext c;
  if (!v.is_object()) return c;
  read_bool(v, "isCopy", c.is_copy);
  read_bool(v, "canQuery", c.can_query);
  read_bool(v, "backgroundQuery", c.background_query);
  read_bool(v, "preview", c.preview);
  read_bool(v, "wallet", c.wallet);
  c.chat_type = text_member(v, "chatType");
  const JsonValue* viewer = member(v, "viewer");
  if (viewer != nullptr && viewer->is_object()) {
    auto id = finite_member(*viewer, "id");
    // From -2^63 up to but not including 2^63.
    if (id && *id >= -9223372036854775808.0 && *id < 9223372036854775808.0) {
      Viewer w;
      // The range check has to come first, as casting a double outside int64 is undefined. The
      // cast drops a fraction: 42.9 becomes 42.
      w.id = static_cast<std::int64_t>(*id);
      w.first_name = text_member(*viewer, "first_name");
      w.last_name = text_member(*viewer, "last_name");
      w.username = text_member(*viewer, "username");
      read_bool(*viewer, "is_premium", w.is_premium);
      // Reached only with a usable id: a viewer object that has names but no id in range leaves
      // c.viewer empty.
      c.viewer = std::move(w);
    }
  }
  return c;
}

}  // namespace

std::optional<JsonValue> parse_payload(std::string_view bytes) {
  // Checked before parsing, so an oversized payload costs no parse work.
  if (bytes.size() > kPayloadBound) return std::nullopt;
  std::size_t at = 0;
  while (at < bytes.size() && space(bytes[at])) ++at;
  JsonReader reader{bytes.data(), bytes.size(), at, kPayloadDepth, true};
  std::optional<JsonValue> value = json_parse_value(reader, 0);
  if (!value) return std::nullopt;
  // Continues from where the reader stopped, just past the value.
  at = reader.position;
  while (at < bytes.size() && space(bytes[at])) ++at;
  // Anything left after the trailing white space refuses the payload: "{} " passes, "{} {}" does
  // not.
  if (at != bytes.size()) return std::nullopt;
  return value;
}

std::optional<JsonValue> parse_object_payload(std::string_view bytes) {
  std::optional<JsonValue> value = parse_payload(bytes);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::optional<StringMap> decode_string_map(const JsonValue& value) {
  const JsonValue::Object* object = value.if_object();
  if (object == nullptr) return std::nullopt;
  StringMap map;
  // Entries are appended in the object's order with no look-up of earlier keys. A single
  // non-string value discards what was gathered: {"a":"1","b":2} gives none, not a map of "a".
  for (const JsonEntry& e : *object) {
    if (!e.value.is_string()) return std::nullopt;
    map.emplace_back(e.key, e.value.as_string());
  }
  return map;
}

// Each side is read on its own: {"top":10,"left":"5"} gives top 10 and leaves the rest at 0.
SafeArea decode_safe_area(const JsonValue& value) {
  SafeArea a;
  if (!value.is_object()) return a;
  read_number(value, "top", a.top);
  read_number(value, "right", a.right);
  read_number(value, "bottom", a.bottom);
  read_number(value, "left", a.left);
  read_number(value, "cornerLeft", a.corner_left);
  read_number(value, "cornerRight", a.corner_right);
  return a;
}

ChatPublicData decode_widget_data(const JsonValue& value) {
  ChatPublicData d;
  if (!value.is_object()) return d;
  d.chat_data = text_member(value, "chatData");
  d.public_data = text_member(value, "publicData");
  return d;
}

std::optional<LaunchConfig> decode_launch_config(std::string_view bytes) {
  std::optional<JsonValue> payload = parse_object_payload(bytes);
  if (!payload) return std::nullopt;
  const JsonValue& v = *payload;
  LaunchConfig c;
  auto width = finite_member(v, "innerWidth");
  auto height = finite_member(v, "innerHeight");
  auto dpr = finite_member(v, "devicePixelRatio");
  auto theme = text_member(v, "theme");
  // These four have no usable default, so lacking any one refuses the whole configuration.
  // Everything read below is optional.
  if (!width || !height || !dpr || !theme) return std::nullopt;
  c.inner_width = *width;
  c.inner_height = *height;
  c.device_pixel_ratio = *dpr;
  c.theme = std::move(*theme);
  if (auto m = finite_member(v, "memoryLimitBytes")) {
    // Capping at 2^53 before the cast keeps the value inside int64. 1000.7 gives 1000, 1e300 gives
    // 2^53, and zero or less gives 0.
    const double clamped = std::trunc(std::min(*m, 9007199254740992.0));
    c.memory_limit_bytes = clamped <= 0 ? 0 : static_cast<std::int64_t>(clamped);
  }
  read_number(v, "cpuLimitMs", c.cpu_limit_ms);
  read_number(v, "cpuQuotaMs", c.cpu_quota_ms);
  read_number(v, "cpuQuotaWindowMs", c.cpu_quota_window_ms);
  read_number(v, "cpuKillAfterMs", c.cpu_kill_after_ms);
  read_number(v, "mainThreadQuotaMs", c.main_thread_quota_ms);
  if (auto t = finite_member(v, "maxTimers")) {
    // Truncated and clamped while still a double, because casting an out-of-range double to int32
    // is undefined: 64.9 gives 64, 1e12 gives 2147483647.
    const double cut = std::trunc(*t);
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    c.max_timers = static_cast<std::int32_t>(cut < lo ? lo : cut > hi ? hi : cut);
  }
  read_bool(v, "visible", c.visible);
  c.theme_params = map_member(v, "themeParams");
  read_text(v, "locale", c.locale);
  if (const JsonValue* area = member(v, "contentSafeArea")) c.content_safe_area = decode_safe_area(*area);
  if (const JsonValue* storage = member(v, "storage"); storage != nullptr && storage->is_object()) {
    c.local_storage = map_member(*storage, "local");
    c.session_storage = map_member(*storage, "session");
  }
  if (const JsonValue* data = member(v, "data")) c.data = decode_widget_data(*data);
  if (const JsonValue* context = member(v, "context")) c.context = decode_context(*context);
  read_text(v, "policy", c.policy);
  if (const JsonValue* features = member(v, "features"); features != nullptr && features->is_array()) {
    // Gathered aside so that the list is taken whole or not at all: ["a", 1] leaves c.features
    // empty rather than holding "a".
    std::vector<std::string> list;
    bool all_texts = true;
    for (const JsonValue& f : features->as_array()) {
      if (!f.is_string()) {
        all_texts = false;
        break;
      }
      list.push_back(f.as_string());
    }
    if (all_texts) c.features = std::move(list);
  }
  return c;
}

int failure_code(std::string_view text) {
  // The position in this table is the code less one, so the order matters: "FAILED" at index 2
  // gives 3. Matching is exact, and other text, the empty one included, gives 6.
  static constexpr std::string_view kCodes[] = {"TIMEOUT", "RATE_LIMITED", "FAILED", "REJECTED", "BAD_REQUEST"};
  for (int i = 0; i < 5; ++i)
    if (text == kCodes[i]) return i + 1;
  return 6;
}

std::optional<Reply> decode_request_outcome(std::string_view bytes) {
  std::optional<JsonValue> value = parse_payload(bytes);
  if (!value || !value->is_object()) return std::nullopt;
  Reply r;
  // Looked for first and by key alone: an "unsupported" member of any value, even false, wins over
  // a failure or an answer beside it.
  for (const JsonEntry& e : value->as_object())
    if (e.key == "unsupported") return Reply::unsupported();
  // The first "failure" member counts only when it is a string; one of another type is passed over.
  if (const JsonValue* failure = member(*value, "failure"); failure != nullptr && failure->is_string()) {
    r.kind = Reply::Kind::Failure;
    r.failure_code = failure_code(failure->as_string());
    return r;
  }
  if (const JsonValue* answer = member(*value, "answer")) {
    r.kind = Reply::Kind::Answer;
    // An answer that is not a string still counts as an answer, only without text: {"answer":5}
    // gives Kind::Answer and an empty optional.
    if (answer->is_string()) r.answer = answer->as_string();
    return r;
  }
  return std::nullopt;
}

}  // namespace sandbox
