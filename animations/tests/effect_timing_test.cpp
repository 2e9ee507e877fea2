/*
 * Checks how a script animation's time becomes a phase, an active time, an iteration and a
 * progress, and how easing functions answer inside and outside 0 to 1. Helpers build an animation
 * from plain numbers and an easing text, and the timing tests pass it to compute_effect_timing
 * with a time and a playing direction. The easing test calls evaluate_effect_easing directly, so a
 * wrong curve can be told from a wrong phase.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "animations/effect_timing.h"

namespace animations {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Parses with a cache of its own, so no case leans on what another parsed. A text that fails to
// parse is reported, and the default function is returned so the remaining cases still run.
TimingFunction easing(const std::string& text) {
  TimingFunctionCache cache;
  std::optional<TimingFunction> f = parse_timing_function(cache, text);
  EXPECT_TRUE(f) << text;
  return f.value_or(TimingFunction{});
}

ScriptAnimation timed(double duration, double iterations, double delay, std::string fill,
                      std::string direction = "normal", std::string easing_text = "linear") {
  ScriptAnimation a;
  a.duration = duration;
  a.iterations = iterations;
  a.delay = delay;
  a.fill = std::move(fill);
  a.direction = std::move(direction);
  a.easing = easing(easing_text);
  return a;
}

// A delay of 500 and two iterations of 1000 end at 500 + 2 * 1000 = 2500. The direction settles
// who owns that boundary: played forwards, 2500 is already after; played backwards, it is still
// active, at the end of iteration 1.
TEST(EffectTiming, PhasesFillsIterationsAndDirections) {
  struct Case {
    const char* name;
    ScriptAnimation a;
    double t;
    bool forwards;
    std::uint64_t state;
    bool before, after;
    double active, progress, iteration;
  };
  // Alternating at 1250 gives 1250 / 1000 = 1.25: iteration 1, a quarter done. Odd iterations run
  // in reverse, so progress is 1 - 0.25 = 0.75.
  const Case cases[] = {
      {"in the delay", timed(1000, 2, 500, "none"), 400, true, kNotInEffect, true, false, 0, 0, 0},
      {"first iteration", timed(1000, 2, 500, "none"), 1000, true, kInEffect, false, false, 500, 0.5, 0},
      {"past the end", timed(1000, 2, 500, "none"), 2500, true, kNotInEffect, false, true, 0, 0, 0},
      {"filled forwards", timed(1000, 2, 500, "forwards"), 3000, true, kInEffect, false, true, 2000, 1, 1},
      {"filled backwards", timed(1000, 2, 500, "both"), 0, true, kInEffect, true, false, 0, 0, 0},
      {"backwards without fill", timed(1000, 2, 500, "forwards"), 0, true, kNotInEffect, true, false, 0, 0, 0},
      {"endless, zero duration", timed(0, kInf, 0, "forwards"), 0, true, kInEffect, false, true, 0, 1, kInf},
      {"endless alternate plays forwards", timed(0, kInf, 0, "forwards", "alternate"), 10, true, kInEffect, false,
       true, 0, 1, kInf},
      {"endless reverse still reverses", timed(0, kInf, 0, "forwards", "reverse"), 10, true, kInEffect, false, true,
       0, 0, kInf},
      {"alternate, second iteration", timed(1000, 2, 0, "none", "alternate"), 1250, true, kInEffect, false, false,
       1250, 0.75, 1},
      {"alternate-reverse, first iteration", timed(1000, 2, 0, "none", "alternate-reverse"), 250, true, kInEffect,
       false, false, 250, 0.75, 0},
      {"backwards play at the before boundary", timed(1000, 2, 500, "none"), 500, false, kNotInEffect, true, false,
       0, 0, 0},
      {"backwards play at the after boundary", timed(1000, 2, 500, "none"), 2500, false, kInEffect, false, false,
       2000, 1, 1},
      {"forwards play at the after boundary", timed(1000, 2, 500, "none"), 2500, true, kNotInEffect, false, true, 0,
       0, 0},
      {"zero iterations", timed(1000, 0, 0, "both"), 0, true, kInEffect, false, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectTiming r = compute_effect_timing(c.a, true, c.forwards, c.t);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.before, c.before);
    EXPECT_EQ(r.after, c.after);
    EXPECT_DOUBLE_EQ(r.progress, c.progress);
    EXPECT_EQ(r.current_iteration, c.iteration);
    // Active time is compared only while the effect applies; the zero in the other rows is not
    // checked.
    if (c.state == kInEffect) {
      EXPECT_DOUBLE_EQ(r.active_time, c.active);
    }
  }
}

TEST(EffectTiming, IterationStartAndFractionalCounts) {
  ScriptAnimation a = timed(1000, 1, 0, "forwards");
  // At 250 the overall progress is 0.5 + 0.25 = 0.75. At 5000 the active time is held at 1000, so
  // it is 0.5 + 1 = 1.5: iteration 1, progress 0.5.
  a.iteration_start = 0.5;
  EffectTiming r = compute_effect_timing(a, true, true, 250);
  EXPECT_DOUBLE_EQ(r.progress, 0.75);
  EXPECT_EQ(r.current_iteration, 0);
  r = compute_effect_timing(a, true, true, 5000);  // ends half way into the second iteration
  EXPECT_DOUBLE_EQ(r.progress, 0.5);
  EXPECT_EQ(r.current_iteration, 1);
}

TEST(EffectTiming, StepsSeeTheBeforePhase) {
  ScriptAnimation a = timed(1000, 1, 500, "both", "normal", "steps(4, jump-start)");
  EXPECT_DOUBLE_EQ(compute_effect_timing(a, true, true, 0).progress, 0);  // before flag: no jump yet
  EXPECT_DOUBLE_EQ(compute_effect_timing(a, true, true, 500).progress, 0.25);
}

TEST(EffectTiming, UnresolvedTimes) {
  ScriptAnimation a = timed(1000, 1, 0, "both");
  EXPECT_EQ(compute_effect_timing(a, false, true, 0).state, kUnresolved);
  EXPECT_EQ(compute_effect_timing(a, true, true, kInf).state, kUnresolved);
  EXPECT_EQ(compute_effect_timing(a, true, true, std::nan("")).state, kUnresolved);
}

TEST(EffectEasing, StepsAndBezierExtension) {
  struct Case {
    const char* easing;
    bool before;
    double x, expected;
  };
  // Outside 0 to 1 a curve continues along its end tangent. For cubic-bezier(0.1, 0.2, 0.5, 1.5)
  // the last slope is (1 - 1.5) / (1 - 0.5) = -1, so x = 2 gives 1 - 1 = 0. The before flag
  // matters exactly on a step edge: 0.5 of four steps is step 2, and the flag takes it back to 1 /
  // 4.
  const Case cases[] = {
      {"steps(4, jump-end)", true, 0.5, 0.25},
      {"steps(4, jump-end)", false, 0.5, 0.5},
      {"steps(2, jump-none)", false, 1, 1},
      {"steps(2, jump-both)", false, 0.5, 2.0 / 3},
      {"steps(4, jump-end)", false, 1.5, 1.5},  // beyond 1 nothing caps it
      {"steps(4, jump-end)", false, -0.5, -0.5},
      {"ease", false, -0.5, -0.2},
      {"ease", false, 1.5, 1},
      {"cubic-bezier(0.1, 0.2, 0.5, 1.5)", false, 2, 0},
      {"cubic-bezier(0, 0, 0.5, 2)", false, -1, -4},  // x1 = 0 and y1 = 0: the second tangent
      {"cubic-bezier(0.5, 0, 1, 1)", false, 2, 3},     // x2 = 1 and y2 = 1: the first tangent
      {"linear", false, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(evaluate_effect_easing(easing(c.easing), c.before, c.x), c.expected, 1e-12)
        << c.easing << " at " << c.x << (c.before ? " before" : "");
  }
  // steps(1, jump-none) has no jump at all; the message reader refuses it,
  // the evaluation still answers.
  TimingFunction no_jumps;
  // The fields are set by hand to get past the parser. One step without a jump at either end
  // leaves 1 - 1 = 0 jumps, which cannot serve as a divisor.
  no_jumps.kind = 2;
  no_jumps.steps = 1;
  no_jumps.position = 3;
  EXPECT_EQ(evaluate_effect_easing(no_jumps, false, 0.7), 0.7);
  EXPECT_EQ(evaluate_effect_easing(no_jumps, false, 1.5), 1);
}

}  // namespace
}  // namespace animations
