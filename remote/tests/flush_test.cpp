#include "remote/flush.h"

#include <gtest/gtest.h>

#include <limits>

#include "remote/tests/test_sink.h"
#include "wire/paint_read.h"

namespace remote {
namespace {

using namespace testing;
using Sent = std::vector<std::string>;

const std::string kFrameState0 = "41 01 " + kFs0;

TEST(Flush, PaintWithoutUnitsCarriesTheFrameState) {
  Link link;
  wire::PaintOutput paint;
  paint.number = 7;
  link.flush({}, nullptr, &paint);
  EXPECT_EQ(link.take(), (Sent{"40 01 07 00 00 00 00 00 00 00 " + kFs0 + " 00"}));
  link.flush();  // the frame state went out with the paint
  EXPECT_EQ(link.take(), Sent{});
}

TEST(Flush, EventBatchKeepsOnlyClientEvents) {
  Link link;
  const std::vector<sandbox::JsonValue> events = {
      json(R"({"type":"size","w":1})"), json(R"({"type":"click"})"), json(R"({"type":"limit"})"),
      json(R"({"kind":"x","type":"bubble"})"), json(R"({"type":1})"), json("[1]"),
      json(R"({"type":"click","type":"size"})")};  // the first "type" decides
  link.flush(events);
  EXPECT_EQ(link.take(), (Sent{"42 01 03 00 00 00 15 00 00 00 " + hex(R"({"type":"size","w":1})") +
                                   " 10 00 00 00 " + hex(R"({"type":"limit"})") + " 1c 00 00 00 " +
                                   hex(R"({"kind":"x","type":"bubble"})"),
                               kFrameState0}));
  link.flush(events);
  EXPECT_EQ(link.take().size(), 1u);  // the frame state is unchanged
  link.flush({json(R"({"type":"click"})")});
  EXPECT_EQ(link.take(), Sent{});
}

// Events past one batch go out in several, in order; an event whose text alone
// passes the text cap is left out. Nothing fails the link.
TEST(Flush, EventsPastOneBatchGoOutInSeveral) {
  RendererCaps caps;
  caps[wire::kCapMaxTextBytes] = 20;
  Link link(caps);
  std::vector<sandbox::JsonValue> events(1024, json(R"({"type":"gesture"})"));
  events.push_back(json(R"({"type":"violation","detail":"too long"})"));
  events.push_back(json(R"({"type":"violation"})"));
  const PointerState pointer{"auto", std::nullopt};
  link.flush(events, &pointer);
  const Sent sent = link.take();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].substr(0, 18), "42 01 00 04 00 00 ");  // max_events in the first
  EXPECT_EQ(sent[1], "42 01 01 00 00 00 14 00 00 00 " + hex(R"({"type":"violation"})"));
  EXPECT_EQ(sent[2], "43 01 04 00 00 00 61 75 74 6f 00");
  EXPECT_EQ(first_failure(link.end), "");
}

// A cursor or selection text past the text cap goes out cut to its longest
// prefix that ends on a character boundary.
TEST(Flush, TextsPastTheirCapAreCut) {
  RendererCaps caps;
  caps[wire::kCapMaxTextBytes] = 4;
  Link link(caps);
  link.state.anchor = {1, 0};
  link.state.focus = {1, 6};
  link.state.text_runs = {{"ab\xC3\xA9" "cd", 1, 0, 0, 10, 0, true, false}};  // "abécd"
  const PointerState pointer{"a-longer-cursor", std::nullopt};
  link.flush({}, &pointer);
  const Sent sent = link.take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "43 01 04 00 00 00 " + hex("a-lo") + " 00");
  EXPECT_EQ(sent[1], "44 01 04 00 00 00 " + hex("ab\xC3\xA9"));
  EXPECT_EQ(first_failure(link.end), "");
  link.state.focus = {1, 5};  // "abéc": five bytes, cut after é
  link.flush();
  EXPECT_EQ(link.take()[0], "44 01 04 00 00 00 " + hex("ab\xC3\xA9"));
}

