/*
 * Checks where a pointer lands and which event records follow from it. The layer hit test runs on
 * hand-made layers and callbacks, while tap order, event dispatch, long presses and gesture probes
 * run on a real Renderer with a small page. There the renderer asks a fake events port what is
 * wanted, pressed or tracked and hands it the finished records; the port writes them to a log that
 * the tests compare as text and empty between steps. The final test installs the port without
 * input handling instead. Time comes from a millisecond clock that the test sets.
 */
#include "renderer/input.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "document/testing/fake_client.h"
#include "renderer/tests/renderer_fixture.h"

namespace renderer {
namespace {

using sandbox::JsonValue;

// Hand-made layers with the fields the hit test reads.
struct TestLayer {
  // A higher order is painted later and therefore answers first.
  std::uint64_t paint_order = 0;
  // clip_origin and clip_size count only while clipped is set; a layer with background_position
  // set is not hit at all.
  bool background_position = false, clipped = false;
  // The default box of 100 x 40 at the origin contains the points the tests use most, such as (10,
  // 10), so a case needs to name only what differs.
  std::array<float, 2> clip_origin{}, clip_size{}, rect_origin{0, 0}, rect_size{100, 40};
};
// The defaults are the identity transform at full opacity, so a value-initialised sample draws the
// layer where it was laid out.
struct TestSample {
  // A point maps as x' = a*x + c*y + tx and y' = b*x + d*y + ty, and the determinant is a*d - b*c.
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, t = 0, opacity = 1;
};

// The maps stand in for the renderer's state, and at() runs one hit test over them. An id missing
// from samples is a layer without a sample; an id missing from answers is a subtree that was
// missed.
struct Layers {
  std::map<std::uint64_t, TestLayer> map;
  std::map<std::uint64_t, TestSample> samples;
  std::map<std::uint64_t, std::int64_t> answers;  // what each layered element's subtree hit gives
  std::vector<std::array<double, 3>> asked;       // (node, x, y) of each subtree hit
  std::int64_t at(double x, double y) {
    // Cleared on entry, so asked describes the latest hit test alone.
    asked.clear();
    // The result is the node hit, or 0 when no layer answers and the document has to be searched
    // instead.
    return hit_test_layers(
        map, x, y,
        [&](std::uint64_t node) -> std::optional<TestSample> {
          const auto it = samples.find(node);
          // The explicit optional gives both branches of the conditional a common type.
          return it == samples.end() ? std::nullopt : std::optional<TestSample>(it->second);
        },
        [&](std::uint64_t node, double lx, double ly) {
          // lx and ly arrive already mapped back through the layer's transform, so recording them
          // lets a test check the inverse mapping.
          asked.push_back({static_cast<double>(node), lx, ly});
          const auto it = answers.find(node);
          return it == answers.end() ? 0 : it->second;
        });
  }
};

TEST(LayerHitTest, TopmostVisibleInvertibleLayerUnderThePointAnswers) {
  Layers l;
  l.map[7] = {.paint_order = 2};
  l.map[9] = {.paint_order = 1};
  l.samples[7] = {};
  l.samples[9] = {};
  l.answers = {{7, 70}, {9, 90}};
  // Both layers cover (10, 10); order 2 beats order 1, so node 7's answer of 70 comes back.
  EXPECT_EQ(l.at(10, 10), 70);
  // Opacity 0 falls through to the layer below, and past every layer to the document (0).
  l.samples[7].opacity = 0;
  EXPECT_EQ(l.at(10, 10), 90);
  l.samples[9].opacity = 0;
  EXPECT_EQ(l.at(10, 10), 0);
  // A NaN opacity counts as invisible, just like 0.
  l.samples[9].opacity = std::nanf("");
  EXPECT_EQ(l.at(10, 10), 0);
  // A layer without a sample, or whose element subtree is missed, is passed over.
  l.samples.erase(9);
  l.samples[7].opacity = 1;
  l.answers.erase(7);
  EXPECT_EQ(l.at(10, 10), 0);
  // The single question went to node 7. Node 9, which has no sample, was passed over before its
  // subtree was asked.
  EXPECT_EQ(l.asked.size(), 1u);
}

TEST(LayerHitTest, APointIsMappedIntoTheLayersAnimatedPlace) {
  Layers l;
  l.map[5] = {.rect_origin = {8, 8}, .rect_size = {100, 40}};
  l.samples[5] = {.tx = 100};  // drawn 100 px to the right of its laid-out box
  l.answers[5] = 5;
  // Undoing the 100 px shift turns (118, 20) into (18, 20), which lies inside the box from (8, 8)
  // to (108, 48).
  EXPECT_EQ(l.at(118, 20), 5);
  ASSERT_EQ(l.asked.size(), 1u);
  EXPECT_EQ(l.asked[0][1], 18);
  EXPECT_EQ(l.asked[0][2], 20);
  // The laid-out place, where the layer is no longer drawn, is the document's.
  EXPECT_EQ(l.at(20, 20), 0);
  // (20, 20) maps back to (-80, 20), outside the box, so the subtree callback is not even called.
  EXPECT_TRUE(l.asked.empty());
  // Scaled by 2 about the origin: (60, 40) is (30, 20) of the box.
  l.samples[5] = {.a = 2, .d = 2};
  EXPECT_EQ(l.at(60, 40), 5);
  EXPECT_EQ(l.asked[0][1], 30);
}

TEST(LayerHitTest, SingularTransformsClipsAndBackgroundLayersAreNeverHit) {
  struct Case {
    const char* name;
    TestLayer layer;
    TestSample sample;
  };
  // An infinite a makes the determinant infinite, so there is no usable inverse.
  const float inf = INFINITY;
  // The shear case has no zero entry but still collapses: 1*2 - 2*1 = 0. The clip case spans x
  // from 50 to 100, which leaves out the tested x of 10.
  const Case cases[] = {
      {"det 0", {}, {.a = 0, .d = 0}},
      {"det 0 with a shear", {}, {.a = 1, .b = 2, .c = 1, .d = 2}},
      {"det not finite", {}, {.a = inf}},
      {"outside its clip", {.clipped = true, .clip_origin = {50, 0}, .clip_size = {50, 40}}, {}},
      {"a background-position layer", {.background_position = true}, {}},
      {"outside its box", {.rect_origin = {20, 20}}, {}},
  };
  for (const Case& c : cases) {
    Layers l;
    l.map[3] = c.layer;
    l.samples[3] = c.sample;
    // The subtree would answer 3 if asked, so a result of 0 can come only from the layer being
    // refused.
    l.answers[3] = 3;
    EXPECT_EQ(l.at(10, 10), 0) << c.name;
  }
  // The counterpart to the clip case: with the clip spanning x from 0 to 50 the same point is hit,
  // so being clipped does not rule a layer out by itself.
  Layers inside;
  inside.map[3] = {.clipped = true, .clip_origin = {0, 0}, .clip_size = {50, 40}};
  inside.samples[3] = {};
  inside.answers[3] = 3;
  EXPECT_EQ(inside.at(10, 10), 3);
}

TEST(LayerHitTest, EqualPaintOrdersGoTopmostByNodeId) {
  Layers l;
  // The largest id is neither first nor last in this list, so 12 wins by its value and not by its
  // place.
  for (std::uint64_t n : {4, 12, 8}) {
    l.map[n] = {.paint_order = 3};
    l.samples[n] = {};
    l.answers[n] = static_cast<std::int64_t>(n);
  }
  EXPECT_EQ(l.at(1, 1), 12);
}

// A scripted input handling behind the pointer services.
struct FakeEvents final : EventsPort {
  // Event types that count as listened to, whatever the target.
  std::set<std::string> wanted;
  std::vector<std::string> log;
  std::int32_t clicks = 0;
  PressRecord press;
  // pointer_track returns a pointer into this map, so what the renderer writes to a track, such as
  // long_press, can be read back here. A std::map keeps such pointers valid while other ids are
  // added.
  std::map<std::int32_t, PointerTrack> tracks;
  // Borrowed from the test; null stands for having no view.
  const sandbox::GestureTouchView* view = nullptr;

