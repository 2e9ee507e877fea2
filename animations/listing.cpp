/*
 * Answers queries about one node's transitions, animations, overrides and current values, and
 * about the keyframes table, from an AnimationStore. The lookups find the node's entry first and
 * treat a missing one as nothing to report; current_animated_values instead samples the node's
 * animations at a given time.
 */
#include "animations/listing.h"

#include "animations/node_sample.h"
#include "animations/store.h"

namespace animations {

void list_node_transitions(const AnimationStore& store, std::int64_t node,
                           const std::function<void(std::string_view property, const TransitionListing&)>& visit) {
  auto by_node = store.transitions.find(node);
  if (by_node == store.transitions.end()) return;
  // The callback runs while this loop walks the store's own entries, so it must not add or remove
  // transitions of the node.
  for (const auto& [property, t] : by_node->second) {
    visit(property, TransitionListing{t.duration, t.delay, t.start_time, t.timing_function.text});
  }
}

void list_node_animations(const AnimationStore& store, std::int64_t node,
                          const std::function<void(const AnimationListing&)>& visit) {
  auto list = store.animations.find(node);
  if (list == store.animations.end()) return;
  // As with transitions, the callback must leave the node's animation list unchanged while it is
  // being walked.
  for (const CssAnimation& a : list->second) {
    const CssAnimationDecl& d = a.decl;
    visit(AnimationListing{d.name, d.direction, d.fill_mode, d.timing_function, d.duration, d.delay,
                           d.iteration_count, a.start_time, a.paused_total, a.paused_at, d.paused});
  }
}

bool keyframes_empty(const AnimationStore& store) { return store.keyframes.empty(); }

bool has_keyframes(const AnimationStore& store, std::string_view name) { return store.keyframes.contains(name); }

// Looks up the node, then the key; none covers both a node without overrides and a key it lacks.
// The result is a copy, so changing it leaves the store as it was.
std::optional<AnimationOverride> animation_control(const AnimationStore& store, std::int64_t node,
                                                   std::string_view key) {
  auto by_node = store.overrides.find(node);
  if (by_node == store.overrides.end()) return std::nullopt;
  auto found = by_node->second.find(key);
  if (found == by_node->second.end()) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::string, std::string>> current_animated_values(AnimationStore& store, std::int64_t node,
                                                                         double seconds) {
  std::vector<AnimatedValue> sampled = sample_node_animations(store, static_cast<std::uint64_t>(node), seconds);
  // Repeated properties are reduced before the pairs are built, because the returned vector would
  // keep every duplicate.
  keep_last_of_each_name(sampled);
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(sampled.size());
  for (AnimatedValue& v : sampled) values.emplace_back(std::move(v.property), std::move(v.value));
  return values;
}

}  // namespace animations
