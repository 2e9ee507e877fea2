// The animated nodes a layer rebuild looks at, each one's time window and
// next event, and the signatures that tell whether the layers must be built
// again.
#pragma once

#include <cstdint>
#include <vector>

#include "animations/store.h"

namespace renderer {

struct AnimationWindow {
  std::uint64_t node = 0;
  std::uint64_t signature = 0;
  double start = 0, length = 0;
  double wake = 0;  // the node's next event
  bool windowed = false;
  bool periodic = false;
};

struct AnimationWindows {
  std::vector<std::uint64_t> animated;  // ascending, each once
  std::vector<AnimationWindow> kept;    // the windows that count for layers
  double next_wake = 0;
  std::uint64_t combined = 0;  // folded over every computed window into `start`
};

// Nodes with a playing CSS animation, a transition, or a running script animation.
std::vector<std::uint64_t> animated_nodes(const animations::AnimationStore& store, double now_s);

// `start` is the rebuild signature's start value (width and layout count).
AnimationWindows animation_windows(animations::AnimationStore& store, double now_s, bool iteration_listened,
                                   std::uint64_t start);

}  // namespace renderer
