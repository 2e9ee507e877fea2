// Transition starts: on every style pass, a tracked property whose declared
// value changed starts, retargets or drops its transition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "animations/declarations.h"
#include "animations/records.h"
#include "animations/timing.h"

namespace animations {

struct AnimationStore;

struct CssTransition {
  std::string from;                 // the value it starts from
  std::string to;                   // the declared value it moves to
  std::string transition_property;  // the matching declaration's property: the name itself or "all"
  TimingFunction timing_function;
  double duration = 0;    // seconds, above 0
  double delay = 0;       // seconds
  double start_time = 0;  // seconds, the pass that created it
  std::uint8_t paint_class = 2;
  bool backdrop = false;
};

// A longer start value is replaced by the previous declared value.
inline constexpr std::size_t kTransitionFromLimit = 16384;

// The properties whose changes start transitions, in the order they are visited.
const std::vector<std::string_view>& transition_tracked_properties();

// One element's step of the style pass; the caller holds the cache lock.
void transition_step(AnimationStore& store, std::int64_t node, const ValueMap& declarations,
                     const std::vector<CssTransitionDecl>& declared, double now);

}  // namespace animations
