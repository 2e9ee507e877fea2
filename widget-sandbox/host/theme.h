// The widget's theme: its record, its normalisation, its decoding from the
// client's JSON, the renderer's theme message, and what the host does with a
// new theme on its host thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "widget-sandbox/json/json.h"
#include "widget-sandbox/stream/payloads.h"

namespace sandbox {

struct SharedHostRecord;
struct HostThreadState;

struct ThemeRecord {
  std::optional<double> pressed_opacity;
  std::optional<double> disabled_opacity;
  std::optional<std::string> button_bg;
  std::optional<std::string> button_text;
  std::optional<std::string> button_radius;
  std::optional<std::string> button_font;
  std::optional<std::string> button_padding;
  std::optional<std::string> button_height;
  std::optional<double> text_font_size;
  std::optional<double> text_line_height;
  std::optional<std::string> text_padding;
  std::string color_scheme;
  StringMap params;
};

inline constexpr std::string_view kDefaultStoppedLabel = "Widget stopped";
inline constexpr std::size_t kStoppedLabelBytes = 4000;

// The host options of a widget's start.
struct ThemeInput {
  ThemeRecord theme;
  std::string stopped_label = std::string(kDefaultStoppedLabel);
  bool mirror_ops = false;
};

// "dark" for exactly "dark", "light" for every other text.
std::string colour_scheme_of(std::string_view scheme);
// The scheme chosen, the parameters filtered; the rest unchanged.
ThemeRecord normalise_theme(ThemeRecord theme);
// An object with a string "colorScheme"; none otherwise.
std::optional<ThemeRecord> decode_theme(const JsonValue& value);

// Builds an object from (name, optional number or text) entries in order:
// present texts and present finite numbers only.
using NamedValue = std::pair<std::string_view, std::variant<std::optional<double>, std::optional<std::string>>>;
JsonValue named_value_object(const std::vector<NamedValue>& entries);

// {"type":"theme","theme":{"colorScheme":…,"params":…,"button":…,"text":…}}
std::string theme_message(const ThemeRecord& theme);

// Any thread: normalises, then applies the theme on the host thread.
void host_set_theme(const std::shared_ptr<SharedHostRecord>& record, ThemeRecord theme);
// Host thread only.
void apply_theme(SharedHostRecord& record, HostThreadState& state, ThemeRecord theme);

}  // namespace sandbox
