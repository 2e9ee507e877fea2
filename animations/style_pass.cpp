/*
 * Rebuilds each node's CSS animation list from this pass's declarations, steps its transitions,
 * and then drops the state of nodes no longer declared. Overrides are pruned last, because whether
 * one survives is judged against the new animations and transitions.
 */
#include "animations/style_pass.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "animations/css_animation.h"
#include "animations/declarations.h"
#include "animations/store.h"
#include "animations/transitions.h"

namespace animations {
namespace {

constexpr double kStartTolerance = 0.002;

bool same_start(double a, double b) { return std::fabs(a - b) < kStartTolerance; }

// An animation's override lives while the node has an animation of that name with the recorded
// start, so a restart drops it. Any other key is taken as a transition's: if the transition exists
// its start decides, otherwise only a cancelled entry stays.
bool keep_override(const AnimationStore& store, std::int64_t node, std::string_view key,
                   const AnimationOverride& entry) {
  constexpr std::string_view kAnimation = "animation:";
  if (key.size() >= kAnimation.size() && key.substr(0, kAnimation.size()) == kAnimation) {
    std::string_view name = key.substr(kAnimation.size());
    auto list = store.animations.find(node);
    if (list == store.animations.end()) return false;
    for (const CssAnimation& a : list->second) {
      if (a.decl.name == name && same_start(a.start_time, entry.recorded_start)) return true;
    }
    return false;
  }
  // The length check keeps substr from throwing on a key shorter than 11 characters.
  std::string_view property = key.size() > 11 ? key.substr(11) : std::string_view();
  if (auto by_node = store.transitions.find(node); by_node != store.transitions.end()) {
    if (auto t = by_node->second.find(property); t != by_node->second.end()) {
      return same_start(t->second.start_time, entry.recorded_start);
    }
  }
  return entry.cancelled;
}

}  // namespace

void collect_style_animations(AnimationStore& store, const std::map<std::int64_t, ValueMap>& declarations,
                              double now) {
  std::lock_guard<std::mutex> hold(store.caches->lock);
  // Matching continues records still in `store.animations`, so the old lists must stay in place
  // until the last node is done.
  std::map<std::int64_t, std::vector<CssAnimation>> fresh;
  for (const auto& [node, declared] : declarations) {
    std::vector<CssAnimationDecl> animations = read_animation_declarations(declared, store.caches->timing);
    if (!animations.empty()) match_css_animations(store, fresh, node, animations, now);
    std::vector<CssTransitionDecl> transitions = read_transition_declarations(declared, store.caches->timing);
    transition_step(store, node, declared, transitions, now);
  }
  for (auto it = store.previous_values.begin(); it != store.previous_values.end();) {
    if (declarations.contains(it->first)) {
      ++it;
      continue;
    }
    store.transitions.erase(it->first);
    it = store.previous_values.erase(it);
  }
  store.animations = std::move(fresh);
  for (auto by_node = store.overrides.begin(); by_node != store.overrides.end();) {
    OverrideMap& entries = by_node->second;
    for (auto entry = entries.begin(); entry != entries.end();) {
      if (keep_override(store, by_node->first, entry->first, entry->second)) {
        ++entry;
      } else {
        entry = entries.erase(entry);
      }
    }
    by_node = entries.empty() ? store.overrides.erase(by_node) : std::next(by_node);
  }
}

}  // namespace animations
