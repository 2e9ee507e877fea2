// One frame of animation: the keyframes, the declared values, the script
// animations whose targets have gone, then the layers, the animated values,
// the events and the paint reports through the renderer's side.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "animations/keyframes.h"
#include "animations/node_sample.h"
#include "animations/records.h"

namespace animations {

struct AnimationStore;

struct DeclaredValues {
  std::map<std::int64_t, ValueMap> by_node;
  std::uint64_t serial = 0;  // the same serial means the same declarations
};

using AnimatedValues = std::map<std::uint64_t, std::vector<AnimatedValue>>;  // node -> values, each name once

// The renderer's side of one frame.
class AnimationStepHost {
 public:
  virtual ~AnimationStepHost() = default;
  virtual bool stopped() const = 0;  // fatal, violation-recorded or paint-limit flag
  virtual bool fatal() const = 0;
  virtual double now_ms() = 0;
  virtual const StyleSheetSource& style_sheets() const = 0;
  virtual bool node_live(std::int64_t node) const = 0;
  // The named declared values of the elements that declare one of the
  // triggers, or of exactly the listed nodes when there are no triggers.
  virtual DeclaredValues collect_declared_values(std::span<const std::string> names,
                                                 std::span<const std::string> triggers,
                                                 std::span<const std::int64_t> nodes) = 0;
  virtual void build_layers(double seconds) = 0;
  virtual AnimatedValues compute_animated_styles(double seconds) = 0;
  virtual void emit_animation_events(bool stopped) = 0;
  virtual void apply_animated_values(AnimatedValues values) = 0;
  virtual void run_paint_check() = 0;
};

struct StepState {
  bool running = false;
  std::string style_sheet_key;
  std::uint64_t declaration_serial = 0;
};

// The declared properties every collection asks for, and those that make an
// element take part in it.
const std::vector<std::string>& watched_animation_properties();
const std::vector<std::string>& animation_trigger_properties();

// The watched names followed by every script-animated name of `targets` not
// among them, first occurrence first.
std::vector<std::string> extended_animation_properties(const AnimationStore& store,
                                                       const std::vector<std::int64_t>& targets);

// Returns at once while a step runs or once the document has stopped.
void run_animation_step(StepState& state, AnimationStore& store, AnimationStepHost& host);

}  // namespace animations
