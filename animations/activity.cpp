/*
 * Answers between frames, from the records in the AnimationStore, whether anything still moves,
 * what a node animates and what is costly to paint. The functions walk CSS animations, transitions
 * and script animations in turn and advance none of them: run states stay as the sampling code
 * left them. The one thing written to the store is the paint-class cache, filled by
 * css_animation_paint_class, which list_costly_animations calls for CSS animations; transitions
 * and script animations carry their own class. Times come in as seconds, while script start times
 * are in milliseconds, hence the factor of 1000.
 */
#include "animations/activity.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "animations/effect_timing.h"
#include "animations/node_sample.h"
#include "animations/store.h"
#include "cstd/keyed_hash.h"
#include "folia/keyframe_flags.h"

namespace animations {
namespace {

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t kFinalizer = 0xff51afd7ed558ccdULL;
constexpr std::uint64_t kPrime = 0xc2b2ae3d27d4eb4fULL;
constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = kFnvBasis;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return h;
}

// The kind fills the top byte and the backdrop flag sits at bit 48, so the two cannot overlap: 'a'
// (0x61) with a backdrop gives 0x6101000000000000.
std::uint64_t tag(std::uint8_t kind, bool backdrop) {
  return (static_cast<std::uint64_t>(kind) << 56) | (backdrop ? std::uint64_t{1} << 48 : 0);
}

// The shift and xor matter because the results are summed. With the multiplication alone, sets
// whose raw hashes have equal sums would get equal fingerprints.
std::uint64_t mix(std::uint64_t h) {
  h *= kFinalizer;
  return h ^ (h >> 33);
}

bool in_layers(const std::set<std::uint64_t>& layer_nodes, std::int64_t node) {
  return !layer_nodes.empty() && layer_nodes.contains(static_cast<std::uint64_t>(node));
}

const OverrideMap* overrides_of(const AnimationStore& store, std::int64_t node) {
  auto by_node = store.overrides.find(node);
  return by_node == store.overrides.end() ? nullptr : &by_node->second;
}

// Override keys are the prefix joined to the name, such as "animation:" and "spin" giving
// "animation:spin". The result points into the store, so it must not be kept past a change to the
// node's overrides.
const AnimationOverride* find_override(const AnimationStore& store, std::int64_t node, std::string_view prefix,
                                       std::string_view name) {
  const OverrideMap* overrides = overrides_of(store, node);
  if (!overrides) return nullptr;
  std::string key(prefix);
  key += name;
  auto found = overrides->find(key);
  return found == overrides->end() ? nullptr : &found->second;
}

}  // namespace

bool animations_need_frame(const AnimationStore& store, const std::set<std::uint64_t>& layer_nodes, double seconds) {
  // A transition counts by its mere presence; neither its delay nor its progress is looked at.
  for (const auto& [node, transitions] : store.transitions) {
    if (!in_layers(layer_nodes, node)) return true;
  }
  for (const auto& [id, a] : store.script_animations) {
    // A held, unstarted or zero-rate animation shows the same thing at every time, so it asks for
    // no frame.
    if (a.hold_time || !a.start_time || a.playback_rate == 0 || in_layers(layer_nodes, a.target)) continue;
    double local = (seconds * 1000 - *a.start_time) * a.playback_rate;
    bool forwards = a.playback_rate >= 0;
    EffectTiming timing = compute_effect_timing(a, true, forwards, local);
    if (timing.state == kUnresolved) continue;
    if (!timing.before && !timing.after) return true;
    // Outside the active phase, a frame is needed when time is still moving towards that phase:
    // from before it at a positive rate, from after it at a negative one. The opposite pairs have
    // finished.
    if (a.playback_rate > 0 && timing.before) return true;
    if (a.playback_rate < 0 && timing.after) return true;
  }
  for (const auto& [node, list] : store.animations) {
    if (in_layers(layer_nodes, node)) continue;
    for (const CssAnimation& animation : list) {
      // Waiting out a delay still counts here, as no time is compared. Once the end is reported, a
      // forwards fill needs no more frames, and without a keyframes rule there is nothing to draw.
      if (!animation.run.end_reported && !animation.decl.paused && store.keyframes.contains(animation.decl.name)) {
        return true;
      }
    }
  }
  return false;
}

std::vector<std::string> node_animated_properties(const AnimationStore& store, std::uint64_t node) {
  std::vector<std::string> names;
  cstd::KeyedSet<std::string> seen;  // the names so far, so that many names stay linear
  auto add = [&](std::string_view name) {
    // Looking up the view first means a string is built just for names not met before.
    if (seen.find(name) == seen.end()) {
      seen.emplace(name);
      names.emplace_back(name);
    }
  };
  auto id = static_cast<std::int64_t>(node);
  if (auto list = store.animations.find(id); list != store.animations.end()) {
    for (const CssAnimation& animation : list->second) {
      auto rule = store.keyframes.find(animation.decl.name);
      if (rule == store.keyframes.end()) continue;
      for (const StyleKeyframe& keyframe : rule->second) {
        for (const auto& [name, value] : keyframe.declarations) add(name);
      }
    }
  }
  if (auto transitions = store.transitions.find(id); transitions != store.transitions.end()) {
    for (const auto& [property, transition] : transitions->second) add(property);
  }
  for (const auto& [aid, a] : store.script_animations) {
    if (a.target != id) continue;
    for (const std::string& property : a.properties) add(property);
  }
  return names;
}

