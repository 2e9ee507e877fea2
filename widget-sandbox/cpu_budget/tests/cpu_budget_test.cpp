#include "widget-sandbox/cpu_budget/cpu_budget.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

// An admission as one comparable text: "allowed L" or "refused RETRY".
std::string admit(CpuBudget& b, std::string_view kind, double now) {
  const TaskAdmission a = check_task(b, kind, now);
  return a.allowed ? "allowed " + std::to_string(static_cast<int>(a.task_limit_ms))
                   : "refused " + std::to_string(static_cast<int>(a.retry_at_ms));
}

TEST(CpuBudget, BucketsAreATenthOfTheWindowAndAtLeastOneMillisecond) {
  EXPECT_EQ(make_cpu_budget(100, 1000, 0, 500).bucket_ms, 100);
  EXPECT_EQ(make_cpu_budget(1, 5, 0, 500).bucket_ms, 1);
  // Buckets of 1 ms over a 5 ms window: the charge is refused while its bucket
  // is among the last ten.
  CpuBudget b = make_cpu_budget(1, 5, 0, 500);
  charge(b, 1, 0);
  EXPECT_EQ(admit(b, "frame", 0), "refused 5");
  EXPECT_EQ(admit(b, "frame", 5), "refused 6");
  EXPECT_EQ(admit(b, "frame", 10), "allowed 500");
}

TEST(CpuBudget, ThreeQuotasInAFreshWindowCarryOneAndLoseOne) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  charge(b, 300, 0);
  EXPECT_EQ(window_use(b, 0), 100);
  EXPECT_EQ(b.carry_ms, 100);
  // The carried quota lands ten buckets on; nothing is left of the third.
  advance_window(b, 1000);
  EXPECT_EQ(window_use(b, 1000), 100);
  EXPECT_EQ(b.carry_ms, 0);
  advance_window(b, 2000);
  EXPECT_EQ(window_use(b, 2000), 0);
}

TEST(CpuBudget, CarryLandsTenBucketsAfterTheChargedOne) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  charge(b, 180, 200);  // bucket 2: 100 charged, 80 carried
  EXPECT_EQ(admit(b, "frame", 250), "refused 1200");
  EXPECT_EQ(admit(b, "event", 250), "allowed 500");
  EXPECT_EQ(admit(b, "frame", 1150), "refused 1200");
  EXPECT_EQ(b.carry_ms, 80);
  EXPECT_EQ(admit(b, "frame", 1250), "allowed 500");
  EXPECT_EQ(window_use(b, 1250), 80);
  EXPECT_EQ(b.carry_ms, 0);
}

TEST(CpuBudget, ALateCallWorksThroughThePassedBuckets) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  charge(b, 180, 0);
  advance_window(b, 2550);  // bucket 25: buckets 1 to 20 are worked through
  EXPECT_EQ(b.slot_start[0], 1000);
  EXPECT_EQ(b.slot_used[0], 80);
  EXPECT_EQ(b.carry_ms, 0);
  EXPECT_EQ(b.last_bucket, 25);
  EXPECT_EQ(admit(b, "frame", 2550), "allowed 500");
}

TEST(CpuBudget, OnlyTheSixKindsAreThrottledExactly) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  charge(b, 100, 0);
  for (const char* kind : {"bridge", "resize", "frame", "theme", "timer", "viewport"})
    EXPECT_EQ(admit(b, kind, 10), "refused 1000") << kind;
  for (const char* kind : {"timers", "Frame", "event", "visibility", "activation:3", ""})
    EXPECT_EQ(admit(b, kind, 10), "allowed 500") << kind;
}

TEST(CpuBudget, RefusalWithOnlyCarriedUseRetriesOneBucketLater) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  b.carry_ms = 100;
  b.last_bucket = 3;
  const TaskAdmission a = check_task(b, "timer", 350);
  EXPECT_FALSE(a.allowed);
  EXPECT_EQ(a.task_limit_ms, 0);
  EXPECT_EQ(a.retry_at_ms, 450);
}

TEST(CpuBudget, AWrappedSlotIsResetBeforeItIsCharged) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  charge(b, 50, 0);
  charge(b, 30, 1000);  // bucket 10 shares slot 0 with bucket 0
  EXPECT_EQ(b.slot_start[0], 1000);
  EXPECT_EQ(b.slot_used[0], 30);
  EXPECT_EQ(window_use(b, 1000), 30);
}

TEST(CpuBudget, BucketNumbersOfAnySizeFindTheirSlot) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  charge(b, 10, -250);  // bucket -3 is in slot 7
  EXPECT_EQ(b.slot_start[7], -300);
  EXPECT_EQ(b.slot_used[7], 10);
  // Bucket numbers far past every integer type: no cast, no endless walk.
  charge(b, 150, 1e300);
  EXPECT_EQ(window_use(b, 1e300), 100);
  EXPECT_EQ(b.carry_ms, 50);
  EXPECT_FALSE(check_task(b, "frame", 1e300).allowed);
  advance_window(b, 3e300);
  EXPECT_EQ(b.carry_ms, 0);
  EXPECT_TRUE(check_task(b, "frame", 3e300).allowed);
}

TEST(CpuBudget, ThrottleStreakStartsContinuesAndRestartsAfterAGap) {
  CpuBudget b = make_cpu_budget(100, 1000, 0, 500);
  EXPECT_EQ(b.streak_start, -1);
  charge(b, 100, 0);
  EXPECT_EQ(admit(b, "event", 50), "allowed 500");
  EXPECT_EQ(b.streak_start, -1);  // allowed tasks leave it alone
  check_task(b, "frame", 100);
  EXPECT_EQ(b.streak_start, 100);
  check_task(b, "frame", 500);
  EXPECT_EQ(b.streak_start, 100);
  EXPECT_EQ(b.last_throttled, 500);
  charge(b, 100, 1500);
  check_task(b, "frame", 1500);  // a gap of exactly one window continues it
  EXPECT_EQ(b.streak_start, 100);
  charge(b, 100, 2550);
  check_task(b, "frame", 2600);  // 1100 ms after the last refusal
  EXPECT_EQ(b.streak_start, 2600);
  EXPECT_EQ(b.last_throttled, 2600);
}

TEST(CpuBudget, LayoutQueryLimitMessages) {
  EXPECT_EQ(limit_message("count", "frame"), "Layout query limit exceeded: more than 128 layout queries in one frame task");
  EXPECT_EQ(limit_message("time", "event"),
            "Layout query limit exceeded: host queries blocked the renderer for more than 1000 ms in one event task");
}

}  // namespace
}  // namespace sandbox