  void note_touch_start(const TouchStart& t) override {
    // Coordinates are cut to whole numbers to keep the log text short.
    log.push_back("touch " + std::to_string(static_cast<int>(t.x)) + "," + std::to_string(static_cast<int>(t.y)));
  }
  bool event_type_wanted(std::string_view type, std::int64_t) override { return wanted.contains(std::string(type)); }
  // The order of the json_set calls is the order of the keys in the log, and the expected strings
  // depend on it. Adding or moving a field changes those strings.
  JsonValue build_pointer_event_record(std::string_view type, std::int64_t target, const PointerEventFields& f,
                                       double x, double y) override {
    JsonValue e = JsonValue::object();
    sandbox::json_set_text(e, "type", type);
    sandbox::json_set_number(e, "target", static_cast<double>(target));
    sandbox::json_set_number(e, "clientX", f.client_x);
    sandbox::json_set_number(e, "button", f.button);
    sandbox::json_set_number(e, "buttons", f.buttons);
    sandbox::json_set_number(e, "movementX", f.movement_x);
    sandbox::json_set_number(e, "detail", f.detail);
    sandbox::json_set_number(e, "pointerId", f.pointer_id);
    sandbox::json_set_number(e, "origin", x);
    sandbox::json_set_number(e, "originY", y);
    return e;
  }
  // The record goes to the log and the output list stays untouched. A false gate adds "
  // cancelable" and a stopped widget adds " stopped", so both flags show up in the compared text.
  void queue_event_record(bool stopped, JsonValue event, std::vector<JsonValue>&, bool gate) override {
    log.push_back(sandbox::json_to_string(event) + (gate ? "" : " cancelable") + (stopped ? " stopped" : ""));
  }
  std::int32_t click_count() const override { return clicks; }
  PressRecord pressed() const override { return press; }
  PointerTrack* pointer_track(std::int32_t id) override {
    // Null means that the pointer has no tracking record.
    const auto it = tracks.find(id);
    return it == tracks.end() ? nullptr : &it->second;
  }
  void arbitrate_gesture(std::int32_t id, const PressRecord&, std::vector<JsonValue>&) override {
    log.push_back("arbitrate " + std::to_string(id));
  }
  const sandbox::GestureTouchView* touch_view() override { return view; }
};

// Nodes 3, 7 and 5 nest as body, padded div and inner div. The padding leaves a rim where node 7
// is hit but node 5 is not.
const char* const kPage =
    R"({"type":"ops","ops":[{"op":"el","id":3,"tag":"body","adopt":"body"},)"
    R"({"op":"el","id":7,"tag":"div","attrs":[["style","padding:10px;width:200px"]]},{"op":"ins","id":7,"parent":3},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:50px;height:20px"]]},{"op":"ins","id":5,"parent":7}]})";

