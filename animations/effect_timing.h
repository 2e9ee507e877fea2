// The timing model of script animations: phase, fill, iteration, direction
// and eased progress at one local time.
#pragma once

#include <cstdint>
#include <optional>

#include "animations/script_animations.h"
#include "animations/timing.h"

namespace animations {

enum : std::uint64_t { kNotInEffect = 0, kInEffect = 1, kUnresolved = 2 };

struct EffectTiming {
  std::uint64_t state = kUnresolved;
  double active_time = 0;  // ms, with kInEffect
  double progress = 0;     // eased
  double current_iteration = 0;  // may be +infinity
  bool before = false;
  bool after = false;
};

// `resolved`: the animation has a start or a hold time; `forwards`: its
// playback rate is not negative; `local_ms` the hold time or the scaled
// time since its start.
EffectTiming compute_effect_timing(const ScriptAnimation& a, bool resolved, bool forwards, double local_ms);
// A timing function that also knows the step functions' before flag and
// extends cubic Béziers beyond 0..1 along their end tangents.
double evaluate_effect_easing(const TimingFunction& easing, bool before, double x);

// The local time of a script animation at `seconds`, or none when it has
// neither a hold nor a start time.
std::optional<double> script_local_time(const ScriptAnimation& a, double seconds);

}  // namespace animations