TEST(Flush, PointerStateAndClaimAnswer) {
  Link link;
  const PointerState pointer{"pointer", GestureClaim{true, false, true}};
  link.flush({}, &pointer);
  EXPECT_EQ(link.take(), (Sent{"43 01 07 00 00 00 70 6f 69 6e 74 65 72 01 01 00 01", kFrameState0}));
  const PointerState plain{"auto", std::nullopt};
  const ClaimAnswer claim{9, {true, false, true}};
  link.flush({}, &plain, nullptr, &claim);
  EXPECT_EQ(link.take(), (Sent{"43 01 04 00 00 00 61 75 74 6f 00", "45 01 09 00 00 00 00 00 00 00 01 00 01"}));
}

TEST(Flush, SelectionTextSentOnChangeOnly) {
  Link link;
  link.state.text_runs = {{"abcdef", 5, 0, 0, 60, 0, true, false}};
  int refreshes = 0;
  link.state.refresh_text_runs = [&](std::vector<TextRun>&) { ++refreshes; };
  link.state.anchor = {5, 0};
  link.state.focus = {5, 3};
  link.flush();
  EXPECT_EQ(link.take(), (Sent{"44 01 03 00 00 00 61 62 63", kFrameState0}));
  link.flush();
  EXPECT_EQ(link.take(), Sent{});
  link.state.anchor = link.state.focus;
  link.flush();
  EXPECT_EQ(link.take(), (Sent{"44 01 00 00 00 00"}));
  link.flush();
  EXPECT_EQ(link.take(), Sent{});
  EXPECT_EQ(refreshes, 2);  // only while the selection is not collapsed
}

TEST(SelectedText, SeparatorsAndEndpoints) {
  // text, node, offset, left, width, line, text flag, no separator
  const std::vector<TextRun> runs = {
      {"one", 1, 0, 0, 30, 0, true, false},     // 0
      {"two", 1, 3, 14, 30, 0, true, false},    // 1: before the middle of "one": no space
      {"three", 2, 0, 75, 50, 0, true, false},  // 2: at half of "two"'s width: a space
      {"four", 3, 0, 0, 40, 1, true, false},    // 3: another line
      {"hid", 4, 0, 50, 30, 1, false, false},   // 4: no text flag
      {"\tfive", 5, 0, 100, 50, 1, true, false},  // 5: starts with a tab
      {"six", 6, 0, 200, 30, 2, true, true},    // 6: no separator
      {"sev\t", 7, 0, 0, 40, 2, true, false},   // 7
      {"eight", 8, 0, 100, 50, 2, true, false},  // 8: after a tab
  };
  struct Case {
    SelectionPoint anchor, focus;
    const char* text;
  };
  const Case cases[] = {
      {{1, 0}, {2, 5}, "onetwo three"},
      {{2, 5}, {1, 1}, "netwo three"},  // reversed endpoints
      {{1, 3}, {1, 6}, "two"},          // offset 3 starts the second run of node 1
      {{2, 2}, {3, 2}, "ree\nfo"},
      {{3, 0}, {5, 5}, "four\tfive"},
      {{5, 0}, {6, 3}, "\tfivesix"},
      {{7, 0}, {8, 5}, "sev\teight"},
      {{2, 0}, {2, 5}, "three"},
      {{4, 0}, {4, 3}, ""},             // a run without the text flag
      {{9, 0}, {1, 1}, ""},             // an endpoint not found
      {{1, 7}, {2, 1}, ""},             // offset past every run of the node
  };
  for (const Case& c : cases) EXPECT_EQ(selected_text(runs, c.anchor, c.focus), c.text) << c.text;

  // Half the previous run's width decides; a run starting with a space or after one gets none.
  const std::vector<TextRun> near = {{"a", 1, 0, 0, 10, 0, true, false}, {"b", 2, 0, 4.9f, 10, 0, true, false},
                                     {"c ", 3, 0, 20, 10, 0, true, false}, {"d", 4, 0, 40, 10, 0, true, false},
                                     {" e", 5, 0, 60, 10, 0, true, false}};
  EXPECT_EQ(selected_text(near, {1, 0}, {5, 2}), "ab c d e");
  const std::vector<TextRun> half = {{"x", 1, 0, 0, 10, 0, true, false}, {"y", 2, 0, 5, 10, 0, true, false}};
  EXPECT_EQ(selected_text(half, {1, 0}, {2, 1}), "x y");
}