struct Fixture {
  // Declared before the renderer, so it is destroyed after it; the renderer's end writes to this
  // client's sink.
  document::testing::FakeClient client;
  std::unique_ptr<Renderer> r;
  // Not owned: the renderer holds the port, and this pointer is valid as long as the renderer
  // keeps it.
  FakeEvents* events = nullptr;
  double clock = 0;

  Fixture() {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 1;
    init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
    r = std::make_unique<Renderer>(std::move(init));
    // The lambda captures this, so the fixture must stay where it was constructed.
    r->core().clock_override = [this] { return clock; };
    r->build_base_style_sheet();
    r->measured_update(true);
    auto port = std::make_unique<FakeEvents>();
    // The raw pointer has to be taken before the move, which leaves port null.
    events = port.get();
    r->set_events_port(std::move(port));
    r->handle_message(*sandbox::json_parse(kPage));
  }
  // Taking the log also empties it, so the next expectation sees only what happened since.
  std::vector<std::string> take_log() { return std::exchange(events->log, {}); }
};

TEST(PointerInput, ThePointHitsTheElementDrawnThere) {
  Fixture f;
  // The body's content starts at (12, 8), the outer div's padding is 10: the
  // inner div spans (22, 18) to (72, 38).
  EXPECT_EQ(hit_test_point(*f.r, 30, 25), 5);
  // (14, 12) lies in the outer div's padding, left of and above the inner div.
  EXPECT_EQ(hit_test_point(*f.r, 14, 12), 7);
  // The outer div is 200 + 2 * 10 = 220 px wide and ends at x = 232, so at 300 only the body is
  // left.
  EXPECT_EQ(hit_test_point(*f.r, 300, 45), 3);
  EXPECT_EQ(hit_test_point(*f.r, NAN, 10), 0);
  // A layered element's own subtree at a point of the document.
  EXPECT_EQ(element_subtree_hit(*f.r, 7, 30, 25), 5);
  EXPECT_EQ(element_subtree_hit(*f.r, 7, 14, 12), 7);
  // The search stays within the given element's subtree: node 7 is drawn at this point, but from
  // node 5 the answer is 0.
  EXPECT_EQ(element_subtree_hit(*f.r, 5, 14, 12), 0);
  // One pixel inside the far corner at (72, 38).
  EXPECT_EQ(element_subtree_hit(*f.r, 5, 71, 37), 5);
  EXPECT_EQ(element_subtree_hit(*f.r, 7, 300, 45), 0);
  // An id without an element gives 0.
  EXPECT_EQ(element_subtree_hit(*f.r, 99, 20, 20), 0);
}

