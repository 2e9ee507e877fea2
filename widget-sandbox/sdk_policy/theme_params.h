// The policy on what a widget learns of the client's look: which theme
// colour parameters pass, in which form and order, and the JSON forms of the
// parameters and of the content safe area.
#pragma once

#include <array>
#include <string_view>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/stream/payloads.h"

namespace sandbox {

// The only parameter keys a widget ever sees, in the order it sees them.
inline constexpr std::array<std::string_view, 15> kThemeParamKeys = {
    "bg_color",           "text_color",          "hint_color",
    "link_color",         "button_color",        "button_text_color",
    "secondary_bg_color", "accent_text_color",   "subtitle_text_color",
    "destructive_text_color", "section_bg_color", "section_header_text_color",
    "section_separator_color", "header_bg_color", "bottom_bar_bg_color"};

// For each fixed key, in key order, the first entry of that key whose value is
// "#" and six hexadecimal digits, lowered; every other entry is dropped.
StringMap filter_theme_params(const StringMap& params);
// One string member per entry of a known key, in the fixed key order.
JsonValue theme_params_json(const StringMap& params);
// "top", "right", "bottom", "left", "cornerLeft", "cornerRight": each number when finite, else 0.
JsonValue safe_area_json(const SafeArea& area);

}  // namespace sandbox
