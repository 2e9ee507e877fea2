/*
 * Finds, for the animated nodes, the stretch of time over which the set of running effects stays
 * the same, and folds those nodes into one value that tells a layer rebuild whether anything
 * changed. For each node one Times gathers the nearest starts, ends and iteration boundaries from
 * CSS animations, transitions and script animations, with playback overrides taking the place of
 * the declared timing. The window then runs from now to the nearest start or end, or over one
 * period when only endless animations run. All times are in seconds, so the script animations'
 * milliseconds are converted on the way in. A node whose timing cannot be put into one window
 * stays in the animated list but adds nothing to the rest.
 */
#include "renderer/layers/animation_windows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "animations/base_values.h"
#include "animations/effect_timing.h"
#include "animations/state_hash.h"
#include "css/style_hash.h"

namespace renderer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Overrides are keyed per node by kind and name joined, so the prefix "animation:" and the name
// "fade" look up "animation:fade". The result points into the store; null means the declared
// timing holds.
const animations::AnimationOverride* find_override(const animations::AnimationStore& store, std::int64_t node,
                                                   std::string_view prefix, std::string_view name) {
  const auto by_node = store.overrides.find(node);
  if (by_node == store.overrides.end()) return nullptr;
  std::string key(prefix);
  key += name;
  const auto it = by_node->second.find(key);
  return it == by_node->second.end() ? nullptr : &it->second;
}

const animations::OverrideMap* overrides_of(const animations::AnimationStore& store, std::int64_t node) {
  const auto it = store.overrides.find(node);
  return it == store.overrides.end() ? nullptr : &it->second;
}

// An alternating animation shows the same picture again only after a run forward and a run back,
// so its period is two iterations: 1 s iterations repeat every 2 s.
bool alternating(std::string_view direction) { return direction == "alternate" || direction == "alternate-reverse"; }

// The nearest events over all of a node's effects. Infinity stands for no such event, so std::min
// can fold in each effect without a special first case.
struct Times {
  double next_start = kInf, next_end = kInf, next_boundary = kInf;
  std::optional<double> period;
  double anchor = 0;
  // A second endless animation with another period: no window at all.
  bool set_period(double p, double begin) {
    if (period && std::fabs(p - *period) > 0.000001) return false;
    // The first endless animation sets the phase. A later one with the same period may begin
    // elsewhere, but the sum still repeats with that period from this anchor.
    if (!period) anchor = begin;
    period = p;
    return true;
  }
};

// False when the node is abandoned.
bool css_times(const animations::AnimationStore& store, std::int64_t node, double now, Times& w) {
  const auto list = store.animations.find(node);
  if (list == store.animations.end()) return true;
  for (const animations::CssAnimation& a : list->second) {
    if (a.run.end_reported || !store.keyframes.contains(a.decl.name)) continue;
    double start = 0, rate = 1;
    if (const animations::AnimationOverride* o = find_override(store, node, "animation:", a.decl.name)) {
      // A cancelled, held or unstarted animation does not advance, so it has no coming event to
      // record.
      if (o->cancelled || o->hold_time || !o->start_time) continue;
      start = *o->start_time;
      rate = o->playback_rate;
    } else {
      if (a.decl.paused) continue;
      // Time spent paused pushes the start back: begun at 10 with 3 s of pauses, the animation
      // runs as if begun at 13.
      start = a.start_time + a.paused_total;
    }
    // Written as a negated test so that NaN is caught along with zero and negative rates. It gives
    // up the whole node, not just this animation.
    if (!(rate > 0)) return false;
    const double begin = start + a.decl.delay / rate;
    if (now < begin) {
      w.next_start = std::min(w.next_start, begin);
      continue;
    }
    // The lower limit on the duration keeps the division below away from zero.
    const double iteration = std::max(a.decl.duration, 0.0001) / rate;
    // The number of the running iteration, from 1. With begin 10, iterations of 2 s and now 15, k
    // is floor(2.5) + 1 = 3 and the boundary lies at 16.
    const double k = std::floor((now - begin) / iteration) + 1;
    const double boundary = std::min(begin + iteration * k, w.next_boundary);
    if (std::isinf(a.decl.iteration_count)) {
      if (!w.set_period((alternating(a.decl.direction) ? 2 : 1) * iteration, begin)) return false;
      w.next_boundary = boundary;
    } else {
      w.next_end = std::min(w.next_end, begin + a.decl.iteration_count * iteration);
      // The last iteration ends with next_end and has no boundary of its own: with 3 iterations
      // and k = 3 nothing is recorded, while 2.5 iterations at k = 2 still have one ahead.
      if (a.decl.iteration_count > k) w.next_boundary = boundary;
    }
  }
  return true;
}

