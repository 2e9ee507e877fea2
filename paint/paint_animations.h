// Costly animations count on the paint map: a box on which a costly
// animation or transition runs is heavy while it runs, and a backdrop box
// while the animation has the backdrop flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "animations/activity.h"
#include "paint/paint_tracker.h"

namespace paint {

// One running costly animation, as the animation store lists it.
using CostlyAnimation = animations::CostlyAnimation;

struct PaintAnimationKey {
  std::string key_text;
  std::uint64_t paint_key = 0;
  std::uint8_t paint_class = 1;
  bool backdrop = false;
};

// The store's side: the running costly animations at `seconds` into `list`
// (when given, emptied first) and a fingerprint of that set.
class CostlyAnimationSource {
 public:
  virtual ~CostlyAnimationSource() = default;
  virtual std::uint64_t list_costly_animations(std::vector<CostlyAnimation>* list, double seconds) = 0;
};

struct PaintAnimationSync {
  std::uint64_t costly_fingerprint = 0;
  std::vector<CostlyAnimation> costly_list;  // scratch, empty between calls
  std::vector<PaintAnimationKey> key_list;   // what the last full sync counted
};

// The paint state a renderer core keeps.
struct PaintState {
  PaintTracker tracker;
  PaintPolicy policy;
  PaintAnimationSync animations;
};

// "a:" + name, "t:" + property, "w:" + the script animation id in decimal.
std::string costly_key_text(const CostlyAnimation& animation);

// Brings the animation items of the paint map in line with the costly set at
// `seconds`; true when an animation the last full sync counted is gone.
bool sync_paint_animations(PaintState& state, CostlyAnimationSource& source, double seconds);

}  // namespace paint