TEST(PointerInput, ATapOnOverlappingBoxesHitsTheOnePaintedOnTop) {
  // Two overlapping boxes (nodes 11 and 12, in tree order) in a container
  // (node 10) with a white background; the tap is where both are.
  struct Case {
    const char* name;
    std::string container, first, second;
    double x, y;
    std::int64_t want;
  };
  const std::string box = "height:40px;";
  // An effect or a positioned box paints above plain blocks and floats, so node 11 wins over a
  // later plain sibling; among such boxes at the same level tree order decides. Flex and grid
  // items obey z-index without being positioned. A negative z-index drops the item below its
  // container's background, hence the answer 10. In the first case node 11 covers y from 0 to 40
  // and node 12 from 20 to 60, so y = 30 is in both; in the flex overlaps x = 45 is within 0 to 60
  // and 30 to 90.
  const std::vector<Case> cases = {
      {"an opacity box over a later block", "", box + "opacity:0.5", box + "margin-top:-20px", 10, 30, 11},
      {"a transformed box over a later block", "", box + "transform:translateY(20px)", box, 10, 50, 11},
      {"a filtered box over a later block", "", box + "filter:blur(0px)", box + "margin-top:-20px", 10, 30, 11},
      {"a later relative box over an opacity box", "", box + "opacity:0.5",
       box + "margin-top:-20px;position:relative", 10, 30, 12},
      {"an opacity box over a later float", "", box + "opacity:0.5", box + "float:left;width:50px;margin-top:-20px",
       10, 30, 11},
      {"a flex item of z-index 2 over a later one of 1", "display:flex", box + "width:60px;z-index:2",
       box + "width:60px;margin-left:-30px;z-index:1", 45, 10, 11},
      {"a flex item of z-index 1 over a later relative box", "display:flex", box + "width:60px;z-index:1",
       box + "width:60px;margin-left:-30px;position:relative", 45, 10, 11},
      {"a flex item of z-index 0 under a later one", "display:flex", box + "width:60px;z-index:0",
       box + "width:60px;margin-left:-30px;z-index:0", 45, 10, 12},
      {"a grid item of z-index 1 over a later item of its cell", "display:grid", box + "grid-area:1/1;z-index:1",
       box + "grid-area:1/1", 10, 10, 11},
      {"a flex item of z-index -1 under its container's background", "display:flex;height:40px",
       box + "width:60px;z-index:-1", box + "width:60px", 10, 10, 10},
      {"z-index on a static block that is no item is left alone", "", box + "z-index:5",
       box + "margin-top:-20px", 10, 30, 12},
  };
  for (const Case& c : cases) {
    // A new fixture per case, since the node ids repeat. The qualified name picks the shared
    // fixture that takes ops, not the one with the fake port defined above.
    test_support::Fixture f(1);
    f.ops(test_support::page_with_sheet("body{margin:0}", {{10, 3, "div", "background:white;" + c.container},
                                                            {11, 10, "div", "background:red;" + c.first},
                                                            {12, 10, "div", "background:blue;" + c.second}}));
    EXPECT_EQ(hit_test_point(*f.r, c.x, c.y), c.want) << c.name;
  }
  // A positioned box inside an opacity box stays in that box's layer, under
  // a later positioned sibling of a lower z-index.
  test_support::Fixture f(1);
  f.ops(test_support::page_with_sheet(
      "body{margin:0} div{height:40px}",
      {{10, 3, "div", "opacity:0.5"}, {11, 10, "div", "position:relative;z-index:5;background:red"},
       {12, 3, "div", "position:relative;z-index:1;margin-top:-20px;background:blue"}}));
  // Node 11's z-index of 5 counts only inside node 10's stacking context, which itself sits at
  // level 0, below node 12's level 1.
  EXPECT_EQ(hit_test_point(*f.r, 10, 30), 12);
  // Node 12 starts at y = 20, so at y = 10 nothing covers node 11.
  EXPECT_EQ(hit_test_point(*f.r, 10, 10), 11);
  // A page that held no such box gets one by a style write: the next tap
  // follows it.
  test_support::Fixture g(1);
  g.ops(test_support::page_with_sheet("body{margin:0} div{height:40px}",
                                      {{10, 3, "div", "background:red"}, {11, 3, "div", "margin-top:-20px"}}));
  EXPECT_EQ(hit_test_point(*g.r, 10, 30), 11);
  g.ops(R"([{"op":"style","id":10,"name":"opacity","value":"0.5"}])");
  // No tick comes between the style write and this hit test, so the answer must already reflect
  // the new opacity.
  EXPECT_EQ(hit_test_point(*g.r, 10, 30), 10);
}