void transition_times(const animations::AnimationStore& store, std::int64_t node, double now, Times& w) {
  const auto by_node = store.transitions.find(node);
  if (by_node == store.transitions.end()) return;
  for (const auto& [property, t] : by_node->second) {
    double start = t.start_time, rate = 1;
    if (const animations::AnimationOverride* o = find_override(store, node, "transition:", property)) {
      if (o->cancelled || o->hold_time || !o->start_time) continue;
      start = *o->start_time;
      rate = o->playback_rate;
    }
    // Unlike an animation, a transition with an unusable rate or duration is passed over and
    // leaves the node in play.
    if (!(rate > 0) || !(t.duration > 0)) continue;
    const double begin = start + t.delay / rate;
    if (now < begin)
      w.next_start = std::min(w.next_start, begin);
    else
      w.next_end = std::min(w.next_end, begin + t.duration / rate);
  }
}

bool script_times(const animations::AnimationStore& store, std::int64_t node, double now, Times& w) {
  // Script animations are not grouped by node, so the whole list is scanned for each node.
  for (const auto& [id, a] : store.script_animations) {
    if (a.target != node || !a.start_time || a.hold_time || a.playback_rate == 0) continue;
    // Compositing other than replace, reverse playback or an empty duration abandons the node, so
    // it gets no window at all.
    if (a.composite != "replace" || !(a.playback_rate > 0) || !(a.duration > 0)) return false;
    // Milliseconds to seconds, with the delay shortened by the rate: start 4000, delay 1000 and
    // rate 2 give 4 + 0.5 = 4.5.
    const double begin = *a.start_time / 1000 + a.delay / 1000 / a.playback_rate;
    if (now < begin) {
      w.next_start = std::min(w.next_start, begin);
      continue;
    }
    const double d = a.duration / 1000 / a.playback_rate;
    const double k = std::floor((now - begin) / d) + 1;
    if (std::isinf(a.iterations)) {
      if (!w.set_period((alternating(a.direction) ? 2 : 1) * d, begin)) return false;
      w.next_boundary = std::min(w.next_boundary, begin + d * k);
    } else {
      w.next_end = std::min(w.next_end, begin + a.iterations * d);
      if (a.iterations > k) w.next_boundary = std::min(w.next_boundary, begin + d * k);
    }
  }
  return true;
}

// Hashes what decides how the node's animations look. The fold depends on order, and the store is
// mutable here because the first declaration's hash is saved in it.
std::uint64_t node_signature(animations::AnimationStore& store, std::int64_t node) {
  std::uint64_t h = css::kStyleHashBasis;
  const animations::OverrideMap* overrides = overrides_of(store, node);
  if (auto list = store.animations.find(node); list != store.animations.end()) {
    bool first = true;
    for (animations::CssAnimation& a : list->second) {
      if (first) {
        // The first declaration's fold starts from the basis and is kept.
        if (!a.decl_hash) {
          std::uint64_t d = css::kStyleHashBasis;
          animations::fold_animation_declaration(a, d);
          a.decl_hash = d;
        }
        h = *a.decl_hash;
        first = false;
      } else {
        // Later declarations fold onto the running value, so their result depends on what came
        // before and cannot be kept per animation.
        animations::fold_animation_declaration(a, h);
      }
      // Folded apart from the kept declaration hash, because it can change while the declaration
      // stays the same.
      css::css_hash_flag(a.run.end_reported, h);
      animations::fold_animation_override(overrides, h, "animation:", a.decl.name);
    }
  }
  if (auto by_node = store.transitions.find(node); by_node != store.transitions.end()) {
    for (const auto& [property, t] : by_node->second) {
      css::css_hash_text(property, h);
      css::css_hash_text(t.from, h);
      css::css_hash_text(t.to, h);
      css::css_hash_number(t.start_time, h);
      css::css_hash_number(t.duration, h);
      css::css_hash_number(t.delay, h);
      css::css_hash_text(t.timing_function.text, h);
      animations::fold_animation_override(overrides, h, "transition:", property);
    }
  }
  for (const auto& [id, a] : store.script_animations) {
    if (a.target != node) continue;
    css::css_hash_number(static_cast<double>(id), h);
    css::css_hash_optional(a.start_time, h);
    css::css_hash_optional(a.hold_time, h);
    for (double v : {a.playback_rate, a.duration, a.delay, a.iterations}) css::css_hash_number(v, h);
    for (const std::string* t : {&a.direction, &a.fill, &a.composite, &a.iteration_composite})
      css::css_hash_text(*t, h);
    css::css_hash_text(a.easing.text, h);
    for (const animations::ScriptKeyframe& k : a.keyframes) {
      css::css_hash_number(k.offset, h);
      css::css_hash_text(k.easing.text, h);
      for (const auto& [property, value] : k.values) {
        css::css_hash_text(property, h);
        css::css_hash_text(value, h);
      }
    }
  }
  // A property no animation sets is sampled from its base value, so a changed base must change the
  // signature too.
  for (const char* name : {"transform", "opacity", "translate", "rotate", "scale", "transform-origin"})
    css::css_hash_text(animations::animation_node_base_value(store, node, name), h);
  return h;
}

}  // namespace

