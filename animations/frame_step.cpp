/*
 * Runs one animation frame against the store, with the host supplying the clock, declarations,
 * layers and painting. Keyframes are refreshed and script animations of dead nodes dropped before
 * style animations are collected, so sampling sees current records. Declarations are collected
 * once when no script animation is left, and a second time for the script targets otherwise.
 * StepState carries the re-entry flag, the style sheet key and the last declaration serial from
 * frame to frame.
 */
#include "animations/frame_step.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "animations/store.h"
#include "animations/style_pass.h"
#include "cstd/keyed_hash.h"

namespace animations {

const std::vector<std::string>& watched_animation_properties() {
  static const std::vector<std::string> kWatched = {
      "animation", "animation-name", "animation-duration", "animation-timing-function", "animation-delay",
      "animation-iteration-count", "animation-direction", "animation-fill-mode", "animation-play-state",
      "transition", "transition-property", "transition-duration", "transition-timing-function",
      "transition-delay", "transform", "opacity", "color", "background-color", "background", "width", "height",
      "top", "left", "right", "bottom", "box-shadow", "border-color", "max-height", "stroke-dashoffset", "fill",
      "stroke", "translate", "scale", "rotate", "filter", "letter-spacing", "font-size", "margin-top",
      "margin-left", "flex-grow", "transform-origin", "backdrop-filter",
  };
  return kWatched;
}

const std::vector<std::string>& animation_trigger_properties() {
  static const std::vector<std::string> kTriggers = {
      "animation", "animation-name", "transition", "transition-property", "backdrop-filter", "filter", "box-shadow",
  };
  return kTriggers;
}

std::vector<std::string> extended_animation_properties(const AnimationStore& store,
                                                       const std::vector<std::int64_t>& targets) {
  std::vector<std::string> names = watched_animation_properties();
  // Seeding the set with the watched names means a script property such as opacity is not
  // requested twice.
  cstd::KeyedSet<std::string> seen(names.begin(), names.end());
  for (std::int64_t target : targets) {
    for (const auto& [id, a] : store.script_animations) {
      if (a.target != target) continue;
      for (const std::string& property : a.properties) {
        if (seen.insert(property).second) names.push_back(property);
      }
    }
  }
  return names;
}

namespace {

bool has_prefix(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void run_animation_step(StepState& state, AnimationStore& store, AnimationStepHost& host) {
  // A host callback that calls back in while a step runs returns here, so the store is not changed
  // under the outer step's loops.
  if (state.running || host.stopped()) return;
  state.running = true;
  double ms = host.now_ms();
  refresh_keyframes(store, state.style_sheet_key, host.style_sheets());
  for (auto it = store.script_animations.begin(); it != store.script_animations.end();) {
    if (host.node_live(it->second.target)) {
      ++it;
    } else {
      // The subtraction is capped at the current total, so the byte count stops at zero and cannot
      // wrap.
      store.script_bytes -= std::min(store.script_bytes, it->second.bytes);
      it = store.script_animations.erase(it);
      ++store.script_revision;
    }
  }
  double seconds = ms / 1000;
  DeclaredValues first = host.collect_declared_values(watched_animation_properties(),
                                                      animation_trigger_properties(), {});
  std::vector<std::int64_t> targets;
  for (const auto& [id, a] : store.script_animations) {
    if (std::find(targets.begin(), targets.end(), a.target) == targets.end()) targets.push_back(a.target);
  }
  if (targets.empty()) {
    // An unchanged nonzero serial skips the collection and keeps the base values; serial 0 is
    // treated as changed.
    if (first.serial == 0 || first.serial != state.declaration_serial) {
      store.base_values.clear();
      collect_style_animations(store, first.by_node, seconds);
    }
    state.declaration_serial = first.serial;
  } else {
    // Storing 0 forces a fresh collection in the first frame after the last script target goes,
    // because the base values written here belong to that target.
    state.declaration_serial = 0;
    store.base_values.clear();
    std::vector<std::string> names = extended_animation_properties(store, targets);
    DeclaredValues second = host.collect_declared_values(names, {}, targets);
    for (auto& [node, values] : second.by_node) {
      ValueMap& merged = first.by_node[node];
      for (const auto& [name, value] : values) {
        // Animation and transition declarations come only from the first, trigger-based
        // collection; the second adds just the values to animate from. try_emplace keeps what the
        // first collection already found.
        if (has_prefix(name, "animation") || has_prefix(name, "transition")) continue;
        merged.try_emplace(name, value);
      }
      // The move comes after the merge loop because that loop still reads these values. Unlike the
      // merged map, the base values keep every collected name.
      store.base_values.insert_or_assign(static_cast<std::uint64_t>(node), std::move(values));
    }
    collect_style_animations(store, first.by_node, seconds);
  }
  // The paint limit is also checked before the frame's layers and samples
  // are made (outside the step, as the check at its end): animations past
  // it stop the widget without that work.
  state.running = false;
  host.run_paint_check();
  if (host.stopped()) {
    // Events already queued are still handed over when the paint check stops the document.
    host.emit_animation_events(host.fatal());
    return;
  }
  state.running = true;
  host.build_layers(seconds);
  AnimatedValues values = host.compute_animated_styles(seconds);
  host.emit_animation_events(host.fatal());
  host.apply_animated_values(std::move(values));
  state.running = false;
  // The flag is cleared first, so this check also runs outside the step.
  host.run_paint_check();
}

}  // namespace animations
