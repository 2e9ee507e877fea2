// libFuzzer target over "anim" message texts: each input that reads as JSON
// is applied to a store whose document has a few animated nodes, then the
// per-frame step runs at a few times and every query samples the result.
// No input may crash, hang or take the store past its limits. Seeds are in
// anim_message_seeds/.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "animations/activity.h"
#include "animations/frame_step.h"
#include "animations/node_sample.h"
#include "animations/script_animations.h"
#include "animations/store.h"
#include "widget-sandbox/json/json.h"

namespace {

using namespace animations;

// Aborting makes libFuzzer report a broken rule as a crash and keep the input, whatever the
// build's assert setting.
void check(bool ok) {
  if (!ok) std::abort();
}

// Nodes 1 to 4 are live; 1 and 2 run a CSS animation and a transition.
class FuzzHost final : public AnimationStepHost {
 public:
  // Never stopping lets each step run through to sampling and applying instead of leaving at an
  // early return.
  bool stopped() const override { return false; }
  bool fatal() const override { return false; }
  double now_ms() override { return now; }
  const StyleSheetSource& style_sheets() const override { return sheets_; }
  // Messages may target other nodes; the step then erases those animations.
  bool node_live(std::int64_t node) const override { return node >= 1 && node <= 4; }
  DeclaredValues collect_declared_values(std::span<const std::string> names, std::span<const std::string> triggers,
                                         std::span<const std::int64_t> nodes) override {
    DeclaredValues result;
    // A new nonzero serial per call keeps the step from skipping its collection as unchanged.
    result.serial = ++serial_;
    std::vector<std::int64_t> selected;
    // The step's first collection passes triggers and gets nodes 1 and 2; its second passes none
    // and gets the script targets.
    if (!triggers.empty()) {
      selected = {1, 2};
    } else {
      selected.assign(nodes.begin(), nodes.end());
    }
    for (std::int64_t node : selected) {
      if (!node_live(node)) continue;
      ValueMap& values = result.by_node[node];
      for (const std::string& name : names) {
        if (name == "animation") values[name] = "spin 1s infinite";
        if (name == "transition") values[name] = "opacity 0.5s";
        // The value flips between the runs at 250 and 1000 ms, giving the declared opacity
        // transition a change to act on.
        if (name == "opacity") values[name] = now < 500 ? "1" : "0";
      }
    }
    return result;
  }
  void build_layers(double) override {}
  AnimatedValues compute_animated_styles(double seconds) override {
    AnimatedValues values;
    for (std::uint64_t node = 1; node <= 4; ++node) values[node] = sample_node_animations(*store, node, seconds);
    return values;
  }
  // Dropping the events each frame keeps them from piling up over the four runs.
  void emit_animation_events(bool) override { store->events.clear(); }
  void apply_animated_values(AnimatedValues) override {}
  void run_paint_check() override {}

  // Must be set before the first step, since sampling and event emission dereference it.
  AnimationStore* store = nullptr;
  double now = 0;

 private:
  // Opacity appears only in the from frame, so sampling also meets a property with no value at the
  // end.
  StyleTextSource sheets_{{"@keyframes spin{from{transform:rotate(0deg);opacity:0}to{transform:rotate(360deg)}}"}};
  std::uint64_t serial_ = 0;
};

void check_limits(const AnimationStore& store) {
  check(store.script_animations.size() <= kScriptAnimationLimit);
  check(store.overrides.size() <= kOverrideTargetLimit);
  for (const auto& [node, entries] : store.overrides) {
    // A node with no overrides left must lose its outer entry too, so an empty inner map fails.
    check(!entries.empty() && entries.size() <= kOverridesPerTarget);
    for (const auto& [key, entry] : entries) check(key.size() <= kOverrideKeyLimit);
  }
  for (const auto& [id, a] : store.script_animations) {
    check(a.keyframes.size() <= kScriptKeyframeLimit);
    for (const ScriptKeyframe& k : a.keyframes) check(k.values.size() <= kKeyframeValueLimit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<sandbox::JsonValue> message =
      sandbox::json_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  AnimationStore store;
  StepState state;
  FuzzHost host;
  host.store = &store;
  // The same message is applied at every time to one store, so repeated ids and growing totals are
  // covered as well as a single use.
  for (double ms : {0.0, 250.0, 1000.0, 1e7}) {
    host.now = ms;
    apply_anim_message(store, *message, ms);
    // Checked before the step as well, because the step may erase animations and hide an excess
    // left by the message.
    check_limits(store);
    run_animation_step(state, store, host);
    check_limits(store);
    // Nodes 0 and 5 are outside the live range and query ids the host does not know.
    for (std::uint64_t node = 0; node <= 5; ++node) node_animated_properties(store, node);
    animations_need_frame(store, {}, ms / 1000);
    animations_need_frame(store, {1, 3}, ms / 1000);
    std::vector<CostlyAnimation> list;
    list_costly_animations(store, &list, ms / 1000);
  }
  return 0;
}
