/*
 * Maps a script animation's local time to a phase, an iteration and an eased progress.
 * script_local_time supplies the milliseconds, preferring a hold time over a start time.
 * compute_effect_timing then picks the phase, clamps the active time, derives the iteration and
 * its direction, and hands the directed fraction to evaluate_effect_easing. That function handles
 * steps and out-of-range cubic input itself and leaves the rest to evaluate_timing_function. No
 * state is kept between calls.
 */
#include "animations/effect_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace animations {

EffectTiming compute_effect_timing(const ScriptAnimation& a, bool resolved, bool forwards, double t) {
  EffectTiming r;
  // The default result carries kUnresolved, so a missing or non-finite time stays distinct from
  // kNotInEffect.
  if (!resolved || !std::isfinite(t)) return r;
  double duration = a.duration;
  double count = a.iterations;
  // Zero times an infinite count would be NaN, so either zero factor gives an empty active
  // interval.
  double active = duration == 0 || count == 0 ? 0 : duration * count;
  double end = std::max(a.delay + active + a.end_delay, 0.0);
  double before_boundary = std::max(std::min(a.delay, end), 0.0);
  double after_boundary = std::max(std::min(a.delay + active, end), 0.0);
  bool fill_backwards = a.fill == "both" || a.fill == "backwards";
  bool fill_forwards = a.fill == "both" || a.fill == "forwards";
  // A boundary instant goes to the phase playback is entering: with delay 100 and active 200, t =
  // 100 is active forwards but before when running backwards.
  bool before = t < before_boundary || (!forwards && t == before_boundary);
  bool after = !before && ((forwards && t >= after_boundary) || (!forwards && t > after_boundary));
  double active_time;
  if (before) {
    if (!fill_backwards) {
      r.state = kNotInEffect;
      r.before = true;
      return r;
    }
    active_time = std::max(t - a.delay, 0.0);
  } else if (after) {
    if (!fill_forwards) {
      r.state = kNotInEffect;
      r.after = true;
      return r;
    }
    active_time = std::max(std::min(t - a.delay, active), 0.0);
  } else {
    active_time = t - a.delay;
  }
  double overall;
  if (duration == 0) {
    overall = before ? 0 : count;
  } else {
    overall = active_time / duration;
  }
  overall += a.iteration_start;
  double base = std::isinf(overall) ? a.iteration_start : overall;
  double simple = base - std::trunc(base);
  // The end of the last iteration reads as 1, not as 0 of a next one: duration 1000, count 2,
  // active time 2000 gives overall 2, then simple 1 and iteration 1.
  if (simple == 0 && !before && active_time == active && count != 0) simple = 1;
  double iteration;
  if (after && std::isinf(count)) {
    iteration = std::numeric_limits<double>::infinity();
  } else {
    iteration = std::floor(overall);
    if (simple == 1) iteration -= 1;
  }
  bool reversed = false;
  if (a.direction == "reverse") {
    reversed = true;
  } else if (a.direction == "alternate" && std::isfinite(iteration)) {
    // Odd iterations run reversed. An infinite iteration has no parity and is excluded above,
    // since the subtraction would give NaN.
    reversed = iteration - 2 * std::trunc(iteration / 2) != 0;
  } else if (a.direction == "alternate-reverse" && std::isfinite(iteration)) {
    double d = iteration + 1;
    reversed = d - 2 * std::trunc(d / 2) != 0;
  }
  double directed = reversed ? 1 - simple : simple;
  bool easing_before = reversed ? after : before;
  r.state = kInEffect;
  r.active_time = active_time;
  r.progress = evaluate_effect_easing(a.easing, easing_before, directed);
  r.current_iteration = iteration;
  r.before = before;
  r.after = after;
  return r;
}

double evaluate_effect_easing(const TimingFunction& easing, bool before, double x) {
  if (easing.kind == 2) {
    double steps = static_cast<double>(easing.steps);
    double scaled = x * steps;
    double current = std::floor(scaled);
    if (easing.position == 1 || easing.position == 2) current += 1;
    // In the before phase a value exactly on a step stays on the lower one: 4 steps at x = 0.5
    // drop from 2 to 1 when position adds nothing.
    if (before && scaled == std::floor(scaled)) current -= 1;
    if (current < 0 && x >= 0) current = 0;
    double jumps = easing.position == 2 ? steps + 1 : easing.position == 3 ? steps - 1 : steps;
    // One step with position 3 leaves zero jumps, which must not reach the division.
    if (!(jumps > 0)) return std::clamp(x, 0.0, 1.0);
    if (current > jumps && x <= 1) current = jumps;
    return current / jumps;
  }
  if (easing.kind == 1) {
    if (x < 0) {
      double gradient = 0;
      if (easing.x1 > 0) {
        gradient = easing.y1 / easing.x1;
      } else if (easing.y1 == 0 && easing.x2 > 0) {
        gradient = easing.y2 / easing.x2;
      }
      return x * gradient;
    }
    if (x > 1) {
      double gradient = 0;
      if (easing.x2 < 1) {
        gradient = (easing.y2 - 1) / (easing.x2 - 1);
      } else if (easing.x1 < 1 && easing.y2 == 1) {
        gradient = (easing.y1 - 1) / (easing.x1 - 1);
      }
      return 1 + (x - 1) * gradient;
    }
  }
  return evaluate_timing_function(easing, x);
}

std::optional<double> script_local_time(const ScriptAnimation& a, double seconds) {
  if (a.hold_time) return *a.hold_time;
  if (a.start_time) return (seconds * 1000 - *a.start_time) * a.playback_rate;
  return std::nullopt;
}

}  // namespace animations