wire::PaintOutput shared_style_paint(std::uint64_t number, std::shared_ptr<wire::StyleRecord> style) {
  wire::PaintOutput p;
  p.number = number;
  p.delta_eligible = true;
  p.units.resize(2);
  p.units[0].kind = 1;
  p.units[0].style = style;
  p.units[1].kind = 2;
  p.units[1].style = style;
  return p;
}

TEST(Flush, PaintGoesAsADeltaOnlyWhenShorter) {
  Link link;
  auto style = std::make_shared<wire::StyleRecord>();
  style->colour_a = 255;
  wire::PaintOutput p1 = shared_style_paint(1, style);
  link.flush({}, nullptr, &p1);
  const Sent first = link.take();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "40 01 01 00 00 00 00 00 00 00 " + kFs0 +
                          " 01 20 00 00 00 01 01 02 00 00 00 01 00 00 02 00 00 00 00 00 10 00 00 00 ff 00 00 00"
                          " 02 00 00 02 00 01 00 00 00 03 00 00 00 02 01 00");
  wire::PaintOutput p2 = shared_style_paint(2, style);
  link.flush({}, nullptr, &p2);
  EXPECT_EQ(link.take(), (Sent{"49 01 02 00 00 00 00 00 00 00 " + kFs0 +
                               " 01 00 00 00 00 00 00 00 20 00 00 00 01 00 00 00 00 00 00 00 00 20 00 00 00"
                               " 03 00 00 00 02 01 00"}));

  // A paint that shares nothing goes whole, and still becomes the base.
  wire::PaintOutput p3;
  p3.number = 3;
  p3.delta_eligible = true;
  p3.units.resize(3);
  for (auto& u : p3.units) u.bytes = "0123456789abcdef";
  link.flush({}, nullptr, &p3);
  Sent sent = link.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, 2), "40");
  wire::PaintOutput p4 = p3;
  p4.number = 4;
  link.flush({}, nullptr, &p4);
  sent = link.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, 2), "49");
  EXPECT_EQ(sent[0].substr(3 * 33, 23), "03 00 00 00 00 00 00 00");  // base number 3

  // A paint that is not delta-eligible leaves the base; a failure discards it.
  wire::PaintOutput plain = p3;
  plain.number = 5;
  plain.delta_eligible = false;
  link.flush({}, nullptr, &plain);
  EXPECT_EQ(link.take()[0].substr(0, 2), "40");
  EXPECT_EQ(link.end.paint_base->number, 4u);
  set_first_failure(link.end, "");  // an empty text records nothing but drops the base
  EXPECT_FALSE(link.end.paint_base);
  EXPECT_EQ(first_failure(link.end), "");
}

