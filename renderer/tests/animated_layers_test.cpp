/*
 * Loads small pages whose divs run CSS keyframes, ticks the renderer on a hand-set millisecond
 * clock, and checks the compositor layers that result. A page string goes in through the fixture's
 * ops, a frame tick turns the animations into entries of the layer map, and compose_layers or
 * layer_sample_at then shows where a layer is drawn at a given time. The clock has to be set
 * before ops and ticks, because start times are taken from it; layer windows and wake times count
 * in seconds. The last tests follow transition and animation events on their way to the script
 * instead.
 */
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "renderer/animated_styles.h"
#include "renderer/layers/layers.h"
#include "renderer/tests/renderer_fixture.h"

namespace renderer {
namespace {

using namespace test_support;

// A body with a style sheet and divs (id, parent, inline style).
std::string page(const std::string& sheet, const std::vector<std::tuple<int, int, std::string>>& divs) {
  // page_with_sheet takes a tag as well, so the tuples are widened with "div"; ids, parents and
  // order stay as given.
  std::vector<std::tuple<int, int, std::string, std::string>> elements;
  for (const auto& [id, parent, style] : divs) elements.emplace_back(id, parent, "div", style);
  return page_with_sheet(sheet, elements);
}

// Once constructed, the layers already exist: the clock stands at 100 ms, the page is loaded and
// one tick has run. layers() hands out the live map, so a reference taken from it must not outlive
// its entry.
struct Animated {
  Fixture f;
  explicit Animated(const std::string& sheet, const std::vector<std::tuple<int, int, std::string>>& divs,
                    double dpr = 1)
      : f(dpr) {
    f.clock = 100;
    f.ops(page(sheet, divs));
    f.r->frame_tick();
  }
  const LayerMap& layers() { return f.r->core().layer_map; }
};

TEST(AnimatedLayers, AnEndlessSlideIsSampledOverOnePeriodAndPlayedByTheCompositor) {
  // Without a from keyframe the slide starts at the element's own transform, here none, so tx runs
  // from 0 to 100 over the 2 s period.
  Animated a("@keyframes slide { to { transform: translateX(100px) } }",
             {{5, 3, "width:100px;height:40px;background:red;animation: slide 2s linear infinite"}});
  ASSERT_EQ(a.layers().size(), 1u);
  const Layer& l = a.layers().at(5);
  EXPECT_TRUE(l.periodic);
  EXPECT_EQ(l.window_length, 2);
  // Nine samples split the window into eight steps of 0.125.
  ASSERT_EQ(l.samples.size(), 9u);  // a straight motion needs no refinement
  EXPECT_FLOAT_EQ(l.samples.front().tx, 0);
  EXPECT_NEAR(l.samples.back().tx, 99.9999, 0.0002);  // the period's end, not the next start
  EXPECT_EQ(l.samples.back().t, 1);
  EXPECT_EQ(l.raster_scale, 1);
  // layer_sample_at takes seconds: 1 s into the 2 s window is half of the 100 px.
  EXPECT_NEAR(layer_sample_at(a.f.r->core(), 5, l.window_start + 1)->tx, 50, 0.01);
  // The document is not patched for what the layer plays.
  a.f.clock += 1000;
  // No tick runs before this composition, yet the layer has moved: the clock is 1000 ms further
  // on, half the period, so the x translation at index 4 is 50.
  const wire::PaintOutput p = a.f.r->compose_layers();
  ASSERT_EQ(p.units.size(), 3u);
  EXPECT_NEAR(p.units[0].transform[4], 50, 0.01);
  // A tick while the window runs asks for a composition; its damage is the layer's bounds.
  a.f.clock += 16;
  a.f.r->frame_tick();
  EXPECT_TRUE(a.f.r->fields().dirty[0]);
  const wire::PaintOutput q = a.f.r->compose_layers();
  // 1016 ms of 2000 is 0.508 of the way, hence 50.8 px.
  EXPECT_NEAR(q.units[0].transform[4], 50.8, 0.01);
  EXPECT_EQ(a.f.r->core().damage_rects,
            (std::vector<std::array<float, 4>>{{l.bounds_origin[0], l.bounds_origin[1], l.bounds_size[0], l.bounds_size[1]}}));
}

// The element under a point is hit where its layer draws it, not where it was laid out.
TEST(AnimatedLayers, TheElementUnderAPointIsWhereItsLayerDrawsIt) {
  Animated a("@keyframes slide { to { transform: translateX(100px) } }",
             {{5, 3, "width:100px;height:40px;background:red;animation: slide 2s linear infinite"}});
  ASSERT_EQ(a.layers().size(), 1u);
  const Layer& l = a.layers().at(5);
  a.f.clock = l.window_start * 1000 + 1000;  // halfway: drawn 50 px to the right
  // The box is laid out from x0 to x0 + 100 but drawn from x0 + 50 to x0 + 150, so offset 120 lies
  // in the drawn span alone and offset 20 in the laid-out span alone. y is the middle of the 40 px
  // height, which the slide leaves as it is.
  const float x0 = l.rect_origin[0], y = l.rect_origin[1] + 20;
  const auto at = [&](float x) {
    return text_of(a.f.host(R"({"type":"query","qid":1,"query":{"q":"elementFromPoint","x":)" + std::to_string(x) +
                            R"(,"y":)" + std::to_string(y) + "}}"));
  };
  EXPECT_EQ(at(x0 + 120), "{\"type\":\"result\",\"qid\":1,\"result\":5}\n");  // only the moved box is there
  EXPECT_EQ(at(x0 + 20), "{\"type\":\"result\",\"qid\":1,\"result\":3}\n");   // the body, where the box was laid out
}

TEST(AnimatedLayers, SamplesFollowTheMotionWithinTolerance) {
  struct Case {
    const char* keyframes;
    std::size_t min_samples, max_samples;
    float raster;
  };
  // A constant scale of 2.5 is also the raster scale, but 5 gives 3. A rotation does not stretch,
  // so it keeps 1. The full turn needs at least one sample beyond the nine even ones, since
  // straight lines between eighth turns would cut across the circle.
  const Case cases[] = {
      // A still animation: nine equal samples compress to three.
      {"to { transform: translateX(0px) }", 3, 3, 1},
      {"to { transform: rotate(360deg) }", 10, 1024, 1},
      {"from { transform: scale(2.5) } to { transform: scale(2.5) }", 3, 3, 2.5f},
      {"from { transform: scale(5) } to { transform: scale(5) }", 3, 3, 3},
      {"from { transform: rotate(45deg) } to { transform: rotate(45deg) }", 3, 3, 1},
  };
  for (const Case& c : cases) {
    Animated a(std::string("@keyframes k { ") + c.keyframes + " }",
               {{5, 3, "width:100px;height:40px;animation: k 1s linear infinite"}});
    // at() throws for an absent key, so the lookup is guarded and a failure names its case.
    ASSERT_TRUE(a.layers().contains(5)) << c.keyframes;
    const Layer& l = a.layers().at(5);
    EXPECT_GE(l.samples.size(), c.min_samples) << c.keyframes;
    EXPECT_LE(l.samples.size(), c.max_samples) << c.keyframes;
    EXPECT_FLOAT_EQ(l.raster_scale, c.raster) << c.keyframes;
    if (c.min_samples == 3 && c.max_samples == 3) {
      // A run of equal samples keeps its two ends: of t = 0, 0.125 and so on up to 0.875, the
      // first and the last remain, followed by the closing sample at 1.
      EXPECT_EQ(l.samples[1].t, 0.875f) << c.keyframes;
      EXPECT_EQ(l.samples[2].t, 1.0f) << c.keyframes;
    }
  }
  // Between refined samples a rotation stays within 0.05 px at the corners.
  Animated r("@keyframes k { to { transform: rotate(360deg) } }",
             {{5, 3, "width:100px;height:40px;animation: k 1s linear infinite"}});
  const Layer& l = r.layers().at(5);
  for (std::size_t i = 1; i < l.samples.size(); ++i) {
    // Sample times are fractions of the window, so the midpoint of two neighbours is scaled by the
    // length and shifted by the start to get seconds. Midway is about where interpolation strays
    // furthest from the true curve.
    const double mid = l.window_start + l.window_length * (l.samples[i - 1].t + l.samples[i].t) / 2;
    const LayerSample s = *layer_sample_at(r.f.r->core(), 5, mid);
    const double turn = (mid - l.window_start) / l.window_length * 2 * std::numbers::pi;
    // In a rotation matrix a is the cosine of the angle. The corners lie about 54 px from the
    // centre, so 0.05 px there is roughly 0.001 in a, which is within the 0.002 allowed here.
    EXPECT_NEAR(s.a, std::cos(turn), 0.002) << i;
  }
}

TEST(AnimatedLayers, WhatGetsNoAnimatedLayer) {
  struct Case {
    const char* name;
    std::string sheet;
    std::vector<std::tuple<int, int, std::string>> divs;
    // Node ids in ascending order, because they are compared with the map's keys in iteration
    // order.
    std::vector<std::uint64_t> layered;
  };
  // The first two cases differ in the parent: a width animation changes layout and denies the
  // child its layer, while a colour animation leaves the child's layer in place.
  const std::string slide = "@keyframes slide { to { transform: translateX(10px) } } "
                            "@keyframes grow { to { width: 200px } } @keyframes tint { to { background-color: blue } }";
  const Case cases[] = {
      {"under a parent animating width",
       slide,
       {{5, 3, "width:100px;height:40px;animation: grow 1s infinite"},
        {7, 5, "width:10px;height:10px;animation: slide 1s infinite"}},
       {}},
      {"under a parent animating only its background colour",
       slide,
       {{5, 3, "width:100px;height:40px;animation: tint 1s infinite"},
        {7, 5, "width:10px;height:10px;animation: slide 1s infinite"}},
       {7}},
      {"transform and width at once", slide, {{5, 3, "width:100px;height:40px;animation: slide 1s infinite, grow 1s infinite"}}, {}},
      {"a paused animation", slide, {{5, 3, "width:100px;height:40px;animation: slide 1s infinite paused"}}, {}},
      {"two periods", slide + " @keyframes fade { to { opacity: 0 } }",
       {{5, 3, "width:100px;height:40px;animation: slide 1s infinite, fade 2s infinite"}},
       {}},
      {"a nested animated layer", slide,
       {{5, 3, "width:100px;height:40px;animation: slide 1s infinite"},
        {7, 5, "width:10px;height:10px;animation: slide 2s infinite"}},
       {5, 7}},
  };
  for (const Case& c : cases) {
    Animated a(c.sheet, c.divs);
    std::vector<std::uint64_t> got;
    for (const auto& [id, l] : a.layers()) got.push_back(id);
    EXPECT_EQ(got, c.layered) << c.name;
  }
}

TEST(AnimatedLayers, ANestedLayerNamesItsParentAndMovesWithIt) {
  Animated a("@keyframes slide { to { transform: translateX(10px) } }",
             {{5, 3, "width:100px;height:40px;animation: slide 1s linear infinite"},
              {7, 5, "width:10px;height:10px;animation: slide 2s linear infinite"}});
  ASSERT_EQ(a.layers().size(), 2u);
  // parent_node holds the node of the enclosing layer, with 0 for none.
  EXPECT_EQ(a.layers().at(7).parent_node, 5u);
  EXPECT_EQ(a.layers().at(5).parent_node, 0u);
  const Layer& parent = a.layers().at(5);
  // Half a second in, the parent has moved 5 px and the child's own 2 s slide 2.5 px. The child's
  // sample is the larger one only if the parent's movement is added, about 7.5 px in all.
  const double t = parent.window_start + 0.5;
  EXPECT_GT(layer_sample_at(a.f.r->core(), 7, t)->tx, layer_sample_at(a.f.r->core(), 5, t)->tx);
}

TEST(AnimatedLayers, ADelayedStartOnlyWakesTheFrameCycle) {
  Fixture f(1);
  f.clock = 10000;
  f.ops(page("@keyframes slide { to { transform: translateX(10px) } }",
             {{5, 3, "width:100px;height:40px;animation: slide 1s linear 2s infinite"}}));
  f.clock = 11000;
  f.r->frame_tick();
  EXPECT_TRUE(f.r->core().layer_map.empty());
  // The wake time is in seconds and counts the delay from the page load, not from the tick at 11
  // s: 10 + 2 = 12.
  EXPECT_DOUBLE_EQ(f.r->core().next_wake_time, 12);
  // Unchanged animations, width and layout count do not rebuild.
  const std::uint64_t signature = f.r->core().layer_signature;
  const std::uint64_t generation = f.r->core().layer_generation;
  // 11.1 s is still inside the delay, so nothing has started between the two ticks.
  f.clock = 11100;
  f.r->frame_tick();
  EXPECT_EQ(f.r->core().layer_signature, signature);
  EXPECT_EQ(f.r->core().layer_generation, generation);
}

TEST(AnimatedLayers, TheBudgetKeepsTheLastPainted256) {
  std::vector<std::tuple<int, int, std::string>> divs;
  // Ids 11 to 310 make 300 sibling spinners, 44 more than the budget.
  for (int id = 11; id <= 310; ++id) divs.emplace_back(id, 3, "width:10px;height:10px;animation: spin 1s linear infinite");
  Animated a("@keyframes spin { to { transform: rotate(360deg) } }", divs);
  ASSERT_EQ(a.layers().size(), 256u);
  // Siblings paint in tree order, so the first 44, ids 11 to 54, lose their layers and 310 - 256 +
  // 1 = 55 is the lowest id left.
  EXPECT_EQ(a.layers().begin()->first, 55u);
  EXPECT_EQ(a.layers().rbegin()->first, 310u);
}

TEST(AnimationEvents, TransitionEndsAndIterationsReachTheScript) {
  Fixture f(1);
  f.clock = 100;
  f.ops(page("@keyframes k { to { color: red } }",
             {{5, 3, "width:100px;height:40px;transition: opacity 0.3s linear"},
              {7, 3, "width:100px;height:40px;animation: k 0.1s linear infinite"}}));
  f.clock = 200;
  f.ops(R"([{"op":"style","id":5,"name":"opacity","value":"0"}])");
  // The tick has to come while the clock is still at 200: the transition starts here and its 0.3 s
  // end at 500. Without it the new opacity would first be seen at 500 and the transition would
  // only start there.
  f.r->frame_tick();  // node 7's animation wants frames: the batch's update runs in this one
  f.clock = 500;
  const std::string records = text_of(f.r->frame_tick());
  EXPECT_NE(records.find(R"({"type":"event","ev":{"type":"transitionend","targetId":5,"propertyName":"opacity",)"
                         R"("elapsedTime":0.3},"trusted":true})"),
            std::string::npos)
      << records;
  EXPECT_EQ(records.find("animationiteration"), std::string::npos);  // not listened
  f.host(R"({"type":"listen","types":["animationiteration"]})");
  // Iterations of 0.1 s counted from 100 ms put a boundary at 600, between the tick at 500 and
  // this one.
  f.clock = 650;
  EXPECT_NE(text_of(f.r->frame_tick()).find(R"("type":"animationiteration","targetId":7)"), std::string::npos);
}

TEST(AnimationEvents, AStoppedWidgetSendsNoneAndTheQueueEmpties) {
  animations::AnimationStore store;
  store.events.push_back({"slide", 5, 0, 0});
  std::vector<JsonValue> queued;
  // The queue is drained although nothing is sent. If the event stayed in the store, a later call
  // for a running widget could still deliver it.
  emit_animation_events(store, {}, true, queued);
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(store.events.empty());
}

}  // namespace
}  // namespace renderer
