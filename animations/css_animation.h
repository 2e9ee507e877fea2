// Running CSS animations: matching an element's declarations against the
// animations it already runs on every style pass, and the phase, iteration
// and progress of one animation at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "animations/declarations.h"
#include "animations/records.h"

namespace animations {

struct AnimationStore;

struct CssRunState {
  std::uint32_t last_iteration = 0;  // last iteration reported to scripts
  bool end_reported = false;
};

struct CssAnimation {
  std::optional<double> paused_at;  // seconds; absent while it plays
  CssAnimationDecl decl;
  std::optional<std::uint64_t> decl_hash;  // filled once by the layer signature
  double start_time = 0;                   // seconds
  double paused_total = 0;                 // seconds spent in finished pauses
  CssRunState run;
};

// Iteration indexes stop growing here.
inline constexpr std::uint32_t kIterationCap = 1000000000;

// Matches one element's (non-empty) declarations into `fresh`, which
// replaces the store's animations once every element is matched; queues an
// animationstart for each new animation whose name has keyframes.
void match_css_animations(AnimationStore& store, std::map<std::int64_t, std::vector<CssAnimation>>& fresh,
                          std::int64_t node, const std::vector<CssAnimationDecl>& declared, double now);

// The progress within the current iteration, direction applied, or none when
// the animation does not apply at `now`. Updates `run` and, when given,
// queues iteration and end events.
std::optional<double> css_animation_progress(const std::map<std::int64_t, OverrideMap>& overrides, std::int64_t node,
                                             const CssAnimation& animation, CssRunState& run,
                                             std::vector<AnimationEvent>* events, double now);

bool animation_direction_reversed(std::string_view direction, std::uint32_t iteration);

}  // namespace animations
