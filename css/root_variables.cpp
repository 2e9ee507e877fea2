/*
 * Turns theme and safe-area JSON into lists of CSS custom properties, letting through only values
 * that match narrow text patterns or numeric ranges. A theme message is built into a complete new
 * list, with defaults for bad or absent colours and text tokens, and replaces the stored one only
 * when it differs. The combined list is a copy of the theme and safe-area lists, so it has to be
 * rebuilt after a change to either. The tables below drive both the building of the lists and the
 * check for reserved names.
 */
#include "css/root_variables.h"

#include <cmath>

#include "cstd/cstd.h"
#include "css/values.h"

namespace css {

namespace {

using sandbox::JsonValue;

// One theme colour: its key in the message's "params" and the value used for each scheme when the
// message gives no valid colour.
struct ColorRow {
  const char* key;
  const char* light;
  const char* dark;
};
constexpr ColorRow kThemeColors[] = {
    {"bg_color", "#ffffff", "#212121"},
    {"text_color", "#000000", "#ffffff"},
    {"hint_color", "#707579", "#aaaaaa"},
    {"link_color", "#3390ec", "#8774e1"},
    {"button_color", "#3390ec", "#8774e1"},
    {"button_text_color", "#ffffff", "#ffffff"},
    {"secondary_bg_color", "#f4f4f5", "#181818"},
    {"accent_text_color", "#3390ec", "#8774e1"},
    {"subtitle_text_color", "#707579", "#aaaaaa"},
    {"destructive_text_color", "#e53935", "#ff595a"},
    {"section_bg_color", "#ffffff", "#212121"},
    {"section_header_text_color", "#3390ec", "#8774e1"},
    {"section_separator_color", "#e7e7e7", "#3d3d3d"},
    {"header_bg_color", "#ffffff", "#212121"},
    {"bottom_bar_bg_color", "#ffffff", "#212121"},
};

// There is no default here, unlike the colours: a button token that is absent or refused leaves
// its variable out of the list.
struct TokenRow {
  const char* key;
  const char* variable;
};
constexpr TokenRow kButtonTokens[] = {
    {"bg", "--qm-button-bg"},
    {"text", "--qm-button-text"},
    {"radius", "--qm-button-radius"},
    {"font", "--qm-button-font"},
    {"padding", "--qm-button-padding"},
    {"height", "--qm-button-height"},
    {"pressedOpacity", "--qm-button-pressed-opacity"},
    {"disabledOpacity", "--qm-button-disabled-opacity"},
};

constexpr const char* kColorSchemeVariable = "--qm-color-scheme";
constexpr const char* kTextFontSize = "--qm-text-font-size";
constexpr const char* kTextLineHeight = "--qm-text-line-height";
constexpr const char* kTextPadding = "--qm-text-padding";

struct SafeAreaRow {
  const char* key;
  const char* variable;
  // The largest value accepted. A larger one becomes 0 and is not clamped: a top inset of 70 gives
  // "0px", not "64px".
  double maximum;
};
constexpr SafeAreaRow kSafeArea[] = {
    {"top", "--qm-content-safe-area-inset-top", 64},
    {"right", "--qm-content-safe-area-inset-right", 64},
    {"bottom", "--qm-content-safe-area-inset-bottom", 64},
    {"left", "--qm-content-safe-area-inset-left", 64},
    {"cornerLeft", "--qm-content-safe-area-corner-left", 200},
    {"cornerRight", "--qm-content-safe-area-corner-right", 200},
};

constexpr const char* kGenericFamilies[] = {"serif",      "ui-serif",   "system-ui",    "monospace",
                                            "sans-serif", "ui-rounded", "ui-monospace", "ui-sans-serif"};


// '#' and six hexadecimal digits, lower-cased.
std::optional<std::string> hex_color_text(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::string out(text);
  for (std::size_t i = 1; i < 7; ++i) {
    if (!(css_hex_value(out[i]) >= 0)) return std::nullopt;
    // Lower-casing makes "#AABBCC" and "#aabbcc" the same value, so a change of case alone does
    // not count as a changed theme.
    if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] + 32);
  }
  return out;
}

