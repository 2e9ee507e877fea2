/*
 * Samples the animations of one node at one moment by appending property values to a shared `out`
 * vector in three passes: CSS animations, transitions, script animations. The order of the passes
 * matters twice: a later entry of a name wins, and the script pass reads the entries already in
 * `out` as the values its effects build on. The passes expect the cache lock to be held, which
 * sample_node_animations does for a single node. Only a call with `advance` writes run state back,
 * queues events and erases finished transitions; the script pass has no such mode.
 */
#include "animations/node_sample.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "animations/base_values.h"
#include "animations/effect_timing.h"
#include "animations/keyframe_effect.h"
#include "animations/store.h"
#include "cstd/keyed_hash.h"

namespace animations {
namespace {

// One point on a property's curve. The value views text owned by the store and the easing may
// point into a keyframe, so an entry is only good while the lock is held and the rule is
// unchanged. A null easing means the animation's own timing function applies.
struct RuleEntry {
  std::string_view value;
  const TimingFunction* easing = nullptr;
  double offset = 0;
};

// Searches from the back because a keyframe may declare a property more than once and the last
// declaration counts. Null means the keyframe does not mention the property, so the curve runs
// past it.
const std::string* last_declaration(const StyleKeyframe& keyframe, std::string_view property) {
  for (auto it = keyframe.declarations.rbegin(); it != keyframe.declarations.rend(); ++it) {
    if (it->first == property) return &it->second;
  }
  return nullptr;
}

}  // namespace

void sample_css_animations_locked(AnimationStore& store, std::int64_t node, double seconds,
                                  std::vector<AnimatedValue>& out, bool advance, const PlayedProperty& played) {
  auto list = store.animations.find(node);
  if (list == store.animations.end()) return;
  const ValueMap* previous = nullptr;
  // A node without recorded values leaves `previous` null, and the implicit end keyframes then
  // fall back to the property's initial value.
  if (auto found = store.previous_values.find(node); found != store.previous_values.end()) previous = &found->second;
  // Both lists usually hold a few entries: they live on the stack and only a
  // long keyframes rule takes them to the heap.
  std::array<std::string_view, 8> properties_here;
  std::vector<std::string_view> properties_heap;
  std::size_t property_count = 0;
  // Joins the two lists into one index: with 8 places in the array, index 9 is properties_heap[1].
  const auto property_at = [&](std::size_t i) {
    return i < properties_here.size() ? properties_here[i] : properties_heap[i - properties_here.size()];
  };
  std::array<RuleEntry, 16> entries_here;
  std::vector<RuleEntry> entries_heap;
  for (CssAnimation& animation : list->second) {
    auto rule = store.keyframes.find(animation.decl.name);
    if (rule == store.keyframes.end() || rule->second.empty()) continue;
    const std::vector<StyleKeyframe>& keyframes = rule->second;
    // The progress is computed on a copy of the run state, so a plain query can be repeated
    // without moving the animation on. With `advance` the copy is stored back even when there is
    // no progress, since the state may have changed all the same.
    CssRunState run = animation.run;
    std::optional<double> progress =
        css_animation_progress(store.overrides, node, animation, run, advance ? &store.events : nullptr, seconds);
    if (advance) animation.run = run;
    if (!progress) continue;
    double p = *progress;
    // The lists are shared by all animations of the node and must be emptied for each, or
    // properties of the previous rule would leak into this one.
    property_count = 0;
    properties_heap.clear();
    for (const StyleKeyframe& keyframe : keyframes) {
      for (const auto& [name, value] : keyframe.declarations) {
        // An empty `played` function must not be called, hence the test before the call.
        if (played && played(name)) continue;
        bool seen = false;
        for (std::size_t i = 0; i < property_count && !seen; ++i) seen = property_at(i) == name;
        if (seen) continue;
        if (property_count < properties_here.size()) {
          properties_here[property_count] = name;
        } else {
          properties_heap.push_back(name);
        }
        ++property_count;
      }
    }
    if (property_count == 0) continue;
    std::optional<TimingFunction> parsed = parse_timing_function(store.caches->timing, animation.decl.timing_function);
    // A timing function text that does not parse falls back to ease and does not drop the
    // animation.
    TimingFunction timing = parsed ? std::move(*parsed) : ease_timing_function();
    // Room for every keyframe and the two implicit end keyframes; slot 0 is
    // kept for an implicit start, so the entries run from `first` to `last`.
    RuleEntry* entries = entries_here.data();
    // A rule of 14 keyframes needs 16 entries and still fits the array; one of 15 moves to the
    // heap. Entries left there by an earlier property or rule do no harm, as only those from
    // `first` up to `last` are read.
    if (keyframes.size() + 2 > entries_here.size()) {
      entries_heap.resize(keyframes.size() + 2);
      entries = entries_heap.data();
    }
    for (std::size_t k = 0; k < property_count; ++k) {
      const std::string_view property = property_at(k);
      std::size_t first = 1, last = 1;
      for (const StyleKeyframe& keyframe : keyframes) {
        if (const std::string* value = last_declaration(keyframe, property)) {
          entries[last++] = {*value, keyframe.easing ? &*keyframe.easing : nullptr, keyframe.offset};
        }
      }
      if (first == last) continue;  // every listed property has a declaration
      // The base stands in for a missing 0% or 100% keyframe. With a single keyframe at 0.5, the
      // entries become base at 0 in slot 0, the keyframe in slot 1 and base at 1 in slot 2. If
      // neither a previous nor an initial value exists, no ends are added and the first and last
      // declared values hold outside their range.
      std::optional<std::string_view> base;
      if (previous) {
        if (auto found = previous->find(property); found != previous->end()) base = found->second;
      }
      if (!base) base = animatable_initial_value(property);
      if (base) {
        if (entries[first].offset > 0) {
          // The implicit start takes the easing of the rule's first keyframe, even if that
          // keyframe does not declare this property.
          const StyleKeyframe& front = keyframes.front();
          entries[--first] = RuleEntry{*base, front.easing ? &*front.easing : nullptr, 0};
        }
        if (entries[last - 1].offset < 1) entries[last++] = RuleEntry{*base, nullptr, 1};
      }
      std::optional<std::string> value;
      if (p <= entries[first].offset) {
        value = std::string(entries[first].value);
      } else if (p >= entries[last - 1].offset) {
        value = std::string(entries[last - 1].value);
      } else {
        for (std::size_t i = first; i + 1 < last; ++i) {
          if (entries[i].offset <= p && p <= entries[i + 1].offset) {
            // The progress is rescaled to the interval: for p = 0.75 between offsets 0.5 and 1 it
            // is 0.25 / 0.5 = 0.5. The lower bound on the distance keeps the division defined for
            // keyframes that share an offset.
            double distance = std::max(entries[i + 1].offset - entries[i].offset, 0.000001);
            const TimingFunction& easing = entries[i].easing ? *entries[i].easing : timing;
            double eased = evaluate_timing_function(easing, (p - entries[i].offset) / distance);
            value = sample_effect(store.caches->plans, entries[i].value, entries[i + 1].value, eased);
            break;
          }
        }
      }
      if (value) out.push_back({std::string(property), std::move(*value)});
    }
  }
}

void sample_transitions_locked(AnimationStore& store, std::int64_t node, double seconds,
                               std::vector<AnimatedValue>& out, bool advance, const PlayedProperty& played) {
  auto by_node = store.transitions.find(node);
  if (by_node == store.transitions.end()) return;
  const OverrideMap* overrides = nullptr;
  if (auto found = store.overrides.find(node); found != store.overrides.end()) overrides = &found->second;
  for (auto it = by_node->second.begin(); it != by_node->second.end();) {
    const auto& [property, transition] = *it;
    std::optional<double> elapsed = transition_elapsed(overrides, property, transition, seconds);
    // The override or clock gives the time including the delay, so the delay comes off here. With
    // delay 1 and duration 2, an elapsed time of 2 gives e = 1, which is half way, and the
    // transition ends at 3.
    double e = elapsed ? *elapsed - transition.delay : 0;
    if (!elapsed || e >= transition.duration) {
      // A query leaves a finished or cancelled transition in the store and reports no value for
      // it.
      if (!advance) {
        ++it;
        continue;
      }
      // The event must be queued before the erase, because `property` refers into the erased
      // element. A cancelled transition has no elapsed time and leaves without an event.
      if (elapsed) store.events.push_back({property, node, transition.duration, 3});
      it = by_node->second.erase(it);
      continue;
    }
    // Stepping on here lets the `continue` below skip safely; `property` and `transition` refer to
    // the element, not to the iterator.
    ++it;
    if (played && played(property)) continue;
    // During the delay e is negative and the start value holds. A zero duration never reaches the
    // division: it has ended once e is 0, and before that this branch takes it.
    std::string value = e <= 0 ? transition.from
                               : sample_effect(store.caches->plans, transition.from, transition.to,
                                               evaluate_timing_function(transition.timing_function,
                                                                        e / transition.duration));
    out.push_back({property, std::move(value)});
  }
  // No empty list is kept for a node, and `by_node` must not be used after this.
  if (advance && by_node->second.empty()) store.transitions.erase(by_node);
}

void sample_script_animations_locked(AnimationStore& store, std::int64_t node, double seconds,
                                     std::vector<AnimatedValue>& out, const PlayedProperty& played) {
  struct InEffect {
    const ScriptAnimation* a;
    EffectTiming timing;
    std::size_t first_flag;  // where its properties' flags start in `skipped`
  };
  // Working storage kept per thread so that its memory is reused from node to node; it has to be
  // cleared on every call.
  thread_local std::vector<InEffect> active;
  thread_local std::vector<std::uint8_t> skipped;
  thread_local cstd::KeyedSet<std::string_view> decided;
  active.clear();
  skipped.clear();
  decided.clear();
  // The index from node to animation ids is rebuilt only when the script revision has moved, so
  // sampling many nodes in a frame pays for it once.
  if (store.script_targets_revision != store.script_revision) {
    store.script_targets.clear();
    for (const auto& [id, a] : store.script_animations) store.script_targets[a.target].push_back(id);
    store.script_targets_revision = store.script_revision;
  }
  const auto listed = store.script_targets.find(node);
  if (listed == store.script_targets.end()) return;
  for (const std::int64_t id : listed->second) {
    const auto found = store.script_animations.find(id);
    // Ids in the index are checked again against the store, so one that is gone or has another
    // target is passed over.
    if (found == store.script_animations.end() || found->second.target != node) continue;
    const ScriptAnimation& a = found->second;
    std::optional<double> local = script_local_time(a, seconds);
    EffectTiming timing = compute_effect_timing(a, local.has_value(), a.playback_rate >= 0, local.value_or(0));
    if (timing.state != kInEffect) continue;
    // The flags of all animations lie in one array. If the first has 2 properties and the second
    // 3, their flags start at 0 and 2.
    active.push_back({&a, timing, skipped.size()});
    skipped.resize(skipped.size() + a.properties.size(), 0);
  }
  // A later animation that replaces a property at every progress decides it
  // alone: the earlier ones are not sampled for it (every reader takes the
  // last value of a property).
  if (active.size() > 1) {
    for (std::size_t k = active.size(); k-- > 0;) {
      const ScriptAnimation& a = *active[k].a;
      for (std::size_t i = 0; i < a.properties.size(); ++i) {
        if (decided.contains(a.properties[i])) {
          // Walking from the last animation to the first, a property is decided by the latest one
          // that fully replaces it. The first animation need not record anything, as none comes
          // before it.
          skipped[active[k].first_flag + i] = 1;
        } else if (k > 0 && i < a.tracks.size() && a.tracks[i].replaces) {
          decided.insert(a.properties[i]);
        }
      }
    }
  }
  out.reserve(out.size() + skipped.size());
  // Where the last value of each property so far is in `out`, so that the
  // underlying value of each of many properties is found at once.
  cstd::KeyedMap<std::string, std::size_t> last_at;
  if (!active.empty())
    for (std::size_t i = 0; i < out.size(); ++i) last_at.insert_or_assign(out[i].property, i);
  for (const InEffect& e : active) {
    const ScriptAnimation& a = *e.a;
    UnderlyingValue underlying = [&](std::string_view property) {
      // Positions are kept, not pointers, because `out` may move its elements as it grows. A
      // property with no entry yet uses the node's base value.
      const auto at = last_at.find(property);
      return at != last_at.end() ? out[at->second].value : animation_node_base_value(store, node, property);
    };
    SharedInterval interval;  // one progress for all of the animation's properties
    // Each property once per animation: its own values never stand under each other.
    for (std::size_t i = 0; i < a.properties.size(); ++i) {
      const std::string& property = a.properties[i];
      if (skipped[e.first_flag + i] || (played && played(property))) continue;
      std::optional<std::string> value =
          i < a.tracks.size()
              ? keyframe_effect_value(store.caches->plans, a, i, underlying, e.timing.progress,
                                      e.timing.current_iteration, &interval)
              : keyframe_effect_value(store.caches->plans, a, property, underlying, e.timing.progress,
                                      e.timing.current_iteration);
      if (value) {
        // The position is recorded before the entry is added, when the size of `out` is exactly
        // the new entry's index.
        last_at.insert_or_assign(property, out.size());
        AnimatedValue& kept = out.emplace_back();
        kept.property = property;
        kept.value = std::move(*value);
      }
    }
  }
}

// Cancelling outranks a hold time, and a hold time outranks the clock. With start 2 and rate 2,
// second 5 gives a local time of 6; without a start time the result is 0.
std::optional<double> override_local_time(const AnimationOverride& o, double seconds) {
  if (o.cancelled) return std::nullopt;
  if (o.hold_time) return *o.hold_time;
  return (seconds - o.start_time.value_or(seconds)) * o.playback_rate;
}

// The result still includes the transition's delay, which the caller subtracts.
std::optional<double> transition_elapsed(const OverrideMap* overrides, std::string_view property,
                                         const CssTransition& transition, double seconds) {
  if (overrides) {
    std::string key = "transition:";
    key += property;
    if (auto o = overrides->find(key); o != overrides->end()) return override_local_time(o->second, seconds);
  }
  return seconds - transition.start_time;
}

// For the names a, b, a the backward walk notes positions 2 and 1, and reading them in reverse
// gives b, a. The views in `seen` point into `values`, so nothing is moved until the walk is over.
void keep_last_of_each_name(std::vector<AnimatedValue>& values) {
  cstd::KeyedSet<std::string_view> seen;
  std::vector<std::size_t> last;
  for (std::size_t i = values.size(); i-- > 0;) {
    if (seen.insert(values[i].property).second) last.push_back(i);
  }
  if (last.size() == values.size()) return;
  std::vector<AnimatedValue> kept;
  kept.reserve(last.size());
  for (auto i = last.rbegin(); i != last.rend(); ++i) kept.push_back(std::move(values[*i]));
  values = std::move(kept);
}

// Runs the passes without `advance`, so no run state changes and no event is queued. A name may
// appear several times in the result; keep_last_of_each_name reduces it.
std::vector<AnimatedValue> sample_node_animations(AnimationStore& store, std::uint64_t node, double seconds) {
  std::lock_guard<std::mutex> hold(store.caches->lock);
  auto id = static_cast<std::int64_t>(node);
  std::vector<AnimatedValue> out;
  sample_css_animations_locked(store, id, seconds, out);
  sample_transitions_locked(store, id, seconds, out);
  sample_script_animations_locked(store, id, seconds, out);
  return out;
}

}  // namespace animations
