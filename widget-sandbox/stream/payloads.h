// Decoders of the JSON payloads that runtime frames carry: the object payload
// itself, the launch configuration, the content safe area, the widget data and
// the client's replies to the engine's requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "widget-sandbox/json/json.h"

namespace sandbox {

inline constexpr std::size_t kPayloadBound = 1'048'576;
inline constexpr std::uint32_t kPayloadDepth = 8;

// An ordered map of texts: the members of an object whose values are all strings.
using StringMap = std::vector<std::pair<std::string, std::string>>;

struct SafeArea {
  double top = 0, right = 0, bottom = 0, left = 0, corner_left = 0, corner_right = 0;
  friend bool operator==(const SafeArea&, const SafeArea&) = default;
};

struct ChatPublicData {
  std::optional<std::string> chat_data;
  std::optional<std::string> public_data;
};

struct Viewer {
  std::int64_t id = 0;
  std::optional<std::string> first_name, last_name, username;
  bool is_premium = false;
};

struct LaunchContext {
  bool is_copy = false;
  bool can_query = false;
  bool background_query = false;
  bool preview = false;
  bool wallet = false;
  std::optional<std::string> chat_type;
  std::optional<Viewer> viewer;
};

// The widget's boot configuration.
struct LaunchConfig {
  std::string theme;
  double inner_width = 0, inner_height = 0, device_pixel_ratio = 0;
  std::int64_t memory_limit_bytes = 8'388'608;
  double cpu_limit_ms = 500, cpu_quota_ms = 300, cpu_quota_window_ms = 1000, cpu_kill_after_ms = 0,
         main_thread_quota_ms = 100;
  std::int32_t max_timers = 64;
  bool visible = true;
  StringMap theme_params;
  std::string locale = "en-US";
  SafeArea content_safe_area;
  StringMap local_storage, session_storage;
  ChatPublicData data;
  LaunchContext context;
  std::string policy = "strict";
  std::vector<std::string> features;
};

// The client's reply to one of the engine's asynchronous requests.
struct Reply {
  enum class Kind { Answer, Failure, Unsupported };
  Kind kind = Kind::Unsupported;
  std::optional<std::string> answer;  // Answer: its text when the value was a string
  int failure_code = 0;               // Failure: 1 TIMEOUT ... 6 any other text
  static Reply unsupported() { return Reply{}; }
};

// At most kPayloadBound bytes, white space around one value of depth at most
// kPayloadDepth (lone surrogate escapes kept); anything but an object is none.
std::optional<JsonValue> parse_object_payload(std::string_view bytes);
// The same reading for any value.
std::optional<JsonValue> parse_payload(std::string_view bytes);
// An object whose member values are all strings; none otherwise.
std::optional<StringMap> decode_string_map(const JsonValue& value);
SafeArea decode_safe_area(const JsonValue& value);
ChatPublicData decode_widget_data(const JsonValue& value);
std::optional<LaunchConfig> decode_launch_config(std::string_view bytes);
// None for a reply text that is none of the three.
std::optional<Reply> decode_request_outcome(std::string_view bytes);
int failure_code(std::string_view text);

}  // namespace sandbox

namespace sandbox {

// What the widget receives of a data frame: the names of the rejected members
// ("chatData", "publicData", in that order) and the accepted texts.
struct WidgetDataRecord {
  std::vector<std::string> rejected;
  std::optional<std::string> chat_data;
  std::optional<std::string> public_data;
};

}  // namespace sandbox
