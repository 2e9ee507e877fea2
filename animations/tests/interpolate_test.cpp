/*
 * Checks the sampling of one value between two texts and the cache of prepared plans behind it.
 * sample_effect answers the exact ends and non-finite progress without the cache, and otherwise
 * prepares a plan for the pair or reuses a stored one. The cache is bounded by plan count and by
 * key bytes, and the tests read its fields after sampling to see when it empties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "animations/interpolate.h"
#include "css/format.h"

namespace animations {
namespace {

TEST(PlanCache, APairOverTheKeyLimitIsRightButNeverStored) {
  InterpolationPlanCache cache;
  // The leading space keeps the filler apart from the number, so it is literal text that both ends
  // share.
  std::string pad = " " + std::string(4100, 'x');
  EXPECT_EQ(sample_effect(cache, "10px" + pad, "20px" + pad, 0.5), "15px" + pad);
  EXPECT_TRUE(cache.plans.empty());
  EXPECT_EQ(cache.key_bytes, 0u);
  // The same pair again is prepared afresh, with the same answer.
  EXPECT_EQ(sample_effect(cache, "10px" + pad, "20px" + pad, 0.25), "12.5px" + pad);
}

TEST(PlanCache, EmptiesWholeAtItsPlanCount) {
  InterpolationPlanCache cache;
  for (int i = 0; i < 2048; ++i) sample_effect(cache, std::to_string(i) + "px", "0px", 0.5);
  EXPECT_EQ(cache.plans.size(), 2048u);
  EXPECT_EQ(sample_effect(cache, "5px", "0px", 0.25), "3.75px");  // a hit adds nothing
  EXPECT_EQ(cache.plans.size(), 2048u);
  // A new pair arriving at a full cache clears it all first, then is stored, which leaves one
  // plan.
  EXPECT_EQ(sample_effect(cache, "9999px", "0px", 0.5), "4999.5px");
  EXPECT_EQ(cache.plans.size(), 1u);
}

TEST(PlanCache, EmptiesWholeAtItsKeyBytes) {
  InterpolationPlanCache cache;
  std::string pad(1900, 'y');
  std::size_t largest = 0;
  for (int i = 0; i < 200; ++i) {
    std::string start = std::to_string(i) + "px " + pad;
    EXPECT_EQ(sample_effect(cache, start, "0px " + pad, 0.5), css::css_format_number(i * 0.5, 4) + "px " + pad);
    ASSERT_LE(cache.key_bytes, InterpolationPlanCache::kKeyBytesLimit);
    // The peak is tracked because the cache empties along the way: 200 pairs at 68 to a filling
    // are 68 + 68 + 64, so the final size would not show the limit.
    largest = std::max(largest, cache.plans.size());
  }
  EXPECT_EQ(largest, 68u);  // 68 keys of about 3.8 KB fit in 262,144 bytes
}

TEST(SampleEffect, EndsAndNonFiniteProgress) {
  InterpolationPlanCache cache;
  EXPECT_EQ(sample_effect(cache, " 10px ", "20px", 0), " 10px ");
  EXPECT_EQ(sample_effect(cache, "10px", " 20px ", 1), " 20px ");
  EXPECT_EQ(sample_effect(cache, "10px", "20px", std::numeric_limits<double>::quiet_NaN()), "10px");
  EXPECT_EQ(sample_effect(cache, "10px", "20px", std::numeric_limits<double>::infinity()), "10px");
  EXPECT_TRUE(cache.plans.empty());  // answered without a plan
}

TEST(SampleEffect, UnpairedPlansFallBackEveryTime) {
  InterpolationPlanCache cache;
  // A stored empty plan, and a stored plan whose units do not fit, both take
  // the fallback on every sampling.
  for (double p : {0.25, 0.75}) {
    // Texts that cannot be paired switch at the half. Transforms with unlike units are faded
    // instead: at 0.25 the start is scaled to 10 * 0.75 = 7.5% and the end to 20 * 0.25 = 5px.
    EXPECT_EQ(sample_effect(cache, "auto", "1px 2px", p), p < 0.5 ? "auto" : "1px 2px");
    EXPECT_EQ(sample_effect(cache, "translate(10%)", "translate(20px)", p),
              p < 0.5 ? "translate(7.5%) translate(5px)" : "translate(2.5%) translate(15px)");
  }
  EXPECT_EQ(cache.plans.size(), 2u);
  std::size_t empty_plans = 0;
  for (const auto& [key, plan] : cache.plans) empty_plans += plan.has_value() ? 0 : 1;
  EXPECT_EQ(empty_plans, 1u);
  EXPECT_EQ(interpolation_fallback(" NONE ", "translateY(4px)", 0.5), "translateY(0px) translateY(2px)");
}

}  // namespace
}  // namespace animations
