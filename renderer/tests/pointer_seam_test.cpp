// The renderer's own input handling behind the seam: pointer and hover
// messages become DOM event records, moves wait for the frame tick, a held
// touch is arbitrated by the tick, a stop drops the pointers, and the cursor,
// the node operations and the composition reach the input state.
#include <gtest/gtest.h>

#include <cmath>

#include "document/testing/fake_client.h"
#include "renderer/input.h"
#include "renderer/input_services.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

using sandbox::JsonValue;

// The body (3) holds div 5 of 100 x 40 px at (8, 8); STYLE goes into its style.
std::string page(const std::string& style = "") {
  return R"({"type":"ops","ops":[{"op":"el","id":3,"tag":"body","adopt":"body"},)"
         R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:100px;height:40px;)" +
         style + R"("]]},{"op":"ins","id":5,"parent":3},{"op":"text","id":6,"data":"Hi"},{"op":"ins","id":6,"parent":5}]})";
}

struct Fixture {
  document::testing::FakeClient client;
  std::unique_ptr<Renderer> r;
  double clock = 1000;

  explicit Fixture(const std::string& style = "") {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 1;
    init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
    r = std::make_unique<Renderer>(std::move(init));
    r->core().clock_override = [this] { return clock; };
    r->build_base_style_sheet();
    r->measured_update(true);
    host(page(style));
  }
  std::vector<JsonValue> host(const std::string& json) { return r->handle_message(*sandbox::json_parse(json)); }
  std::vector<JsonValue> pointer(std::int32_t phase, double x, double y, bool mouse = true, std::uint32_t value = 0,
                                 std::uint32_t button = 0, std::int32_t id = 1) {
    return r->pointer_input({phase, id, 1, mouse, value, button, x, y});
  }
};

// Each record as "type" or, for an event, "ev.type target detail modifiers trusted".
std::vector<std::string> summary(const std::vector<JsonValue>& records) {
  std::vector<std::string> out;
  for (const JsonValue& r : records) {
    const std::string type = sandbox::json_object_get(r, "type")->as_string();
    if (type != "event") {
      out.push_back(sandbox::json_to_string(r));
      continue;
    }
    const JsonValue& ev = *sandbox::json_object_get(r, "ev");
    auto number = [&](const char* key) {
      const JsonValue* v = sandbox::json_object_get(ev, key);
      return v ? sandbox::json_write_number(v->as_number()) : std::string("-");
    };
    out.push_back(sandbox::json_object_get(ev, "type")->as_string() + " " + number("targetId") + " " +
                  number("detail") + " " + number("modifiers") + " " +
                  (sandbox::json_object_get(r, "trusted")->as_bool() ? "trusted" : "untrusted"));
  }
  return out;
}

const std::string kNoClaim = R"({"type":"gesture","wants":false,"x":false,"y":false,"hold":false})";

TEST(PointerSeam, APressAndReleaseBecomeDomEventsWithTheModifiersAsSigned32Bit) {
  Fixture f;
  f.host(R"({"type":"listen","types":["pointerdown","pointerup","mousedown","mouseup"]})");
  EXPECT_EQ(summary(f.pointer(0, 20, 20, true, 0xFFFFFFFFu)),
            (std::vector<std::string>{kNoClaim, "pointerdown 5 0 -1 trusted", "mousedown 5 0 -1 trusted"}));
  f.clock += 50;
  EXPECT_EQ(summary(f.pointer(2, 20, 20, true, 4)),
            (std::vector<std::string>{"pointerup 5 0 4 trusted", "mouseup 5 0 4 trusted", "click 5 1 4 trusted"}));
  // A touch's press is untrusted; its click is the body's when it lands outside the div.
  EXPECT_EQ(summary(f.pointer(0, 200, 30, false, 0, 0, 7)),
            (std::vector<std::string>{kNoClaim, "pointerdown 3 0 0 untrusted", "mousedown 3 0 0 untrusted"}));
  f.clock += 50;
  EXPECT_EQ(summary(f.pointer(2, 200, 30, false, 0, 0, 7)),
            (std::vector<std::string>{"pointerup 3 0 0 trusted", "mouseup 3 0 0 trusted", "click 3 1 0 trusted"}));
  // A secondary-button press without a hold claim is the client's menu click; there is no click.
  f.host(R"({"type":"arbitrate","bubble":true})");
  EXPECT_EQ(summary(f.pointer(0, 20, 20, true, 0, 2)),
            (std::vector<std::string>{kNoClaim, "pointerdown 5 0 0 trusted", "mousedown 5 0 0 trusted",
                                      R"({"type":"bubble","action":"menu","gesture":"menu-click","x":20,"y":20,"edge":false})"}));
  EXPECT_EQ(summary(f.pointer(2, 20, 20, true, 0, 2)), std::vector<std::string>{});
}

