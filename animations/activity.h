// Read-only questions the renderer asks the store between frames: whether
// another frame is needed, which properties a node animates, and which
// running animations are costly to paint.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "animations/records.h"

namespace animations {

struct AnimationStore;

struct CostlyAnimation {
  std::string name;  // animation name, transition property, or empty for a script animation
  std::uint64_t node = 0;
  std::int64_t animation_id = 0;  // script animations only
  std::uint8_t paint_class = 1;
  bool backdrop = false;
  std::uint8_t kind = 'a';  // 'a' CSS animation, 't' transition, 'w' script animation
  friend bool operator==(const CostlyAnimation&, const CostlyAnimation&) = default;
};

// An empty `layer_nodes` counts every node; `seconds` on the renderer clock.
bool animations_need_frame(const AnimationStore& store, const std::set<std::uint64_t>& layer_nodes, double seconds);
// Every property the node's animations, transitions and script animations
// name, first seen first, whatever their state.
std::vector<std::string> node_animated_properties(const AnimationStore& store, std::uint64_t node);
// The running costly animations into `list` (when given, emptied first) and
// a fingerprint of that set that does not depend on its order. Fills the
// store's paint-class cache.
std::uint64_t list_costly_animations(AnimationStore& store, std::vector<CostlyAnimation>* list, double seconds);

// The paint class of a keyframes rule, through the store's cache.
PaintClass css_animation_paint_class(AnimationStore& store, const std::string& name);

}  // namespace animations
