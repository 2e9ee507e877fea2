#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "cstd/keyed_hash.h"
#include "helper/dispatcher.h"
#include "helper/host_side.h"
#include "helper/hover_coalescing.h"
#include "helper/pointer.h"
#include "helper/tests/glue_fixture.h"

namespace helper::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}
std::string f64_message(int kind, double v) {
  std::string m = bytes({kind, 1});
  wire::put_f64(m, v);
  return m;
}
std::string pointer(int phase, double x, double y, bool mouse = true, std::uint32_t button = 0) {
  std::string m = bytes({5, 1});
  wire::put_u32(m, static_cast<std::uint32_t>(phase));
  wire::put_f64(m, x);
  wire::put_f64(m, y);
  wire::put_u32(m, 1);
  m += '\0';
  m += mouse ? '\1' : '\0';
  wire::put_u32(m, 0);
  wire::put_u32(m, button);
  return m;
}
std::string hover(std::int32_t state, double x, double y) {
  std::string m = bytes({6, 1});
  wire::put_u32(m, static_cast<std::uint32_t>(state));
  wire::put_f64(m, x);
  wire::put_f64(m, y);
  wire::put_u32(m, 1);
  return m;
}
std::string press_control(int kind, std::uint64_t id) {
  std::string m = bytes({0xff, kind});
  wire::put_u64(m, id);
  return m;
}
std::string click_report(std::uint64_t id) { return press_control(70, id); }

struct FailureCase {
  const char* name;
  bool open_first;
  std::string message;
  std::string text;
};

TEST(GlueDispatch, EachRefusedMessageFailsTheGlueOnceWithItsText) {
  std::string open_nan = bytes({0xff, 1});
  wire::put_f64(open_nan, kNaN);
  std::string open_inf = bytes({0xff, 1});
  wire::put_f64(open_inf, kInf);
  std::string open_long = bytes({0xff, 1});
  wire::put_f64(open_long, 2);
  open_long += '\0';
  const std::string pointer35 = pointer(0, 1, 1).substr(0, 35);
  const std::string v2 = bytes({5, 2}) + std::string(34, '\0');
  const std::vector<FailureCase> cases = {
      {"lone control byte", false, bytes({0xff}), "a control the widget helper does not take"},
      {"tap switch on", false, bytes({0xff, 5}), "a control the widget helper does not take"},
      {"tap switch off", false, bytes({0xff, 6}), "a control the widget helper does not take"},
      {"tap switch with a byte", false, bytes({0xff, 6, 0}), "a control the widget helper does not take"},
      {"own outbound kind", true, bytes({0xff, 64}), "a control the widget helper does not take"},
      {"platform before Open", false, f64_message(2, 300), "a renderer message came before Open"},
      {"empty before Open", false, "", "a renderer message came before Open"},
      {"NaN ratio", false, open_nan, "an Open that did not decode"},
      {"infinite ratio", false, open_inf, "an Open that did not decode"},
      {"11-byte Open", false, open_long, "an Open that did not decode"},
      {"second Open", true, f64_message(0xff, 2).replace(1, 1, "\x01"), "a second Open"},
      {"second Open undecodable", true, bytes({0xff, 1}), "a second Open"},
      {"canvas refill with a byte", false, bytes({0xff, 7, 0}), "a canvas refill that did not decode"},
      {"press before Open", false, press_control(2, 1), "a press control came before Open"},
      {"short press before Open", false, bytes({0xff, 3}), "a press control came before Open"},
      {"short press", true, bytes({0xff, 4, 1}), "a press control that did not decode"},
      {"renderer kind", true, bytes({0x40, 1}), "a message of kind 64 where platform input belongs"},
      {"answer kind", true, bytes({0x20, 1}), "a message of kind 32 where platform input belongs"},
      {"request kind", true, bytes({0x60, 1}), "a message of kind 96 where platform input belongs"},
      {"version 2", true, v2, "a platform message of no known kind or version"},
      {"empty after Open", true, "", "a platform message of no known kind or version"},
      {"35-byte pointer", true, pointer35, "a platform message that did not decode"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    GlueFixture f;
    if (c.open_first) f.open();
    f.take_sent();
    f.client(c.message);
    auto sent = f.take_sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), failure_bytes(c.text));
    f.client(f64_message(2, 100));
    f.client(bytes({0xff}));
    EXPECT_TRUE(f.take_sent().empty());
    EXPECT_TRUE(f.script->pointers.empty());
  }
}

