// What the layout queries read of the animation state: a node's transitions
// and CSS animations with their timing, the keyframes rules' names, the
// script control of one animation, and the node's current animated values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "animations/records.h"

namespace animations {

struct AnimationStore;

// Times in seconds.
struct TransitionListing {
  double duration = 0, delay = 0, start_time = 0;
  std::string_view easing;
};
struct AnimationListing {
  std::string_view name, direction, fill, easing;
  double duration = 0, delay = 0;
  double iterations = 1;  // may be +infinity
  double start_time = 0;
  double start_shift = 0;  // time spent in finished pauses
  std::optional<double> paused_at;
  bool paused = false;  // declared through animation-play-state
};

// In property order.
void list_node_transitions(const AnimationStore& store, std::int64_t node,
                           const std::function<void(std::string_view property, const TransitionListing&)>& visit);
// In the node's list order, every record, with or without keyframes.
void list_node_animations(const AnimationStore& store, std::int64_t node,
                          const std::function<void(const AnimationListing&)>& visit);
bool keyframes_empty(const AnimationStore& store);
bool has_keyframes(const AnimationStore& store, std::string_view name);
// The override under "animation:" + name or "transition:" + property.
std::optional<AnimationOverride> animation_control(const AnimationStore& store, std::int64_t node,
                                                   std::string_view key);
// The node's animated values at `seconds`, the last of each name kept, in
// the order of those last entries.
std::vector<std::pair<std::string, std::string>> current_animated_values(AnimationStore& store, std::int64_t node,
                                                                         double seconds);

}  // namespace animations
