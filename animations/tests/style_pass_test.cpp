/*
 * Feeds hand-written declaration maps to collect_style_animations and checks which entries of the
 * AnimationStore survive. One store is carried through a whole test, so each pass is judged
 * against what the earlier passes left: running animations, transitions and previous values.
 * Overrides are written straight into the store between passes, and the next pass has to keep or
 * drop them. The declared values and the times therefore work as a sequence, and reordering the
 * calls changes what is tested.
 */
#include <gtest/gtest.h>

#include <map>

#include "animations/store.h"
#include "animations/style_pass.h"

namespace animations {
namespace {

using Declarations = std::map<std::int64_t, ValueMap>;

// The start given here decides whether a pass still takes the override as belonging to the running
// animation. The hold time is the same fixed value in every test and no check reads it.
AnimationOverride recorded(double start, bool cancelled = false) {
  AnimationOverride o;
  o.hold_time = 0.1;
  o.recorded_start = start;
  o.cancelled = cancelled;
  return o;
}

// Looks up with find, because operator[] would create an empty entry for the node and a later
// check that the node has left store.overrides would then fail.
bool has_override(const AnimationStore& store, std::int64_t node, const std::string& key) {
  auto found = store.overrides.find(node);
  return found != store.overrides.end() && found->second.contains(key);
}

TEST(StylePass, AnimationOverrideFollowsItsAnimationStart) {
  AnimationStore store;
  store.keyframes["spin"] = {};
  collect_style_animations(store, {{3, {{"animation", "spin 1s"}}}}, 10.0);
  ASSERT_EQ(store.animations[3].size(), 1u);
  store.overrides[3]["animation:spin"] = recorded(10.0);

  // A changed duration keeps the start time: the override stays.
  collect_style_animations(store, {{3, {{"animation", "spin 2s"}}}}, 11.0);
  EXPECT_TRUE(has_override(store, 3, "animation:spin"));
  // Within the tolerance still matches; a restart at another time does not.
  store.overrides[3]["animation:spin"] = recorded(10.0015);
  collect_style_animations(store, {{3, {{"animation", "spin 2s"}}}}, 12.0);
  EXPECT_TRUE(has_override(store, 3, "animation:spin"));
  collect_style_animations(store, {{3, {{"animation", "none"}}}}, 13.0);
  // "none" ended the run at 13, so this declaration starts a new one at 14, far from the recorded
  // 10.0015. The check below looks only after both passes and does not say which of them dropped
  // the override.
  collect_style_animations(store, {{3, {{"animation", "spin 2s"}}}}, 14.0);
  EXPECT_FALSE(store.overrides.contains(3));

  // No longer declared: dropped.
  store.overrides[3]["animation:spin"] = recorded(14.0);
  // The override was recorded at 14, the start of the current run, so a mismatched start cannot be
  // what removes it here; only the missing declaration can.
  collect_style_animations(store, {{3, {{"width", "1px"}}}}, 15.0);
  EXPECT_FALSE(store.overrides.contains(3));
}

TEST(StylePass, TransitionOverrideGoesWithItsTransition) {
  AnimationStore store;
  auto declare = [&](const char* opacity, double now) {
    collect_style_animations(store, {{4, {{"opacity", opacity}, {"transition", "opacity 1s"}}}}, now);
  };
  // The first pass only records opacity. The second sees 1 become 0 and starts a transition at
  // time 1, which is the start the override below records.
  declare("1", 0);
  declare("0", 1);
  ASSERT_TRUE(store.transitions[4].contains("opacity"));
  store.overrides[4]["transition:opacity"] = recorded(1, true);
  declare("0", 1.5);  // unchanged: the transition and its override stay
  EXPECT_TRUE(has_override(store, 4, "transition:opacity"));
  declare("0.5", 1.6);  // a newer transition replaces it, even a cancelled override goes
  EXPECT_FALSE(store.overrides.contains(4));
}

TEST(StylePass, EmptyDeclarationsKeepOnlyCancelledTransitionOverrides) {
  AnimationStore store;
  store.keyframes["spin"] = {};
  collect_style_animations(store, {{1, {{"animation", "spin 1s"}, {"opacity", "1"}, {"transition", "all 1s"}}}}, 0);
  collect_style_animations(store, {{1, {{"animation", "spin 1s"}, {"opacity", "0"}, {"transition", "all 1s"}}}}, 1);
  ASSERT_FALSE(store.transitions.empty());
  // Start 0 matches the animation's own start, so this entry goes because nothing is declared any
  // more, not because of its time.
  store.overrides[1]["animation:spin"] = recorded(0);
  store.overrides[1]["transition:opacity"] = recorded(1, false);
  // Node 2 is never declared in any pass and exists only in the overrides, so its entries show
  // that cleaning up also reaches nodes the other tables do not know.
  store.overrides[2]["transition:width"] = recorded(5, true);
  store.overrides[2]["transition:height"] = recorded(5, false);
  store.overrides[2]["short"] = recorded(5, true);   // looks up the empty property
  store.overrides[2]["shorter"] = recorded(5, false);

  collect_style_animations(store, {}, 2);
  EXPECT_TRUE(store.animations.empty());
  EXPECT_TRUE(store.transitions.empty());
  EXPECT_TRUE(store.previous_values.empty());
  EXPECT_FALSE(store.overrides.contains(1));
  ASSERT_TRUE(store.overrides.contains(2));
  // Of the four entries the two cancelled ones remain, "transition:width" and "short"; the two
  // that are not cancelled are gone.
  EXPECT_EQ(store.overrides[2].size(), 2u);
  EXPECT_TRUE(has_override(store, 2, "transition:width"));
  EXPECT_TRUE(has_override(store, 2, "short"));
}

TEST(StylePass, NodeThatLeavesLosesItsState) {
  AnimationStore store;
  // Node 2 declares no transition, yet its opacity is still recorded as a previous value, which
  // the last check relies on.
  collect_style_animations(store, {{1, {{"opacity", "1"}, {"transition", "opacity 1s"}}}, {2, {{"opacity", "1"}}}}, 0);
  collect_style_animations(store, {{1, {{"opacity", "0"}, {"transition", "opacity 1s"}}}, {2, {{"opacity", "1"}}}}, 1);
  ASSERT_TRUE(store.transitions.contains(1));
  // Node 1 is missing from the map altogether here, which stands for a node that left rather than
  // one whose declarations changed.
  collect_style_animations(store, {{2, {{"opacity", "1"}}}}, 2);
  EXPECT_FALSE(store.transitions.contains(1));
  EXPECT_FALSE(store.previous_values.contains(1));
  EXPECT_TRUE(store.previous_values.contains(2));
}

}  // namespace
}  // namespace animations