// Reads `min`..`max` digits at `pos`; false (position unchanged) otherwise.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max) {
  std::size_t i = pos;
  while (i < text.size() && css_is_digit(text[i]) && i - pos < max) ++i;
  // One more digit after the maximum is a refusal, not a stop: with a maximum of 4, "12345" fails
  // instead of being read as 1234.
  if (i - pos < min || (i < text.size() && css_is_digit(text[i]))) return false;
  pos = i;
  return true;
}

bool read_word(std::string_view text, std::size_t& pos, std::string_view word) {
  // substr throws when pos is past the end, so callers must keep pos at or below the text's size;
  // at the end it yields an empty piece and the word simply does not match.
  if (text.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

bool read_font_unit(std::string_view text, std::size_t& pos) {
  return read_word(text, pos, "px") || read_word(text, pos, "rem") || read_word(text, pos, "em");
}

// 1 to 3 digits, optionally '.' and 1 or 2 digits.
bool read_font_number(std::string_view text, std::size_t& pos) {
  // Works on copies of the position, so a refusal such as "12." leaves the caller's pos where it
  // was.
  std::size_t i = pos;
  if (!read_digits(text, i, 1, 3)) return false;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    if (!read_digits(text, j, 1, 2)) return false;
    i = j;
  }
  pos = i;
  return true;
}

// Accepts a fixed order: optional style, optional weight, size with unit, optional line height,
// one space, then generic families. In "italic 700 16px/1.5 serif, system-ui" the style ends at 7
// and the weight at 11, "16px" and "/1.5" follow, and both families are in the table. "bold italic
// 16px serif" is refused because the style comes second.
bool is_font_shorthand(std::string_view text) {
  std::size_t pos = 0;
  if (!read_word(text, pos, "normal ")) read_word(text, pos, "italic ");
  if (!read_word(text, pos, "normal ") && !read_word(text, pos, "bold ")) {
    // The space after the two zeros tells a weight from a size: "100 16px serif" has a weight,
    // while in "100px serif" the digits are left for the size.
    if (pos + 4 <= text.size() && text[pos] >= '1' && text[pos] <= '9' && text.substr(pos + 1, 3) == "00 ") pos += 4;
  }
  if (!read_font_number(text, pos) || !read_font_unit(text, pos)) return false;
  if (pos < text.size() && text[pos] == '/') {
    ++pos;
    if (!read_font_number(text, pos)) return false;
    // The result is ignored because a line height may have no unit.
    read_font_unit(text, pos);
  }
  if (!read_word(text, pos, " ")) return false;
  std::string_view families = text.substr(pos);
  while (true) {
    std::size_t comma = families.find(',');
    std::string_view family = families.substr(0, comma);
    // A trailing comma leaves an empty family and is refused. Only one space is dropped after a
    // comma, so a second one stays in the name and fails the match.
    if (family.empty() || !css_is_generic_family(family)) return false;
    if (comma == std::string_view::npos) return true;
    families = families.substr(comma + 1);
    if (!families.empty() && families[0] == ' ') families.remove_prefix(1);
  }
}

bool is_length_list(std::string_view text) {
  std::size_t parts = 0;
  while (true) {
    std::size_t space = text.find(' ');
    // One to four lengths separated by single spaces. A double, leading or trailing space yields
    // an empty piece, which is not a length.
    if (!css_is_simple_length(text.substr(0, space)) || ++parts > 4) return false;
    if (space == std::string_view::npos) return true;
    text = text.substr(space + 1);
  }
}

bool is_opacity_text(std::string_view t) {
  if (t == "0" || t == "1") return true;
  // Needs one to three characters after the prefix: "0.25", ".5" and "1.000" pass, while "0.",
  // "1.5" and "0.1234" do not.
  auto tail_ok = [&](std::size_t from, bool zeros_only) {
    std::size_t n = t.size() - from;
    if (n < 1 || n > 3) return false;
    for (std::size_t i = from; i < t.size(); ++i) {
      if (zeros_only ? t[i] != '0' : !css_is_digit(t[i])) return false;
    }
    return true;
  };
  if (t.substr(0, 2) == "1.") return tail_ok(2, true);
  if (t.substr(0, 2) == "0.") return tail_ok(2, false);
  if (t.substr(0, 1) == ".") return tail_ok(1, false);
  return false;
}

double round_decimals(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  // With 2 decimals, 12.346 becomes 1234.6, then 1235, then 12.35.
  double r = std::round(value * scale) / scale;  // half away from zero
  return r == 0 ? 0.0 : r;                       // no negative zero
}

bool same_list(const std::vector<RootVariable>& a, const std::vector<RootVariable>& b) { return a == b; }

}  // namespace

