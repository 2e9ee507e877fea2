/*
 * Drives emit_size_events() with hand-made layouts and compares the JSON records it appends.
 * Widget keeps its SizeTracker across calls, and that is what lets a later emit() see a change
 * against an earlier one. layout() bumps the serial, fills the boxes and calls emit(); tests that
 * change a single input call emit() directly. Height changes show up as a "resize" object in the
 * size record and in the tracker's resize_counter, so the expectations depend on which layouts
 * came before.
 */
#include "helper/size_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace helper {
namespace {

struct Box {
  std::uint64_t node;
  float top, bottom;
};

// A widget whose layouts are given as lists of boxes; the clock is in seconds.
struct Widget {
  SizeInputs in;
  SizeTracker tracker;
  PointerRecord pointer;
  std::vector<ItemRect> rects;
  double now = 100;

  // The two lambdas capture this, so a Widget has to stay where it was built: pass it by reference
  // and do not copy it.
  Widget() {
    in.width = 300;
    in.device_pixel_ratio = 2;
    in.resize_tracking = true;
    in.pointer = &pointer;
    in.clock_ms = [this] { return now * 1000; };
    in.item_rect = [this](std::uint32_t i) { return rects[i]; };
  }

  // A new layout of the content height with these boxes; returns the events.
  std::vector<sandbox::JsonValue> layout(float content, std::vector<Box> boxes, std::optional<double> height = {}) {
    ++in.layout_serial;
    in.content_height = content;
    in.height = height ? *height : std::ceil(content);
    rects.clear();
    in.node_boxes.clear();
    for (const Box& b : boxes) {
      // The index is rects.size() before the push, so the first box gets 0; item_rect reads
      // rects[i] unchecked and relies on this pairing.
      in.node_boxes.emplace_back(b.node, static_cast<std::uint32_t>(rects.size()));
      rects.push_back({0, b.top, 100, b.bottom - b.top});
    }
    return emit();
  }
  std::vector<sandbox::JsonValue> emit() {
    std::vector<sandbox::JsonValue> events;
    emit_size_events(in, tracker, &events);
    return events;
  }
};

std::string text(const std::vector<sandbox::JsonValue>& events) {
  std::string s;
  for (const auto& e : events) s += sandbox::json_to_string(e);
  return s;
}

const sandbox::JsonValue* resize_of(const std::vector<sandbox::JsonValue>& events) {
  return events.empty() ? nullptr : sandbox::json_object_get(events[0], "resize");
}

TEST(SizeEvents, RecordsAndTheFirstResize) {
  Widget w;
  w.in.inner_height = 50;
  EXPECT_EQ(text(w.emit()), R"({"type":"size","width":300,"height":0,"innerWidth":300,"innerHeight":50,"dpr":2})");
  EXPECT_EQ(text(w.emit()), "");  // nothing changed
  EXPECT_EQ(text(w.layout(10.5f, {{7, 0, 10.5f}})),
            R"({"type":"size","width":300,"height":11,"innerWidth":300,"innerHeight":50,"dpr":2})");
  EXPECT_EQ(text(w.layout(12.25f, {{7, 0, 12.25f}})),
            R"({"type":"size","width":300,"height":13,"innerWidth":300,"innerHeight":50,"dpr":2,)"
            R"("resize":{"oldHeight":10.5,"newHeight":12.25,"unchangedTop":10.5,"unchangedBottom":10.5,)"
            R"("keepsBottom":false}})");
  // The same size again: no record, and the resize was reported already.
  EXPECT_EQ(text(w.layout(12.25f, {{7, 0, 12.25f}})), "");
  w.in.width = 200;
  EXPECT_EQ(resize_of(w.emit()), nullptr);
}

TEST(SizeEvents, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(Widget&)> run;
    bool resized;
  };
  const Case cases[] = {
      {"rounded-up height unchanged", [](Widget& w) {
         // 10.2 and 10.6 both round up to 11, so this is no resize; in the next case 10.8 and 11.2
         // round to 11 and 12 and count as one.
         w.layout(10.2f, {});
         w.layout(10.6f, {});
       }, false},
      {"rounded-up height changed", [](Widget& w) {
         w.layout(10.8f, {});
         w.layout(11.2f, {});
       }, true},
      {"no resize against the first layout", [](Widget& w) { w.layout(30, {}); }, false},
      {"tracking off", [](Widget& w) {
         w.in.resize_tracking = false;
         w.layout(10, {});
         w.layout(30, {});
       }, false},
      {"non-finite content height", [](Widget& w) {
         w.layout(10, {});
         // The height is given as 0 because ceil would keep the infinity. The 30 that follows is
         // no resize either, so the earlier 10 is not kept across the infinite layout.
         w.layout(std::numeric_limits<float>::infinity(), {}, 0);
         w.layout(30, {});
       }, false},
      {"layout lost", [](Widget& w) {
         w.layout(10, {});
         ++w.in.layout_serial;
         w.in.content_height.reset();
         w.in.height = 0;
         w.emit();  // the new height is 0
       }, true},
  };
  for (const Case& c : cases) {
    Widget w;
    c.run(w);
    EXPECT_EQ(w.tracker.resize_counter != 0, c.resized) << c.name;
  }
}

