// The embedded widget profile: the contract of what a widget may use. The
// helper reads one thing from it, the user-agent style sheet.
#pragma once

#include <string>
#include <string_view>

namespace shadow {

// The embedded document, byte for byte.
std::string_view widget_profile_text();
// tables.uaStylesheet, read once per process (thread-safe); empty on any failure.
std::string_view widget_profile_ua_stylesheet();
// The reading alone: the sheet of a profile text, or the empty text.
std::string ua_stylesheet_from_profile(std::string_view text);

}  // namespace shadow
