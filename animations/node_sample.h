// The values the running animations of one node give at one moment: its CSS
// animations, then its transitions, then the script animations that target
// it; a later entry of a name wins. The store is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "animations/records.h"

namespace animations {

struct AnimationStore;
struct CssTransition;

struct AnimatedValue {
  std::string property, value;
  friend bool operator==(const AnimatedValue&, const AnimatedValue&) = default;
};

// Takes the cache lock for the call; `seconds` on the renderer clock.
std::vector<AnimatedValue> sample_node_animations(AnimationStore& store, std::uint64_t node, double seconds);

// The local time in seconds a script's override gives its CSS animation or
// transition: the hold time, else the scaled time since its start (the call's
// time when it has none); none when it cancels it.
std::optional<double> override_local_time(const AnimationOverride& o, double seconds);
// A transition's elapsed seconds, the node's override of it applied; none
// when the override cancels it.
std::optional<double> transition_elapsed(const OverrideMap* overrides, std::string_view property,
                                         const CssTransition& transition, double seconds);

// Keeps the last entry of each name, in the order of those last entries.
void keep_last_of_each_name(std::vector<AnimatedValue>& values);

// Names the caller leaves out of the values (those a compositor layer plays).
using PlayedProperty = std::function<bool(std::string_view)>;

// The steps of the sampler, for callers that hold the cache lock and sample
// many nodes (the per-frame application). With `advance`, the CSS
// animations' run state is written back with its events queued, and ended
// or cancelled transitions leave the store (an ended one with its event).
void sample_css_animations_locked(AnimationStore& store, std::int64_t node, double seconds,
                                  std::vector<AnimatedValue>& out, bool advance = false,
                                  const PlayedProperty& played = {});
void sample_transitions_locked(AnimationStore& store, std::int64_t node, double seconds,
                               std::vector<AnimatedValue>& out, bool advance = false,
                               const PlayedProperty& played = {});
void sample_script_animations_locked(AnimationStore& store, std::int64_t node, double seconds,
                                     std::vector<AnimatedValue>& out, const PlayedProperty& played = {});

}  // namespace animations