// Units past the paint's caps are left out with a violation event after the
// paint; the rest of the paint goes out and the link stays up.
TEST(Flush, UnitsPastThePaintCapsAreLeftOut) {
  RendererCaps caps;
  caps[wire::kCapUnits] = 2;
  caps[wire::kCapOwnBytes] = 3;
  Link link(caps);
  wire::PaintOutput p;
  p.number = 9;
  p.units.resize(4);
  for (std::size_t i = 0; i < p.units.size(); ++i) p.units[i].value5 = static_cast<std::uint32_t>(i + 1);
  p.units[1].bytes = "four";  // past cap 7
  link.flush({json(R"({"type":"size"})")}, nullptr, &p);
  const Sent sent = link.take();
  ASSERT_EQ(sent.size(), 3u);
  std::string error;
  const auto read = wire::read_paint_message(unhex(sent[1]), {}, error);
  ASSERT_TRUE(read) << error;
  const auto units = wire::read_unit_block(read->block, error);
  ASSERT_TRUE(units) << error;
  ASSERT_EQ(units->size(), 2u);  // units 1 and 3; unit 4 passes the unit count
  EXPECT_EQ((*units)[0].value5, 1u);
  EXPECT_EQ((*units)[1].value5, 3u);
  EXPECT_EQ(sent[2].substr(0, 18), "42 01 01 00 00 00 ");
  EXPECT_NE(sent[2].find(hex(R"("detail":"paint 9: 2 unit(s) left out)")), std::string::npos);
  EXPECT_EQ(first_failure(link.end), "");
  // The same record waits for the owner, to be reported beside the link.
  ASSERT_EQ(link.state.left_out_reports.size(), 1u);
  EXPECT_EQ(sandbox::json_to_string(link.state.left_out_reports[0]),
            R"({"type":"violation","detail":"paint 9: 2 unit(s) left out, each past the renderer link's paint caps"})");

  // A rectangle list past its cap still ends the link.
  caps[wire::kCapRects] = 0;
  Link strict(caps);
  wire::PaintOutput r;
  r.rects.emplace(1);
  strict.flush({}, nullptr, &r);
  EXPECT_EQ(strict.take(), Sent{});
  EXPECT_EQ(first_failure(strict.end), "a message past the caps");
}

TEST(Flush, FrameStateSentWhenItChanges) {
  Link link;
  link.flush();
  EXPECT_EQ(link.take(), Sent{kFrameState0});
  link.flush();
  EXPECT_EQ(link.take(), Sent{});
  link.state.width = 1.0;
  link.state.height = -2;
  link.state.first_byte = 7;
  link.state.second_byte = 9;
  link.state.frame_inputs.pending[1] = 1;
  link.flush();
  EXPECT_EQ(link.take(), Sent{"41 01 00 00 00 00 00 00 f0 3f fe ff ff ff 07 01 00 00 00 00 00 00 00 00 09"});
  // A renderer whose second byte is 2 still gets its first frame state out.
  Link other;
  other.state.second_byte = 2;
  other.state.frame_inputs.deadlines[1] = 0;
  other.flush();
  EXPECT_EQ(other.take().size(), 1u);
}

TEST(FrameStateRule, WantedAndDelay) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(RendererFlushState&)> set;
    double now;
    int wanted;
    double delay;
  };
  const Case cases[] = {
      {"idle", [](RendererFlushState&) {}, 1000, 0, inf},
      {"pending work", [](RendererFlushState& s) { s.frame_inputs.pending[0] = 1; s.frame_inputs.stops[1] = true; },
       1000, 1, 0},
      {"stopped", [](RendererFlushState& s) { s.frame_inputs.stops[2] = true; s.frame_inputs.pending_events = 1; },
       1000, 0, inf},
      {"deadline switch", [](RendererFlushState& s) {
         s.frame_inputs.deadline_switch = true;
         s.frame_inputs.deadlines = {3.5, 9};
       }, 1000, 1, 2.5},
      {"second deadline", [](RendererFlushState& s) { s.frame_inputs.deadlines = {3.5, 9}; }, 1000, 0, 8},
      {"deadline passed", [](RendererFlushState& s) { s.frame_inputs.deadlines = {0, 0.5}; }, 1000, 0, 0},
      {"pending events", [](RendererFlushState& s) { s.frame_inputs.pending_events = 2; }, 1000, 1, inf},
      {"animations", [](RendererFlushState& s) { s.animations_need_frame = [](double t) { return t == 1.0; }; },
       1000, 1, inf},
      {"undecided press", [](RendererFlushState& s) { s.frame_inputs.press = PressRecord{800, true}; }, 1000, 0, 0.3},
      {"press deadline reached", [](RendererFlushState& s) { s.frame_inputs.press = PressRecord{500, true}; }, 1000,
       1, 0},
      {"decided press", [](RendererFlushState& s) { s.frame_inputs.press = PressRecord{500, false}; }, 1000, 0, inf},
      {"press under the first stop", [](RendererFlushState& s) {
         s.frame_inputs.press = PressRecord{500, true};
         s.frame_inputs.stops[0] = true;
       }, 1000, 0, inf},
      {"press deadline beats the second stop", [](RendererFlushState& s) {
         s.frame_inputs.press = PressRecord{500, true};
         s.frame_inputs.stops[1] = true;
       }, 1000, 1, inf},
  };
  for (const Case& c : cases) {
    RendererFlushState s;
    c.set(s);
    const wire::FrameState f = compute_frame_state(s, c.now);
    EXPECT_EQ(f.frame_wanted, c.wanted) << c.name;
    EXPECT_DOUBLE_EQ(f.delay, c.delay) << c.name;
  }
}

}  // namespace
}  // namespace remote
