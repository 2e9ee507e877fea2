// The animation and transition properties one element declares, read into
// one record per animation or transition it asks for.
#pragma once

#include <string>
#include <vector>

#include "animations/records.h"
#include "animations/timing.h"

namespace animations {

struct CssAnimationDecl {
  std::string name = "none";
  std::string timing_function = "ease";  // parsed later by its readers
  std::string direction = "normal";
  std::string fill_mode = "none";
  double duration = 0;  // seconds
  double delay = 0;     // seconds
  double iteration_count = 1;  // +infinity for "infinite"
  bool paused = false;
  friend bool operator==(const CssAnimationDecl&, const CssAnimationDecl&) = default;
};

struct CssTransitionDecl {
  std::string property = "all";  // lower-cased; "all" matches every tracked property
  TimingFunction timing_function = ease_timing_function();
  double duration = 0;  // seconds
  double delay = 0;     // seconds
};

// The caller holds the store's cache lock.
std::vector<CssAnimationDecl> read_animation_declarations(const ValueMap& declarations, TimingFunctionCache& cache);
std::vector<CssTransitionDecl> read_transition_declarations(const ValueMap& declarations, TimingFunctionCache& cache);

}  // namespace animations