// An entry, once cached, is returned without another look at the rule, so a changed keyframes rule
// keeps its old class until its entry is removed from the cache. Missing and empty rules are
// cached too, with the default PaintClass.
PaintClass css_animation_paint_class(AnimationStore& store, const std::string& name) {
  if (auto cached = store.paint_classes.find(name); cached != store.paint_classes.end()) return cached->second;
  PaintClass result;
  auto rule = store.keyframes.find(name);
  if (rule != store.keyframes.end() && !rule->second.empty()) {
    // One set of flags gathers over the whole rule, with the offset moved to each keyframe before
    // its declarations are judged.
    folia::KeyframeFlags flags;
    for (const StyleKeyframe& keyframe : rule->second) {
      flags.offset = keyframe.offset;
      for (const auto& [property, value] : keyframe.declarations) {
        folia::keyframe_property_flags(flags, property, value);
      }
    }
    // A box shadow alone earns class 1 if it is blurred or is missing at the start or the end. An
    // unblurred shadow present at both ends leaves the default class.
    if (flags.composited || (flags.box_shadow && (flags.box_shadow_blurred || !flags.box_shadow_at_start ||
                                                  !flags.box_shadow_at_end))) {
      result.paint_class = 1;
      result.backdrop = flags.backdrop;
    }
  }
  store.paint_classes.emplace(name, result);
  return result;
}

std::uint64_t list_costly_animations(AnimationStore& store, std::vector<CostlyAnimation>* list, double seconds) {
  if (list) list->clear();
  std::uint64_t fingerprint = 0;
  for (const auto& [node, animations] : store.animations) {
    auto node_bits = static_cast<std::uint64_t>(node);
    for (const CssAnimation& animation : animations) {
      if (animation.run.end_reported) continue;
      const CssAnimationDecl& decl = animation.decl;
      PaintClass paint = css_animation_paint_class(store, decl.name);
      if (paint.paint_class == 2) continue;
      double elapsed;
      // An override supplies the local time in place of the animation's own clock; if it yields
      // none, the animation is left out.
      if (const AnimationOverride* o = find_override(store, node, "animation:", decl.name)) {
        std::optional<double> e = override_local_time(*o, seconds);
        if (!e) continue;
        elapsed = *e;
      } else {
        // While paused, the clock stands at paused_at: with a start of 1, 0.5 s of earlier pauses
        // and a pause at 3, elapsed stays 1.5.
        elapsed = animation.paused_at.value_or(seconds) - (animation.start_time + animation.paused_total);
      }
      double e = elapsed - decl.delay;
      // The window includes its start but not its end: a delay of 1, duration of 2 and count of 3
      // run from 1 up to 7. The duration floor keeps an infinite count times zero from becoming
      // NaN, which this negated test would skip.
      if (!(e >= 0 && e < decl.iteration_count * std::max(decl.duration, 0.0001))) continue;
      // Adding rather than xoring keeps two equal entries from cancelling out; the unsigned sum
      // simply wraps.
      fingerprint += mix(tag('a', paint.backdrop) ^ node_bits * kGolden ^ fnv1a(decl.name));
      if (list) list->push_back({decl.name, node_bits, 0, paint.paint_class, paint.backdrop, 'a'});
    }
  }
  for (const auto& [node, transitions] : store.transitions) {
    auto node_bits = static_cast<std::uint64_t>(node);
    for (const auto& [property, transition] : transitions) {
      if (transition.paint_class == 2) continue;
      std::optional<double> elapsed = transition_elapsed(overrides_of(store, node), property, transition, seconds);
      if (!elapsed) continue;
      double e = *elapsed - transition.delay;
      if (!(e >= 0 && e < transition.duration)) continue;
      fingerprint += mix(tag('t', transition.backdrop) ^ node_bits * kGolden ^ fnv1a(property));
      if (list) list->push_back({property, node_bits, 0, transition.paint_class, transition.backdrop, 't'});
    }
  }
  for (const auto& [id, a] : store.script_animations) {
    if (a.paint_class == 2 || a.hold_time || !a.start_time || a.playback_rate == 0) continue;
    double local = a.playback_rate * (seconds * 1000 - *a.start_time);
    EffectTiming timing = compute_effect_timing(a, true, a.playback_rate >= 0, local);
    if (timing.state == kUnresolved) continue;
    // Unlike the two loops above, this one keeps animations that have yet to reach their active
    // phase and drops those that have left it in their direction of play.
    if ((timing.after && a.playback_rate > 0) || (timing.before && a.playback_rate < 0)) continue;
    auto node_bits = static_cast<std::uint64_t>(a.target);
    auto id_bits = static_cast<std::uint64_t>(id);
    // The id goes into the hash so that several script animations on one node stay distinct.
    fingerprint += mix(id_bits * kPrime ^ tag('w', a.backdrop) ^ node_bits * kGolden ^ kFnvBasis);
    if (list) list->push_back({std::string(), node_bits, id, a.paint_class, a.backdrop, 'w'});
  }
  return fingerprint;
}

}  // namespace animations
