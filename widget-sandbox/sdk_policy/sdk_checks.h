// The checks an SDK call's arguments pass before an action leaves the widget
// (links, haptics, copied text, the resize anchor, short texts), and those of
// the boot fields that describe the widget's surroundings (viewer, locale,
// chat type). Each answers the value to forward, or nothing to refuse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/stream/payloads.h"

namespace sandbox {

// The domains under which the messenger opens links itself.
inline constexpr std::array<std::string_view, 1> kMessengerLinkDomains = {"quillmar.link"};

// Exactly "openLink" and "openQuillmarLink".
bool is_link_method(std::string_view method);
// The https URL with scheme and host lowered and every non-ASCII byte of the
// rest percent-encoded; none when it is not one the method may open.
std::optional<std::string> check_link_url(std::string_view method, std::string_view url);

struct HapticAction {
  std::string kind;  // "impact", "notification" or "selection"
  std::optional<std::string> style;
};
// The call's argument array: ["selection"], ["impact", style] or ["notification", type].
std::optional<HapticAction> check_haptic(const JsonValue& args);
// Valid UTF-8 of 1 to 256 UTF-16 units.
std::optional<std::string> check_copy_text(std::string_view text);
// The string "top" or "bottom".
std::optional<std::string> check_resize_anchor(const JsonValue& value);
// A string of 1 to 64 bytes of valid UTF-8.
std::optional<std::string> check_short_text(const JsonValue& value);

struct ViewerRecord {
  std::optional<std::string> first_name, last_name, username;
  std::int64_t id = 0;
  bool is_premium = false;
};
struct ViewerCheck {
  std::optional<ViewerRecord> viewer;  // none when the id is out of range
  std::vector<std::string> refused;    // dropped fields: first_name, last_name, username
};
// Admits ids 1 to 2^53 - 1; drops the names that break their rules.
ViewerCheck check_viewer(const Viewer& sent);
// A first part of 2 to 8 letters, then parts of "-" and 1 to 8 letters or
// digits, 35 bytes at most.
bool check_locale(std::string_view text);
// "private", "group", "supergroup" or "channel".
bool check_chat_type(std::string_view text);

// Every byte from 0x80 up starts a complete, minimal sequence of 2 to 4 bytes
// encoding a scalar value (no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view text);
// UTF-16 code units: 2 for each 4-byte character, 1 for every other one.
std::size_t utf16_length(std::string_view text);

}  // namespace sandbox