std::string theme_variable_name(std::string_view key) {
  std::string name = "--qm-theme-";
  for (char c : key) name += c == '_' ? '-' : c;
  return name;
}

bool css_is_simple_length(std::string_view text) {
  // Zero is the one length allowed without a unit: "0" and "0px" pass, "12" does not. Signs are
  // refused, since a digit must come first.
  if (text == "0") return true;
  std::size_t pos = 0;
  if (!read_digits(text, pos, 1, 4)) return false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!read_digits(text, pos, 1, 3)) return false;
  }
  std::string_view unit = text.substr(pos);
  return unit == "px" || unit == "rem" || unit == "em";
}

bool css_is_generic_family(std::string_view text) {
  for (const char* family : kGenericFamilies) {
    if (text == family) return true;
  }
  return false;
}

std::optional<std::string> theme_token_value(std::string_view key, const JsonValue& value) {
  if (key == "pressedOpacity" || key == "disabledOpacity") {
    std::string text;
    if (const double* n = value.if_number()) {
      if (!std::isfinite(*n)) return std::nullopt;
      // A number is judged by its written text, so it must meet the same rule of at most three
      // decimals as a string.
      text = sandbox::json_write_number(*n);
    } else if (const std::string* s = value.if_string(); s != nullptr && !s->empty()) {
      text = *s;
    } else {
      return std::nullopt;
    }
    if (!is_opacity_text(text)) return std::nullopt;
    return text;
  }
  const std::string* s = value.if_string();
  if (s == nullptr) return std::nullopt;
  if (key == "bg" || key == "text") return hex_color_text(*s);
  // A key not named here is checked as a length list, as "padding" is.
  bool ok = key == "font"                        ? is_font_shorthand(*s)
            : key == "radius" || key == "height" ? css_is_simple_length(*s)
                                                 : is_length_list(*s);
  if (!ok) return std::nullopt;
  return *s;
}

std::optional<std::string> theme_number_token(const JsonValue& value, int decimals, std::string_view unit, double min,
                                              double max) {
  double number = 0;
  if (const double* n = value.if_number()) {
    number = *n;
  } else if (const std::string* s = value.if_string()) {
    std::string_view text = *s;
    std::size_t pos = 0;
    if (!read_digits(text, pos, 1, 2)) return std::nullopt;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      // Extra decimals are refused in a string but rounded in a number: with 2 decimals,
      // "15.123px" fails while 15.123 gives "15.12px".
      if (!read_digits(text, pos, 1, static_cast<std::size_t>(decimals))) return std::nullopt;
    }
    if (text.substr(pos) != unit) return std::nullopt;
    number = cstd::cstd_parse_number_prefix(text.substr(0, text.find('\0'))).value;
  } else {
    return std::nullopt;
  }
  // The range is tested before rounding, so 64.001 is refused for a maximum of 64 even though it
  // would round to 64.
  if (!std::isfinite(number) || number < min || number > max) return std::nullopt;
  return sandbox::json_write_number(round_decimals(number, decimals)) + std::string(unit);
}

