/*
 * Drives the animation sync and the whole check with fakes whose costly set the tests edit between
 * calls. The sync tests look at the tracker's entries, totals and peaks directly. The last test
 * goes through run_paint_check and compares the records it queues, so there the order of runs and
 * of reading the text matters.
 */
#include "paint/paint_animations.h"

#include <gtest/gtest.h>

#include "paint/paint_check.h"

namespace paint {
namespace {

// A costly set the test sets directly; the fingerprint follows the set.
struct FakeCostly final : CostlyAnimationSource {
  std::vector<CostlyAnimation> running;
  int full_lists = 0;
  std::uint64_t list_costly_animations(std::vector<CostlyAnimation>* list, double) override {
    std::uint64_t f = 0;
    // Summing makes the fingerprint independent of the order of the set, and an empty set gives 0.
    for (const CostlyAnimation& a : running) f += std::hash<std::string>()(costly_key_text(a)) ^ (a.node * 31) ^ a.backdrop;
    if (list) {
      // Counts the calls that asked for the list, which shows whether a sync went further than the
      // fingerprint.
      ++full_lists;
      *list = running;
    }
    return f;
  }
};

CostlyAnimation css(std::string name, std::uint64_t node, bool backdrop = false) {
  return {std::move(name), node, 0, 1, backdrop, 'a'};
}

TEST(PaintAnimations, KeyTextsNameTheAnimationByKind) {
  EXPECT_EQ(costly_key_text(css("fade", 7)), "a:fade");
  EXPECT_EQ(costly_key_text({"opacity", 7, 0, 1, false, 't'}), "t:opacity");
  // For kind 'w' the text comes from the number in the third field, not from the name, which is
  // empty here.
  EXPECT_EQ(costly_key_text({"", 7, -5, 1, false, 'w'}), "w:-5");
}

TEST(PaintAnimations, ARunningAnimationMakesItsBoxHeavyUntilItEnds) {
  PaintState s;
  FakeCostly source;
  source.running = {css("fade", 7)};
  EXPECT_FALSE(sync_paint_animations(s, source, 1));
  // Node 7's own box has the key 7 * 4 + 0 = 28.
  ASSERT_EQ(s.tracker.entries.count(28), 1u);
  const PaintEntry& e = s.tracker.entries.at(28);
  EXPECT_EQ(e.heavy, kUnclassified);
  ASSERT_EQ(e.items.size(), 1u);
  EXPECT_EQ(e.items[0].key, "a:fade");
  EXPECT_EQ(s.tracker.heavy_total, 1);
  EXPECT_EQ(s.tracker.backdrop_total, 0);

  // An unchanged set stops at the fingerprint.
  EXPECT_FALSE(sync_paint_animations(s, source, 2));
  EXPECT_EQ(source.full_lists, 1);
  EXPECT_EQ(s.tracker.heavy_total, 1);

  source.running.clear();
  // True tells that an animation has gone. The entry existed for its item alone, so it goes too,
  // and the total falls from 1 to 0 while the peak stays at 1.
  EXPECT_TRUE(sync_paint_animations(s, source, 3));
  EXPECT_TRUE(s.tracker.entries.empty());
  EXPECT_EQ(s.tracker.heavy_total, 0);
  EXPECT_EQ(s.tracker.heavy_peak, 1);
}

TEST(PaintAnimations, AClassifiedBoxKeepsItsOwnFlagsWhenItsAnimationEnds) {
  PaintState s;
  FakeCostly source;
  // Classifying the box first sets heavy to 0 instead of kUnclassified, which is why the entry
  // outlives its animation below.
  mark_paint_entry(s.tracker, 28, false, false);
  source.running = {css("glow", 7, true)};
  sync_paint_animations(s, source, 0);
  // A backdrop-filter animation counts in both totals.
  EXPECT_EQ(s.tracker.heavy_total, 1);
  EXPECT_EQ(s.tracker.backdrop_total, 1);
  source.running.clear();
  EXPECT_TRUE(sync_paint_animations(s, source, 1));
  ASSERT_EQ(s.tracker.entries.count(28), 1u);
  EXPECT_TRUE(s.tracker.entries.at(28).items.empty());
  EXPECT_EQ(s.tracker.heavy_total, 0);
  EXPECT_EQ(s.tracker.backdrop_total, 0);
  EXPECT_EQ(s.tracker.backdrop_peak, 1);
}

TEST(PaintAnimations, ResyncRebuildsTheItemsEvenWhenTheSetLooksUnchanged) {
  PaintState s;
  FakeCostly source;
  source.running = {css("fade", 7), {"", 9, -5, 1, false, 'w'}};
  sync_paint_animations(s, source, 0);
  EXPECT_EQ(s.tracker.heavy_total, 2);
  // The source still gives the same fingerprint, so without the resync flag the sync would stop
  // there and leave the totals at 0.
  s.tracker.entries.clear();  // as a sweep leaves it
  s.tracker.heavy_total = 0;
  s.policy.resync = true;
  EXPECT_FALSE(sync_paint_animations(s, source, 0));
  EXPECT_FALSE(s.policy.resync);
  EXPECT_EQ(s.tracker.heavy_total, 2);
  // Node 9's element box: 9 * 4 = 36.
  EXPECT_EQ(s.tracker.entries.at(36).items.at(0).key, "w:-5");
}

// The check's own side over a fake host without a document.
struct FakeHost final : PaintCheckHost {
  // One flag serves both set_paint_limited and check_blocked, so reaching the limit blocks the
  // runs after it. The null document gives the walk no boxes, which leaves the animations as the
  // sole source of the totals.
  FakeCostly costly;
  std::vector<sandbox::JsonValue> records;
  bool limited = false, reduced = false;
  int layer_builds = 0;
  std::uint64_t list_costly_animations(std::vector<CostlyAnimation>* list, double s) override {
    return costly.list_costly_animations(list, s);
  }
  bool check_blocked() const override { return limited; }
  double now_ms() override { return 1000; }
  const folia::Document* layout_document() override { return nullptr; }
  std::optional<float> promoted_layer_opacity(std::uint64_t) override { return std::nullopt; }
  void queue_record(sandbox::JsonValue r) override { records.push_back(std::move(r)); }
  void set_paint_limited() override { limited = true; }
  bool reduced_painting() const override { return reduced; }
  void start_reduced_painting() override { reduced = true; }
  void build_layers(double) override { ++layer_builds; }
  void after_paint_limit() override {}
  std::string text() {
    std::string out;
    for (const sandbox::JsonValue& r : records) out += sandbox::json_to_string(r) + "\n";
    // Emptying the records here means each comparison sees just what was queued since the previous
    // one.
    records.clear();
    return out;
  }
};

TEST(PaintCheck, AVanishedAnimationMakesTheCheckRecountAndCostlyAnimationsReachTheLimit) {
  PaintState s;
  FakeHost host;
  // Sixteen heavy boxes equal kHeavyLimit without passing it, so a report is expected but no limit
  // record.
  for (std::uint64_t n = 1; n <= 16; ++n) host.costly.running.push_back(css("fade", n));
  s.policy.reports = true;
  run_paint_check(s, host);
  EXPECT_EQ(host.text(), "{\"type\":\"paint\",\"heavy\":16,\"backdrop\":0}\n");
  const std::uint32_t generation = s.tracker.generation;
  host.costly.running.pop_back();
  run_paint_check(s, host);
  EXPECT_EQ(s.tracker.generation, generation + 1);  // the animation that went asked for a walk
  EXPECT_EQ(host.text(), "{\"type\":\"paint\",\"heavy\":15,\"backdrop\":0}\n");
  // The walk found no boxes, yet the running animations came back at once.
  EXPECT_EQ(s.tracker.entries.size(), 15u);

  // 15 + 2 = 17 passes the limit of 16. The report with the new total is queued ahead of the limit
  // record.
  host.costly.running.push_back(css("a", 40));
  host.costly.running.push_back(css("b", 41));
  run_paint_check(s, host);
  EXPECT_EQ(host.text(),
            "{\"type\":\"paint\",\"heavy\":17,\"backdrop\":0}\n"
            "{\"type\":\"limit\",\"code\":\"paint-limit\",\"count\":17}\n");
  EXPECT_TRUE(host.limited);
  EXPECT_TRUE(host.reduced);
  EXPECT_EQ(host.layer_builds, 1);
  // The host now answers that it is blocked, and another run adds no record.
  run_paint_check(s, host);
  EXPECT_EQ(host.text(), "");
}

}  // namespace
}  // namespace paint
