// An element's computed style as the JSON object of a widget's style query:
// 122 property names in a fixed order, each with its value text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "computed_style/style_snapshot.h"
#include "computed_style/value_text.h"  // boxed_child_snapshot, for the snapshot builder
#include "widget-sandbox/json/json.h"

namespace computed_style {

inline constexpr std::size_t kComputedStyleMembers = 122;

// The element's own style for an empty pseudo text (the only case in which
// the overrides, later pairs first, are consulted); its ::before or ::after
// box for ":before", "::before", ":after" or "::after"; otherwise, or without
// that box, {"content":"none","display":"inline"}.
sandbox::JsonValue computed_style_text(const StyleSnapshot& snapshot, std::string_view pseudo,
                                       std::span<const std::pair<std::string, std::string>> overrides);

}  // namespace computed_style
