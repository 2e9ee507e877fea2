/*
 * Compares a node's declared values with those stored at its last style pass and keeps its map of
 * running transitions in step. transition_step edits a copy of the stored values and writes it
 * back at the end; on the way it creates, replaces or erases entries of store.transitions. A
 * changed value animates if a declaration matches it: start_value picks where the movement begins,
 * and paint_class_of derives the paint class from both end values. Without a match the new value
 * is stored at once and a running transition is dropped.
 */
#include "animations/transitions.h"

#include <algorithm>
#include <optional>

#include "animations/base_values.h"
#include "animations/interpolate.h"
#include "animations/store.h"
#include "folia/keyframe_flags.h"

namespace animations {
namespace {

// Gives the point an interrupted transition has reached, so that its successor goes on from there
// without a jump. With start_time 10, delay 1, duration 2 and now 12, elapsed is 1 and progress
// 0.5. Past the end, progress stays at 1.
std::string start_value(AnimationStore& store, const CssTransition* running, const std::string& previous, double now) {
  if (!running) return previous;
  double elapsed = now - running->start_time - running->delay;
  // Written as a negation so that a NaN elapsed time also takes this branch.
  if (!(elapsed > 0)) return running->from;
  double progress = std::min(elapsed / running->duration, 1.0);
  return sample_effect(store.caches->plans, running->from, running->to,
                       evaluate_timing_function(running->timing_function, progress));
}

PaintClass paint_class_of(std::string_view property, std::string_view from, std::string_view to) {
  folia::KeyframeFlags flags;
  flags.offset = 0;
  folia::keyframe_property_flags(flags, property, from);
  flags.offset = 1;
  folia::keyframe_property_flags(flags, property, to);
  PaintClass result;
  if (flags.composited || flags.box_shadow_blurred) {
    result.paint_class = 1;
    result.backdrop = flags.backdrop;
  }
  return result;
}

}  // namespace

const std::vector<std::string_view>& transition_tracked_properties() {
  static const std::vector<std::string_view> kTracked = {
      "transform",  "opacity",      "color",      "background-color", "background",      "width",
      "height",     "top",          "left",       "right",            "bottom",          "box-shadow",
      "border-color", "max-height", "stroke-dashoffset", "fill",      "stroke",          "translate",
      "scale",      "rotate",       "filter",     "letter-spacing",   "font-size",       "margin-top",
      "margin-left", "flex-grow",   "transform-origin", "backdrop-filter",
  };
  return kTracked;
}

void transition_step(AnimationStore& store, std::int64_t node, const ValueMap& declarations,
                     const std::vector<CssTransitionDecl>& declared, double now) {
  // A node without an entry is on its first pass: its declared values are stored below and nothing
  // animates. On later passes a newly declared property counts as a change from its initial value,
  // if it has one.
  auto known_entry = store.previous_values.find(node);
  bool known = known_entry != store.previous_values.end();
  ValueMap prev = known ? known_entry->second : ValueMap{};
  auto& running_map = store.transitions[node];
  for (std::string_view property : transition_tracked_properties()) {
    auto declared_value = declarations.find(property);
    auto previous_value = prev.find(property);
    std::optional<std::string> v;
    if (previous_value != prev.end()) v = previous_value->second;
    const std::optional<std::string_view> initial = animatable_initial_value(property);
    if (declared_value != declarations.end() && !v && known && initial) v = std::string(*initial);
    // A declaration that goes away with a value before (a :hover rule no
    // longer matching) moves back to the initial value, the way it came.
    if (declared_value == declarations.end() && !(v && initial)) {
      if (auto r = running_map.find(property); r != running_map.end()) running_map.erase(r);
      if (previous_value != prev.end()) prev.erase(previous_value);
      continue;
    }
    // The guard above has already left the loop when there is neither a declaration nor an initial
    // value, so `initial` can be read here.
    const std::string d = declared_value != declarations.end() ? declared_value->second : std::string(*initial);
    if (!v) {
      prev.insert_or_assign(std::string(property), d);
      continue;
    }
    if (d == *v) {
      prev.insert_or_assign(std::string(property), d);
      continue;
    }
    // Searched from the back, so the last declaration that names the property or "all" wins.
    auto match = std::find_if(declared.rbegin(), declared.rend(), [&](const CssTransitionDecl& t) {
      return t.property == property || t.property == "all";
    });
    auto running = running_map.find(property);
    if (match == declared.rend()) {
      if (running != running_map.end()) running_map.erase(running);
      prev.insert_or_assign(std::string(property), d);
      continue;
    }
    std::string from = start_value(store, running == running_map.end() ? nullptr : &running->second, *v, now);
    if (from.size() > kTransitionFromLimit) from = *v;
    PaintClass paint = paint_class_of(property, from, d);
    CssTransition transition;
    transition.from = std::move(from);
    transition.to = d;
    transition.transition_property = match->property;
    transition.timing_function = match->timing_function;
    transition.duration = match->duration;
    transition.delay = match->delay;
    transition.start_time = now;
    transition.paint_class = paint.paint_class;
    transition.backdrop = paint.backdrop;
    running_map.insert_or_assign(std::string(property), std::move(transition));
    prev.insert_or_assign(std::string(property), d);
  }
  // Stored even when empty, since the entry's presence is what makes the node known next time.
  store.previous_values.insert_or_assign(node, std::move(prev));
  // The operator[] lookup above made an entry for this node, so one left empty is removed again.
  if (running_map.empty()) store.transitions.erase(node);
}

}  // namespace animations
