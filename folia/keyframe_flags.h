// What a keyframe animation animates, for deciding how to run it: one
// property name and value of one keyframe at a time.
#pragma once

#include <optional>
#include <string_view>

namespace folia {

struct KeyframeFlags {
  std::optional<double> offset;  // of the keyframe being looked at; the caller sets it
  bool composited = false;       // opacity, filter or backdrop-filter
  bool backdrop = false;
  bool box_shadow = false;
  bool box_shadow_blurred = false;
  bool box_shadow_at_start = false;  // at offset 0
  bool box_shadow_at_end = false;    // at offset 1
};

// Sets the flags the property implies; flags only go from false to true.
// Names may be camel-cased ("boxShadow") and vendor-prefixed.
void keyframe_property_flags(KeyframeFlags& flags, std::string_view name, std::string_view value);

// Whether some layer of a box-shadow value has a blur: its third length is
// a min/max/calc/clamp call or a number above 0. "none" has none.
bool box_shadow_has_blur(std::string_view value);

}  // namespace folia
