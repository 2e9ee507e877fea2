// The style pass: the store's CSS animations and transitions brought in line
// with what the elements declare, and the script overrides that no longer
// belong to one pruned.
#pragma once

#include <cstdint>
#include <map>

#include "animations/records.h"

namespace animations {

struct AnimationStore;

// Takes the cache lock for the whole pass; `now` in seconds.
void collect_style_animations(AnimationStore& store, const std::map<std::int64_t, ValueMap>& declarations, double now);

}  // namespace animations
