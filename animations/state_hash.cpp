/*
 * Copies the fields that count for change detection into the css library's plain records, whose
 * hash functions fold them into the caller's running `state`.
 */
#include "animations/state_hash.h"

#include <string>

#include "css/style_hash.h"

namespace animations {

void fold_animation_declaration(const CssAnimation& animation, std::uint64_t& state) {
  const CssAnimationDecl& d = animation.decl;
  css::AnimationHashFields fields;
  fields.name = d.name;
  fields.timing_function = d.timing_function;
  fields.direction = d.direction;
  fields.fill_mode = d.fill_mode;
  // The two times go in as one sum: start 1.5 with 0.25 s paused hashes like start 1.75 with no
  // pause.
  fields.clock_sum = animation.start_time + animation.paused_total;
  fields.duration = d.duration;
  fields.delay = d.delay;
  fields.iteration_count = d.iteration_count;
  fields.paused = d.paused;
  css::css_hash_animation(fields, state);
}

void fold_animation_override(const OverrideMap* overrides, std::uint64_t& state, std::string_view prefix,
                             std::string_view name) {
  std::string key(prefix);
  key += name;
  const AnimationOverride* entry = nullptr;
  if (overrides) {
    if (auto found = overrides->find(key); found != overrides->end()) entry = &found->second;
  }
  if (!entry) {
    // A null map and a map without the key both end here, and null fields leave `state` unchanged.
    css::css_hash_keyed_state(nullptr, key, state);
    return;
  }
  css::KeyedStateFields fields;
  fields.first = entry->start_time;
  fields.second = entry->hold_time;
  fields.third = entry->recorded_start;
  fields.fourth = entry->playback_rate;
  fields.flag = entry->cancelled;
  css::css_hash_keyed_state(&fields, key, state);
}

}  // namespace animations