TEST(GlueDispatch, FailureTextIsCutAt4096Bytes) {
  GlueFixture f;
  const std::string text(4097, 'x');
  post_glue_job(*f.glue, [&](GlueContext& c, GlueState& g) { fail_glue(c, g, text); });
  post_glue_job(*f.glue, [&](GlueContext& c, GlueState& g) { fail_glue(c, g, "later"); });
  ASSERT_EQ(f.channel->sent.size(), 1u);
  EXPECT_EQ(f.channel->sent[0], failure_bytes(text.substr(0, 4096)));
}

TEST(GlueDispatch, OpenAndSizeMessagesClampTheirValues) {
  struct Case {
    double dpr, expect_dpr;
  };
  for (auto c : {Case{0.1, 0.25}, Case{100, 64}, Case{2, 2}}) {
    GlueFixture f;
    f.open(c.dpr);
    EXPECT_EQ(f.script->init.dpr, c.expect_dpr);
  }
  for (auto [initial, expect] : {std::pair{-5.0, 0.0}, {2e6, 1'048'576.0}, {kNaN, 0.0}}) {
    GlueFixture f(initial);
    f.open();
    EXPECT_EQ(f.script->init.width, expect);
  }
  struct Step {
    int kind;
    double value;
    double width, max_height;
    int measured;  // measured updates after Open's own
  };
  GlueFixture f;
  f.open();
  const int base = f.script->measured;
  int expected_measured = base;
  for (auto s : {Step{2, -5, 0, 600, 1}, Step{2, 2e6, 1'048'576, 600, 1}, Step{2, 1'048'575.995, 1'048'576, 600, 0},
                 Step{2, kNaN, 0, 600, 1}, Step{3, kNaN, 0, 50, 1}, Step{3, 20, 0, 50, 0},
                 Step{3, 20'000, 0, 16'384, 1}}) {
    SCOPED_TRACE(s.value);
    f.client(f64_message(s.kind, s.value));
    expected_measured += s.measured;
    EXPECT_EQ(f.glue->rendering->fields().width, s.width);
    EXPECT_EQ(f.glue->rendering->fields().max_inner_height, s.max_height);
    EXPECT_EQ(f.script->measured, expected_measured);
  }
  EXPECT_TRUE(glue_healthy(f.shared()));
}

TEST(GlueDispatch, NonFiniteCoordinatesAreDroppedWithADiagnostic) {
  GlueFixture f;
  f.open();
  f.take_sent();
  f.client(pointer(0, kNaN, 1));
  f.client(hover(0, 1, kInf));
  std::string probe = bytes({8, 1});
  wire::put_u64(probe, 9);
  wire::put_f64(probe, kNaN);
  wire::put_f64(probe, 0);
  f.client(probe);
  EXPECT_EQ(f.diagnostics, std::vector<std::string>(3, "renderer-message: a pointer message with a coordinate that is not finite"));
  EXPECT_TRUE(f.script->pointers.empty());
  EXPECT_TRUE(glue_healthy(f.shared()));
  f.client(f64_message(2, 300));
  EXPECT_EQ(f.glue->rendering->fields().width, 300);
}

TEST(GlueDispatch, CanvasRefillBeforeOpenResetsTheBudgets) {
  GlueFixture f;
  {
    std::lock_guard lock(f.shared().fonts.lock);
    f.shared().fonts.parse_budget = 3;
    f.shared().fonts.request_budget = 0;
    f.shared().fonts.failed.insert("a");
    f.shared().fonts.fonts["b"] = {};
  }
  f.client(bytes({0xff, 7}));
  EXPECT_EQ(f.shared().fonts.parse_budget, 64);
  EXPECT_EQ(f.shared().fonts.request_budget, 64);
  EXPECT_TRUE(f.shared().fonts.failed.empty());
  EXPECT_EQ(f.shared().fonts.fonts.size(), 1u);  // the font map stays
  EXPECT_TRUE(f.take_sent().empty());
}