TEST(SizeEvents, OnlyTheLaterOfTwoResizesIsAttached) {
  Widget w;
  w.layout(10, {});
  EXPECT_EQ(text(w.layout(20, {}, 10)), "");  // a resize, but the size record is unchanged
  // The resize from 10 to 20 was left without a record and this one replaces it, so oldHeight is
  // 20 and not 10, while the counter still reaches 2.
  const auto events = w.layout(30, {});
  ASSERT_NE(resize_of(events), nullptr);
  EXPECT_EQ(sandbox::json_to_string(*resize_of(events)),
            R"({"oldHeight":20,"newHeight":30,"unchangedTop":20,"unchangedBottom":20,"keepsBottom":false})");
  EXPECT_EQ(w.tracker.resize_counter, 2u);
}

TEST(SizeEvents, BoxesIgnoredAndRepeated) {
  Widget w;
  w.layout(20, {{1, 0, 10}, {2, 10, 20}});
  // Node 2 listed twice keeps its first box; node 3's empty box is ignored.
  w.in.node_boxes = {{3, 0}, {2, 1}, {2, 2}};
  // Index 1 gives node 2 the span 10 to 20; its second listing, index 2, would give 0 to 30.
  // layout() is bypassed here, so the serial and both heights are set by hand.
  w.rects = {{0, 5, 0, 0}, {0, 10, 100, 10}, {0, 0, 100, 30}};
  ++w.in.layout_serial;
  w.in.content_height = 30;
  w.in.height = 30;
  const auto events = w.emit();
  ASSERT_NE(resize_of(events), nullptr);
  // Node 1 went away: the unchanged top stops at its top (0); node 2 kept (10, 20), so
  // its distance from the bottom grew by 10 and the unchanged bottom is 0.
  EXPECT_EQ(sandbox::json_to_string(*resize_of(events)),
            R"({"oldHeight":20,"newHeight":30,"unchangedTop":0,"unchangedBottom":0,"keepsBottom":false})");
  EXPECT_EQ(w.tracker.boxes.size(), 1u);
  EXPECT_EQ(w.tracker.boxes.at(2), (std::pair<float, float>{10, 20}));
}

// Three boxes; the middle one grows by 10: both unchanged regions are 20 of the old 30.
const std::vector<Box> kBefore = {{1, 0, 10}, {2, 10, 20}, {3, 20, 30}};
// Node 3's top moves from 20 to 30, so the top region ends at 20. Node 1's bottom goes from 20 to
// 30 above the content's end, so the bottom region is 30 - 10 = 20.
const std::vector<Box> kAfter = {{1, 0, 10}, {2, 10, 30}, {3, 30, 40}};