bool theme_css_custom_properties(RootVariableState& s, const JsonValue& theme) {
  const JsonValue* scheme = sandbox::json_object_get(theme, "colorScheme");
  // Anything but the exact string "dark", including an absent or non-string value, selects the
  // light defaults.
  bool dark = scheme != nullptr && scheme->is_string() && scheme->as_string() == "dark";
  const JsonValue* params = sandbox::json_object_get(theme, "params");
  const JsonValue* button = sandbox::json_object_get(theme, "button");
  const JsonValue* text = sandbox::json_object_get(theme, "text");
  // A null object gives null, so an absent section is handled like an absent key.
  auto member = [](const JsonValue* object, std::string_view key) {
    return object == nullptr ? nullptr : sandbox::json_object_get(*object, key);
  };

  std::vector<RootVariable> list;
  // 15 colours, the scheme, up to 8 button tokens and 3 text tokens.
  list.reserve(27);
  for (const ColorRow& row : kThemeColors) {
    std::optional<std::string> value;
    const JsonValue* given = member(params, row.key);
    if (given != nullptr && given->is_string()) value = hex_color_text(given->as_string());
    list.push_back({theme_variable_name(row.key), value.value_or(dark ? row.dark : row.light)});
  }
  list.push_back({kColorSchemeVariable, dark ? "dark" : "light"});
  for (const TokenRow& row : kButtonTokens) {
    const JsonValue* given = member(button, row.key);
    if (given == nullptr) continue;
    if (std::optional<std::string> value = theme_token_value(row.key, *given)) list.push_back({row.variable, *value});
  }
  const JsonValue* size = member(text, "fontSize");
  const JsonValue* height = member(text, "lineHeight");
  const JsonValue* padding = member(text, "padding");
  std::optional<std::string> v;
  v = size != nullptr ? theme_number_token(*size, 2, "px", 8, 64) : std::nullopt;
  list.push_back({kTextFontSize, v.value_or("15px")});
  v = height != nullptr ? theme_number_token(*height, 3, "", 1, 3) : std::nullopt;
  list.push_back({kTextLineHeight, v.value_or("1.35")});
  v = padding != nullptr ? theme_token_value("padding", *padding) : std::nullopt;
  list.push_back({kTextPadding, v.value_or("8px 12px")});

  // The comparison includes order, which the tables keep fixed. On equality the state stays
  // untouched and no rebuild runs.
  if (same_list(list, s.theme)) return false;
  s.theme = std::move(list);
  rebuild_root_variables(s);
  return true;
}

std::vector<RootVariable> content_safe_area_css_vars(const JsonValue& inset) {
  std::vector<RootVariable> list;
  list.reserve(std::size(kSafeArea));
  for (const SafeAreaRow& row : kSafeArea) {
    const JsonValue* given = sandbox::json_object_get(inset, row.key);
    double value = given != nullptr && given->is_number() ? given->as_number() : 0;
    // NaN, infinite, negative and too large values become 0, so the list has one entry for each
    // row whatever the message holds.
    value = !std::isfinite(value) || value < 0 || value > row.maximum ? 0 : round_decimals(value, 2);
    list.push_back({row.variable, sandbox::json_write_number(value) + "px"});
  }
  return list;
}

void rebuild_root_variables(RootVariableState& s) {
  // Starts again from the theme list, so repeated calls do not pile up entries.
  s.combined = s.theme;
  s.combined.insert(s.combined.end(), s.safe_area.begin(), s.safe_area.end());
}

bool is_reserved_root_variable(std::string_view name) {
  for (const ColorRow& row : kThemeColors) {
    if (name == theme_variable_name(row.key)) return true;
  }
  // Button names are reserved even when the current theme sets none of them.
  for (const TokenRow& row : kButtonTokens) {
    if (name == row.variable) return true;
  }
  for (const SafeAreaRow& row : kSafeArea) {
    if (name == row.variable) return true;
  }
  return name == kColorSchemeVariable || name == kTextFontSize || name == kTextLineHeight || name == kTextPadding;
}

RootVariableState new_root_variable_state() {
  RootVariableState s;
  JsonValue light = JsonValue::object();
  sandbox::json_set_text(light, "colorScheme", "light");
  // Set before the theme: the stored theme is still empty, so the next call finds a difference and
  // rebuilds the combined list, which then already includes the safe area.
  s.safe_area = content_safe_area_css_vars(JsonValue());
  theme_css_custom_properties(s, light);
  return s;
}

}  // namespace css