TEST(PointerSeam, PointerEventsNoneLetsThePointFallThrough) {
  Fixture f("pointer-events:none");
  EXPECT_EQ(hit_test_point(*f.r, 20, 20), 3);
  EXPECT_EQ(summary(f.pointer(0, 20, 20)), (std::vector<std::string>{kNoClaim}));
}

TEST(PointerSeam, MovesWaitForTheFrameTickAndAskForIt) {
  Fixture f;
  f.host(R"({"type":"listen","types":["pointermove"]})");
  f.pointer(0, 20, 20, false);
  for (double x : {25.0, 35.0, 40.0, 45.0}) EXPECT_EQ(summary(f.pointer(1, x, 20, false)), std::vector<std::string>{});
  EXPECT_EQ(f.r->flush_state().frame_inputs.pending_events, 1u);
  const std::vector<JsonValue> tick = f.r->frame_tick();
  ASSERT_EQ(summary(tick), (std::vector<std::string>{"pointermove 5 0 0 trusted"}));
  // The moves beyond the slop, summed: 35 - 20, then 5 and 5.
  EXPECT_EQ(sandbox::json_to_string(*sandbox::json_object_get(*sandbox::json_object_get(tick[0], "ev"), "movementX")),
            "25");
  EXPECT_EQ(f.r->flush_state().frame_inputs.pending_events, 0u);
  EXPECT_EQ(summary(f.r->frame_tick()), std::vector<std::string>{});
}

TEST(PointerSeam, AHeldTouchIsArbitratedOnceByTheFrameTick) {
  struct Case {
    std::string style;
    std::vector<std::string> at_500ms, up;
  };
  const std::vector<Case> cases = {
      // No hold claim: the client takes the hold; the widget sees its pointer cancelled.
      {"",
       {"pointercancel 5 0 0 trusted", R"({"type":"bubble","action":"menu","gesture":"hold","x":20,"y":20,"edge":false})"},
       {}},
      // touch-action none claims the hold: the widget's context menu, and the up gives no click.
      {"touch-action:none", {"contextmenu 5 0 0 trusted"}, {"pointerup 5 0 0 trusted"}},
  };
  for (const Case& c : cases) {
    Fixture f(c.style);
    f.host(R"({"type":"listen","types":["pointercancel","pointerup","contextmenu"]})");
    f.host(R"({"type":"arbitrate","bubble":true})");
    f.pointer(0, 20, 20, false);
    ASSERT_TRUE(f.r->flush_state().frame_inputs.press) << c.style;
    EXPECT_TRUE(f.r->flush_state().frame_inputs.press->undecided) << c.style;
    f.clock += 499;
    EXPECT_EQ(summary(f.r->frame_tick()), std::vector<std::string>{}) << c.style;
    f.clock += 1;
    EXPECT_EQ(summary(f.r->frame_tick()), c.at_500ms) << c.style;
    // Fired once: the press no longer asks for a frame, and later ticks send nothing.
    EXPECT_FALSE(f.r->flush_state().frame_inputs.press && f.r->flush_state().frame_inputs.press->undecided);
    f.clock += 100;
    EXPECT_EQ(summary(f.r->frame_tick()), std::vector<std::string>{}) << c.style;
    EXPECT_EQ(summary(f.pointer(2, 20, 20, false)), c.up) << c.style;
  }
  // Without the hand-over flag a held press asks for nothing.
  Fixture f;
  f.pointer(0, 20, 20, false);
  EXPECT_FALSE(f.r->flush_state().frame_inputs.press->undecided);
}

TEST(PointerSeam, AStopDropsThePointersAndTheQueuedMoves) {
  Fixture f;
  f.host(R"({"type":"listen","types":["pointermove","pointerup"]})");
  f.pointer(0, 20, 20, false);
  f.pointer(1, 50, 20, false);
  EXPECT_EQ(f.r->input().events.coalesced.size(), 1u);
  f.host(R"({"type":"frozen","reason":"paused"})");
  EXPECT_TRUE(f.r->input().events.coalesced.empty());
  EXPECT_TRUE(f.r->input().events.pointer_states.empty());
  EXPECT_EQ(summary(f.r->frame_tick()), std::vector<std::string>{});
  EXPECT_EQ(summary(f.pointer(2, 50, 20, false)), std::vector<std::string>{});
}

