// An animation's declaration and a script's hold on it, fed into the layer
// signature's change-detection hash.
#pragma once

#include <cstdint>
#include <string_view>

#include "animations/css_animation.h"
#include "animations/records.h"

namespace animations {

// Name, start + paused total, duration, timing text, delay, iteration count,
// direction, fill mode and paused.
void fold_animation_declaration(const CssAnimation& animation, std::uint64_t& state);
// When `overrides` holds prefix + name: the key, then the recorded start,
// start time, hold time, playback rate and cancelled flag; otherwise nothing.
void fold_animation_override(const OverrideMap* overrides, std::uint64_t& state, std::string_view prefix,
                             std::string_view name);

}  // namespace animations