TEST(PointerInput, EventFieldsFollowTheModeAndTheClickCount) {
  Fixture f;
  f.events->wanted = {"click", "mousemove", "pointerup", "mousedown", "pointerdown", "touchstart"};
  f.events->clicks = 2;
  // x moved from 25 to 30, which gives the movementX of 5 in the move records.
  PointerEventRequest q{.x = 30, .y = 20, .last_x = 25, .last_y = 20, .button = 0, .pointer_id = 1};
  std::vector<JsonValue> list;
  // The mode argument shapes the record: 0 is a press with its button held, 1 a move that reports
  // button 0 and the held button in buttons, and 2 a release or click with buttons at 0. The click
  // count of 2 appears as detail for click alone.
  dispatch_pointer_event(*f.r, "click", 5, q, 2, list, 18, 18);
  dispatch_pointer_event(*f.r, "mousemove", 5, q, 1, list, 18, 18);
  // Button 2 shows up as buttons 2 in a move, where button 0 gave 1.
  q.button = 2;
  dispatch_pointer_event(*f.r, "mousemove", 5, q, 1, list, 18, 18);
  dispatch_pointer_event(*f.r, "pointerup", 5, q, 2, list, 18, 18);
  dispatch_pointer_event(*f.r, "mouseup", 5, q, 2, list, 18, 18);  // not listened to
  q.button = 0;
  // With the default action set, the two press events are logged as cancelable; the click that
  // follows is not.
  q.default_action = true;
  dispatch_pointer_event(*f.r, "mousedown", 5, q, 0, list, 18, 18);
  dispatch_pointer_event(*f.r, "pointerdown", 5, q, 0, list, 18, 18);
  dispatch_pointer_event(*f.r, "click", 5, q, 2, list, 18, 18);
  q.from_touch = true;
  dispatch_pointer_event(*f.r, "touchstart", 5, q, 0, list, 18, 18);  // never from a touch-derived request
  const std::string fields = R"(,"target":5,"clientX":30,)";
  // Nine dispatches leave seven records: mouseup is not wanted, and the touch-derived touchstart
  // is dropped although it is.
  EXPECT_EQ(f.take_log(),
            (std::vector<std::string>{
                R"({"type":"click")" + fields + R"("button":0,"buttons":0,"movementX":0,"detail":2,"pointerId":1,"origin":18,"originY":18})",
                R"({"type":"mousemove")" + fields + R"("button":0,"buttons":1,"movementX":5,"detail":0,"pointerId":1,"origin":18,"originY":18})",
                R"({"type":"mousemove")" + fields + R"("button":0,"buttons":2,"movementX":5,"detail":0,"pointerId":1,"origin":18,"originY":18})",
                R"({"type":"pointerup")" + fields + R"("button":2,"buttons":0,"movementX":0,"detail":0,"pointerId":1,"origin":18,"originY":18})",
                R"({"type":"mousedown")" + fields + R"("button":0,"buttons":1,"movementX":0,"detail":0,"pointerId":1,"origin":18,"originY":18} cancelable)",
                R"({"type":"pointerdown")" + fields + R"("button":0,"buttons":1,"movementX":0,"detail":0,"pointerId":1,"origin":18,"originY":18} cancelable)",
                R"({"type":"click")" + fields + R"("button":0,"buttons":0,"movementX":0,"detail":2,"pointerId":1,"origin":18,"originY":18})",
            }));
}

