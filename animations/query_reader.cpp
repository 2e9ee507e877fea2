/*
 * Adapts the animation store to the reader interface of the layout queries: each call goes to a
 * free function of listing.h and the records are copied field by field into the query types. The
 * reader holds a reference to the store, which must outlive it.
 */
#include "animations/query_reader.h"

#include "animations/listing.h"

namespace animations {

using shadow::queries::AnimationControl;
using shadow::queries::AnimationTiming;
using shadow::queries::TransitionTiming;

void StoreAnimationReader::transitions(
    std::int64_t id, const std::function<void(std::string_view, const TransitionTiming&)>& visit) const {
  list_node_transitions(store_, id, [&](std::string_view property, const TransitionListing& t) {
    visit(property, TransitionTiming{t.duration, t.delay, t.start_time, t.easing});
  });
}

void StoreAnimationReader::animations(std::int64_t id,
                                      const std::function<void(const AnimationTiming&)>& visit) const {
  list_node_animations(store_, id, [&](const AnimationListing& a) {
    // The fields are filled by position, so their order must follow the declaration of
    // AnimationTiming.
    visit(AnimationTiming{a.name, a.direction, a.fill, a.easing, a.duration, a.delay, a.iterations, a.start_time,
                          a.start_shift, a.paused_at, a.paused});
  });
}

// The namespace is spelled out because the member of the same name hides the free function.
bool StoreAnimationReader::keyframes_empty() const { return animations::keyframes_empty(store_); }

bool StoreAnimationReader::has_keyframes(std::string_view name) const {
  return animations::has_keyframes(store_, name);
}

std::optional<AnimationControl> StoreAnimationReader::control(std::int64_t id, std::string_view key) const {
  const std::optional<AnimationOverride> o = animation_control(store_, id, key);
  if (!o) return std::nullopt;
  // The override's recorded start is not passed on.
  return AnimationControl{o->start_time, o->hold_time, o->playback_rate, o->cancelled};
}

std::vector<std::pair<std::string, std::string>> StoreAnimationReader::current_values(std::int64_t id,
                                                                                      double seconds) const {
  return current_animated_values(store_, id, seconds);
}

std::optional<std::string> StoreAnimationReader::value_text(std::int64_t id, std::string_view property) const {
  // Samples every property of the node to find one. Without a clock function the time is 0.
  for (auto& [name, value] : current_animated_values(store_, id, seconds_ ? seconds_() : 0))
    if (name == property) return std::move(value);
  return std::nullopt;
}

}  // namespace animations
