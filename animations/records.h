// The small records the animation store and its neighbours pass around.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace animations {

using ValueMap = std::map<std::string, std::string, std::less<>>;  // property name -> value text, byte order

enum : std::uint8_t {
  kAnimationStartEvent = 0,
  kAnimationIterationEvent = 1,
  kAnimationEndEvent = 2,
  kTransitionEndEvent = 3,
};

struct AnimationEvent {
  std::string name;  // the animation name, or the property of a transition
  std::int64_t node = 0;
  double elapsed = 0;  // seconds
  std::uint8_t kind = 0;
  friend bool operator==(const AnimationEvent&, const AnimationEvent&) = default;
};

// A script's hold on one CSS animation or transition.
struct AnimationOverride {
  std::optional<double> start_time, hold_time;  // seconds, renderer clock
  double recorded_start = 0;                    // seconds
  double playback_rate = 1;
  bool cancelled = false;
};
// Keys: "animation:" + name, "transition:" + property.
using OverrideMap = std::map<std::string, AnimationOverride, std::less<>>;

struct PaintClass {
  std::uint8_t paint_class = 2;  // 1 animates a costly effect, 2 does not
  bool backdrop = false;         // class 1 only: the effect is a backdrop filter
};

}  // namespace animations
