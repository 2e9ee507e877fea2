/*
 * Checks the font metrics cache against a fake client that records each request, so the tests can
 * tell a cached answer from a fresh one. A lookup goes from the font text through parsing to the
 * client, and two budgets in the cache limit the parses and requests between refills. When a
 * budget is spent, the lookup returns 0 and calls the refill callback; the tests then call
 * font_cache_refill themselves to go on.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "css/font_metrics_cache.h"

namespace {

using css::FontMetrics;

// A client answering from a table; everything it was asked is recorded.
struct FakeClient {
  // Keyed by family, weight, italic and size; the float beside the metrics is what the lookup
  // returns, and 0 means refused.
  std::map<std::tuple<std::string, int, bool, float>, std::pair<FontMetrics, float>> answers;
  std::vector<std::string> asked;
  int refills = 0;

  css::FontMetricsRequest request() {
    // Captures this, so the returned function must not outlive the client.
    return [this](std::string_view family, std::int32_t weight, bool italic, float size, FontMetrics& out) {
      asked.push_back(std::string(family) + " " + std::to_string(weight) + (italic ? " i " : " n ") +
                      std::to_string(static_cast<int>(size)));
      auto it = answers.find({std::string(family), weight, italic, size});
      if (it == answers.end()) {
        out.ascent = 99;  // scribbled on, then refused
        return 0.0f;
      }
      out = it->second.first;
      return it->second.second;
    };
  }
  float lookup(css::FontMetricsCache& cache, std::string_view font, FontMetrics& out) {
    // The callback only counts. It does not refill the cache, which lets a test look at the state
    // between the call for a refill and the refill.
    return css::cached_font_metrics(cache, request(), [this] { ++refills; }, font, out);
  }
};

FontMetrics metrics(float a, float d, float ea = 0, float ed = 0) {
  FontMetrics m;
  m.ascent = a;
  m.descent = d;
  m.em_ascent = ea;
  m.em_descent = ed;
  return m;
}

TEST(FontMetricsCache, OneRequestPerTextAndTheEmBoxSplit) {
  FakeClient client;
  client.answers[{"sans-serif", 700, false, 16}] = {metrics(12, 4), 1};
  client.answers[{"sans-serif", 400, false, 16}] = {metrics(10, 3), 2};
  client.answers[{"serif", 400, true, 20}] = {metrics(10, 3, 15, 5), 3};
  css::FontMetricsCache cache;
  FontMetrics m;
  EXPECT_EQ(client.lookup(cache, "bold 16px sans-serif", m), 1);
  EXPECT_EQ(client.lookup(cache, "bold 16px sans-serif", m), 1);
  EXPECT_EQ(client.asked.size(), 1u);
  // 12 + 4 already equals the size of 16, so the split leaves both parts as they are.
  EXPECT_EQ(m.em_ascent, 12);
  EXPECT_EQ(m.em_descent, 4);
  EXPECT_EQ(client.lookup(cache, "16px sans-serif", m), 2);
  // Ascent 10 of a total 13 scales to 10 * 16 / 13, about 12.3077. The expected 12.3125 is the
  // nearest sixteenth, and together with 3.6875 it still makes exactly 16.
  EXPECT_EQ(m.em_ascent, 12.3125f);
  EXPECT_EQ(m.em_descent, 3.6875f);
  EXPECT_EQ(client.lookup(cache, "italic 20px serif", m), 3);  // the client's own em box stays
  EXPECT_EQ(m.em_ascent, 15);
  EXPECT_EQ(m.em_descent, 5);
  EXPECT_EQ(client.refills, 0);
}

TEST(FontMetricsCache, EmBoxSplitNeedsFiniteNonNegativeMetrics) {
  const float inf = std::numeric_limits<float>::infinity();
  // Infinite, negative and NaN metrics, and a sum of 0 that would be divided by, must leave the em
  // box at 0.
  for (FontMetrics m : {metrics(inf, 3), metrics(10, inf), metrics(-1, 3), metrics(0, 0),
                        metrics(std::numeric_limits<float>::quiet_NaN(), 1)}) {
    css::split_em_box(16, m);
    EXPECT_EQ(m.em_ascent, 0);
    EXPECT_EQ(m.em_descent, 0);
  }
  FontMetrics m = metrics(10, 3);
  css::split_em_box(0, m);
  EXPECT_EQ(m.em_ascent, 0);
}

TEST(FontMetricsCache, FailedTextsWaitForARefill) {
  FakeClient client;
  css::FontMetricsCache cache;
  FontMetrics m;
  EXPECT_EQ(client.lookup(cache, "20px serif", m), 0);
  EXPECT_EQ(m.ascent, 0);  // the refused answer's scribbles are cleared
  // The failure is remembered: the same text neither reaches the client again nor calls for a
  // refill.
  EXPECT_EQ(client.lookup(cache, "20px serif", m), 0);
  EXPECT_EQ(client.asked.size(), 1u);
  EXPECT_EQ(client.refills, 0);
  // Forgets the failure, so the next lookup asks the client again.
  css::font_cache_refill(cache);
  client.answers[{"serif", 400, false, 20}] = {metrics(15, 5), 1};
  EXPECT_EQ(client.lookup(cache, "20px serif", m), 1);
  EXPECT_EQ(client.asked.size(), 2u);
  EXPECT_EQ(m.ascent, 15);
}

TEST(FontMetricsCache, LongTextsAndSpentBudgetsAskForARefill) {
  FakeClient client;
  css::FontMetricsCache cache;
  FontMetrics m;
  // One character over the limit of 512. The text is turned away before parsing, so the budget
  // below is still whole and the client was not asked.
  EXPECT_EQ(client.lookup(cache, std::string(513, 'x'), m), 0);
  EXPECT_EQ(client.refills, 1);
  EXPECT_TRUE(client.asked.empty());
  EXPECT_EQ(cache.parse_budget, 64);

  // 64 requests, each of a new text and each answered: the 65th new text finds no parse budget.
  for (int i = 1; i <= 64; ++i) client.answers[{"f", 400, false, static_cast<float>(i)}] = {metrics(1, 1), 1};
  for (int i = 1; i <= 64; ++i) ASSERT_EQ(client.lookup(cache, std::to_string(i) + "px f", m), 1) << i;
  EXPECT_EQ(client.lookup(cache, "65px f", m), 0);
  EXPECT_EQ(client.refills, 2);
  // A cached answer costs no budget, so it works even while none is left.
  EXPECT_EQ(client.lookup(cache, "7px f", m), 1);  // measured earlier: still answered
  EXPECT_EQ(client.asked.size(), 64u);

  // After the refill the 65th text is parsed; the map is full, so it empties and holds only that text.
  css::font_cache_refill(cache);
  client.answers[{"f", 400, false, 65}] = {metrics(1, 1), 1};
  EXPECT_EQ(client.lookup(cache, "65px f", m), 1);
  EXPECT_EQ(cache.fonts.size(), 1u);
  // 7px was thrown out when the map emptied, so it is requested once more: 64 + 1 + 1 = 66.
  EXPECT_EQ(client.lookup(cache, "7px f", m), 1);
  EXPECT_EQ(client.asked.size(), 66u);
  EXPECT_EQ(cache.fonts.size(), 2u);
}

TEST(FontMetricsCache, RequestBudgetIsSpentByRepeatedFailures) {
  FakeClient client;
  css::FontMetricsCache cache;
  FontMetrics m;
  // Parsing one text many times costs one parse; the failures cost requests only after refills.
  cache.request_budget = 1;
  cache.parse_budget = 2;
  // "a" uses up the one request and one of the two parses; its refusal is a plain failure and
  // calls for no refill.
  EXPECT_EQ(client.lookup(cache, "a", m), 0);
  EXPECT_EQ(client.lookup(cache, "b", m), 0);
  EXPECT_EQ(client.refills, 1);  // "b" parsed, but no request left
  EXPECT_EQ(client.asked.size(), 1u);
  css::font_cache_refill(cache);
  EXPECT_EQ(client.lookup(cache, "b", m), 0);
  EXPECT_EQ(client.asked.size(), 2u);
  // Still full after the lookup of "b", so its parse from before the refill was kept and not paid
  // for again.
  EXPECT_EQ(cache.parse_budget, 64);
}

TEST(FontMetricsCache, LookupsFromManyThreadsShareOneRequest) {
  FakeClient client;
  client.answers[{"sans-serif", 400, false, 12}] = {metrics(9, 3), 1};
  css::FontMetricsCache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      FontMetrics m;
      for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(client.lookup(cache, "12px sans-serif", m), 1);
        // Refills run between the lookups of other threads and must not drop a measured text: 200
        // lookups and 20 refills still make one request.
        if (i % 10 == 0) css::font_cache_refill(cache);
      }
    });
  // The request is recorded on one of these threads, so asked may be read only after they have all
  // ended.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(client.asked.size(), 1u);
}

}  // namespace
