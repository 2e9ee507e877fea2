// The root custom properties of a widget document: the chat theme's colours,
// the colour scheme, the theme's button and text tokens and the content safe
// area, built from the renderer's JSON messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget-sandbox/json/json.h"

namespace css {

struct RootVariable {
  std::string name, value;
  friend bool operator==(const RootVariable&, const RootVariable&) = default;
};

struct RootVariableState {
  std::vector<RootVariable> theme;      // at most 27
  std::vector<RootVariable> safe_area;  // exactly six
  std::vector<RootVariable> combined;   // theme then safe area: what the base sheet substitutes
  bool dark = false;                    // the scheme last passed by a colour-scheme switch
  bool explicit_theme = false;          // a theme message has arrived
};

// Built from {"colorScheme":"light"} and a null safe area (six "0px").
RootVariableState new_root_variable_state();
// Rebuilds the theme variables; true when they changed (the combined list is
// then rebuilt too).
bool theme_css_custom_properties(RootVariableState& s, const sandbox::JsonValue& theme);
std::vector<RootVariable> content_safe_area_css_vars(const sandbox::JsonValue& inset);
void rebuild_root_variables(RootVariableState& s);
// One of the 33 root variable names, byte for byte.
bool is_reserved_root_variable(std::string_view name);

// "--qm-theme-" and the key with '_' turned into '-'.
std::string theme_variable_name(std::string_view key);
// A theme token's text when the value passes the key's rule.
std::optional<std::string> theme_token_value(std::string_view key, const sandbox::JsonValue& value);
std::optional<std::string> theme_number_token(const sandbox::JsonValue& value, int decimals, std::string_view unit,
                                              double min, double max);
// "0", or 1-4 digits, optionally '.' and 1-3 digits, then "px", "rem" or "em".
bool css_is_simple_length(std::string_view text);
// One of the eight generic font family keywords, exactly.
bool css_is_generic_family(std::string_view text);

}  // namespace css