TEST(PointerInput, ALongPressOpensTheContextMenuOnceItIsHeldFor500Ms) {
  Fixture f;
  f.events->wanted = {"contextmenu"};
  f.events->tracks[1] = {.target = 5, .request = {.x = 30, .y = 25, .pointer_id = 1}};
  f.events->press = {.pointer_id = 1, .press_time_ms = 1000, .long_press_candidate = true, .context_menu = true};
  // 499 ms after the press at 1000 is one short of the limit; at 1500 the same frame tick fires.
  f.clock = 1499;
  f.r->frame_tick();
  EXPECT_TRUE(f.take_log().empty());
  f.clock = 1500;
  f.r->frame_tick();
  // The origin is the target element's box.
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{
                              R"({"type":"contextmenu","target":5,"clientX":30,"button":0,"buttons":1,)"
                              R"("movementX":0,"detail":0,"pointerId":1,"origin":22,"originY":18})"}));
  // The flag is set through the pointer that the port returned, marking this track as a long
  // press.
  EXPECT_TRUE(f.events->tracks[1].long_press);

  // No longer a candidate, or frozen: nothing.
  f.events->press.long_press_candidate = false;
  f.r->frame_tick();
  f.events->press.long_press_candidate = true;
  f.r->handle_message(*sandbox::json_parse(R"({"type":"frozen","reason":"paused"})"));
  f.r->frame_tick();
  EXPECT_TRUE(f.take_log().empty());
}

TEST(PointerInput, TheLongPressOriginAndArbitration) {
  Fixture f;
  f.events->wanted = {"contextmenu"};
  // The calls below go straight to fire_long_press, so no clock or candidate flag is involved.
  std::vector<JsonValue> list;
  const PressRecord menu{.pointer_id = 1, .context_menu = true};
  // Cuts the record down to its origin fields. If there is not exactly one event it returns the
  // count as text, so a comparison fails with a readable message.
  auto origin = [&] {
    std::vector<std::string> log = f.take_log();
    if (log.size() != 1) return std::string("events: ") + std::to_string(log.size());
    const std::string& e = log[0];
    return e.substr(e.find("\"origin\""));
  };
  fire_long_press(*f.r, menu, 1, list);  // no tracking record
  EXPECT_TRUE(f.take_log().empty());
  f.events->tracks[1] = {.target = 0, .request = {.x = 30, .y = 25}};
  fire_long_press(*f.r, menu, 1, list);
  EXPECT_EQ(origin(), R"("origin":30,"originY":25})");  // no target: the pointer's own point
  f.events->tracks[1].target = 99;
  fire_long_press(*f.r, menu, 1, list);
  // The event is still sent here; only its origin falls back to zero.
  EXPECT_EQ(origin(), R"("origin":0,"originY":0})");  // a target without an element

  const PressRecord arbitrate{.pointer_id = 1, .arbitrate = true};
  fire_long_press(*f.r, arbitrate, 1, list);
  EXPECT_TRUE(f.take_log().empty());  // the client did not ask for hand-overs
  // From this message on the same press is handed over for arbitration, and the log shows the call
  // instead of a contextmenu.
  f.r->handle_message(*sandbox::json_parse(R"({"type":"arbitrate","bubble":true})"));
  fire_long_press(*f.r, arbitrate, 1, list);
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{"arbitrate 1"}));
}

