// The widget's height from its laid-out content.
#pragma once

#include <cstdint>
#include <optional>

namespace renderer {

// 50, or with auto height the content height once it reaches 50, capped at
// max_height; rounded up (out of the 32-bit range: the minimum value).
std::int32_t widget_height_for(bool auto_height, std::optional<float> content, double max_height);

}  // namespace renderer
