/*
 * Checks how stored animations turn into property values at a given time, and how the same store
 * is listed for queries. A test fills an AnimationStore, with style declarations through
 * collect_style_animations or with JSON through apply_anim_message, and then samples one node.
 * Style and sample times are in seconds, script messages in milliseconds. Sampling returns a flat
 * list in which a property can occur once per effect, later entries standing above earlier ones;
 * keep_last_of_each_name and current_animated_values reduce that to one entry per name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animations/listing.h"
#include "animations/node_sample.h"
#include "animations/store.h"
#include "animations/style_pass.h"
#include "widget-sandbox/json/json.h"

namespace animations {
namespace {

// A store with the given style text, and node 1 declaring `declarations`
// from time 0.
AnimationStore store_with(const std::string& style, ValueMap declarations) {
  AnimationStore store;
  std::string key;
  refresh_keyframes(store, key, StyleTextSource({style}));
  // The node is collected once, so a declared transition has no earlier value to start from. Tests
  // of transitions collect a second time with a changed value.
  collect_style_animations(store, {{1, std::move(declarations)}}, 0);
  return store;
}

// Keeps scanning after a match, so the result is the last entry for the property, the one from the
// uppermost effect. A property that no effect produces gives "(none)".
std::string value_of(const std::vector<AnimatedValue>& values, const std::string& property) {
  std::string found = "(none)";
  for (const AnimatedValue& v : values) {
    if (v.property == property) found = v.value;
  }
  return found;
}

TEST(NodeSample, CssKeyframesWithImplicitEnds) {
  const std::string rule = "@keyframes f{25%{opacity:0;--x:1}75%{opacity:0.5;--x:3}}";
  AnimationStore store = store_with(rule, {{"animation", "f 1s linear"}, {"opacity", "1"}});
  // 0.1 lies between the implicit start and the 25% keyframe: 0.1 / 0.25 = 0.4 of the way from 1
  // to 0 gives 0.6.
  std::vector<AnimatedValue> at = sample_node_animations(store, 1, 0.1);
  EXPECT_EQ(value_of(at, "opacity"), "0.6");  // from the declared 1 towards 0, linearly
  EXPECT_EQ(value_of(at, "--x"), "1");        // no base value: the first keyframe's value
  // At the end --x has no base value to run to either, so the 3 of the last keyframe stays after
  // 75%.
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.9), "--x"), "3");
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.5), "--x"), "2");
  // Properties in keyframe and declaration order, each once.
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].property, "opacity");
  EXPECT_EQ(at[1].property, "--x");
  // Nothing changed: no events, the run state kept.
  EXPECT_TRUE(store.events.size() == 1 && store.events[0].kind == kAnimationStartEvent);
  // Time 5 lies past the 1 s run, yet sampling adds no end event and leaves end_reported unset:
  // reading values does not advance the run state.
  sample_node_animations(store, 1, 5);
  EXPECT_EQ(store.events.size(), 1u);
  EXPECT_FALSE(store.animations[1][0].run.end_reported);
}

TEST(NodeSample, EqualOffsetsAndRepeatedDeclarations) {
  AnimationStore store = store_with("@keyframes f{0%{--x:0}50%{--x:1;--x:4}50%{--x:8}100%{--x:10}}",
                                    {{"animation", "f 1s linear"}});
  // Exactly on the doubled 50% offset the value is the 4 that ends the earlier interval, not the 8
  // that begins the next. Within the block --x:4 replaces --x:1, so 0.25 is halfway from 0 to 4
  // and 0.75 halfway from 8 to 10.
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.5), "--x"), "4");
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.25), "--x"), "2");
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.75), "--x"), "9");
}

TEST(NodeSample, LongRulesWithManyProperties) {
  // 20 keyframes from 5% to 100% (so with an implicit start from the base
  // value) and ten properties, each in every keyframe.
  std::string rule = "@keyframes f{";
  for (int k = 1; k <= 20; ++k) {
    rule += std::to_string(k * 5) + "%{";
    // Property p is k * 10 + p in keyframe k, so an expected value follows from the two
    // neighbouring keyframes. Opacity, last in the block, is 1 for odd k and 0 for even k.
    for (int p = 0; p < 10; ++p) rule += "--p" + std::to_string(p) + ":" + std::to_string(k * 10 + p) + ";";
    rule += "opacity:" + std::to_string(k % 2) + "}";
  }
  AnimationStore store = store_with(rule + "}", {{"animation", "f 1s linear"}, {"opacity", "0.5"}});
  // 52.5% is midway between keyframe 10 (values 100 + p, opacity 0) and keyframe 11 (values 110 +
  // p, opacity 1).
  const std::vector<AnimatedValue> at = sample_node_animations(store, 1, 0.525);
  ASSERT_EQ(at.size(), 11u);
  for (int p = 0; p < 10; ++p) {
    EXPECT_EQ(at[p].property, "--p" + std::to_string(p));
    EXPECT_EQ(at[p].value, std::to_string(105 + p)) << p;  // halfway from 50% to 55%
  }
  EXPECT_EQ(value_of(at, "opacity"), "0.5");
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.025), "opacity"), "0.75");  // from the base 0.5 to 1
}

TEST(NodeSample, KeyframeEasingOrTheAnimationsTimingFunction) {
  AnimationStore store =
      store_with("@keyframes f{from{--x:0;animation-timing-function:steps(2)}50%{--x:10}to{--x:20}}",
                 {{"animation", "f 1s steps(4)"}});
  // Easing works on the progress within an interval. 0.2 is 0.4 of the way to 50%, and steps(2)
  // holds the start value until half. 0.65 is 0.3 of the way from 50% to 100%, where steps(4)
  // gives 0.25, so 10 + 0.25 * 10 = 12.5; stepping over the whole iteration would give 10.
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.2), "--x"), "0");     // steps(2) of the first keyframe
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 0.65), "--x"), "12.5");  // steps(4) of the animation
}

TEST(NodeSample, Transitions) {
  AnimationStore store;
  collect_style_animations(store, {{1, {{"opacity", "1"}, {"transition", "opacity 1s linear 0.5s"}}}}, 0);
  // The first collect records opacity 1; the changed value at time 10 starts a transition from 1
  // to 0 that runs from 10.5 to 11.5, after its delay.
  collect_style_animations(store, {{1, {{"opacity", "0"}, {"transition", "opacity 1s linear 0.5s"}}}}, 10);
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 10.2), "opacity"), "1");  // in its delay: from
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 10.75), "opacity"), "0.75");
  // The end time is exclusive: at exactly 11.5 the transition no longer gives a value.
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 11.5), "opacity"), "(none)");  // ended

  // The key joins the kind and the property name. operator[] creates the entry, and the reference
  // lets the lines below alter the same override step by step.
  AnimationOverride& o = store.overrides[1]["transition:opacity"];
  o.start_time = 10;
  o.playback_rate = 2;  // twice as fast; the delay is not scaled
  // 0.5 s on the clock counts double as 1.0; less the 0.5 s delay, half of the duration has
  // passed.
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 10.5), "opacity"), "0.5");
  // A hold time replaces the clock: 0.6 less the 0.5 delay is progress 0.1, so opacity is 0.9 even
  // at time 50.
  o.hold_time = 0.6;
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 50), "opacity"), "0.9");
  // Cancelling wins over the hold time, which is still set.
  o.cancelled = true;
  EXPECT_EQ(value_of(sample_node_animations(store, 1, 10.75), "opacity"), "(none)");
}

// Applies the items with clock offset 0. It returns void because ASSERT_TRUE needs that; a failed
// parse ends this helper but not the calling test.
void anim(AnimationStore& store, const std::string& items) {
  std::optional<sandbox::JsonValue> message = sandbox::json_parse(R"({"anims":[)" + items + "]}");
  ASSERT_TRUE(message);
  apply_anim_message(store, *message, 0);
}

TEST(NodeSample, OrderAndUnderlyingValues) {
  AnimationStore store = store_with("@keyframes f{from{opacity:0}to{opacity:1}}",
                                    {{"animation", "f 1s linear"}, {"opacity", "1"}, {"transition", "opacity 1s linear"}});
  // Lowering opacity from 1 to 0.5 starts the transition at time 0, so the sample at 0 shows its
  // starting value 1.
  collect_style_animations(store, {{1, {{"animation", "f 1s linear"}, {"opacity", "0.5"},
                                        {"transition", "opacity 1s linear"}}}}, 0);
  // The items arrive as 2, 1, 3, so a result in message order would fail. Animation 3 targets node
  // 2 and must not show up for node 1.
  anim(store, R"({"aid":2,"target":1,"startTime":0,"keyframes":[{"offset":0,"values":{"opacity":"0.25"}}],
                  "composite":"add","timing":{"duration":1000}},
                 {"aid":1,"target":1,"startTime":0,"keyframes":[{"offset":0,"values":{"opacity":"0.1","width":"5px"}}],
                  "timing":{"duration":1000}},
                 {"aid":3,"target":2,"startTime":0,"keyframes":[{"offset":0,"values":{"opacity":"0.9"}}],
                  "timing":{"duration":1000}})");
  std::vector<AnimatedValue> values = sample_node_animations(store, 1, 0);
  // CSS animation, transition, then script animations by id; animation 2
  // adds to what animation 1 produced.
  std::vector<AnimatedValue> expected = {{"opacity", "0"}, {"opacity", "1"}, {"opacity", "0.1"}, {"width", "5px"},
                                         {"opacity", "0.35"}};
  // The last entry is 0.1 + 0.25 = 0.35. Opacity stays in the list four times, so a caller that
  // wants one value has to reduce it.
  EXPECT_EQ(values, expected);
  EXPECT_TRUE(sample_node_animations(store, 3, 0).empty());
}

// Properties named in every keyframe share their interval within one
// animation; a property that skips a keyframe and another animation with
// other offsets find their own.
TEST(NodeSample, ScriptPropertiesFindTheirIntervals) {
  AnimationStore store;
  anim(store, R"({"aid":1,"target":1,"startTime":0,"timing":{"duration":1000},"keyframes":[
                   {"offset":0,"values":{"left":"0px","top":"0px","width":"10px"}},
                   {"offset":0.25,"values":{"left":"100px","width":"20px"}},
                   {"offset":1,"values":{"left":"200px","top":"100px","width":"60px"}}]},
                 {"aid":2,"target":1,"startTime":0,"timing":{"duration":1000},"keyframes":[
                   {"offset":0,"values":{"height":"0px"}},{"offset":1,"values":{"height":"10px"}}]})");
  // At 0.1 left and width are 0.4 of the way to the 0.25 keyframe: 40px and 14px. top skips that
  // keyframe, so its interval is 0 to 1 and it stands at 10px.
  const std::vector<AnimatedValue> early = {{"left", "40px"}, {"top", "10px"}, {"width", "14px"}, {"height", "1px"}};
  EXPECT_EQ(sample_node_animations(store, 1, 0.1), early);
  // At 0.5 left and width are a third of the way from 0.25 to 1: 100 + 100 / 3 and 20 + 40 / 3,
  // written with four decimals.
  const std::vector<AnimatedValue> late = {
      {"left", "133.3333px"}, {"top", "50px"}, {"width", "33.3333px"}, {"height", "5px"}};
  EXPECT_EQ(sample_node_animations(store, 1, 0.5), late);
}

TEST(NodeSample, ScriptAnimationOutOfEffectGivesNothing) {
  AnimationStore store;
  anim(store, R"({"aid":1,"target":4,"startTime":1000,"keyframes":[{"offset":0,"values":{"opacity":"0"}}],
                  "timing":{"duration":1000}})");
  // The start of 1000 ms puts 0.5 s before the effect, and 2 s is its exact end; without a fill
  // mode both give an empty list.
  EXPECT_TRUE(sample_node_animations(store, 4, 0.5).empty());
  EXPECT_EQ(value_of(sample_node_animations(store, 4, 1.5), "opacity"), "0.5");  // towards the base value 1
  EXPECT_TRUE(sample_node_animations(store, 4, 2).empty());
}

}  // namespace
}  // namespace animations

namespace animations {
namespace {

TEST(NodeSample, LastValueOfEachNameKeepsItsPlace) {
  // The last a stands before c and the last b after it, so the order becomes a, c, b. Keeping the
  // first positions would give a, b, c.
  std::vector<AnimatedValue> values = {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}, {"b", "5"}};
  keep_last_of_each_name(values);
  EXPECT_EQ(values, (std::vector<AnimatedValue>{{"a", "3"}, {"c", "4"}, {"b", "5"}}));
}

TEST(Listing, ReadsTheStoreForTheQueries) {
  AnimationStore store = store_with("@keyframes f{from{opacity:0}to{opacity:1}}",
                                    {{"animation", "missing 1s, f 2s linear infinite paused"}, {"opacity", "1"},
                                     {"transition", "opacity 1s ease-in 0.5s"}});
  // The animation list is unchanged, so its two entries are still listed once each below; the new
  // opacity starts the transition at time 3.
  collect_style_animations(store, {{1, {{"animation", "missing 1s, f 2s linear infinite paused"}, {"opacity", "0"},
                                        {"transition", "opacity 1s ease-in 0.5s"}}}}, 3);
  EXPECT_FALSE(keyframes_empty(store));
  EXPECT_TRUE(has_keyframes(store, "f"));
  EXPECT_FALSE(has_keyframes(store, "missing"));

  std::vector<std::string> seen;
  list_node_transitions(store, 1, [&](std::string_view property, const TransitionListing& t) {
    // std::to_string writes a double with six decimals, hence 3.000000 below. The easing comes
    // back as the declared keyword.
    seen.push_back(std::string(property) + " " + std::string(t.easing) + " " + std::to_string(t.start_time));
    EXPECT_EQ(t.delay, 0.5);
  });
  // An animation without a @keyframes rule is listed too, in declaration order, so a caller that
  // wants none of these has to filter them out.
  list_node_animations(store, 1, [&](const AnimationListing& a) {
    seen.push_back(std::string(a.name) + (a.paused ? " paused" : "") + (std::isinf(a.iterations) ? " endless" : ""));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"opacity ease-in 3.000000", "missing", "f paused endless"}));

  store.overrides[1]["transition:opacity"].hold_time = 0.25;
  EXPECT_EQ(animation_control(store, 1, "transition:opacity")->hold_time, std::optional<double>(0.25));
  // Neither lookup finds an override: the animation has none of its own, and nothing was set for
  // node 2.
  EXPECT_FALSE(animation_control(store, 1, "animation:f"));
  EXPECT_FALSE(animation_control(store, 2, "transition:opacity"));
  // The transition wins over the animation's opacity: one entry.
  auto values = current_animated_values(store, 1, 3);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].first, "opacity");
}

}  // namespace
}  // namespace animations
