/*
 * Carries CSS animations from one style pass to the next and turns the clock into progress.
 * match_css_animations builds an element's new list from its declarations and the store's old
 * records, so that an animation keeps its clock as long as its name stays declared.
 * css_animation_progress then reads that clock, or an override in its place, settles the phase and
 * applies the direction. The run state is passed apart from the const record, and it is what keeps
 * events from being queued twice.
 */
#include "animations/css_animation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "animations/store.h"

namespace animations {
namespace {

bool same_timing(const CssAnimationDecl& a, const CssAnimationDecl& b) {
  return a.duration == b.duration && a.delay == b.delay && a.iteration_count == b.iteration_count &&
         a.paused == b.paused && a.timing_function == b.timing_function && a.direction == b.direction &&
         a.fill_mode == b.fill_mode;
}

bool fills(std::string_view fill_mode, std::string_view side) { return fill_mode == "both" || fill_mode == side; }

}  // namespace

// Old records are read from the store while new ones go to `fresh`, whose list is cleared first;
// `fresh` must therefore not be the store's own map.
void match_css_animations(AnimationStore& store, std::map<std::int64_t, std::vector<CssAnimation>>& fresh,
                          std::int64_t node, const std::vector<CssAnimationDecl>& declared, double now) {
  std::vector<CssAnimation>& list = fresh[node];
  list.clear();
  static const std::vector<CssAnimation> kNone;
  auto old_entry = store.animations.find(node);
  const std::vector<CssAnimation>& old = old_entry == store.animations.end() ? kNone : old_entry->second;
  for (const CssAnimationDecl& d : declared) {
    const CssAnimation* running = nullptr;
    for (const CssAnimation& a : old) {
      if (a.decl.name == d.name) {
        running = &a;
        break;
      }
    }
    if (running && same_timing(running->decl, d)) {
      // The whole record is copied, with its pause, cached hash and reported events.
      list.push_back(*running);
      continue;
    }
    // Changed timing starts from a new record: the hash is empty again and the end can be reported
    // anew, while start time, finished pauses and last iteration carry over so that playback does
    // not jump.
    CssAnimation record;
    record.decl = d;
    if (running) {
      record.start_time = running->start_time;
      record.paused_total = running->paused_total;
      record.run.last_iteration = running->run.last_iteration;
      if (d.paused) {
        // An animation that was already paused keeps its first pause time.
        record.paused_at = running->paused_at ? *running->paused_at : now;
      } else if (running->paused_at) {
        // A finished pause is added to the total: paused at 3 and resumed at 5 with 1 s before
        // gives 3.
        record.paused_total = running->paused_total + (now - *running->paused_at);
      }
    } else {
      // Queued at matching time, even when a delay postpones the first iteration.
      if (store.keyframes.contains(d.name)) store.events.push_back({d.name, node, 0, kAnimationStartEvent});
      record.start_time = now;
      if (d.paused) record.paused_at = now;
    }
    list.push_back(std::move(record));
  }
}

std::optional<double> css_animation_progress(const std::map<std::int64_t, OverrideMap>& overrides, std::int64_t node,
                                             const CssAnimation& animation, CssRunState& run,
                                             std::vector<AnimationEvent>* events, double now) {
  const CssAnimationDecl& decl = animation.decl;
  double elapsed;
  const AnimationOverride* hold = nullptr;
  if (auto by_node = overrides.find(node); by_node != overrides.end()) {
    if (auto found = by_node->second.find("animation:" + decl.name); found != by_node->second.end()) {
      hold = &found->second;
    }
  }
  if (hold) {
    if (hold->cancelled) return std::nullopt;
    double local;
    if (hold->hold_time) {
      local = *hold->hold_time;
    } else {
      // Without a start time this gives 0. With a start of 1, a rate of 2 and now at 4 it gives 6.
      local = (now - hold->start_time.value_or(now)) * hold->playback_rate;
    }
    elapsed = local - decl.delay;
  } else {
    double t = animation.paused_at.value_or(now);
    elapsed = t - (animation.start_time + animation.paused_total) - decl.delay;
  }
  if (elapsed < 0) {
    if (!fills(decl.fill_mode, "backwards")) return std::nullopt;
    bool reversed = decl.direction.substr(0, 7) == "reverse" || decl.direction == "alternate-reverse";
    // The backwards fill shows where the first iteration begins, which is the far end when that
    // iteration is reversed.
    return reversed ? 1.0 : 0.0;
  }
  double d = decl.duration < 0.0001 ? 0.0001 : decl.duration;
  double active_end = decl.iteration_count * d;
  if (elapsed < active_end) {
    double q = elapsed / d;
    std::uint32_t i;
    double p;
    if (std::isnan(q)) {
      i = 0;
      p = 0;
    } else if (q < static_cast<double>(kIterationCap)) {
      // The cap bounds the cast, which is undefined for values that do not fit. With a duration of
      // 2, an elapsed time of 2.5 gives q 1.25, index 1 and p 0.25, which "alternate" turns into
      // 0.75.
      i = static_cast<std::uint32_t>(q);
      p = (elapsed - static_cast<double>(i) * d) / d;
    } else {
      // Past the cap the index stays put; the progress is the quotient's
      // fractional part, so values never extrapolate.
      i = kIterationCap;
      p = std::clamp(q - std::floor(q), 0.0, 1.0);
    }
    // Iterations skipped between two calls give one event, and the first iteration gives none, as
    // last_iteration begins at 0.
    if (i != run.last_iteration) {
      run.last_iteration = i;
      if (events) events->push_back({decl.name, node, elapsed, kAnimationIterationEvent});
    }
    return animation_direction_reversed(decl.direction, i) ? 1 - p : p;
  }
  double count = decl.iteration_count;
  // The index of the final iteration: a count of 2.5 gives 2. The next line brings a count of 0,
  // which gives -1, and NaN to 0 before the unsigned cast.
  double last = count > static_cast<double>(kIterationCap) ? 999999999.0 : std::ceil(count) - 1;
  if (!(last >= 0)) last = 0;
  if (!run.end_reported) {
    // Set even when no event list is given, so a later call with the same run queues no end event.
    run.end_reported = true;
    if (events) events->push_back({decl.name, node, active_end, kAnimationEndEvent});
  }
  if (!fills(decl.fill_mode, "forwards")) return std::nullopt;
  double fraction = count - std::floor(count);
  // A whole count stops at the end of its last iteration, a count of 2.5 halfway through it.
  double p = fraction == 0 ? 1.0 : fraction;
  return animation_direction_reversed(decl.direction, static_cast<std::uint32_t>(last)) ? 1 - p : p;
}

// Iterations count from 0, and an unknown direction plays forwards.
bool animation_direction_reversed(std::string_view direction, std::uint32_t iteration) {
  if (direction == "reverse") return true;
  if (direction == "alternate") return iteration % 2 == 1;
  if (direction == "alternate-reverse") return iteration % 2 == 0;
  return false;
}

}  // namespace animations