TEST(PointerSeam, TheCursorIsTheHoveredElementsTrimmedAndLowerCasedOrAutoWhenFrozen) {
  Fixture f("cursor: POINTER ");
  f.r->hover_input(0, 0, 20, 20);
  EXPECT_EQ(f.r->cursor_at_pointer(false), "pointer");
  EXPECT_EQ(f.r->cursor_at_pointer(true), "auto");
  f.r->hover_input(0, 0, 200, 100);
  EXPECT_EQ(f.r->cursor_at_pointer(false), "auto");
  f.r->hover_input(0, 0, 20, 20);
  f.host(R"({"type":"frozen","reason":"paused"})");
  EXPECT_EQ(f.r->cursor_at_pointer(false), "auto");
}

TEST(PointerSeam, HoverGivesEnterAndLeaveRecords) {
  Fixture f;
  f.host(R"({"type":"listen","types":["pointerover","pointerleave"]})");
  EXPECT_EQ(summary(f.r->hover_input(0, 0, 20, 20)), (std::vector<std::string>{"pointerover 5 0 0 trusted"}));
  EXPECT_EQ(summary(f.r->hover_input(1, 0, 0, 0)),
            (std::vector<std::string>{"pointerleave 5 0 0 trusted", "pointerleave 3 0 0 trusted"}));
}

TEST(PointerSeam, NodeOperationsReachImagesResizeObservationAndFocus) {
  Fixture f;
  EXPECT_EQ(summary(f.host(R"({"type":"ops","ops":[{"op":"el","id":60,"tag":"img","attrs":[["src","data:image/svg+xml,<svg/>"]]},)"
                           R"({"op":"ins","id":60,"parent":3},{"op":"call","id":5,"method":"observeResize"}]})")),
            (std::vector<std::string>{"load 60 - - trusted",
                                      R"({"type":"size","width":320,"height":111,"innerWidth":320,"innerHeight":111,"dpr":1})",
                                      R"({"type":"resize","entries":[{"id":5,"width":100,"height":40}]})"}));
  // A tap focuses a text field; removing the field drops the focus in the next update.
  f.host(R"({"type":"ops","ops":[{"op":"el","id":30,"tag":"input","attrs":[["value","hello"],)"
         R"(["style","position:absolute;left:20px;top:100px;width:100px;height:20px"]]},{"op":"ins","id":30,"parent":3}]})");
  f.pointer(0, 30, 110, false);
  f.pointer(2, 30, 110, false);
  EXPECT_EQ(f.r->input().events.edit.focused_id, 30);
  EXPECT_EQ(f.r->input().events.edit.value, "hello");
  f.host(R"({"type":"ops","ops":[{"op":"rm","id":30}]})");
  EXPECT_EQ(f.r->input().events.edit.focused_id, 0);
}

TEST(PointerSeam, ASelectedTextIsHighlightedInTheComposition) {
  Fixture f("user-select:text;font-size:20px;line-height:20px");
  const std::size_t plain = f.r->compose_layers().units.size();
  f.pointer(0, 13, 18);
  f.pointer(1, 50, 18);
  EXPECT_EQ(f.r->input().events.anchor, (events::TextPosition{5, 0}));
  EXPECT_EQ(f.r->input().events.focus, (events::TextPosition{5, 2}));
  EXPECT_EQ(f.r->compose_layers().units.size(), plain + 1);
}

}  // namespace
}  // namespace renderer

namespace renderer {
namespace {

// The text the flush sends for a drag over the div's text, built from the
// renderer's text runs as the flush builds it.
std::string dragged_text(const std::string& style, const std::string& text, double to_x, double to_y) {
  Fixture f(style);
  if (text != "Hi") f.host(R"({"type":"ops","ops":[{"op":"data","id":6,"data":")" + text + R"("}]})");
  f.pointer(0, 13, 18);
  f.pointer(1, to_x, to_y);
  remote::RendererFlushState& state = f.r->flush_state();
  if (state.anchor == state.focus) return "(none)";
  state.refresh_text_runs(state.text_runs);
  return remote::selected_text(state.text_runs, state.anchor, state.focus);
}

TEST(PointerSeam, TheFlushGetsTheSelectionAndTheRunsItIsHeldIn) {
  const std::string text = "user-select:text;font-size:20px;line-height:20px;";
  const struct {
    std::string style, text;
    double x, y;
    std::string selected;
  } cases[] = {
      {text + "width:300px", "Hi there", 300, 12, "Hi there"},
      {text + "width:300px", "Hi there", 9, 12, "(none)"},
      {text + "width:300px", "Hi", 300, 12, "Hi"},
      // Another line gives a line feed (the space stays at the end of the first).
      {text + "width:60px", "Hi there", 300, 30, "Hi \nthere"},
      // A word broken over lines is one word again.
      {text + "width:40px;word-break:break-all", "abcdefgh", 300, 80, "abcdefgh"},
      {"font-size:20px;width:300px", "Hi there", 300, 12, "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dragged_text(c.style, c.text, c.x, c.y), c.selected) << c.style;
}

}  // namespace
}  // namespace renderer
