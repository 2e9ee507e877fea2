/*
 * Checks how animation records are carried from one style pass to the next, how a record, a clock
 * time and a script's override turn into a progress, and how record and override enter the
 * change-detection hash. Times are in seconds. The matching tests take one store through
 * successive passes, so each step builds on the state the earlier ones left. The progress tests
 * work on records built by hand and need no store.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "animations/css_animation.h"
#include "animations/state_hash.h"
#include "animations/store.h"
#include "css/style_hash.h"

namespace animations {
namespace {

// Fields not set here keep their defaults. The hash test at the end spells some of them out: delay
// 0, direction "normal", fill "none", not paused.
CssAnimationDecl decl(std::string name, double duration) {
  CssAnimationDecl d;
  d.name = std::move(name);
  d.duration = duration;
  return d;
}

// One pass of matching for one node, replacing the store's animations.
void match(AnimationStore& store, std::int64_t node, const std::vector<CssAnimationDecl>& declared, double now) {
  // Old records are read from the store while new ones gather here, so the assignment has to come
  // after the matching. It also discards the records of every other node.
  std::map<std::int64_t, std::vector<CssAnimation>> fresh;
  match_css_animations(store, fresh, node, declared, now);
  store.animations = std::move(fresh);
}

TEST(CssAnimationMatching, KeepsChangesAndRestarts) {
  AnimationStore store;
  // An empty rule is enough for the start event to be queued; "ghost" below has no entry and gets
  // none.
  store.keyframes["spin"] = {};
  match(store, 1, {decl("spin", 1)}, 0);
  ASSERT_EQ(store.events.size(), 1u);
  EXPECT_EQ(store.events[0], (AnimationEvent{"spin", 1, 0, kAnimationStartEvent}));
  store.events.clear();

  // The same declaration keeps the record whole, its hash and run state too.
  CssAnimation& a = store.animations[1][0];
  // Values that matching the same declaration would not produce, so finding them afterwards proves
  // the record was carried over and not rebuilt.
  a.decl_hash = 77;
  a.run = {3, true};
  match(store, 1, {decl("spin", 1)}, 5);
  // Fetched again after each match, because replacing the map destroys the records that earlier
  // references point to.
  const CssAnimation& kept = store.animations[1][0];
  EXPECT_EQ(kept.decl_hash, std::optional<std::uint64_t>(77));
  EXPECT_EQ(kept.run.last_iteration, 3u);
  EXPECT_TRUE(kept.run.end_reported);
  EXPECT_EQ(kept.start_time, 0);

  // A changed duration keeps the start and the iteration, clears the rest.
  match(store, 1, {decl("spin", 2)}, 6);
  const CssAnimation& changed = store.animations[1][0];
  EXPECT_EQ(changed.start_time, 0);
  EXPECT_EQ(changed.run.last_iteration, 3u);
  // A set flag would keep the end under the new duration from being reported.
  EXPECT_FALSE(changed.run.end_reported);
  EXPECT_FALSE(changed.decl_hash);
  EXPECT_TRUE(store.events.empty());

  // Two declarations of one name both continue the first running record.
  match(store, 1, {decl("spin", 2), decl("spin", 3)}, 7);
  ASSERT_EQ(store.animations[1].size(), 2u);
  EXPECT_EQ(store.animations[1][1].start_time, 0);

  // A renamed animation starts at the pass time; no keyframes, no event.
  match(store, 1, {decl("ghost", 2)}, 8);
  ASSERT_EQ(store.animations[1].size(), 1u);
  EXPECT_EQ(store.animations[1][0].start_time, 8);
  EXPECT_TRUE(store.events.empty());
}

TEST(CssAnimationMatching, PausesAndResumes) {
  AnimationStore store;
  CssAnimationDecl paused = decl("a", 1);
  paused.paused = true;
  match(store, 2, {paused}, 3);  // new and paused: both times are the pass time
  EXPECT_EQ(store.animations[2][0].start_time, 3);
  EXPECT_EQ(store.animations[2][0].paused_at, std::optional<double>(3));

  match(store, 2, {decl("a", 1)}, 4);
  EXPECT_FALSE(store.animations[2][0].paused_at);
  // Paused at 3 and resumed at 4, which makes 1 s.
  EXPECT_EQ(store.animations[2][0].paused_total, 1);

  match(store, 2, {paused}, 5);
  EXPECT_EQ(store.animations[2][0].paused_at, std::optional<double>(5));
  CssAnimationDecl paused_longer = paused;
  paused_longer.duration = 9;
  match(store, 2, {paused_longer}, 6);  // still paused: the first pause time stays
  EXPECT_EQ(store.animations[2][0].paused_at, std::optional<double>(5));
  match(store, 2, {decl("a", 9)}, 7);
  // The second pause lasted from 5 to 7 and adds 2 s to the 1 s before it. Had the pass at 6 reset
  // the pause time, the total would be 2.
  EXPECT_EQ(store.animations[2][0].paused_total, 3);
  EXPECT_FALSE(store.animations[2][0].paused_at);
}

// The duration is 1 s throughout, so `at` less `delay` reads as iteration plus progress. An empty
// `expected` means the animation has no effect at that time.
struct ProgressCase {
  const char* direction;
  const char* fill;
  double iterations, delay, at;
  std::optional<double> expected;
};

TEST(CssAnimationProgress, PhasesDirectionsAndFills) {
  // At 1.25 "alternate" is 0.25 into iteration 1, which plays backwards: 0.75. Filling forwards
  // after 2.5 iterations freezes halfway, at 0.5; after 2 it shows the end of the last iteration,
  // 1, and not the start of a third. With "alternate" that last iteration is reversed and ends at
  // 0. The final row samples the exact end, which already counts as past it.
  const ProgressCase cases[] = {
      {"normal", "none", 2, 0, 0.25, 0.25},
      {"alternate", "none", 3, 0, 1.25, 0.75},
      {"alternate-reverse", "none", 3, 0, 1.25, 0.25},
      {"alternate-reverse", "none", 3, 0, 0.25, 0.75},
      {"reverse", "none", 1, 0, 0.25, 0.75},
      {"normal", "forwards", 2.5, 0, 5, 0.5},
      {"normal", "forwards", 2, 0, 5, 1},
      {"alternate", "forwards", 2, 0, 5, 0},
      {"normal", "both", 0, 0, 5, 1},  // a count of 0 shows the end
      {"normal", "backwards", 1, 0, 5, std::nullopt},
      {"normal", "backwards", 1, 1, 0.5, 0},
      {"reverse", "backwards", 1, 1, 0.5, 1},
      {"reversed", "both", 1, 1, 0.5, 1},  // the before phase only checks the prefix
      {"reversed", "both", 1, 1, 1.25, 0.25},
      {"Reverse", "backwards", 1, 1, 0.5, 0},
      {"normal", "forwards", 1, 1, 0.5, std::nullopt},
      {"normal", "none", 1, 0, 1, std::nullopt},
  };
  for (const ProgressCase& c : cases) {
    CssAnimation a;
    a.decl = decl("x", 1);
    a.decl.direction = c.direction;
    a.decl.fill_mode = c.fill;
    a.decl.iteration_count = c.iterations;
    a.decl.delay = c.delay;
    CssRunState run;
    std::optional<double> p = css_animation_progress({}, 1, a, run, nullptr, c.at);
    // Presence is compared first; the values are read only when both exist.
    EXPECT_EQ(p.has_value(), c.expected.has_value()) << c.direction << " " << c.fill << " at " << c.at;
    if (p && c.expected) {
      EXPECT_NEAR(*p, *c.expected, 1e-12) << c.direction << " " << c.fill << " at " << c.at;
    }
  }
}

TEST(CssAnimationProgress, RunStateAndEvents) {
  CssAnimation a;
  a.decl = decl("x", 0);  // counts as 0.0001 s
  a.decl.iteration_count = 3;
  CssRunState run;
  std::vector<AnimationEvent> events;
  // 0.00015 / 0.0001 = 1.5, which is halfway through iteration 1.
  EXPECT_NEAR(*css_animation_progress({}, 4, a, run, &events, 0.00015), 0.5, 1e-9);
  EXPECT_EQ(run.last_iteration, 1u);
  EXPECT_FALSE(css_animation_progress({}, 4, a, run, &events, 1));
  EXPECT_FALSE(css_animation_progress({}, 4, a, run, &events, 2));
  // Three samples, two events: the second sample past the end does not report it again.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, kAnimationEndEvent);
  // The elapsed time is the whole active time, 3 * 0.0001 s, and not the 1 s at which the end was
  // noticed.
  EXPECT_NEAR(events[1].elapsed, 0.0003, 1e-15);

  // Without a queue the run state still moves.
  CssRunState quiet;
  EXPECT_FALSE(css_animation_progress({}, 4, a, quiet, nullptr, 1));
  EXPECT_TRUE(quiet.end_reported);

  // Past the iteration cap: the index stays at the cap, the progress within 0..1.
  CssAnimation endless;
  endless.decl = decl("e", 1);
  endless.decl.iteration_count = std::numeric_limits<double>::infinity();
  endless.decl.direction = "alternate";
  CssRunState far;
  std::optional<double> p = css_animation_progress({}, 4, endless, far, nullptr, 3e9 + 0.25);
  EXPECT_EQ(far.last_iteration, kIterationCap);
  ASSERT_TRUE(p);
  // Doubles near 3e9 lie about 4.8e-7 apart, so the tolerance has to be far wider than the 1e-12
  // used above.
  EXPECT_NEAR(*p, 0.25, 1e-6);  // the capped index is even, so alternate does not reverse it
}

TEST(CssAnimationProgress, ScriptOverrides) {
  CssAnimation a;
  a.decl = decl("spin", 10);
  a.decl.delay = 1;
  a.start_time = 100;
  // It does count for node 4 in the last check: local time stops at 101 - 100 = 1 s, the delay is
  // just over, and the progress is 0 although the clock says 500.
  a.paused_at = 101;  // unused when an override exists
  std::map<std::int64_t, OverrideMap> overrides;
  CssRunState run;
  overrides[3]["animation:spin"].hold_time = 6;
  // (6 - 1) / 10 = 0.5: the delay still comes off the held time, and the clock at 500 plays no
  // part.
  EXPECT_DOUBLE_EQ(*css_animation_progress(overrides, 3, a, run, nullptr, 500), 0.5);
  AnimationOverride& o = overrides[3]["animation:spin"];
  o.hold_time.reset();
  o.start_time = 200;
  o.playback_rate = 2;
  // (203 - 200) * 2 = 6 s of local time, the same point as the held 6 above. The record's own
  // start of 100 is not used.
  EXPECT_DOUBLE_EQ(*css_animation_progress(overrides, 3, a, run, nullptr, 203), 0.5);
  o.start_time.reset();  // a missing start counts as now: local time 0, inside the delay
  EXPECT_FALSE(css_animation_progress(overrides, 3, a, run, nullptr, 203));
  // Cancelling wins over the hold time set next, which alone would give 0.5 again.
  o.cancelled = true;
  o.hold_time = 6;
  EXPECT_FALSE(css_animation_progress(overrides, 3, a, run, nullptr, 203));
  // Another node's, or another name's, override does not apply.
  EXPECT_DOUBLE_EQ(*css_animation_progress(overrides, 4, a, run, nullptr, 500), 0.0);
}

// Iterations count from 0, so "alternate" reverses the odd ones and "alternate-reverse" the even
// ones. The match is case-sensitive, and unmatched text plays forwards.
TEST(CssAnimationDirection, ExactTexts) {
  EXPECT_TRUE(animation_direction_reversed("reverse", 4));
  EXPECT_FALSE(animation_direction_reversed("Reverse", 1));
  EXPECT_FALSE(animation_direction_reversed("alternate", 0));
  EXPECT_TRUE(animation_direction_reversed("alternate", 1));
  EXPECT_FALSE(animation_direction_reversed("alternate", 2));
  EXPECT_TRUE(animation_direction_reversed("alternate-reverse", 0));
  EXPECT_FALSE(animation_direction_reversed("alternate-reverse", 1));
  EXPECT_FALSE(animation_direction_reversed("normal", 1));
}

TEST(AnimationStateHash, FoldsDeclarationsAndOverrides) {
  CssAnimation a;
  a.decl = decl("spin", 2);
  a.decl.timing_function = "linear";
  a.decl.iteration_count = std::numeric_limits<double>::infinity();
  a.start_time = 1.5;
  a.paused_total = 0.25;
  std::uint64_t folded = css::kStyleHashBasis;
  fold_animation_declaration(a, folded);
  std::uint64_t manual = css::kStyleHashBasis;
  // Each field is hashed as text, and their order is part of the result. "1.75" is the start of
  // 1.5 plus the 0.25 paused.
  for (const char* field : {"spin", "1.75", "2", "linear", "0", "0", "normal", "none", "0"}) {
    css::css_hash_text(field, manual);
  }
  EXPECT_EQ(folded, manual);  // infinity goes in as css_format_number writes it, "0"

  OverrideMap overrides;
  // An arbitrary nonzero start, which shows that a missing map and a missing key both leave the
  // state alone.
  std::uint64_t state = 7;
  fold_animation_override(nullptr, state, "animation:", "spin");
  fold_animation_override(&overrides, state, "animation:", "spin");
  EXPECT_EQ(state, 7u);
  AnimationOverride& o = overrides["animation:spin"];
  o.recorded_start = 2;
  o.hold_time = 0.5;
  o.playback_rate = -1;
  o.cancelled = true;
  fold_animation_override(&overrides, state, "animation:", "spin");
  std::uint64_t expected = 7;
  // The recorded start is hashed ahead of the start time. The first "-1" stands for the start
  // time, which was never set; the second is the playback rate.
  for (const char* field : {"animation:spin", "2", "-1", "0.5", "-1", "1"}) css::css_hash_text(field, expected);
  EXPECT_EQ(state, expected);
}

}  // namespace
}  // namespace animations