TEST(GlueDispatch, OpenGivesTheRendererTheGluesFontCache) {
  GlueFixture f;
  f.open();
  ASSERT_NE(f.script->canvas_service, nullptr);
  int requests = 0;
  css::FontMetricsRequest request = [&](std::string_view family, std::int32_t weight, bool, float size,
                                        css::FontMetrics& out) {
    ++requests;
    EXPECT_EQ(family, "serif");
    EXPECT_EQ(weight, 700);
    EXPECT_EQ(size, 12);
    out.ascent = 9;
    out.descent = 3;
    return 1.0f;
  };
  css::FontMetrics m;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.script->canvas_service->cached_font_metrics(request, "bold 12px serif", m), 1);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(m.em_ascent, 9);
  EXPECT_EQ(f.shared().fonts.request_budget, 63);
  // Without an installed refill ask a spent budget sends nothing.
  EXPECT_EQ(f.script->canvas_service->cached_font_metrics(request, std::string(513, 'x'), m), 0);
  f.client(bytes({0xff, 7}));
  EXPECT_EQ(f.shared().fonts.request_budget, 64);
  EXPECT_TRUE(glue_healthy(f.shared()));
}

TEST(GlueDispatch, FontLookupsOnAnotherThreadMeetRefillControls) {
  GlueFixture f;
  f.open();
  std::shared_ptr<CanvasTextService> service = f.script->canvas_service;
  ASSERT_NE(service, nullptr);
  std::atomic<int> requests{0};
  std::thread renderer([&] {
    css::FontMetricsRequest refuse = [&](std::string_view, std::int32_t, bool, float, css::FontMetrics&) {
      ++requests;
      return 0.0f;
    };
    css::FontMetrics m;
    for (int i = 0; i < 200; ++i) service->cached_font_metrics(refuse, std::to_string(i % 80) + "px serif", m);
  });
  for (int i = 0; i < 50; ++i) f.client(bytes({0xff, 7}));
  renderer.join();
  EXPECT_GE(requests.load(), 64);
  EXPECT_TRUE(glue_healthy(f.shared()));
}

