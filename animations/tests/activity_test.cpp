/*
 * Drives a store through style passes and "anim" messages, then checks which animations ask for
 * another frame, which properties a node animates and which animations are listed as costly.
 * Passes and samples take seconds, while script items give milliseconds. A transition needs two
 * passes: the first leaves the old value behind, the second declares a different one and so starts
 * it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "animations/activity.h"
#include "animations/store.h"
#include "animations/style_pass.h"
#include "widget-sandbox/json/json.h"

namespace animations {
namespace {

// The store knows the keyframes rules of `style` but plays nothing until a style pass declares an
// animation.
AnimationStore with_rules(const std::string& style) {
  AnimationStore store;
  std::string key;
  refresh_keyframes(store, key, StyleTextSource({style}));
  return store;
}

// The clock offset is 0, so item times are already renderer times. A failed ASSERT_TRUE returns
// from this helper only, and the calling test runs on.
void anim(AnimationStore& store, const std::string& items) {
  std::optional<sandbox::JsonValue> message = sandbox::json_parse(R"({"anims":[)" + items + "]}");
  ASSERT_TRUE(message);
  apply_anim_message(store, *message, 0);
}

// One item for animation 1 on node 4. `times` is spliced in as raw JSON members, so it must hold
// at least one.
std::string script(const std::string& timing, const std::string& times) {
  return R"({"aid":1,"target":4,"keyframes":[{"offset":0,"values":{"opacity":"0"}}],"timing":)" + timing + "," +
         times + "}";
}

TEST(NeedFrame, ScriptAnimations) {
  struct Case {
    const char* name;
    std::string item;
    double seconds;
    bool needed;
  };
  // At rate -1 local time runs down. Start 2000 sampled at 1.5 s gives (1500 - 2000) * -1 = 500
  // ms, inside the duration. Start 5000 at 1 s gives 4000 ms, which has yet to fall into the
  // interval, so frames are still needed. Start 0 at 2 s gives -2000 ms, below it for good.
  const Case cases[] = {
      {"running", script(R"({"duration":1000})", R"("startTime":0)"), 0.5, true},
      {"held", script(R"({"duration":1000})", R"("startTime":0,"holdTime":100)"), 0.5, false},
      {"waiting for its delay", script(R"({"duration":1000,"delay":500})", R"("startTime":0)"), 0.1, true},
      {"finished, filling forwards", script(R"({"duration":1000,"fill":"forwards"})", R"("startTime":0)"), 2, false},
      {"rate 0", script(R"({"duration":1000})", R"("startTime":0,"playbackRate":0)"), 0.5, false},
      {"backwards, playing", script(R"({"duration":1000})", R"("startTime":2000,"playbackRate":-1)"), 1.5, true},
      {"backwards, still to come", script(R"({"duration":1000})", R"("startTime":5000,"playbackRate":-1)"), 1, true},
      {"backwards, past its start", script(R"({"duration":1000})", R"("startTime":0,"playbackRate":-1)"), 2, false},
  };
  for (const Case& c : cases) {
    AnimationStore store;
    anim(store, c.item);
    ASSERT_EQ(store.script_animations.size(), 1u) << c.name;
    EXPECT_EQ(animations_need_frame(store, {}, c.seconds), c.needed) << c.name;
    // Node 4 is the target of every item, and naming it in the set takes its animations out of the
    // answer.
    EXPECT_FALSE(animations_need_frame(store, {4}, c.seconds)) << c.name << " on a layer node";
  }
}

TEST(NeedFrame, CssAnimationsAndTransitions) {
  AnimationStore store = with_rules("@keyframes fade{from{opacity:0}to{opacity:1}}");
  collect_style_animations(store, {{1, {{"animation", "fade 1s 5s"}}}}, 0);
  EXPECT_TRUE(animations_need_frame(store, {}, 1));  // in its delay
  EXPECT_FALSE(animations_need_frame(store, {1}, 1));
  store.overrides[1]["animation:fade"].hold_time = 0.5;  // paused by a script: still asks
  EXPECT_TRUE(animations_need_frame(store, {}, 1));
  collect_style_animations(store, {{1, {{"animation", "fade 1s 5s paused"}}}}, 0);
  EXPECT_FALSE(animations_need_frame(store, {}, 1));
  collect_style_animations(store, {{1, {{"animation", "other 1s"}}}}, 0);  // no such rule
  EXPECT_FALSE(animations_need_frame(store, {}, 1));
  collect_style_animations(store, {{1, {{"animation", "fade 1s"}}}}, 0);
  // Set by hand, as sampling past the end would do; with the end reported, no more frames are
  // asked for.
  store.animations[1][0].run.end_reported = true;
  EXPECT_FALSE(animations_need_frame(store, {}, 1));

  // A transition asks until it is removed, ended or not.
  collect_style_animations(store, {{2, {{"opacity", "1"}, {"transition", "opacity 1s"}}}}, 0);
  // The changed opacity starts a 1 s transition on node 2. Nothing removes it afterwards, so it
  // still asks for frames at 100 s.
  collect_style_animations(store, {{2, {{"opacity", "0"}, {"transition", "opacity 1s"}}}}, 0);
  EXPECT_TRUE(animations_need_frame(store, {}, 100));
  EXPECT_TRUE(animations_need_frame(store, {1}, 100));
  EXPECT_FALSE(animations_need_frame(store, {2}, 100));
}

TEST(AnimatedProperties, EachNameOnceWhateverTheState) {
  AnimationStore store = with_rules("@keyframes a{from{opacity:0;transform:none}to{opacity:1}}");
  collect_style_animations(store, {{1, {{"animation", "a 1s paused, missing 1s"}, {"opacity", "1"},
                                        {"transition", "opacity 1s"}}}}, 0);
  collect_style_animations(store, {{1, {{"animation", "a 1s paused, missing 1s"}, {"opacity", "0"},
                                        {"transition", "opacity 1s"}}}}, 0);
  anim(store, R"({"aid":2,"target":1,"holdTime":0,"keyframes":[{"offset":0,"values":{"width":"1px","opacity":"1"}}]})");
  // The rule, the transition and the script animation all name opacity, yet it is listed once. The
  // paused and the held animation count too, while "missing" has no rule and adds nothing.
  EXPECT_EQ(node_animated_properties(store, 1), (std::vector<std::string>{"opacity", "transform", "width"}));
  EXPECT_TRUE(node_animated_properties(store, 2).empty());
}

// Writes each entry as its kind, a colon and its name: "a" for a CSS animation, "t" for a
// transition, "w" for a script animation, whose name is empty.
std::vector<std::string> costly_names(AnimationStore& store, double seconds) {
  std::vector<CostlyAnimation> list;
  list_costly_animations(store, &list, seconds);
  std::vector<std::string> names;
  for (const CostlyAnimation& c : list) names.push_back(std::string(1, static_cast<char>(c.kind)) + ":" + c.name);
  return names;
}

TEST(CostlyAnimations, PaintClassesOfKeyframesRules) {
  struct Case {
    const char* rule;
    bool costly;
  };
  // A box shadow is costly here when a blur radius is involved; an unblurred one that only moves
  // between two given ends is not. The lone 50% keyframe leaves both ends to the element's own
  // shadow, and counts as costly.
  const Case cases[] = {
      {"from{opacity:0}", true},
      {"from{box-shadow:0 0 4px red}to{box-shadow:0 0 0 red}", true},
      {"from{box-shadow:1px 1px red}to{box-shadow:2px 2px red}", false},
      {"50%{box-shadow:1px 1px red}", true},
      {"from{transform:none}to{transform:scale(2)}", false},
      {"from{backdrop-filter:blur(1px)}", true},
  };
  for (const Case& c : cases) {
    AnimationStore store = with_rules(std::string("@keyframes k{") + c.rule + "}");
    collect_style_animations(store, {{1, {{"animation", "k 1s"}}}}, 0);
    EXPECT_EQ(costly_names(store, 0.5).size(), c.costly ? 1u : 0u) << c.rule;
    // Checked before the lookup below, since operator[] would insert an entry for a missing name
    // and hide its absence.
    ASSERT_TRUE(store.paint_classes.contains("k"));
    EXPECT_EQ(store.paint_classes["k"].backdrop, std::string(c.rule).find("backdrop") != std::string::npos);
  }
}

TEST(CostlyAnimations, OnlyWhileRunning) {
  AnimationStore store = with_rules("@keyframes fade{from{opacity:0}}");
  // Duration 1 s, delay 2 s, 2 iterations, begun at 10: the active interval runs from 12 to 14,
  // with its start included and its end not.
  collect_style_animations(store, {{1, {{"animation", "fade 1s 2s 2"}}}}, 10);
  for (auto [seconds, listed] : {std::pair{11.9, false}, {12.0, true}, {13.9, true}, {14.0, false}}) {
    EXPECT_EQ(costly_names(store, seconds).size(), listed ? 1u : 0u) << seconds;
  }
  store.overrides[1]["animation:fade"].hold_time = 2.5;  // held inside the active interval
  // The held 2.5 s stands in for the clock. It lies 0.5 s past the delay, so the animation is
  // listed even at 100 s.
  EXPECT_EQ(costly_names(store, 100), std::vector<std::string>{"a:fade"});
  store.overrides[1]["animation:fade"].cancelled = true;
  EXPECT_TRUE(costly_names(store, 12.5).empty());

  // Only node 2 is declared from here on, so the pass drops node 1's animation and its override
  // with it. The transition starts at 10 with a 1 s delay and is active from 11 to 12.
  collect_style_animations(store, {{2, {{"opacity", "1"}, {"transition", "opacity 1s 1s"}}}}, 10);
  collect_style_animations(store, {{2, {{"opacity", "0"}, {"transition", "opacity 1s 1s"}}}}, 10);
  EXPECT_TRUE(costly_names(store, 10.5).empty());
  EXPECT_EQ(costly_names(store, 11.5), std::vector<std::string>{"t:opacity"});
  EXPECT_TRUE(costly_names(store, 12).empty());

  // Active from 20 s to 21 s. The transition was over at 12 s, so the script animation is listed
  // alone.
  anim(store, script(R"({"duration":1000})", R"("startTime":20000)"));
  EXPECT_EQ(costly_names(store, 20.5), std::vector<std::string>{"w:"});
  EXPECT_EQ(costly_names(store, 19), std::vector<std::string>{"w:"});  // waiting counts, done does not
  EXPECT_TRUE(costly_names(store, 21).empty());
}

// The negative target shows how a node id is listed: as its unsigned 64-bit form, 2^64 - 3.
constexpr const char* kBackdropScript =
    R"~({"aid":7,"target":-3,"startTime":0,"timing":{"duration":1000},
        "keyframes":[{"offset":0,"values":{"backdrop-filter":"blur(1px)"}}]})~";

TEST(CostlyAnimations, FingerprintIsASumOfTheEntries) {
  AnimationStore one = with_rules("@keyframes fade{from{opacity:0}}");
  collect_style_animations(one, {{5, {{"animation", "fade 1s"}}}}, 0);
  // A null list asks for the fingerprint alone.
  std::uint64_t css = list_costly_animations(one, nullptr, 0.5);
  // A pinned value: it moves when the hashed fields of an entry, their order or the hash itself
  // change.
  EXPECT_EQ(css, 0xcece053b5ad41ccfULL);

  AnimationStore two;
  anim(two, kBackdropScript);
  std::vector<CostlyAnimation> list;
  std::uint64_t script_only = list_costly_animations(two, &list, 0.5);
  EXPECT_EQ(script_only, 0xaf9540d4934fbb43ULL);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (CostlyAnimation{"", static_cast<std::uint64_t>(-3), 7, 1, true, 'w'}));

  // Both sets together, built in the other order.
  AnimationStore both;
  anim(both, kBackdropScript);
  std::string key;
  refresh_keyframes(both, key, StyleTextSource({"@keyframes fade{from{opacity:0}}"}));
  collect_style_animations(both, {{5, {{"animation", "fade 1s"}}}}, 0);
  // Unsigned addition wraps and does not depend on order, so the two separate fingerprints add up
  // to that of the combined store, however it was built.
  EXPECT_EQ(list_costly_animations(both, nullptr, 0.5), css + script_only);
  EXPECT_EQ(list_costly_animations(both, &list, 0.5), css + script_only);
  // `list` still held one entry from the earlier call. Two now, not three, shows that a call
  // replaces the contents instead of appending.
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace animations
