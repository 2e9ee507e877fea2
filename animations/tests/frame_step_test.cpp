/*
 * Drives run_animation_step with a recording host and checks which calls it makes, in what order,
 * and what it leaves in the store and the step state. The host logs its main calls as short texts,
 * returns declarations prepared by the test, and can run a callback from inside the layer build or
 * the paint check. Those callbacks are how the tests stop a step half way or start one within
 * another. Several tests plant a marker value in the store and run another step: whether the
 * marker survives tells if a stage ran or was skipped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "animations/frame_step.h"
#include "animations/store.h"
#include "widget-sandbox/json/json.h"

namespace animations {
namespace {

// Records what the step asks of the renderer.
class RecordingHost final : public AnimationStepHost {
 public:
  // The host keeps a reference, not a copy, so the store has to outlive it and its contents can be
  // read in the middle of a step.
  explicit RecordingHost(AnimationStore& store) : store(store) {}

  bool stopped() const override { return is_stopped; }
  bool fatal() const override { return is_fatal; }
  double now_ms() override {
    // Logged because the clock is read once in every step that gets going, so counting these
    // entries counts the steps that were not refused at the start.
    calls.push_back("now");
    return now;
  }
  const StyleSheetSource& style_sheets() const override { return sheets; }
  bool node_live(std::int64_t node) const override { return live.contains(node); }
  DeclaredValues collect_declared_values(std::span<const std::string> names, std::span<const std::string> triggers,
                                         std::span<const std::int64_t> nodes) override {
    // The two collections of a step are told apart by their arguments: the first passes trigger
    // names, the second passes none and names its nodes instead.
    if (!triggers.empty()) {
      calls.push_back("collect");
      first_names.assign(names.begin(), names.end());
      return first;
    }
    calls.push_back("collect nodes");
    second_names.assign(names.begin(), names.end());
    second_nodes.assign(nodes.begin(), nodes.end());
    return second;
  }
  void build_layers(double seconds) override {
    // std::to_string writes six decimals, so a clock of 1500 ms is logged as "layers 1.500000".
    calls.push_back("layers " + std::to_string(seconds));
    if (during_layers) during_layers();
  }
  AnimatedValues compute_animated_styles(double) override {
    calls.push_back("styles");
    // Taken at sampling time, so a test can tell whether animations were removed before this call
    // or only later in the step.
    script_count_at_styles = store.script_animations.size();
    return {{1, {{"opacity", "0.5"}}}};
  }
  void emit_animation_events(bool stopped_flag) override {
    calls.push_back(stopped_flag ? "events stopped" : "events");
  }
  void apply_animated_values(AnimatedValues values) override {
    calls.push_back("apply");
    applied = std::move(values);
  }
  void run_paint_check() override {
    calls.push_back("paint");
    if (during_paint) during_paint();
  }

  AnimationStore& store;
  StyleTextSource sheets{{}};
  // Empty unless a test fills it. A script animation whose target is not listed here is dropped by
  // the step.
  std::set<std::int64_t> live;
  DeclaredValues first, second;
  std::vector<std::string> calls, first_names, second_names;
  std::vector<std::int64_t> second_nodes;
  std::function<void()> during_layers, during_paint;
  AnimatedValues applied;
  std::size_t script_count_at_styles = 0;
  double now = 0;
  bool is_stopped = false;
  bool is_fatal = false;
};

// Wraps the items in an "anims" message and applies it at time 0. A failed ASSERT leaves only this
// helper, not the test that called it.
void anim(AnimationStore& store, const std::string& items) {
  std::optional<sandbox::JsonValue> message = sandbox::json_parse(R"({"anims":[)" + items + "]}");
  ASSERT_TRUE(message);
  apply_anim_message(store, *message, 0);
}

TEST(FrameStep, CallsTheRendererInOrder) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  host.now = 1500;
  host.first.serial = 3;
  run_animation_step(state, store, host);
  // The paint check comes twice, once between collecting and building layers and once after the
  // values are applied.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"now", "collect", "paint", "layers 1.500000", "styles", "events",
                                                  "apply", "paint"}));
  EXPECT_EQ(host.first_names, watched_animation_properties());
  EXPECT_EQ(host.first_names.size(), 42u);
  EXPECT_EQ(host.applied.size(), 1u);
  EXPECT_EQ(state.declaration_serial, 3u);
  EXPECT_FALSE(state.running);
}

TEST(FrameStep, PaintCheckRunsAfterTheStepEnds) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  int nested = 0;
  // Only the first paint check starts a nested step, or the recursion would not end. That check is
  // the one before the layers, so the count of two holds only if state.running does not bar a new
  // step while it runs.
  host.during_paint = [&] {
    if (nested++ == 0) run_animation_step(state, store, host);
  };
  run_animation_step(state, store, host);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "now"), 2);
}

// A paint check that stops the widget after the animations are collected
// ends the step: no layers, samples or values, only the events.
TEST(FrameStep, APaintLimitBeforeTheLayersEndsTheStep) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  host.during_paint = [&] { host.is_stopped = true; };
  run_animation_step(state, store, host);
  // The event flag is plain here although is_stopped is set: it follows fatal(), not stopped().
  EXPECT_EQ(host.calls, (std::vector<std::string>{"now", "collect", "paint", "events"}));
  EXPECT_FALSE(state.running);
}

TEST(FrameStep, StoppedOrReentrantStepsDoNothing) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  // The layer build happens while the step counts as running, so the nested call must return
  // before it even reads the clock.
  host.during_layers = [&] { run_animation_step(state, store, host); };
  run_animation_step(state, store, host);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "now"), 1);

  host.calls.clear();
  host.is_stopped = true;
  run_animation_step(state, store, host);
  EXPECT_TRUE(host.calls.empty());
}

TEST(FrameStep, FatalFlagReachesTheEvents) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  host.is_fatal = true;
  run_animation_step(state, store, host);
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "events stopped"), host.calls.end());
}

TEST(FrameStep, KeyframesFollowTheThemeAndTheStyleTexts) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  run_animation_step(state, store, host);
  EXPECT_EQ(state.style_sheet_key, "l");
  // An entry no style text declares. It lasts as long as the table is left alone and vanishes with
  // the first rebuild.
  store.keyframes["marker"] = {};
  run_animation_step(state, store, host);  // unchanged key: nothing parsed
  EXPECT_TRUE(store.keyframes.contains("marker"));
  host.sheets = StyleTextSource({}, true);
  run_animation_step(state, store, host);
  EXPECT_EQ(state.style_sheet_key, "d");
  EXPECT_TRUE(store.keyframes.empty());

  host.sheets = StyleTextSource({"@keyframes a{to{opacity:0}}"}, true);
  run_animation_step(state, store, host);
  EXPECT_TRUE(store.keyframes.contains("a"));
  // Rebuilding the keyframes also empties the paint classes, so this entry shows that a new
  // declaration serial alone does not cause a rebuild.
  store.paint_classes["a"] = {};
  host.first.by_node[1] = {{"animation", "a 1s"}};  // an element's declarations change, not a style text
  host.first.serial = 9;
  run_animation_step(state, store, host);
  EXPECT_EQ(store.paint_classes.size(), 1u);
  host.sheets = StyleTextSource({"@keyframes b{to{opacity:0}}"}, true);
  run_animation_step(state, store, host);
  EXPECT_FALSE(store.keyframes.contains("a"));
  EXPECT_TRUE(store.keyframes.contains("b"));
  EXPECT_TRUE(store.paint_classes.empty());
}

TEST(FrameStep, UnchangedSerialSkipsTheStylePass) {
  AnimationStore store;
  StepState state;
  RecordingHost host(store);
  host.first.by_node[1] = {{"opacity", "1"}, {"transition", "opacity 1s"}};
  host.first.serial = 4;
  run_animation_step(state, store, host);
  ASSERT_TRUE(store.previous_values.contains(1));
  // The planted 0 differs from the declared 1, so any style pass leaves a trace. With serial 4
  // unchanged nothing happens; serial 5 runs the pass, which sees 0 become 1 and starts the
  // opacity transition.
  store.previous_values[1]["opacity"] = "0";  // a pass would put the declared 1 back and start a transition
  run_animation_step(state, store, host);
  EXPECT_EQ(store.previous_values[1]["opacity"], "0");
  EXPECT_TRUE(store.transitions.empty());
  host.first.serial = 5;
  run_animation_step(state, store, host);
  EXPECT_TRUE(store.transitions[1].contains("opacity"));
  // A zero serial always collects.
  host.first.serial = 0;
  store.previous_values[1]["opacity"] = "0.5";
  run_animation_step(state, store, host);
  EXPECT_EQ(store.previous_values[1]["opacity"], "1");
}

TEST(FrameStep, ScriptTargetsAreCollectedEveryFrame) {
  AnimationStore store;
  StepState state;
  // Equal to the serial the first collection will report, which would normally skip the style
  // pass. Script targets override that, and the stored serial ends at 0.
  state.declaration_serial = 7;
  RecordingHost host(store);
  host.live = {2, 3};
  // Node 9 is not live, so animation 4 has to go. Both opacity and transform are watched already,
  // and border-radius appears in two animations, so only border-radius and zoom are added to the
  // second collection's names.
  anim(store, R"({"aid":1,"target":2,"startTime":0,"keyframes":[{"offset":0,"values":{"opacity":"0","transform":"none"}}]},
                 {"aid":2,"target":2,"startTime":0,"keyframes":[{"offset":0,"values":{"opacity":"1","border-radius":"1px"}}]},
                 {"aid":3,"target":3,"startTime":0,"keyframes":[{"offset":0,"values":{"border-radius":"2px","zoom":"2"}}]},
                 {"aid":4,"target":9,"startTime":0,"keyframes":[]})");
  host.first.serial = 7;
  host.first.by_node[2] = {{"animation", "x 1s"}, {"opacity", "0.3"}};
  host.second.by_node[2] = {{"animation-name", "late"}, {"transition", "all 1s"}, {"opacity", "0.9"},
                            {"border-radius", "4px"}};
  host.second.by_node[3] = {{"zoom", "3"}};
  // Left over from an earlier frame, as it were: the base values are replaced as a whole, so node
  // 99 must disappear.
  store.base_values[99] = {{"x", "y"}};
  run_animation_step(state, store, host);

  // The animation on the node that has gone is removed before any sampling.
  EXPECT_FALSE(store.script_animations.contains(4));
  EXPECT_EQ(host.script_count_at_styles, 3u);
  // The watched names, then each script-animated name not among them, once.
  std::vector<std::string> expected = watched_animation_properties();
  expected.push_back("border-radius");
  expected.push_back("zoom");
  EXPECT_EQ(host.second_names, expected);
  EXPECT_EQ(host.second_nodes, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(state.declaration_serial, 0u);
  // The second collection goes whole into the base values.
  EXPECT_FALSE(store.base_values.contains(99));
  EXPECT_EQ(store.base_values[2].size(), 4u);
  EXPECT_EQ(store.base_values[3].at("zoom"), "3");
  // The merge: the first collection wins, and animation and transition
  // names come only from it. Node 3 is declared through the merge alone.
  EXPECT_EQ(store.previous_values[2].at("opacity"), "0.3");
  EXPECT_TRUE(store.animations[2].size() == 1 && store.animations[2][0].decl.name == "x");
  EXPECT_FALSE(store.transitions.contains(2));
  EXPECT_TRUE(store.previous_values.contains(3));

  // Every such frame runs the pass, whatever the serial says.
  store.previous_values[2]["opacity"] = "0.6";
  run_animation_step(state, store, host);
  EXPECT_EQ(store.previous_values[2].at("opacity"), "0.3");
}

}  // namespace
}  // namespace animations