TEST(GlueJobs, JobsPostedWhileOneRunsRunAfterItInOrder) {
  GlueFixture f;
  std::vector<int> order;
  post_glue_job(*f.glue, [&](GlueContext&, GlueState& g) {
    order.push_back(1);
    post_glue_job(g, [&](GlueContext&, GlueState&) { order.push_back(3); });
    post_glue_job(g, [&](GlueContext&, GlueState&) { order.push_back(4); });
    order.push_back(2);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// Hovers that arrive while the handling thread is busy reach it as the
// latest of each run between other messages: a press or release between two
// runs keeps its place, a hover once the thread has taken the waiting one
// waits on its own, and a refused one leaves no wait behind.
TEST(HoverCoalescing, WaitingHoversGiveWayToTheLatestBetweenOtherMessages) {
  auto coalescing = std::make_shared<HoverCoalescing>();
  std::vector<std::function<std::string()>> queue;
  const auto arrive = [&](const std::string& m) {
    if (auto take = coalescing->arrive(m)) queue.push_back(std::move(take));
  };
  for (const std::string& m : {hover(0, 1, 1), hover(0, 2, 2), pointer(0, 3, 3), hover(0, 4, 4), hover(0, 5, 5),
                               hover(1, 6, 6), pointer(2, 7, 7), hover(0, 8, 8)}) {
    arrive(m);
  }
  std::vector<std::string> handled;
  for (auto& take : std::exchange(queue, {})) handled.push_back(take());
  EXPECT_EQ(handled, (std::vector<std::string>{hover(0, 2, 2), pointer(0, 3, 3), hover(1, 6, 6), pointer(2, 7, 7),
                                               hover(0, 8, 8)}));
  arrive(hover(0, 9, 9));
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0](), hover(0, 9, 9));
  arrive(hover(0, 10, 10));
  EXPECT_EQ(queue.size(), 2u) << "the taken hover is not replaced";
  coalescing->close();
  arrive(hover(0, 11, 11));
  EXPECT_EQ(queue.size(), 3u) << "after a refusal a hover waits on its own";
}

TEST(GlueJobs, CloseDiscardsTheStateAtOnceOrWhenTheRunnerStops) {
  {
    GlueFixture f;
    f.open();
    f.host->close();
    EXPECT_EQ(f.glue->rendering, nullptr);
  }
  GlueFixture f;
  f.open();
  f.take_sent();
  bool later_ran = false;
  post_glue_job(*f.glue, [&](GlueContext&, GlueState& g) {
    post_glue_job(g, [&](GlueContext&, GlueState&) { later_ran = true; });
    f.host->close();
    EXPECT_NE(g.rendering, nullptr);
  });
  EXPECT_FALSE(later_ran);
  EXPECT_EQ(f.glue->rendering, nullptr);
  f.client(f64_message(2, 1));
  f.host->host_message(R"({"type":"ops","ops":[1]})");
  EXPECT_TRUE(f.take_sent().empty());
}

TEST(GlueJobs, JobsFromTwoThreadsNeverOverlap) {
  GlueFixture f;
  int inside = 0;
  int total = 0;
  auto job = [&](GlueContext&, GlueState&) {
    EXPECT_EQ(++inside, 1);
    ++total;
    --inside;
  };
  std::thread a([&] {
    for (int i = 0; i < 500; ++i) post_glue_job(*f.glue, job);
  });
  for (int i = 0; i < 500; ++i) post_glue_job(*f.glue, job);
  a.join();
  std::lock_guard lock(f.glue->lock);
  EXPECT_EQ(total, 1000);
}

TEST(GlueHost, OnlyTheLastSizeEventReachesTheHostRightAfterReady) {
  for (bool host_first : {false, true}) {
    GlueFixture f;
    f.script->message_events = {json(R"({"type":"size","width":1})"), json(R"({"type":"event"})"),
                                json(R"({"type":"size","width":2})")};
    if (host_first) f.host->host_ready();
    f.open();
    if (!host_first) {
      EXPECT_TRUE(f.reports.empty());
      f.host->host_message(R"({"type":"other"})");
      f.host->host_ready();
    } else {
      EXPECT_EQ(f.take_reports(), (std::vector<std::string>{R"({"type":"ready"})"}));
      continue;
    }
    EXPECT_EQ(f.take_reports(), (std::vector<std::string>{R"({"type":"ready"})", R"({"type":"size","width":2})"}));
    f.host->host_ready();
    f.host->host_message(R"({"type":"other"})");
    EXPECT_EQ(f.take_reports().size(), 3u);
  }
}

TEST(GlueHost, FirstContentAndLoadedGoOutOnceInOrder) {
  GlueFixture f;
  f.open();
  f.host->host_ready();
  f.take_sent();
  f.host->host_message(R"({"type":"ops","ops":[]})");
  EXPECT_TRUE(f.take_sent().empty());
  f.host->host_message(R"({"type":"query","qid":-1.5,"query":"load"})");
  EXPECT_TRUE(f.take_sent().empty());
  f.host->host_message(R"({"type":"ops","ops":[1]})");
  f.host->host_message(R"({"type":"ops","ops":[2]})");
  EXPECT_EQ(f.take_sent(), (std::vector<std::string>{bytes({0xff, 64}), bytes({0xff, 65})}));
  // The loaded step's viewport query went to the renderer after the ops.
  EXPECT_EQ(sandbox::json_to_string(f.script->handled[f.script->handled.size() - 2]),
            R"({"type":"query","qid":0,"query":{"q":"viewport"}})");
}

// A batch past the operations limit reaches the renderer as its length
// alone, unbuilt, and counts as content; a long text that does not parse
// is refused as any other.
TEST(GlueHost, ABatchPastTheLimitReachesTheRendererAsItsLength) {
  GlueFixture f;
  f.open();
  f.host->host_ready();
  f.host->host_message(R"({"type":"query","qid":-1,"query":"load"})");
  f.take_sent();
  std::string ops = "0";
  for (std::size_t i = 1; i <= kOpsLimit; ++i) ops += ",0";
  f.host->host_message(R"({"type":"ops","ops":[)" + ops + "]}");
  // The query, the batch, then the loaded step's viewport query.
  ASSERT_EQ(f.script->handled.size(), 3u);
  EXPECT_EQ(sandbox::json_to_string(f.script->handled[1]), R"({"type":"ops"})");
  EXPECT_EQ(f.script->refused_ops[1], kOpsLimit + 1);
  EXPECT_EQ(f.take_sent(), (std::vector<std::string>{bytes({0xff, 64}), bytes({0xff, 65})}));
  f.host->host_message(R"({"type":"ops","ops":[1]})");
  EXPECT_EQ(f.script->refused_ops.back(), 0u);
  f.host->host_message(R"({"type":"ops","ops":[)" + ops + ",]}");
  EXPECT_EQ(f.diagnostics, (std::vector<std::string>{"renderer-message: unparsed host message"}));
}

TEST(GlueHost, HostTextMustBeOneJsonValue) {
  GlueFixture f;
  f.open();
  f.host->host_message(" \t{\"type\":\"a\"}\r\n");
  f.host->host_message(R"({"type":"a"}{"type":"b"})");
  EXPECT_EQ(f.diagnostics, (std::vector<std::string>{"renderer-message: unparsed host message"}));
  EXPECT_EQ(f.script->handled.size(), 1u);
  EXPECT_TRUE(glue_healthy(f.shared()));
}

TEST(GlueHost, FrozenBeforeOpenDropsLaterHostMessages) {
  GlueFixture f;
  f.host->host_message(R"({"type":"frozen"})");
  f.open();
  f.host->host_ready();
  f.host->host_message(R"({"type":"ops","ops":[1]})");
  EXPECT_TRUE(f.script->handled.empty());
  EXPECT_EQ(f.reports, (std::vector<std::string>{R"({"type":"ready"})"}));
}

TEST(GlueHost, FrozenReachesTheRendererOnceAndStopsLaterHostMessages) {
  GlueFixture f;
  f.open();
  f.host->host_ready();
  const auto before = f.script->handled.size();
  const auto reports = f.reports.size();
  f.host->host_message(R"({"type":"frozen","reason":"Widget stopped","fatal":true})");
  f.host->host_message(R"({"type":"ops","ops":[1]})");
  f.host->host_message(R"({"type":"frozen","reason":"again"})");
  ASSERT_EQ(f.script->handled.size(), before + 1);
  EXPECT_EQ(sandbox::json_to_string(f.script->handled.back()),
            R"({"type":"frozen","reason":"Widget stopped","fatal":true})");
  EXPECT_EQ(f.reports.size(), reports);
  EXPECT_TRUE(glue_healthy(f.shared()));
}

TEST(GlueHost, ColourSchemeJobPutsTheWantedSchemeBack) {
  GlueFixture f;
  f.open();
  f.client(bytes({4, 1, 1}));
  EXPECT_TRUE(f.script->dark);
  EXPECT_FALSE(f.glue->wanted_dark);
  f.host->colour_scheme("light");
  EXPECT_FALSE(f.script->dark);
  f.host->colour_scheme("Dark");
  EXPECT_FALSE(f.script->dark);
  f.host->colour_scheme("dark");
  EXPECT_TRUE(f.script->dark);
}

TEST(GlueHost, ElementIdsFromNumbers) {
  EXPECT_EQ(node_id_from_number(kNaN), std::nullopt);
  EXPECT_EQ(node_id_from_number(-kInf), std::nullopt);
  EXPECT_EQ(node_id_from_number(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(node_id_from_number(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(node_id_from_number(4.9), 4);
  EXPECT_EQ(node_id_from_number(-4.9), -4);
}

const JsonValue kClick = json(R"({"type":"event","ev":{"type":"click"}})");
const JsonValue kMouseMenu = json(R"({"type":"event","ev":{"type":"contextmenu","pointerType":"mouse"}})");
const JsonValue kMouseMenu2 = json(R"({"type":"event","ev":{"type":"contextmenu","pointerType":"mouse","n":2}})");

struct PointerFixture : GlueFixture {
  PointerFixture() {
    script->hit = 4;
    open();
    host->host_ready();
    take_sent();
    take_reports();
  }
  std::vector<std::string> controls() {
    std::vector<std::string> out;
    for (auto& s : take_sent())
      if (!s.empty() && static_cast<std::uint8_t>(s[0]) == 0xff) out.push_back(s);
    return out;
  }
};

TEST(GluePointer, ClickReportsAndPressRecords) {
  {
    PointerFixture f;
    f.script->pointer_events = {{}, {kClick}};
    f.client(pointer(0, 10, 10));
    f.client(pointer(2, 10, 10));
    EXPECT_EQ(f.controls(), (std::vector<std::string>{click_report(1)}));
    EXPECT_EQ(f.take_reports(), (std::vector<std::string>{R"({"type":"event","ev":{"type":"click"}})"}));
  }
  {  // a cancel, a release without a click record and a secondary press report nothing
    PointerFixture f;
    f.script->pointer_events = {{}, {kClick}, {}, {}, {}, {kClick}};
    f.client(pointer(0, 1, 1));
    f.client(pointer(3, 1, 1));
    f.client(pointer(0, 1, 1));
    f.client(pointer(2, 1, 1));
    f.client(pointer(0, 1, 1, true, 2));
    f.client(pointer(2, 1, 1, true, 2));
    EXPECT_TRUE(f.controls().empty());
  }
  {  // the press counter is shared by mouse and touch
    PointerFixture f;
    f.client(pointer(0, 1, 1));
    f.client(pointer(0, 1, 1, false));
    EXPECT_EQ(f.glue->touch.id, 2u);
    EXPECT_EQ(f.glue->mouse.id, 1u);
  }
}

TEST(GluePointer, SlopOfTenKeepsThePressAndMoreSetsMoved) {
  for (auto [dx, moved] : {std::pair{10.0, false}, {10.01, true}}) {
    PointerFixture f;
    f.client(pointer(0, 0, 0));
    f.client(pointer(1, dx, 0));
    EXPECT_EQ(f.glue->mouse.moved, moved) << dx;
    EXPECT_TRUE(f.glue->mouse.same_target);
  }
}

TEST(GluePointer, HeldContextMenuWaitsForTheMatchingRelease) {
  PointerFixture f;
  f.script->pointer_events = {{kMouseMenu}, {kMouseMenu2}};
  f.client(pointer(0, 1, 1, true, 2));
  EXPECT_TRUE(f.take_reports().empty());
  f.client(pointer(0, 1, 1, true, 2));  // replaces the held event
  f.client(press_control(2, 1));         // an old press id changes nothing
  EXPECT_TRUE(f.take_reports().empty());
  f.client(press_control(2, 2));
  EXPECT_EQ(f.take_reports(), (std::vector<std::string>{sandbox::json_to_string(kMouseMenu2)}));
  f.client(press_control(2, 2));
  EXPECT_TRUE(f.take_reports().empty());
  EXPECT_TRUE(glue_healthy(f.shared()));
}

TEST(GluePointer, CursorMessageOnlyOnChange) {
  PointerFixture f;
  f.script->evaluate = CursorAnswer::Pointer;
  f.client(hover(0, 5, 5));
  std::string cursor = bytes({0xff, 68});
  wire::put_u64(cursor, 1);
  wire::put_u32(cursor, 7);
  cursor += "pointer";
  EXPECT_EQ(f.controls(), (std::vector<std::string>{cursor}));
  // The pointer state already told the client "pointer": no message.
  f.script->cursor = "pointer";
  f.client(hover(0, 6, 6));
  EXPECT_TRUE(f.controls().empty());
  f.script->cursor = "auto";
  f.script->evaluate = CursorAnswer::Auto;
  f.client(hover(0, 7, 7));
  EXPECT_TRUE(f.controls().empty());
}

TEST(GluePointer, TheCursorDocumentsNodeMapIsKeyedFromTheSeededSource) {
  // The widget chooses the node ids: the map's key is drawn afresh from the
  // process's seeded source for every cursor document, never a constant.
  cstd::keyed_hash_seed(11, 12);
  PointerFixture f;
  f.script->evaluate = CursorAnswer::Pointer;
  f.client(hover(0, 5, 5));
  ASSERT_TRUE(f.glue->cursor_document.has_value());
  const folia::NodeIdHash first = f.glue->cursor_document->node_map.hash_function();
  EXPECT_NE(first.k0, 0u);
  EXPECT_NE(first.k1, 0u);
  f.glue->cursor_document.reset();
  f.client(hover(0, 6, 6));
  ASSERT_TRUE(f.glue->cursor_document.has_value());
  const folia::NodeIdHash second = f.glue->cursor_document->node_map.hash_function();
  EXPECT_NE(second.k0, first.k0);
  EXPECT_NE(second.k1, first.k1);
  EXPECT_NE(first(1), second(1));
  // Its keys are among those the seeded source gives.
  cstd::keyed_hash_seed(11, 12);
  bool from_source = false;
  for (int i = 0; i < 64 && !from_source; ++i) {
    const cstd::KeyedHash drawn;
    from_source = first.k0 == drawn.k0 && first.k1 == drawn.k1;
  }
  EXPECT_TRUE(from_source);
  cstd::keyed_hash_seed(0, 0);
}

TEST(GluePointer, LeavingOrFrozenStopsHoverEvaluation) {
  {
    PointerFixture f;
    f.client(hover(0, 5, 5));
    f.client(hover(1, 5, 5));
    const auto queries = f.script->handled.size();
    f.glue->rendering->fields().layout_count += 1;
    f.host->host_message(R"({"type":"other"})");
    EXPECT_EQ(f.script->handled.size(), queries + 1);  // the message itself, no hover query
    EXPECT_FALSE(f.glue->cursor_document.has_value());
  }
  PointerFixture f;
  f.host->host_message(R"({"type":"frozen"})");
  f.script->evaluate = CursorAnswer::Pointer;
  const auto queries = f.script->handled.size();
  f.client(hover(0, 5, 5));
  EXPECT_EQ(f.script->handled.size(), queries);
  EXPECT_TRUE(f.controls().empty());
}

}  // namespace
}  // namespace helper::testing
