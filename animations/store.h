// The animation state of one renderer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "animations/css_animation.h"
#include "animations/interpolate.h"
#include "animations/keyframes.h"
#include "animations/records.h"
#include "animations/script_animations.h"
#include "animations/timing.h"
#include "animations/transitions.h"
#include "cstd/keyed_hash.h"

namespace animations {

// Reference-counted; one lock for a whole parse, sampling or pass. The lock
// is not re-entrant: no routine that holds it calls another that takes it.
struct SharedCaches {
  std::mutex lock;
  TimingFunctionCache timing;
  InterpolationPlanCache plans;
};

struct AnimationStore {
  std::vector<AnimationEvent> events;
  std::shared_ptr<SharedCaches> caches = std::make_shared<SharedCaches>();
  KeyframesTable keyframes;
  std::unordered_map<std::string, PaintClass, cstd::KeyedHash, std::equal_to<>> paint_classes;  // by animation name
  std::unordered_map<std::uint64_t, ValueMap, cstd::KeyedHash> base_values;  // script animation targets
  std::map<std::int64_t, std::vector<CssAnimation>> animations;
  std::map<std::int64_t, std::map<std::string, CssTransition, std::less<>>> transitions;
  std::map<std::int64_t, ValueMap> previous_values;  // declared values of the last pass
  std::map<std::int64_t, OverrideMap> overrides;
  std::map<std::int64_t, ScriptAnimation> script_animations;
  std::size_t script_bytes = 0;  // their bytes together, at most kScriptAnimationBytesLimit
  // Moved by every change of `script_animations`; the ids by target below
  // are listed again when it has moved since.
  std::uint64_t script_revision = 0;
  std::uint64_t script_targets_revision = ~std::uint64_t{0};
  std::unordered_map<std::int64_t, std::vector<std::int64_t>, cstd::KeyedHash> script_targets;
};

}  // namespace animations