TEST(SizeEvents, KeepsBottomRules) {
  struct Case {
    const char* name;
    std::function<void(Widget&)> set;
    bool keeps_bottom;
    // When the bottom is kept, y moves by the growth of 40 - 30 = 10 (25 becomes 35, 90 becomes
    // 100); otherwise it stays. A 0 here means that y is not checked.
    double pointer_y_after;
    // Mapped needs a node that has a box and a pointer younger than 1.5 s: node 9 has no box, and
    // a time of 98.5 against the clock's 100 is just too old.
    bool mapped;
  };
  const Case cases[] = {
      {"old pointer, equal regions", [](Widget&) {}, false, 0, false},
      {"old pointer, bottom preferred", [](Widget& w) { w.in.bottom_preferred = true; }, true, 10, false},
      {"mapped pointer moving with the change", [](Widget& w) { w.pointer = {3, 25, 99.5}; }, true, 35, true},
      {"mapped pointer above the change", [](Widget& w) { w.pointer = {1, 5, 99.5}; }, false, 5, true},
      {"mapped pointer offset capped at the box", [](Widget& w) { w.pointer = {3, 90, 99.5}; }, true, 100, true},
      {"recent unmapped pointer low", [](Widget& w) { w.pointer = {9, 25, 99}; }, true, 35, false},
      {"recent unmapped pointer high", [](Widget& w) { w.pointer = {9, 15, 99}; }, false, 15, false},
      {"pointer exactly 1.5 s old", [](Widget& w) { w.pointer = {3, 25, 98.5}; }, false, 25, false},
  };
  for (const Case& c : cases) {
    Widget w;
    c.set(w);
    w.layout(30, kBefore);
    const auto events = w.layout(40, kAfter);
    const auto* r = resize_of(events);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(sandbox::json_object_get(*r, "keepsBottom")->as_bool(), c.keeps_bottom) << c.name;
    EXPECT_EQ(sandbox::json_object_get(*r, "pointerFrom") != nullptr, c.mapped) << c.name;
    EXPECT_EQ(sandbox::json_object_get(*r, "unchangedTop")->as_number(), 20) << c.name;
    EXPECT_EQ(sandbox::json_object_get(*r, "unchangedBottom")->as_number(), 20) << c.name;
    if (c.pointer_y_after != 0) {
      EXPECT_EQ(w.pointer.y, c.pointer_y_after) << c.name;
    }
  }
}

TEST(SizeEvents, RecentResizeRepeatsSmallChanges) {
  // The first resize keeps the bottom (a mapped pointer moved with it).
  Widget w;
  w.pointer = {3, 25, 99.5};
  w.layout(30, kBefore);
  ASSERT_TRUE(sandbox::json_object_get(*resize_of(w.layout(40, kAfter)), "keepsBottom")->as_bool());
  // Decided afresh, the steps below would not keep the bottom, so a true there can only come from
  // the repeated decision.
  w.pointer = {1, 5, 0};  // an old pointer from now on
  struct Step {
    double dt;
    float content;
    bool keeps_bottom;
  };
  // Within 0.15 s a change of at most 1.5 repeats the decision; later ones are decided afresh.
  const Step steps[] = {{0.1, 41.2f, true}, {0.1, 41.2f + 1.5f, true}, {0.1, 50, false}, {0.2, 51.9f, false}};
  // Each step is timed from the resize before it: the second comes 0.2 s after the first
  // keeps-bottom resize but 0.1 s after the latest one, and still repeats it. Its change is the
  // full 1.5; the third, 42.7 to 50, is too large.
  for (const Step& s : steps) {
    w.now += s.dt;
    std::vector<Box> boxes = kAfter;
    boxes[2].bottom = s.content;
    const auto events = w.layout(s.content, boxes);
    ASSERT_NE(resize_of(events), nullptr) << s.content;
    EXPECT_EQ(sandbox::json_object_get(*resize_of(events), "keepsBottom")->as_bool(), s.keeps_bottom) << s.content;
  }
}

}  // namespace
}  // namespace helper
