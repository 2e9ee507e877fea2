#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "animations/timing.h"

namespace animations {
namespace {

TEST(TimingCache, KeysAreTheCallersExactText) {
  TimingFunctionCache cache;
  std::optional<TimingFunction> spaced = parse_timing_function(cache, " EASE-In ");
  std::optional<TimingFunction> plain = parse_timing_function(cache, "ease-in");
  ASSERT_TRUE(spaced && plain);
  EXPECT_EQ(*spaced, *plain);
  EXPECT_EQ(spaced->text, "ease-in");
  EXPECT_EQ(cache.entries.size(), 2u);
  EXPECT_TRUE(cache.entries.contains(" EASE-In "));
  // Refusals are cached too, and a hit answers the same.
  EXPECT_FALSE(parse_timing_function(cache, "steps(0)"));
  ASSERT_TRUE(cache.entries.contains("steps(0)"));
  EXPECT_FALSE(cache.entries.find("steps(0)")->second.has_value());
  EXPECT_FALSE(parse_timing_function(cache, "steps(0)"));
  EXPECT_EQ(cache.entries.size(), 3u);
}

TEST(TimingCache, TheTwoHundredFiftySeventhTextEmptiesTheCache) {
  TimingFunctionCache cache;
  for (int i = 1; i <= 256; ++i) ASSERT_TRUE(parse_timing_function(cache, "steps(" + std::to_string(i) + ")"));
  EXPECT_EQ(cache.entries.size(), 256u);
  // A hit does not count as a new text.
  ASSERT_TRUE(parse_timing_function(cache, "steps(1)"));
  EXPECT_EQ(cache.entries.size(), 256u);
  ASSERT_TRUE(parse_timing_function(cache, "steps(257)"));
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_TRUE(cache.entries.contains("steps(257)"));
}

TEST(TimingCache, LongTextsAreParsedButTheirBytesStayBounded) {
  TimingFunctionCache cache;
  // Over 4,096 bytes: parsed, never stored.
  std::string long_text = "cubic-bezier(0.1, 0.2, 0.3, 0.4" + std::string(5000, ' ') + ")";
  std::optional<TimingFunction> parsed = parse_timing_function(cache, long_text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, 1);
  EXPECT_DOUBLE_EQ(parsed->y2, 0.4);
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_EQ(cache.key_bytes, 0u);
  // Keys just under the length limit: the byte total never passes 262,144.
  for (int i = 0; i < 200; ++i) {
    std::string text = "steps(" + std::to_string(i + 1) + std::string(4000, ' ') + ")";
    ASSERT_TRUE(parse_timing_function(cache, text));
    ASSERT_LE(cache.key_bytes, TimingFunctionCache::kTimingKeyBytesLimit);
    ASSERT_TRUE(cache.entries.contains(text));
  }
  EXPECT_LT(cache.entries.size(), 66u);
}

TEST(TimingParse, LinearStopCountIsBounded) {
  TimingFunctionCache cache;
  std::string within = "linear(";
  for (int i = 0; i < 10000; ++i) within += "0.5,";
  within.back() = ')';
  std::optional<TimingFunction> f = parse_timing_function(cache, within);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stops.size(), 10000u);
  EXPECT_DOUBLE_EQ(f->stops[5000].first, 5000.0 / 9999.0);
  // A stop of two percentages adds two entries, and passes the bound.
  std::string beyond = within.substr(0, within.size() - 1) + ", 1 10% 20%)";
  EXPECT_FALSE(parse_timing_function(cache, beyond));
}

TEST(TimingEvaluate, DegenerateCurvesStayFinite) {
  TimingFunctionCache cache;
  // Flat slopes send Newton to the bisection; the result stays within range.
  for (const char* text : {"cubic-bezier(0, 1, 0, 1)", "cubic-bezier(1, 0, 1, 0)", "cubic-bezier(0.5, 5, 0.5, -5)"}) {
    TimingFunction f = *parse_timing_function(cache, text);
    for (double x = 0.01; x < 1; x += 0.07) {
      double y = evaluate_timing_function(f, x);
      EXPECT_TRUE(std::isfinite(y)) << text << " at " << x;
    }
  }
  TimingFunction points = *parse_timing_function(cache, "linear(0, 0.5 50%, 0.5 50%, 1)");
  EXPECT_DOUBLE_EQ(evaluate_timing_function(points, 0.5), 0.5);
  TimingFunction flat_end = *parse_timing_function(cache, "linear(0, 1 100%, 2 100%)");
  EXPECT_DOUBLE_EQ(evaluate_timing_function(flat_end, 3), 2);  // equal last inputs: the last output
}

}  // namespace
}  // namespace animations