struct ListeningView final : sandbox::GestureTouchView {
  // While false, no node has an index, so the touch action is out of reach and only the listener
  // lookup can lead to a claim.
  bool hold = false;
  // Keys have the form id:type, so only node 5 listens, and only to pointerdown.
  bool listens(std::string_view key) const override { return key == "5:pointerdown"; }
  std::optional<std::uint32_t> node_index(std::int64_t id) const override {
    return hold && id == 5 ? std::optional<std::uint32_t>(0) : std::nullopt;
  }
  sandbox::GestureNode node(std::uint32_t) const override { return {true, false, 0, 1}; }
  std::optional<std::string> touch_action(std::uint32_t) const override { return "none"; }
};

TEST(PointerInput, TheGestureProbeRecordsTheTouchAndAnswersTheClaimOfTheNodeHit) {
  Fixture f;
  using Claim = std::array<bool, 3>;
  // The claim is turned into an array so that its three flags can be compared at once.
  auto probe = [&](double x, double y) {
    const helper::GestureClaim c = f.r->gesture_probe(x, y);
    return Claim{c.x, c.y, c.hold};
  };
  EXPECT_EQ(probe(30, 25), (Claim{false, false, false}));  // no view: no claim
  // The touch is noted even though there is no view and so no claim.
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{"touch 30,25"}));
  ListeningView view;
  f.events->view = &view;
  // The listener on node 5 yields the x claim; hold stays false until the view gives the node an
  // index.
  EXPECT_EQ(probe(30, 25), (Claim{true, false, false}));
  EXPECT_EQ(probe(14, 12), (Claim{false, false, false}));  // node 7 listens to nothing
  view.hold = true;
  EXPECT_EQ(touch_policy_at(*f.r, 30, 25, {}), 0x10001u);
  EXPECT_EQ(probe(30, 25), (Claim{true, false, true}));
  // Drops the touches noted by the earlier probes, so the last check sees just one.
  f.take_log();
  f.r->handle_message(*sandbox::json_parse(R"({"type":"frozen","reason":"paused"})"));
  // A frozen widget claims nothing although the view still listens, yet the touch itself is still
  // recorded.
  EXPECT_EQ(probe(30, 25), (Claim{false, false, false}));
  EXPECT_EQ(f.take_log(), (std::vector<std::string>{"touch 30,25"}));
}

TEST(PointerInput, WithoutInputHandlingThereAreNoEventsAndNoClaims) {
  // Built by hand, because the fixture's constructor installs the fake port; no page is loaded
  // either.
  document::testing::FakeClient client;
  helper::RenderingInit init;
  init.width = 320;
  init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
  Renderer r(std::move(init));
  r.set_events_port(std::make_unique<NoEventsPort>());
  r.build_base_style_sheet();
  r.measured_update(true);
  std::vector<JsonValue> list;
  dispatch_pointer_event(r, "click", 3, {}, 2, list, 0, 0);
  // Both long-press outcomes are requested at once, and neither may add anything to the list.
  fire_long_press(r, {.pointer_id = 1, .context_menu = true, .arbitrate = true}, 1, list);
  const helper::GestureClaim c = r.gesture_probe(30, 25);
  EXPECT_FALSE(c.x || c.y || c.hold);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace renderer