std::vector<std::uint64_t> animated_nodes(const animations::AnimationStore& store, double now_s) {
  std::vector<std::uint64_t> ids;
  for (const auto& [node, list] : store.animations) {
    for (const animations::CssAnimation& a : list) {
      if (a.run.end_reported || !store.keyframes.contains(a.decl.name)) continue;
      bool paused = a.decl.paused;
      if (const animations::AnimationOverride* o = find_override(store, node, "animation:", a.decl.name)) {
        if (o->cancelled) continue;
        // An override decides alone whether the animation is held; the declared paused state no
        // longer counts.
        paused = o->hold_time.has_value();
      }
      if (!paused) {
        ids.push_back(static_cast<std::uint64_t>(node));
        break;
      }
    }
  }
  for (const auto& [node, by_property] : store.transitions)
    if (!by_property.empty()) ids.push_back(static_cast<std::uint64_t>(node));
  for (const auto& [id, a] : store.script_animations) {
    if (a.hold_time || !a.start_time || a.playback_rate == 0) continue;
    const animations::EffectTiming t = animations::compute_effect_timing(
        a, true, a.playback_rate >= 0, a.playback_rate * (now_s * 1000 - *a.start_time));
    // An effect played forward is finished in its after phase, one played backward in its before
    // phase.
    if (t.state == animations::kUnresolved || (a.playback_rate > 0 ? t.after : t.before)) continue;
    ids.push_back(static_cast<std::uint64_t>(a.target));
  }
  // A node can come from several sources. Sorting brings its copies together for std::unique and
  // gives the order-dependent fold in animation_windows a fixed order. The comparison is signed
  // because the store's ids are.
  std::stable_sort(ids.begin(), ids.end(), [](std::uint64_t a, std::uint64_t b) {
    return static_cast<std::int64_t>(a) < static_cast<std::int64_t>(b);
  });
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

AnimationWindows animation_windows(animations::AnimationStore& store, double now, bool iteration_listened,
                                   std::uint64_t start) {
  AnimationWindows out;
  out.animated = animated_nodes(store, now);
  out.next_wake = kInf;
  out.combined = start;
  for (const std::uint64_t id : out.animated) {
    const auto node = static_cast<std::int64_t>(id);
    Times w;
    if (!css_times(store, node, now, w)) continue;
    transition_times(store, node, now, w);
    if (!script_times(store, node, now, w)) continue;
    double t2 = std::min(w.next_end, w.next_start);
    // Iteration boundaries wake the renderer only when somebody listens for them; they do not
    // shorten the window.
    if (iteration_listened && w.next_boundary < t2) t2 = w.next_boundary;
    AnimationWindow win{id, 0, 0, 0, t2, false, false};
    // Nothing ends or repeats yet, only a start lies ahead. The node needs a wake-up but no
    // window, so length stays 0 and it is not kept, though its signature still counts.
    if (std::isinf(w.next_end) && std::isfinite(w.next_start) && !w.period) {
      out.next_wake = std::min(out.next_wake, t2);
    } else {
      const double m = std::min(w.next_start, w.next_end);
      if (std::isfinite(m)) {
        win.length = m - now;
        win.start = now;
      } else if (w.period) {
        win.periodic = true;
        win.length = *w.period;
        // The start of the running period: with anchor 1, period 2 and now 6.5 it is 1 + 2 *
        // floor(2.75) = 5.
        win.start = w.anchor + *w.period * std::floor((now - w.anchor) / *w.period);
      } else {
        continue;
      }
      // An end that has already passed gives a length of zero or less, and the node is left out.
      if (!(win.length > 0)) continue;
      out.next_wake = std::min(out.next_wake, t2);
      win.windowed = true;
    }
    win.signature = node_signature(store, node);
    const bool keep = win.periodic || win.length >= 0.1;
    // Multiplying the running value first makes the order of nodes count. The signature times 4
    // has its low two bits clear, where the keep and periodic flags go, so a window crossing the
    // 0.1 s limit changes the result.
    out.combined = (out.combined * 0x100000001B3ull) ^ (keep ? 2u : 0u) ^ (win.periodic ? 1u : 0u) ^ id ^
                   (win.signature * 4);
    if (keep) out.kept.push_back(win);
  }
  return out;
}

}  // namespace renderer
