// The widget host driven through the pipe: the fakebed (fake widget runtime,
// validator and renderer) and the testbed (no script engine), with frames
// written by hand. Every runtime frame is for runtime 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <thread>
#include <string>
#include <vector>

#include "testing/scratch.h"
#include "tools/client_renderer.h"
#include "tools/helper_process.h"
#include "wire/tests/hex.h"

namespace tools {
namespace {

const std::string kFakebed = std::string(QM_BIN_DIR) + "/widget_helper_fakebed";
const std::string kTestbed = std::string(QM_BIN_DIR) + "/widget_helper_testbed";

const std::string kLaunch = R"({"innerWidth":320,"innerHeight":480,"devicePixelRatio":2,"theme":"dark"})";
const std::string kCompatLaunch =
    R"({"innerWidth":320,"innerHeight":480,"devicePixelRatio":2,"theme":"dark","policy":"compat"})";
const std::string kTheme =
    R"({"theme":{"colorScheme":"dark","params":{"bg_color":"#FFFFFF","text_color":"#fff","foo":"#000000"}}})";
const std::string kReadyOnStart = R"({"renderer":{"readyOnStart":true}})";
const std::string kFailurePrefix = "86 the widget could not be built in the engine process: ";

std::string open_runtime() { return frame_bytes(1, 2, ""); }
std::string start(const std::string& launch = kLaunch, const std::string& options = kTheme,
                  const std::string& opening = "") {
  return frame_bytes(1, 33, text_field(opening) + text_field(launch) + text_field(options));
}
std::string text_frame(std::uint8_t kind, const std::string& text) { return frame_bytes(1, kind, text_field(text)); }
std::string visible(bool v) { return frame_bytes(1, 12, std::string(1, v ? '\1' : '\0')); }
std::string probe(std::int64_t seq, const std::string& text) { return frame_bytes(1, 18, i64_bytes(seq) + text_field(text)); }

// A runtime-1 frame as "kind text | text".
std::string describe(const ParsedFrame& f) {
  std::string d = std::to_string(f.kind);
  const char* sep = " ";
  for (const std::string& t : frame_texts(f)) {
    d += sep + t;
    sep = " | ";
  }
  return d;
}

// One helper process fed while it runs.
struct Helper {
  std::optional<HelperProcess> process;
  std::string output;

  explicit Helper(const std::string& first_stamp, const std::string& program = kFakebed, std::uint8_t opening = 32,
                  const std::string& validator_stamp = "", const std::string& renderer_stamp = "") {
    process = start_helper(program, {"{fd}"});
    EXPECT_TRUE(process.has_value());
    send(opening_frame(opening, 1, "7004007", first_stamp, validator_stamp, renderer_stamp));
  }
  void send(const std::string& bytes) { write_all(process->channel, bytes); }

  // With answering on, the reads answer the renderer's requests (kind 97)
  // from the test font's metric model, as the test client does.
  bool answering = false;
  ClientRenderer model;
  std::size_t requests_seen = 0;
  std::string read(const std::function<bool(const std::string&)>& done, int timeout_ms) {
    return read_until(
        process->channel,
        [&](const std::string& more) {
          if (answering) {
            std::size_t n = 0;
            std::string answers;
            for (const ParsedFrame& f : parse_frames(output + more)) {
              if (f.kind != 97 || n++ < requests_seen) continue;
              ++requests_seen;
              const std::vector<std::string> texts = frame_texts(f);
              if (texts.size() != 1) continue;
              if (std::optional<std::string> a = model.answer(texts[0]))
                answers += frame_bytes(f.runtime_id, 36, text_field(*a));
            }
            if (!answers.empty()) send(answers);
          }
          return done(more);
        },
        timeout_ms);
  }

  std::vector<std::string> frames(std::uint32_t runtime = 1) {
    std::vector<std::string> out;
    for (const ParsedFrame& f : parse_frames(output))
      if (f.runtime_id == runtime) out.push_back(describe(f));
    return out;
  }
  // Waits (a few seconds at most) until every entry has arrived.
  std::vector<std::string> wait_for(const std::vector<std::string>& wanted) {
    output += read(
        [&](const std::string& more) {
          std::vector<std::string> have;
          for (const ParsedFrame& f : parse_frames(output + more)) have.push_back(describe(f));
          return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
            return std::find(have.begin(), have.end(), w) != have.end();
          });
        },
        10'000);
    return frames();
  }
  HelperExit finish() {
    HelperExit e = finish_helper(*process);
    output += e.output;
    return e;
  }
};

std::vector<std::string> of_kind(const std::vector<std::string>& frames, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& f : frames)
    if (f.rfind(kind + " ", 0) == 0 || f == kind) out.push_back(f);
  return out;
}

#ifndef QM_WIDGET_RUNTIME
TEST(WidgetHostPipe, TheTestbedCannotBuildAWidget) {
  Helper h("", kTestbed);
  h.send(open_runtime() + start());
  h.wait_for({kFailurePrefix + "no script engine is built into this helper"});
  h.send(probe(1, "x"));
  h.wait_for({"87 ERROR no runtime"});
  HelperExit e = h.finish();
  EXPECT_EQ(h.frames(), (std::vector<std::string>{kFailurePrefix + "no script engine is built into this helper",
                                                  "87 ERROR no runtime"}));
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.stderr_text, "");
}
#endif

TEST(WidgetHostPipe, AStartSendsTheStartUpMessagesAndReplaysHeldCalls) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + visible(false) + start() + probe(1, "x"));
  h.wait_for({"75 fake | boot", "87 probed x", "96 {\"type\":\"policy\",\"policy\":\"strict\"}"});
  HelperExit e = h.finish();
  const std::vector<std::string> frames = h.frames();
  std::vector<std::string> renderer;
  for (const std::string& f : frames)
    if (f.rfind("96 ", 0) == 0 || f == "99") renderer.push_back(f);
  EXPECT_EQ(renderer,
            (std::vector<std::string>{
                R"(96 {"fake":"start"})", "99",
                R"(96 {"type":"theme","theme":{"colorScheme":"dark","params":{"bg_color":"#ffffff"},"button":{},"text":{}}})",
                R"(96 {"type":"safeArea","inset":{"top":0,"right":0,"bottom":0,"left":0,"cornerLeft":0,"cornerRight":0}})",
                R"(96 {"type":"policy","policy":"strict"})"}));
  EXPECT_EQ(of_kind(frames, "75"), (std::vector<std::string>{"75 fake | visibility 0", "75 fake | boot"}));
  EXPECT_EQ(of_kind(frames, "87"), std::vector<std::string>{"87 probed x"});
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.stderr_text, "");
}

TEST(WidgetHostPipe, StartFailuresAreReportedOnce) {
  const struct {
    std::string stamp;
    std::string failure;
  } cases[] = {
      {R"({"validator":{"boot":"fail:boom"}})", "boom"},
      {R"({"renderer":{"factory":"none"}})", "WidgetHost: the renderer factory returned nothing"},
      {R"({"renderer":{"factory":"fail:no renderer"}})", "no renderer"},
  };
  for (const auto& c : cases) {
    Helper h(c.stamp);
    h.send(open_runtime() + visible(true) + start());
    h.wait_for({kFailurePrefix + c.failure});
    HelperExit e = h.finish();
    EXPECT_EQ(h.frames(), std::vector<std::string>{kFailurePrefix + c.failure}) << c.stamp;
    EXPECT_EQ(e.exit_code, 0);
  }
}

TEST(WidgetHostPipe, ThemeAndSafeAreaReachTheRendererAndTheScript) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + start());
  h.wait_for({"75 fake | boot"});
  h.send(text_frame(34, R"({"colorScheme":"Dark"})") + text_frame(10, R"({"top":1,"bottom":34})"));
  const std::vector<std::string> frames = h.wait_for(
      {R"(75 fake | message theme {"theme":"light","themeParams":{}})", "75 fake | safe-area 1 0 34 0 0 0",
       R"(96 {"type":"safeArea","inset":{"top":1,"right":0,"bottom":34,"left":0,"cornerLeft":0,"cornerRight":0}})"});
  h.finish();
  const std::vector<std::string> renderer = of_kind(frames, "96");
  const std::vector<std::string> tail(renderer.end() - 4, renderer.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      R"(96 {"fake":"scheme","scheme":"light"})",
                      R"(96 {"type":"theme","theme":{"colorScheme":"light","params":{},"button":{},"text":{}}})",
                      R"(96 {"type":"ops","ops":[]})",
                      R"(96 {"type":"safeArea","inset":{"top":1,"right":0,"bottom":34,"left":0,"cornerLeft":0,"cornerRight":0}})"}));
}

TEST(WidgetHostPipe, RendererReportsReachTheHostAndTheScript) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + start());
  h.wait_for({"75 fake | boot"});
  auto input = [](const std::string& t) { return text_frame(35, t); };
  // A backdrop-limit report stops the widget and closes its host (a test of its own).
  h.send(input(R"(report:{"type":"limit","code":"x","count":3})") + input(R"(report:{"type":"result","qid":-1})") +
         input(R"(report:{"type":"result","qid":-1})") + input(R"(report:{"type":"size","height":20,"innerWidth":300})") +
         input(R"(report:{"type":"event","ev":{"type":"pointerdown"},"trusted":true})") +
         input(R"(report:{"type":"event","ev":{"type":"x"}})") + input(R"(report:{"type":"frame","time":16.66})") +
         input("diag:paint-limit:too much"));
  const std::vector<std::string> frames = h.wait_for({
      "76 renderer-violation | a limit report with an unknown code or no count",
      "100",
      R"(75 fake | message viewport {"innerWidth":300,"innerHeight":480,"dpr":2})",
      R"(75 fake | message activation:1 {"type":"pointerdown"})",
      R"(75 fake | message event {"type":"x"})",
      "75 fake | message frame 16.6",
      "76 paint-limit | too much",
  });
  h.finish();
  EXPECT_EQ(of_kind(frames, "100").size(), 1u);
  EXPECT_TRUE(of_kind(frames, "86").empty());

  Helper compat(kReadyOnStart);
  compat.send(open_runtime() + start(kCompatLaunch));
  compat.wait_for({"75 fake | boot"});
  compat.send(input(R"(report:{"type":"limit","code":"backdrop-limit","count":5})") +
              input(R"(report:{"type":"frame","time":1})"));
  const std::vector<std::string> after = compat.wait_for({"75 fake | message frame 1"});
  compat.finish();
  EXPECT_TRUE(of_kind(after, "76").empty());
  EXPECT_TRUE(of_kind(after, "86").empty());
}

TEST(WidgetHostPipe, MalformedStartsAndTooManyHeldCallsEndTheConnection) {
  {
    Helper h(kReadyOnStart);
    h.send(open_runtime() + start(kLaunch, "{}"));
    HelperExit e = h.finish();
    EXPECT_EQ(e.exit_code, 1);
    EXPECT_EQ(e.stderr_text, "Widget helper: kind 33 on runtime 1 with a form that does not decode\n");
  }
  {
    Helper h(kReadyOnStart);
    std::string held;
    for (int i = 0; i < 4097; ++i) held += visible(true);
    h.send(open_runtime() + held + start());
    HelperExit e = h.finish();
    EXPECT_EQ(e.exit_code, 1);
    EXPECT_EQ(e.stderr_text,
              "Widget helper: kind 12 on runtime 1, past the limit of 4096 calls held before the widget host starts\n");
  }
}

TEST(WidgetHostPipe, AClosedRuntimeWritesNothingMore) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + start());
  h.wait_for({"75 fake | boot"});
  const std::size_t before = h.frames().size();
  h.send(frame_bytes(1, 21, "") + visible(true) + text_frame(35, R"(report:{"type":"frame","time":1})"));
  HelperExit e = h.finish();
  const std::vector<std::string> frames = h.frames();
  EXPECT_EQ(std::vector<std::string>(frames.begin() + static_cast<long>(before), frames.end()),
            std::vector<std::string>{});
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.stderr_text, "");
}

// The renderer link's commands through the pipe: each command is one kind-35
// text, each renderer message one kind-96 text (compared as hex, notices as
// their JSON text), each request one kind-97 text.
struct LinkPipe {
  Helper h{"{}"};
  std::size_t seen = 0;

  LinkPipe() {
    h.send(open_runtime() + start());
    h.wait_for({R"(96 {"fake":"start"})"});
    seen = h.frames().size();
  }
  // The kind-96 and kind-97 frames since the last call, until `wanted` has come.
  std::vector<std::string> run(const std::vector<std::string>& commands, const std::string& wanted) {
    for (const std::string& c : commands) h.send(text_frame(35, c));
    read_until_frame(wanted);
    return renderer_since();
  }
  void read_until_frame(const std::string& wanted) {
    h.output += read_until(
        h.process->channel,
        [&](const std::string& more) {
          const std::vector<std::string> all = link_frames(h.output + more);
          return std::find(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end(), wanted) != all.end();
        },
        10'000);
  }
  std::vector<std::string> renderer_since() {
    const std::vector<std::string> all = link_frames(h.output);
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return out;
  }
  // Runtime-1 frames: "96 <hex>" or "96 {json}", "97 <hex>"; others as "other".
  static std::vector<std::string> link_frames(const std::string& bytes) {
    std::vector<std::string> out;
    for (const ParsedFrame& f : parse_frames(bytes)) {
      if (f.runtime_id != 1) continue;
      const std::vector<std::string> texts = frame_texts(f);
      if ((f.kind != 96 && f.kind != 97) || texts.size() != 1) {
        out.push_back("other");
        continue;
      }
      const std::string& t = texts[0];
      out.push_back(std::to_string(f.kind) + " " + (!t.empty() && t[0] == '{' ? t : wire::testing::hex(t)));
    }
    return out;
  }
};

// A marker command whose notice shows that every command before it has run.
const std::string kMarker = R"(measure:[])";
const std::string kMarkerNotice = R"(96 {"fake":"widths","widths":[]})";

std::vector<std::string> without_other(std::vector<std::string> v) {
  v.erase(std::remove(v.begin(), v.end(), "other"), v.end());
  return v;
}

TEST(RendererLinkPipe, FlushesReachTheClientAsRendererMessages) {
  using wire::testing::hex;
  using wire::testing::kFs0;
  const std::string fs = "41 01 " + kFs0;
  {
    LinkPipe p;
    EXPECT_EQ(without_other(p.run({R"(flush:{"paint":{"number":7,"units":[]}})", kMarker}, kMarkerNotice)),
              (std::vector<std::string>{"96 40 01 07 00 00 00 00 00 00 00 " + kFs0 + " 00", kMarkerNotice}));
  }
  {
    LinkPipe p;
    const std::string flush = R"(flush:{"events":[{"type":"size","w":1},{"type":"click"},{"type":"limit"}]})";
    const std::string batch = "96 42 01 02 00 00 00 15 00 00 00 " + hex(R"({"type":"size","w":1})") +
                              " 10 00 00 00 " + hex(R"({"type":"limit"})");
    EXPECT_EQ(without_other(p.run({flush, flush, kMarker}, kMarkerNotice)),
              (std::vector<std::string>{batch, "96 " + fs, batch, kMarkerNotice}));
    std::string many = R"(flush:{"events":[)";
    for (int i = 0; i < 1025; ++i) many += std::string(i ? "," : "") + R"({"type":"size"})";
    many += "]}";
    // Past max_events the rest go out in a second batch; the link stays up.
    LinkPipe q;
    const std::vector<std::string> sent =
        without_other(q.run({many, R"(ids:{"kind":70,"ids":[1]})", kMarker}, kMarkerNotice));
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].substr(0, 21), "96 42 01 00 04 00 00 ");
    EXPECT_EQ(sent[1], "96 42 01 01 00 00 00 0f 00 00 00 " + hex(R"({"type":"size"})"));
    EXPECT_EQ(sent[2], "96 " + fs);
    EXPECT_EQ(sent[3], "96 46 01 01 00 00 00");
  }
  {
    LinkPipe p;
    const std::vector<std::string> sent =
        without_other(p.run({R"(flush:{"pointer":{"text":"pointer","claim":[1,0,1]}})",
                             R"(flush:{"claim":{"id":9,"x":true,"y":false,"hold":true}})", kMarker},
                            kMarkerNotice));
    EXPECT_EQ(sent, (std::vector<std::string>{"96 43 01 07 00 00 00 70 6f 69 6e 74 65 72 01 01 00 01", "96 " + fs,
                                              "96 45 01 09 00 00 00 00 00 00 00 01 00 01", kMarkerNotice}));
  }
  {
    LinkPipe p;
    const std::string runs = R"("runs":[{"text":"abcdef","node":5,"offset":0,"left":0,"width":60,"line":0,"flag":true}])";
    const std::vector<std::string> sent = without_other(
        p.run({R"(flush:{"selection":{"anchor":[5,0],"focus":[5,3],)" + runs + "}}",
               R"(flush:{"selection":{"anchor":[5,3],"focus":[5,3],)" + runs + "}}",
               R"(flush:{"selection":{"anchor":[5,3],"focus":[5,3],)" + runs + "}}", kMarker},
              kMarkerNotice));
    EXPECT_EQ(sent, (std::vector<std::string>{"96 44 01 03 00 00 00 61 62 63", "96 " + fs, "96 44 01 00 00 00 00",
                                              kMarkerNotice}));
  }
}

TEST(RendererLinkPipe, SharedStylesDeltasItemsIdsAndSizeEvents) {
  using wire::testing::hex;
  using wire::testing::kFs0;
  {
    LinkPipe p;
    const std::string units = R"("units":[{"kind":1,"b17":"s"},{"kind":2,"b17":"s"}])";
    const std::string styles = R"("styles":{"s":{"b4":255}})";
    const std::vector<std::string> sent = without_other(p.run(
        {R"(flush:{)" + styles + R"(,"paint":{"number":1,"eligible":true,)" + units + "}}",
         R"(flush:{)" + styles + R"(,"paint":{"number":2,"eligible":true,)" + units + "}}",
         R"(flush:{"paint":{"number":3,"units":[{"kind":5,"b4":4278190080}]}})", kMarker},
        kMarkerNotice));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "96 40 01 01 00 00 00 00 00 00 00 " + kFs0 +
                           " 01 20 00 00 00 01 01 02 00 00 00 01 00 00 02 00 00 00 00 00 10 00 00 00 ff 00 00 00 02"
                           " 00 00 02 00 01 00 00 00 03 00 00 00 02 01 00");
    EXPECT_EQ(sent[1], "96 49 01 02 00 00 00 00 00 00 00 " + kFs0 +
                           " 01 00 00 00 00 00 00 00 20 00 00 00 01 00 00 00 00 00 00 00 00 20 00 00 00 03 00 00 00"
                           " 02 01 00");
    EXPECT_NE(sent[2].find(" 05 00 00 00 00 "), std::string::npos) << sent[2];
  }
  {
    LinkPipe p;
    EXPECT_EQ(without_other(p.run({R"(items:{"header":[1,2,3],"items":[{"kind":1,"b0":{"text":"ab","values":[1]}}]})",
                                   R"(ids:{"kind":70,"ids":[1,2]})", kMarker},
                                  kMarkerNotice)),
              (std::vector<std::string>{"96 47 01 01 00 00 00 02 00 00 00 03 00 00 00 1d 00 00 00 03 01 01 00 00 00 "
                                        "01 01 00 00 00 04 00 00 00 02 00 00 00 61 62 01 00 00 00 01 00 00 00",
                                        "96 46 01 01 00 00 00", "96 46 01 02 00 00 00", kMarkerNotice}));
    // Three items past a cap of two reach the client as two batches, in order.
    LinkPipe q;
    EXPECT_EQ(without_other(q.run({R"(items:{"caps":{"1":2},"header":[1,2,3],"items":[{"b5":1},{"b5":2},{"b5":3}]})",
                                   kMarker},
                                  kMarkerNotice)),
              (std::vector<std::string>{"96 47 01 01 00 00 00 02 00 00 00 03 00 00 00 20 00 00 00 03 01 02 00 00 00 "
                                        "00 20 00 00 00 04 00 00 00 01 00 00 00 00 20 00 00 00 04 00 00 00 02 00 00 00",
                                        "96 47 01 01 00 00 00 02 00 00 00 03 00 00 00 13 00 00 00 03 01 01 00 00 00 "
                                        "00 20 00 00 00 04 00 00 00 03 00 00 00",
                                        kMarkerNotice}));
  }
  {
    // Units past the paint caps are left out; the rest of the paint and a
    // violation event naming them reach the client.
    LinkPipe p;
    const std::vector<std::string> sent = without_other(
        p.run({R"(flush:{"caps":{"7":2},"paint":{"number":4,"units":[{"kind":1},{"kind":2,"b7":"aabbcc"},{"kind":3}]}})",
               kMarker},
              kMarkerNotice));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "96 40 01 04 00 00 00 00 00 00 00 " + kFs0 +
                           " 01 10 00 00 00 01 01 02 00 00 00 01 00 00 00 00 03 00 00 00 00 03 00 00 00 02 01 00");
    EXPECT_NE(sent[1].find(hex(R"("detail":"paint 4: 1 unit(s) left out)")), std::string::npos) << sent[1];
  }
  {
    LinkPipe p;
    const std::string size = R"("width":300,"dpr":2,"tracking":true,"innerHeight":50)";
    const std::string base = R"({"type":"size","width":300,"height":)";
    const std::string tail = R"(,"innerWidth":300,"innerHeight":50,"dpr":2)";
    const std::vector<std::string> sent = without_other(p.run(
        {R"(flush:{"size":{)" + size + R"(,"serial":0,"height":0}})",
         R"(flush:{"size":{)" + size + R"(,"serial":1,"height":11,"content":10.5,"boxes":[[7,0,0,100,10.5]]}})",
         R"(flush:{"size":{)" + size + R"(,"serial":2,"height":13,"content":12.25,"boxes":[[7,0,0,100,12.25]]}})",
         kMarker},
        kMarkerNotice));
    std::vector<std::string> events;
    for (const std::string& s : sent)
      if (s.rfind("96 42 ", 0) == 0) events.push_back(wire::testing::unhex(s.substr(3)).substr(10));
    EXPECT_EQ(events, (std::vector<std::string>{
                          base + "0" + tail + "}", base + "11" + tail + "}",
                          base + "13" + tail +
                              R"(,"resize":{"oldHeight":10.5,"newHeight":12.25,"unchangedTop":10.5,)"
                              R"("unchangedBottom":10.5,"keepsBottom":false}})"}));
  }
}

TEST(RendererLinkPipe, MeasureRequestsAreAnsweredByTheClient) {
  for (const auto& [answer, notice] :
       {std::pair<std::string, std::string>{"24 01 02 00 00 00 00 00 48 41 00 00 40 40",
                                            R"(96 {"fake":"widths","widths":[12.5,3]})"},
        {"24 01 03 00 00 00 00 00 48 41 00 00 40 40 00 00 00 00",
         R"(96 {"fake":"widths","widths":[0,0],"failure":"an answer did not decode"})"}}) {
    LinkPipe p;
    const std::string request = "97 64 01 02 00 00 00 01 00 00 00 02 00 00 00 61 62 02 00 00 00 01 00 00 00 63";
    EXPECT_EQ(without_other(p.run({R"(measure:[[1,"ab"],[2,"c"]])"}, request)), std::vector<std::string>{request});
    p.h.send(text_frame(36, wire::testing::unhex(answer)));
    p.read_until_frame(notice);
    const std::vector<std::string> sent = without_other(p.renderer_since());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], notice);
  }
}

// A widget's requests through the pipe: validated operations, stops, layout
// queries and timed requests of the fake renderer.
const std::string kLight = R"j({"theme":{"colorScheme":"light"}})j";

std::vector<std::int64_t> ints_of(const std::string& output, std::uint8_t kind) {
  std::vector<std::int64_t> out;
  for (const ParsedFrame& f : parse_frames(output))
    if (f.runtime_id == 1 && f.kind == kind)
      if (auto fields = frame_fields(f))
        for (const FrameFieldText& t : *fields)
          if (t.type == 'i') out.push_back(std::stoll(t.text));
  return out;
}

std::size_t index_of(const std::vector<std::string>& frames, const std::string& f) {
  return static_cast<std::size_t>(std::find(frames.begin(), frames.end(), f) - frames.begin());
}

TEST(HostRequestsPipe, ValidatedOperationsReachTheRenderer) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + start(kLaunch, R"j({"theme":{"colorScheme":"light"},"validatedOps":true})j",
                                "ops [{\"a\":1}]\nops []\nlisten x\nprevent [\"k\"]\nframe\nanim []\nanim [1]\nloaded"));
  const std::string viewport = R"j(96 {"type":"query","qid":-1,"query":{"q":"viewport"}})j";
  h.wait_for({viewport});
  h.finish();
  const std::vector<std::string> frames = h.frames();
  std::vector<std::string> renderer;
  for (const std::string& f : of_kind(frames, "96"))
    if (f.find("\"fake\"") == std::string::npos && f.find("theme") == std::string::npos &&
        f.find("safeArea") == std::string::npos && f.find("policy") == std::string::npos)
      renderer.push_back(f);
  ASSERT_EQ(renderer.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(renderer.begin(), renderer.begin() + 4),
            (std::vector<std::string>{R"j(96 {"type":"ops","ops":[{"a":1}]})j", R"j(96 {"type":"listen","types":x})j",
                                      R"j(96 {"type":"preventDefault","keys":["k"]})j", R"j(96 {"type":"requestFrame"})j"}));
  // The time stamp of the animation: milliseconds with 17 significant digits.
  const std::string anim = renderer[4];
  const std::string head = R"j(96 {"type":"anim","now":)j", tail = R"j(,"anims":[1]})j";
  ASSERT_EQ(anim.rfind(head, 0), 0u) << anim;
  ASSERT_EQ(anim.substr(anim.size() - tail.size()), tail) << anim;
  const std::string now = anim.substr(head.size(), anim.size() - head.size() - tail.size());
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.17g", std::strtod(now.c_str(), nullptr));
  EXPECT_EQ(now, expected);
  EXPECT_GT(std::strtod(now.c_str(), nullptr), 0);
  EXPECT_EQ(renderer[5], viewport);
  EXPECT_EQ(of_kind(frames, "98"), std::vector<std::string>{R"j(98 [{"a":1}])j"});
  EXPECT_EQ(ints_of(h.output, 101), (std::vector<std::int64_t>{1, 2}));
  EXPECT_LT(index_of(frames, "84"), index_of(frames, viewport));
}

TEST(HostRequestsPipe, AValidatorFailureOrAStopEndsTheWidget) {
  const struct {
    std::string stamp, options, opening, reason;
    bool frozen;
  } cases[] = {
      {R"j({"renderer":{"readyOnStart":true},"validator":{"answers":{"__v_processOps":"fail:bad ops"}}})j", kLight,
       "ops [1]", "bad ops", true},
      {R"j({"renderer":{"readyOnStart":true},"validator":{"answers":{"__v_processOps":"fail:bad ops"}}})j",
       R"j({"theme":{"colorScheme":"light"},"stoppedLabel":"Paused"})j", "ops [1]", "bad ops", true},
      {kReadyOnStart, kLight, "stopped terminated", "terminated", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.options.find("Paused") != std::string::npos ? "Paused" : "Widget stopped";
    const std::string frozen = R"j(96 {"type":"frozen","reason":")j" + label + R"j(","fatal":true})j";
    Helper h(c.stamp);
    h.send(open_runtime() + start(kLaunch, c.options, c.opening));
    h.wait_for({"86 " + c.reason});
    if (c.frozen) h.wait_for({frozen});
    h.send(probe(1, "x"));
    h.wait_for({"87 ERROR no runtime"});
    h.finish();
    const std::vector<std::string> frames = h.frames();
    EXPECT_EQ(of_kind(frames, "86"), std::vector<std::string>{"86 " + c.reason}) << c.options;
    EXPECT_EQ(std::count(frames.begin(), frames.end(), frozen), c.frozen ? 1 : 0) << c.options;
    if (c.frozen) {
      EXPECT_LT(index_of(frames, "75 fake | stop " + c.reason), index_of(frames, "86 " + c.reason));
      EXPECT_LT(index_of(frames, "86 " + c.reason), index_of(frames, frozen));
    }
    for (const std::string& f : frames) EXPECT_EQ(f.find("\"ops\""), std::string::npos) << f;
  }
}

TEST(HostRequestsPipe, ALimitReportAfterTheFrozenMessageGivesNothingMore) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + start());
  h.wait_for({"75 fake | boot"});
  const std::string backdrop = "Paint limit exceeded: 5 boxes with backdrop-filter (max 2)";
  const std::string report = text_frame(35, R"j(report:{"type":"limit","code":"backdrop-limit","count":5})j");
  const std::string frozen = R"j(96 {"type":"frozen","reason":"Widget stopped","fatal":true})j";
  h.send(report);
  h.wait_for({frozen});
  h.send(report + probe(1, "x"));
  h.wait_for({"87 ERROR no runtime"});
  h.finish();
  const std::vector<std::string> frames = h.frames();
  EXPECT_EQ(of_kind(frames, "76"), std::vector<std::string>{"76 backdrop-limit | " + backdrop});
  EXPECT_EQ(of_kind(frames, "86"), std::vector<std::string>{"86 " + backdrop});
  EXPECT_EQ(std::count(frames.begin(), frames.end(), frozen), 1);
}

TEST(HostRequestsPipe, ABacklogOverflowBeforeTheRendererIsReadyStopsTheWidget) {
  Helper h("{}");
  h.send(open_runtime() + start());
  h.wait_for({R"j(96 {"fake":"start"})j"});
  h.send(text_frame(35, R"j(report:{"type":"event","ev":{"run":"frames 16385"}})j"));
  const std::string overflow = "the widget engine process sent more than the host keeps before its renderer is ready";
  h.wait_for({"86 " + overflow});
  h.send(text_frame(35, R"j(report:{"type":"ready"})j") + probe(1, "x"));
  h.wait_for({"87 ERROR no runtime"});
  h.finish();
  const std::vector<std::string> frames = h.frames();
  EXPECT_EQ(of_kind(frames, "76"), std::vector<std::string>{"76 backlog-limit | " + overflow});
  EXPECT_EQ(of_kind(frames, "86"), std::vector<std::string>{"86 " + overflow});
  EXPECT_TRUE(of_kind(frames, "99").empty());
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(HostRequestsPipe, LayoutQueriesAreAnsweredRefusedRewrittenOrTimedOut) {
  const std::string size_query = R"j(96 {"type":"query","qid":1,"query":{"q":"size"}})j";
  {
    Helper h(kReadyOnStart);
    h.send(open_runtime() + start(kLaunch, kLight, R"j(query {"q":"size"})j"));
    h.wait_for({size_query});
    const Clock::time_point sent = Clock::now();
    h.wait_for({R"j(75 fake | query answer {"error":"timeout"})j"});
    const double waited = seconds_since(sent);
    // The helper's three seconds start when it sends the query, a little before
    // this end has read it (a loaded machine only makes the wait longer).
    EXPECT_GE(waited, 2.9);
    h.finish();
  }
  for (const auto& [result, answer] :
       {std::pair<std::string, std::string>{R"j({"type":"result","qid":1,"result":{"w":1}})j", R"j({"w":1})j"},
        {R"j({"type":"result","qid":1,"result":1,"binaryBase64":"QUJD"})j", "1 bytes ABC"}}) {
    Helper h(kReadyOnStart);
    h.send(open_runtime() + start(kLaunch, kLight, R"j(query {"q":"size"})j"));
    h.wait_for({size_query});
    h.send(text_frame(35, "report:" + result));
    h.wait_for({"75 fake | query answer " + answer});
    h.finish();
  }
  {
    Helper h(R"j({"renderer":{"readyOnStart":true},"validator":{"answers":{"__v_validateQuery":""}}})j");
    h.send(open_runtime() + start(kLaunch, kLight, R"j(query {"q":"size"})j"));
    h.wait_for({R"j(75 fake | query answer {"error":"invalid query"})j"});
    h.finish();
    for (const std::string& f : h.frames()) EXPECT_EQ(f.find("\"query\""), std::string::npos) << f;
  }
  {
    Helper h(R"j({"renderer":{"readyOnStart":true},"validator":{"answers":{"__v_rewriteMediaQuery":"(min-width: 1px)"}}})j");
    h.send(open_runtime() + start(kLaunch, kLight, R"j(query {"q":"matchMedia","query":"(x)"})j"));
    h.wait_for({R"j(96 {"type":"query","qid":1,"query":{"q":"matchMedia","query":"(min-width: 1px)"}})j"});
    h.finish();
  }
}

TEST(HostRequestsPipe, ATimedRequestMovesTheQuerysDeadline) {
  Helper h(kReadyOnStart);
  h.send(open_runtime() + start(kLaunch, kLight, R"j(query {"q":"size"})j"));
  h.wait_for({R"j(96 {"type":"query","qid":1,"query":{"q":"size"}})j"});
  const Clock::time_point sent = Clock::now();
  h.send(text_frame(35, "request:ping"));
  h.wait_for({"97 ping"});
  std::this_thread::sleep_for(std::chrono::seconds(4));
  h.send(text_frame(36, "pong"));
  h.wait_for({R"j(96 {"fake":"answer","answer":"pong"})j"});
  const std::string prefix = R"j(75 fake | query answer {"error":"timeout"} accounted )j";
  h.output += read_until(
      h.process->channel,
      [&](const std::string& more) {
        for (const ParsedFrame& f : parse_frames(h.output + more))
          if (f.runtime_id == 1 && describe(f).rfind(prefix, 0) == 0) return true;
        return false;
      },
      10'000);
  const double waited = seconds_since(sent);
  h.finish();
  std::string report;
  for (const std::string& f : h.frames())
    if (f.rfind(prefix, 0) == 0) report = f;
  ASSERT_FALSE(report.empty());
  const double accounted = std::strtod(report.substr(prefix.size()).c_str(), nullptr);
  // Four seconds of request at least, and the query's three seconds after it:
  // the deadline moved by what the request took, however long that was.
  EXPECT_GE(accounted, 3.9);
  EXPECT_GE(waited, accounted + 2.9);
}

TEST(HostRequestsPipe, TheConnectionsByteAccountsEndIt) {
  const std::string big(31'457'280, 'x');
  const std::string limit = ", past the connection's limit of 67108864 bytes ";
  const std::string engine_start = frame_bytes(1, 3, text_field("query q") + text_field(kLaunch));
  const struct {
    std::string program;
    std::uint8_t opening;
    std::string setup;
    std::string item;
    std::string failure;
  } cases[] = {
      {kTestbed, 1, open_runtime(), text_frame(4, big), "kind 4 on runtime 1" + limit + "held before widgets start"},
      {kFakebed, 32, open_runtime(), text_frame(35, big), "kind 35 on runtime 1" + limit + "held before widgets start"},
      {kFakebed, 1, open_runtime() + engine_start, probe(1, big), "kind 18 on runtime 1" + limit + "of waiting probes"},
      {kFakebed, 1, open_runtime() + engine_start, text_frame(4, big), "runtime 1" + limit + "queued for widget threads"},
  };
  for (const auto& c : cases) {
    Helper h(kReadyOnStart, c.program, c.opening);
    h.send(c.setup);
    if (c.setup != open_runtime()) h.wait_for({"69 q"});
    h.send(c.item + c.item + c.item);
    HelperExit e = h.finish();
    EXPECT_EQ(e.exit_code, 1) << c.failure;
    EXPECT_EQ(e.stderr_text, "Widget helper: " + c.failure + "\n");
  }
}

TEST(HostRequestsPipe, NoFrameOfAClosedRuntimeFollowsItsClose) {
  Helper h("", kFakebed, 1);
  std::string frames = open_runtime();
  for (int i = 0; i < 200; ++i) frames += frame_bytes(1, 4, text_field("e"));
  for (int i = 1; i <= 199; ++i) frames += probe(i, "p");
  frames += frame_bytes(1, 21, "") + frame_bytes(2, 2, "") + frame_bytes(2, 18, i64_bytes(1) + text_field("last"));
  h.send(frames);
  h.output += h.read(
      [&](const std::string& more) {
        for (const ParsedFrame& f : parse_frames(h.output + more))
          if (f.runtime_id == 2 && f.kind == 87) return true;
        return false;
      },
      10'000);
  h.finish();
  bool after = false;
  for (const ParsedFrame& f : parse_frames(h.output)) {
    if (f.runtime_id == 2 && f.kind == 87) after = true;
    EXPECT_FALSE(after && f.runtime_id == 1) << "kind " << int(f.kind);
  }
  EXPECT_TRUE(after);
}


// The real rendering glue over the fake rendering state, through the pipe:
// client messages are kind-35 texts, glue output kind-96 texts (as hex).

using wire::testing::hex;

const std::string kGlueStamp = R"({"renderer":{"factory":"glue"}})";

std::string f64(double v) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return b;
}
std::string u64(std::uint64_t v) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return b;
}
std::string fs(double w) { return hex(f64(w) + std::string(6, '\0') + f64(INFINITY) + std::string(1, '\0')); }
std::string failure(const std::string& text) {
  std::string b = "\xff\x42";
  std::uint32_t n = static_cast<std::uint32_t>(text.size());
  b.append(reinterpret_cast<const char*>(&n), 4);
  return "96 " + hex(b + text);
}
std::string open_glue(double dpr = 2) { return std::string("\xff\x01", 2) + f64(dpr); }

struct GluePipe {
  Helper h;
  std::size_t seen = 0;
  explicit GluePipe(const std::string& opening = "", const std::string& stamp = kGlueStamp,
                    const std::string& program = kFakebed)
      : h(stamp, program) {
    h.send(open_runtime() + start(kLaunch, kLight, opening));
  }
  void send(const std::vector<std::string>& messages) {
    for (const std::string& m : messages) h.send(text_frame(35, m));
  }
  // The kind-96 and kind-97 frames since the last call, once `wanted` has come.
  std::vector<std::string> until(const std::string& wanted) {
    h.output += read_until(
        h.process->channel,
        [&](const std::string& more) {
          const auto all = LinkPipe::link_frames(h.output + more);
          return std::find(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end(), wanted) !=
                 all.end();
        },
        10'000);
    return since();
  }
  std::vector<std::string> until_prefix(const std::string& prefix) {
    h.output += read_until(
        h.process->channel,
        [&](const std::string& more) {
          const auto all = LinkPipe::link_frames(h.output + more);
          return std::any_of(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end(),
                             [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
        },
        10'000);
    return since();
  }
  std::vector<std::string> since() {
    const auto all = LinkPipe::link_frames(h.output);
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return without_other(out);
  }
  std::vector<std::string> finish() {
    h.finish();
    return since();
  }
};

TEST(GluePipe, RefusedClientMessagesFailTheGlueOnce) {
  const std::string no_control = "a control the widget helper does not take";
  struct Case {
    std::vector<std::string> before;
    std::string message;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "\xff", no_control},
      {{}, std::string("\xff\x05", 2), no_control},
      {{}, std::string("\xff\x06\x00", 3), no_control},
      {{}, std::string("\x02\x01", 2) + f64(300), "a renderer message came before Open"},
      {{}, std::string("\xff\x01", 2) + f64(NAN), "an Open that did not decode"},
      {{open_glue()}, open_glue(), "a second Open"},
      {{open_glue()}, std::string("\x40\x01", 2), "a message of kind 64 where platform input belongs"},
      {{open_glue()}, std::string("\x05\x02", 2) + std::string(34, '\0'), "a platform message of no known kind or version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.message));
    GluePipe p;
    p.send(c.before);
    p.send({c.message, std::string("\x02\x01", 2) + f64(100)});
    const auto sent = p.until(failure(c.text));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), failure(c.text));
    EXPECT_EQ(p.finish(), std::vector<std::string>{});
  }
}

TEST(GluePipe, OpenTicksProbesAndViewportReachTheClient) {
  GluePipe p;
  p.send({std::string("\xff\x07", 2), open_glue()});
  EXPECT_EQ(p.until("96 41 01 " + fs(320)), std::vector<std::string>{"96 41 01 " + fs(320)});
  p.send({std::string("\x01\x01", 2) + u64(7) + std::string("\x01\x02", 2)});
  EXPECT_EQ(p.until("96 40 01 07 00 00 00 00 00 00 00 " + fs(320) + " 00"),
            std::vector<std::string>{"96 40 01 07 00 00 00 00 00 00 00 " + fs(320) + " 00"});
  p.send({std::string("\x08\x01", 2) + u64(9) + f64(1) + f64(2)});
  EXPECT_EQ(p.until("96 45 01 09 00 00 00 00 00 00 00 00 00 00"),
            std::vector<std::string>{"96 45 01 09 00 00 00 00 00 00 00 00 00 00"});
  p.send({std::string("\x02\x01", 2) + f64(300)});
  const std::string size = R"({"type":"size","width":300,"height":0,"innerWidth":300,"innerHeight":50,"dpr":2})";
  EXPECT_EQ(p.until("96 41 01 " + fs(300)),
            (std::vector<std::string>{"96 42 01 01 00 00 00 " + hex(std::string(1, static_cast<char>(size.size())) +
                                                                   std::string(3, '\0') + size),
                                      "96 41 01 " + fs(300)}));
  p.send({std::string("\x02\x01", 2) + f64(-5)});
  const auto zero = p.until("96 41 01 " + fs(0));
  EXPECT_EQ(zero.size(), 2u);
  p.send({std::string("\x02\x01", 2) + f64(0.005), std::string("\x02\x01", 2) + f64(NAN)});
  EXPECT_EQ(p.finish(), std::vector<std::string>{});
}


TEST(GluePipe, TheTapbedMirrorsAndMeasures) {
  const std::string tapbed = std::string(QM_BIN_DIR) + "/widget_helper_tapbed";
  GluePipe p("ops [1]", kGlueStamp, tapbed);
  p.send({std::string("\xff\x05", 2)});
  const std::string base = "96 " + hex(std::string("\xff\x43\x62\x05\x00\x00\x00", 7) + "light");
  EXPECT_EQ(p.until(base), std::vector<std::string>{base});
  p.send({std::string("\xff\x06", 2), open_glue()});
  const std::string ready = "96 " + hex(std::string("\xff\x43\x72\x10\x00\x00\x00", 7) + R"({"type":"ready"})");
  const std::string control_span = "96 ff 43 77 29 00 00 00 06 ";
  const std::string tick_span = "96 ff 43 77 29 00 00 00 04 ";
  std::vector<std::string> sent = p.until_prefix(control_span);
  p.send({std::string("\x01\x01", 2) + u64(7) + std::string("\x00\x02", 2)});
  for (const std::string& s : p.until_prefix(tick_span)) sent.push_back(s);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), ready), 1);
  std::vector<std::string> ticks;
  for (const std::string& s : sent) {
    EXPECT_FALSE(s.rfind("96 ff 43 68 ", 0) == 0 && s.find(hex(R"({"type":"ops")")) != std::string::npos) << s;
    if (s.rfind(tick_span, 0) == 0) ticks.push_back(s);
  }
  ASSERT_EQ(ticks.size(), 1u);
  // After kind, start, end and request time: span id 7, request count 0, paint bytes 34.
  EXPECT_EQ(ticks[0].substr(ticks[0].size() - 47), "07 00 00 00 00 00 00 00 00 00 00 00 22 00 00 00");
  p.finish();
}

TEST(GluePipe, FirstContentLoadedAndAClickReport) {
  {
    GluePipe p("ops [1]\nloaded");
    p.send({open_glue()});
    const auto sent = p.until("96 ff 41");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "96 ff 40"), 1);
    EXPECT_LT(std::find(sent.begin(), sent.end(), "96 ff 40"), std::find(sent.begin(), sent.end(), "96 ff 41"));
    EXPECT_EQ(p.finish(), std::vector<std::string>{});
  }
  const std::string ops =
      R"(ops [{"fake":"hit","node":4},{"fake":"pointer","events":[[],[{"type":"event","ev":{"type":"click"}}]]}])";
  GluePipe p(ops);
  p.send({open_glue()});
  p.until("96 ff 40");
  auto pointer = [](int phase) {
    std::string m("\x05\x01", 2);
    const std::int32_t ph = phase, id = 1;
    m.append(reinterpret_cast<const char*>(&ph), 4);
    m += f64(10) + f64(10);
    m.append(reinterpret_cast<const char*>(&id), 4);
    m += std::string("\x00\x01", 2) + std::string(8, '\0');
    return m;
  };
  p.send({pointer(0), pointer(2)});
  const std::string click = "96 ff 46 01 00 00 00 00 00 00 00";
  const auto sent = p.until(click);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), click), 1);
  p.finish();
}

TEST(GluePipe, MeasuringWaitsForTheClientsAnswer) {
  const std::string request = "97 64 01 01 00 00 00 01 00 00 00 02 00 00 00 61 62";
  {
    GluePipe p(R"(ops [{"fake":"measure","items":[[1,"ab"]]}])");
    p.send({open_glue()});
    p.until(request);
    p.h.send(text_frame(36, wire::testing::unhex("24 01 01 00 00 00 00 00 a0 40")));
    const auto frames = p.h.wait_for({"76 renderer-violation | widths 5"});
    EXPECT_NE(std::find(frames.begin(), frames.end(), "76 renderer-violation | widths 5"), frames.end());
    p.finish();
  }
  GluePipe p(R"(ops [{"fake":"measure","items":[[1,"ab"]]}])");
  p.send({open_glue()});
  p.until(request);
  p.h.send(text_frame(36, wire::testing::unhex("24 01 02 00 00 00 00 00 a0 40 00 00 a0 40")));
  EXPECT_EQ(p.until(failure("an answer did not decode")).back(), failure("an answer did not decode"));
  EXPECT_EQ(p.finish(), std::vector<std::string>{});
}

#ifdef QM_WIDGET_RUNTIME
// The testbed runs the product's components: the widget runtime, the
// validator context over the sample validator and the glue over the widget
// renderer.
std::string sample(const std::string& name) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/tools/samples/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kSampleLaunch = R"({"innerWidth":320,"innerHeight":480,"devicePixelRatio":2,"theme":"light"})";
const std::string kHostOptions = R"({"theme":{"colorScheme":"light"},"validatedOps":true})";
const std::string kHello =
    R"(98 [{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"head"},{"op":"el","id":3,"adopt":"body"},)"
    R"({"op":"el","id":4,"tag":"p","attrs":[["id","t"]]},{"op":"ins","id":4,"parent":3},)"
    R"({"op":"text","id":5,"data":"Hello"},{"op":"ins","id":5,"parent":4}])";
const std::string kAdopt =
    R"(98 [{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"head"},{"op":"el","id":3,"adopt":"body"}])";

std::size_t count_of(const std::vector<std::string>& frames, const std::string& frame) {
  return static_cast<std::size_t>(std::count(frames.begin(), frames.end(), frame));
}

#ifdef QM_WITH_RENDERER
// The hosted widget draws through the widget renderer, so these checks need
// the renderer folder in the build (the ThreadSanitizer build leaves it out).
std::string f64_field(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

// A testbed on a hosting stream with the sample bundles (the validator bundle whole).
struct HostedHelper : Helper {
  explicit HostedHelper(const std::string& validator = sample("bundles/validator-bundle.js"))
      : Helper(sample("bundles/sandbox-bundle.js"), kTestbed, 32, validator, sample("bundles/renderer-bundle.js")) {
    answering = true;
  }
  static std::string start_widget(std::uint32_t runtime, const std::string& widget) {
    return frame_bytes(runtime, 2, "") +
           frame_bytes(runtime, 33,
                       text_field(sample("widgets/" + widget)) + text_field(kSampleLaunch) + text_field(kHostOptions));
  }
  static std::string open_glue(std::uint32_t runtime) {
    return frame_bytes(runtime, 35, text_field(std::string("\xff\x01", 2) + f64_field(2)));
  }
};

TEST(ProductPipe, TheSampleWidgetBootsAfterOpenAndReachesTheRendererValidated) {
  HostedHelper h;
  h.send(HostedHelper::start_widget(1, "hello.html"));
  h.output += h.read([](const std::string&) { return false; }, 300);
  EXPECT_TRUE(of_kind(h.frames(), "99").empty());
  h.send(HostedHelper::open_glue(1));
  h.wait_for({"75 info | timer fired"});
  h.send(probe(1, "1+1"));
  h.wait_for({"87 2"});
  // The counters published after the next task carry the validator's CPU time last.
  auto validator_ms = [&h](const std::string& more) {
    double most = 0;
    for (const ParsedFrame& f : parse_frames(h.output + more))
      if (f.runtime_id == 1 && f.kind == 85 && f.fields.size() >= 8) {
        double last = 0;
        std::memcpy(&last, f.fields.data() + f.fields.size() - 8, 8);
        most = std::max(most, last);
      }
    return most;
  };
  h.output += h.read([&](const std::string& more) { return validator_ms(more) > 0; }, 5'000);
  EXPECT_GT(validator_ms(""), 0);
  HelperExit e = h.finish();
  const std::vector<std::string> frames = h.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(of_kind(frames, "96").at(0).rfind("96 A\x01", 0), 0u) << frames[0];
  EXPECT_EQ(of_kind(frames, "99").size(), 1u);
  EXPECT_EQ(of_kind(frames, "98"), std::vector<std::string>{kHello});
  EXPECT_EQ(count_of(frames, "96 \xff@"), 1u);
  EXPECT_EQ(count_of(frames, "96 \xff" "A"), 1u);
  EXPECT_EQ(of_kind(frames, "100").size(), 1u);
  EXPECT_EQ(of_kind(frames, "84").size(), 1u);
  EXPECT_EQ(of_kind(frames, "81"), std::vector<std::string>{R"(81 {"local":{"greeting":"hi"}})"});
  const auto ran = std::find(frames.begin(), frames.end(), "75 info | page script ran");
  const auto fired = std::find(frames.begin(), frames.end(), "75 info | timer fired");
  EXPECT_LT(ran, fired);
  EXPECT_TRUE(of_kind(frames, "86").empty());
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.stderr_text, "");
}

TEST(ProductPipe, ATapOnTheSampleWidgetReachesItsScriptAsAClick) {
  HostedHelper h;
  h.send(HostedHelper::start_widget(1, "tap.html"));
  h.send(HostedHelper::open_glue(1));
  auto client = [](const std::string& message) { return frame_bytes(1, 35, text_field(message)); };
  auto runtime_frame = [&](const std::string& text, const std::function<bool(const ParsedFrame&)>& wanted) {
    for (const ParsedFrame& f : parse_frames(text))
      if (f.runtime_id == 1 && wanted(f)) return true;
    return false;
  };
  // Frame ticks with composition until one draws the widget's text.
  auto draws_tap = [&](const ParsedFrame& f) {
    const std::vector<std::string> texts = frame_texts(f);
    if (f.kind != 96 || texts.size() != 1) return false;
    const std::optional<std::string> line = ClientRenderer().paint_line(texts[0]);
    return line && line->find("texts \"tap\"") != std::string::npos;
  };
  for (std::uint64_t n = 1; n <= 50 && !runtime_frame(h.output, draws_tap); ++n) {
    std::string tick("\x01\x01", 2);
    tick.append(reinterpret_cast<const char*>(&n), 8);
    h.send(client(tick + std::string("\x01\x02", 2)));
    h.output += h.read([&](const std::string& more) { return runtime_frame(h.output + more, draws_tap); }, 200);
  }
  ASSERT_TRUE(runtime_frame(h.output, draws_tap));
  // A primary mouse press and release at (20, 20), over the div.
  auto pointer = [](std::int32_t phase) {
    std::string m("\x05\x01", 2);
    const std::int32_t id = 1, zero = 0;
    m.append(reinterpret_cast<const char*>(&phase), 4);
    m += f64_field(20) + f64_field(20);
    m.append(reinterpret_cast<const char*>(&id), 4);
    m += std::string("\x01\x01", 2);
    m.append(reinterpret_cast<const char*>(&zero), 4);
    m.append(reinterpret_cast<const char*>(&zero), 4);
    return m;
  };
  h.send(client(pointer(0)) + client(pointer(2)));
  const std::string prefix = R"(75 info | event {"type":"click","targetId":4,)";
  auto logged = [&](const ParsedFrame& f) { return describe(f).rfind(prefix, 0) == 0; };
  h.output += h.read([&](const std::string& more) { return runtime_frame(h.output + more, logged); }, 10'000);
  EXPECT_TRUE(runtime_frame(h.output, logged)) << h.output.size();
  EXPECT_TRUE(of_kind(h.frames(), "86").empty());
  h.finish();
}

// A bar whose width a CSS animation moves from 0 to 200px in 1 s (fill
// forwards), drawn at frame ticks about 50 ms apart: the painted widths
// move through the values between and stay at 200px after the end.
TEST(ProductPipe, AnAnimatedWidthReachesTheClientsPictures) {
  HostedHelper h;
  h.send(HostedHelper::start_widget(1, "grow.html"));
  h.send(HostedHelper::open_glue(1));
  tools::ClientRenderer client;
  std::size_t parsed = 0;
  std::vector<float> widths;
  // The red box's width in each new paint.
  auto read_widths = [&] {
    const std::vector<ParsedFrame> frames = parse_frames(h.output);
    for (; parsed < frames.size(); ++parsed) {
      const ParsedFrame& f = frames[parsed];
      const std::vector<std::string> texts = frame_texts(f);
      if (f.runtime_id != 1 || f.kind != 96 || texts.size() != 1 || !client.paint_line(texts[0])) continue;
      if (!client.last_paint() || !client.last_paint()->has_units) continue;
      std::string error;
      const auto units = wire::read_unit_block(client.last_paint()->block, error);
      if (!units) continue;
      for (const wire::PaintUnit& u : *units)
        if (u.kind == 0 && u.colour == 0xff0000ffu) widths.push_back(std::bit_cast<float>(u.rect_a[2]));
    }
  };
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t n = 1; n <= 200; ++n) {
    std::string tick("\x01\x01", 2);
    tick.append(reinterpret_cast<const char*>(&n), 8);
    h.send(frame_bytes(1, 35, text_field(tick + std::string("\x01\x02", 2))));
    h.output += h.read([](const std::string&) { return false; }, 50);
    read_widths();
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1600) && !widths.empty() &&
        widths.back() == 200)
      break;
  }
  h.finish();
  ASSERT_FALSE(widths.empty());
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
  EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [](float w) { return w > 0 && w < 200; }));
  EXPECT_EQ(widths.back(), 200);
}

TEST(ProductPipe, TheValidatorFiltersAndLimitsTheWidgetsOps) {
  const std::string limit = "Node limit exceeded: 1001 nodes (max 1000)";
  const struct {
    const char* widget;
    std::string awaited;
    std::vector<std::string> ops;
    std::vector<std::string> diagnostics;  // kind 76 other than "boot"
    std::vector<std::string> stops;
    std::vector<std::string> logs;
  } cases[] = {
      {"nodes.html", "87 ERROR no runtime", {kAdopt}, {"76 limit | " + limit}, {"86 " + limit}, {}},
      // The validator drops an unknown op, and says so with its batch and index.
      {"filter.html", "87 2", {kAdopt, R"(98 [{"op":"text","id":10,"data":"x"}])"},
       {"76 ignored-op | widget.ops call 1, operation 0: unknown op \"bogus\" (the ops are el, text, comment, data, css, "
        "ins, rm, call, attr, rattr, style, prop, canvas): it is dropped"},
       {}, {}},
      {"broken.html", "87 2", {kAdopt},
       {"76 validator-error | __v_processOps: SyntaxError: Unexpected end of JSON input"}, {}, {"75 info | after"}},
      {"query.html", "87 2", {kAdopt}, {}, {}, {R"(75 info | query {"innerWidth":320,"innerHeight":50,"dpr":2})"}},
  };
  for (const auto& c : cases) {
    HostedHelper h;
    h.send(HostedHelper::start_widget(1, c.widget) + HostedHelper::open_glue(1));
    h.wait_for({c.stops.empty() ? std::string("84") : c.stops[0]});
    h.send(probe(1, "1+1"));
    h.wait_for({c.awaited});
    h.finish();
    const std::vector<std::string> frames = h.frames();
    std::vector<std::string> diagnostics;
    // Boot reports and the main thread's budget reports depend on the machine, not the widget.
    for (const std::string& f : of_kind(frames, "76"))
      if (f.rfind("76 boot |", 0) != 0 && f.rfind("76 cpu-throttled |", 0) != 0) diagnostics.push_back(f);
    EXPECT_EQ(of_kind(frames, "98"), c.ops) << c.widget;
    EXPECT_EQ(diagnostics, c.diagnostics) << c.widget;
    EXPECT_EQ(of_kind(frames, "86"), c.stops) << c.widget;
    EXPECT_EQ(of_kind(frames, "75"), c.logs) << c.widget;
  }
}

TEST(ProductPipe, AValidatorFromAnotherReleaseStopsTheWidget) {
  std::string validator = sample("bundles/validator-bundle.js");
  validator.replace(validator.find("protocol=1"), 10, "protocol=2");
  HostedHelper h(validator);
  h.send(HostedHelper::start_widget(1, "hello.html") + HostedHelper::open_glue(1));
  h.wait_for({"86 sandbox bundle failed to load"});
  HelperExit e = h.finish();
  const std::vector<std::string> frames = h.frames();
  EXPECT_GE(count_of(frames,
                     "76 bundle-mismatch | validator-bundle.js is widget-sandbox sample-1 (protocol 2, profile 1, sdk 1), "
                     "this glue is widget-sandbox 0.6.5 (protocol 1, profile 1, sdk 1): the bundles and the glue must "
                     "come from one release (rebuild the bundles from the release that built this helper)"),
            1u);
  EXPECT_EQ(of_kind(frames, "86"), std::vector<std::string>{"86 sandbox bundle failed to load"});
  EXPECT_EQ(e.exit_code, 0);
}

TEST(ProductPipe, ALoopingValidatorIsInterruptedAndTheWidgetPaysForTheWait) {
  HostedHelper h(sample("bundles/validator-bundle.js") + "__qwValidator.processOps = function () { for (;;) {} };\n");
  h.send(HostedHelper::start_widget(1, "hello.html") + HostedHelper::open_glue(1));
  h.wait_for({"99"});
  const auto started = std::chrono::steady_clock::now();
  h.wait_for({"86 CPU limit exceeded: more than 500 ms of continuous execution (boot)"});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  HelperExit e = h.finish();
  const std::vector<std::string> frames = h.frames();
  EXPECT_EQ(count_of(frames, "76 validator-error | __v_processOps: InternalError: interrupted"), 1u);
  EXPECT_EQ(of_kind(frames, "86"),
            std::vector<std::string>{"86 CPU limit exceeded: more than 500 ms of continuous execution (boot)"});
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.stderr_text, "");
}

TEST(ProductPipe, ALoopingWidgetStopsAndASecondRuntimeRuns) {
  HostedHelper h;
  h.send(HostedHelper::start_widget(1, "loop-boot.html") + HostedHelper::open_glue(1));
  h.wait_for({"86 CPU limit exceeded: more than 500 ms of continuous execution (inline-script-1.js)"});
  h.send(HostedHelper::start_widget(2, "hello.html") + HostedHelper::open_glue(2));
  h.output += h.read(
      [&](const std::string& more) {
        bool ran = false, ops = false;
        for (const ParsedFrame& f : parse_frames(h.output + more)) {
          if (f.runtime_id != 2) continue;
          ran = ran || describe(f) == "75 info | page script ran";
          ops = ops || describe(f) == kHello;
        }
        return ran && ops;
      },
      10'000);
  HelperExit e = h.finish();
  EXPECT_EQ(of_kind(h.frames(1), "86"),
            std::vector<std::string>{"86 CPU limit exceeded: more than 500 ms of continuous execution (inline-script-1.js)"});
  const std::vector<std::string> second = h.frames(2);
  EXPECT_EQ(of_kind(second, "98"), std::vector<std::string>{kHello});
  EXPECT_EQ(count_of(second, "75 info | page script ran"), 1u);
  EXPECT_TRUE(of_kind(second, "86").empty());
  EXPECT_EQ(e.exit_code, 0);
}

TEST(ProductPipe, ALoopingWidgetDrawsTheStopPageWithTheHostsLabel) {
  HostedHelper h;
  const std::string options = R"({"theme":{"colorScheme":"light"},"validatedOps":true,"stoppedLabel":"Halted <here>"})";
  h.send(frame_bytes(1, 2, "") +
         frame_bytes(1, 33, text_field(sample("widgets/loop-boot.html")) + text_field(kSampleLaunch) +
                                text_field(options)) +
         HostedHelper::open_glue(1));
  h.wait_for({"86 CPU limit exceeded: more than 500 ms of continuous execution (inline-script-1.js)"});
  auto stop_page = [](const ParsedFrame& f) {
    const std::vector<std::string> texts = frame_texts(f);
    if (f.runtime_id != 1 || f.kind != 96 || texts.size() != 1) return false;
    const std::optional<std::string> line = ClientRenderer().paint_line(texts[0]);
    return line && line->find("texts \"Halted <here>\"") != std::string::npos;
  };
  auto drawn = [&](const std::string& text) {
    for (const ParsedFrame& f : parse_frames(text))
      if (stop_page(f)) return true;
    return false;
  };
  // The stop message may still be on its way to the renderer: tick until a paint shows the label.
  for (std::uint64_t n = 1; n <= 50 && !drawn(h.output); ++n) {
    std::string tick("\x01\x01", 2);
    tick.append(reinterpret_cast<const char*>(&n), 8);
    h.send(frame_bytes(1, 35, text_field(tick + std::string("\x01\x02", 2))));
    h.output += h.read([&](const std::string& more) { return drawn(h.output + more); }, 200);
  }
  EXPECT_TRUE(drawn(h.output));
  h.finish();
}

#endif

TEST(ProductPipe, WalletRequestsAndStorageGoThroughTheLinkHostOnAnEngineStream) {
  const std::string validator = sample("bundles/validator-bundle.js");
  Helper h(sample("bundles/sandbox-bundle.js"), kTestbed, 1, validator.substr(0, validator.find('\n')),
           sample("bundles/renderer-bundle.js"));
  const std::string launch = R"({"innerWidth":320,"innerHeight":480,"devicePixelRatio":2,"theme":"light",)"
                             R"("context":{"canQuery":true,"wallet":true}})";
  h.send(frame_bytes(1, 2, "") + frame_bytes(1, 3, text_field(sample("widgets/wallet.html")) + text_field(launch)));
  h.wait_for({R"(81 {"session":{}})", "84"});
  h.send(frame_bytes(1, 5, text_field(R"({"type":"tap"})") + i64_bytes(1)));
  h.wait_for({R"(80 [1,"signData",{"type":"text","text":"hi"}])"});
  h.send(frame_bytes(1, 17, i64_bytes(1) + text_field(R"({"answer":"ok"})")));
  const std::string a48(48, 'A');
  const std::string second = R"(80 [1,"sendTransaction",{"messages":[{"address":")" + a48 + R"(","amount":"5"}]}])";
  h.wait_for({second});
  HelperExit e = h.finish();
  std::vector<std::int64_t> ids;
  for (const ParsedFrame& f : parse_frames(h.output))
    if (f.runtime_id == 1 && f.kind == 80 && f.fields.size() >= 8) {
      std::int64_t id = 0;
      std::memcpy(&id, f.fields.data(), 8);
      ids.push_back(id);
    }
  const std::vector<std::string> frames = h.frames();
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(of_kind(frames, "80"),
            (std::vector<std::string>{R"(80 [1,"signData",{"type":"text","text":"hi"}])", second}));
  EXPECT_EQ(count_of(frames, R"(75 info | bridge {"type":"answer","id":1,"result":"ok"})"), 1u);
  EXPECT_EQ(e.exit_code, 0);
}
#endif


#ifdef QM_WITH_RENDERER
// The widget renderer behind the real glue, through the test client, which
// answers the renderer's requests and draws one frame after the first content.
namespace renderer_pipe {

const std::string kClient = std::string(QM_BIN_DIR) + "/widget_helper_client";
const std::string kPage =
    R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["style","background-color:#ff0000;width:100px;height:40px"]REST]},)"
    R"({"op":"ins","id":5,"parent":3},{"op":"text","id":6,"data":"TEXT"},{"op":"ins","id":6,"parent":5}])";

std::string page(const std::string& rest = "", const std::string& text = "Hi") {
  std::string p = kPage;
  p.replace(p.find("REST"), 4, rest);
  p.replace(p.find("TEXT"), 4, text);
  return "ops " + p;
}

// The client's output for a fakebed whose engine script is `script`.
std::string run_client(const std::string& script, const std::string& extra = "") {
  std::string path = qm_testing::scratch_path("renderer_pipe_XXXXXX");
  const int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  std::FILE* f = fdopen(fd, "w");
  std::fwrite(script.data(), 1, script.size(), f);
  std::fclose(f);
  const std::string command = kClient + " --helper " + kFakebed +
                              " --first-stamp '{\"renderer\":{\"factory\":\"renderer\"}}' --hosting --raw --widget " +
                              path + " --linger 500" + extra;
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // 1 when the widget was stopped, which some cases want.
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
  }
  std::remove(path.c_str());
  return out;
}

TEST(RendererPipe, AWidgetIsDrawnThroughTheGlue) {
  const std::string out = run_client(page() + "\nloaded");
  EXPECT_NE(out.find("paint 1: 2 units (kind 0: 1, kind 4: 1), texts \"Hi\""), std::string::npos) << out;
  EXPECT_NE(out.find(R"(message viewport {\"innerWidth\":320,\"innerHeight\":56,\"dpr\":2})"), std::string::npos)
      << out;
  EXPECT_NE(out.find(R"({\"type\":\"size\",\"width\":320,\"height\":56,\"innerWidth\":320,\"innerHeight\":56,)"
                     R"(\"dpr\":2})"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("the helper's exit code: 0"), std::string::npos);
  EXPECT_NE(out.find("\nsummary: the widget ran and was closed by the client"), std::string::npos) << out;
}

TEST(RendererPipe, LimitsReachTheClient) {
  struct Case {
    std::string script;
    std::vector<std::string> wanted;
  };
  std::string zeros = "ops [0";
  for (int i = 1; i < 200001; ++i) zeros += ",0";
  std::string commands = R"(ops [{"op":"canvas","id":10,"cmds":[["c","fill"])";
  for (int i = 1; i < 200001; ++i) commands += R"(,["c","fill"])";
  std::string classes;
  for (int i = 0; i <= 20000; ++i) classes += " c" + std::to_string(i);
  const std::vector<Case> cases = {
      {zeros + "]", {R"(kind 76: "renderer-violation", "ops limit: 200001 operations in one batch")"}},
      {commands + "]}]", {R"(kind 76: "renderer-violation", "ops limit: 200001 operations in one batch")"}},
      {page(R"(,["class",")" + classes + R"("])"),
       {R"(kind 76: "renderer-violation", "name limit: more than 20000 names or 1048576 bytes of names")",
        R"(texts "Name limit exceeded")"}},
      {page().replace(page().find("height:40px"), 11, "height:100000px"),
       {R"(\"height\":100016,\"innerWidth\":320,\"innerHeight\":600,\"dpr\":2})"}},
  };
  for (const Case& c : cases) {
    // Large batches: a sanitizer build on a loaded machine may take longer than the usual linger over them.
    const std::string out = run_client(c.script, " --linger 3000");
    for (const std::string& w : c.wanted) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out.substr(0, 4000);
  }
}

// The plain page with `count` more 10 px divs under the body, ids 20 onward.
std::string page_with_boxes(int count, const std::string& style) {
  std::string p = page();
  p.pop_back();
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(20 + i);
    p += R"(,{"op":"el","id":)" + id + R"(,"tag":"div","attrs":[["style","width:10px;height:10px;)" + style +
         R"("]]},{"op":"ins","id":)" + id + R"(,"parent":3})";
  }
  return p + "]";
}

TEST(RendererPipe, PaintLimitsStopTheWidget) {
  const std::string heavy = "Paint limit exceeded: 17 boxes with shadows, filters or transparency (max 16)";
  const std::string compat =
      R"( --launch '{"innerWidth":320,"innerHeight":480,"devicePixelRatio":2,"theme":"light","policy":"compat"}')";
  struct Case {
    std::string script, extra;
    std::vector<std::string> wanted, unwanted;
  };
  const std::vector<Case> cases = {
      {page_with_boxes(17, "opacity:0.5"),
       "",
       {R"({\"type\":\"limit\",\"code\":\"paint-limit\",\"count\":17})", "kind 76: \"paint-limit\", \"" + heavy + "\"",
        "kind 75: \"fake\", \"stop " + heavy + "\"", "kind 86: \"" + heavy + "\"",
        "summary: the widget was stopped: \"" + heavy + "\""},
       {}},
      {page_with_boxes(16, "opacity:0.5"), "", {"paint 1:"}, {"code\\\":\\\"paint-limit", "kind 76", "kind 86"}},
      {page_with_boxes(3, "backdrop-filter:blur(2px)"),
       "",
       {R"~(kind 76: "backdrop-limit", "Paint limit exceeded: 3 boxes with backdrop-filter (max 2)")~"},
       {}},
      {page_with_boxes(17, "opacity:0.5"), compat, {"paint 1:"}, {"code\\\":\\\"paint-limit", "kind 76", "kind 86"}},
  };
  for (const Case& c : cases) {
    const std::string out = run_client(c.script, c.extra);
    for (const std::string& w : c.wanted) EXPECT_NE(out.find(w), std::string::npos) << w << "\n" << out.substr(0, 4000);
    for (const std::string& w : c.unwanted) EXPECT_EQ(out.find(w), std::string::npos) << w << "\n" << out.substr(0, 4000);
  }
}

// The glue's pointer message: phase, x, y, pointer id, isPrimary, isMouse, modifiers, button.
std::string pointer_message(std::int32_t phase, double x, double y, bool primary = true, bool mouse = true) {
  std::string m("\x05\x01", 2);
  const std::int32_t id = 1, zero = 0;
  m.append(reinterpret_cast<const char*>(&phase), 4);
  m += f64(x) + f64(y);
  m.append(reinterpret_cast<const char*>(&id), 4);
  m += std::string(1, primary ? '\x01' : '\x00') + std::string(1, mouse ? '\x01' : '\x00');
  m.append(reinterpret_cast<const char*>(&zero), 4);
  m.append(reinterpret_cast<const char*>(&zero), 4);
  return m;
}

// A query after the widget's other messages: once it is answered, the renderer has applied them.
const std::string kAnsweredQuery = "\nquery {\"q\":\"viewport\"}";

// Reads until a runtime-1 frame whose description holds every one of `parts`; returns it.
std::string read_frame_with(Helper& h, const std::vector<std::string>& parts) {
  std::string found;
  auto match = [&](const std::string& text) {
    for (const ParsedFrame& f : parse_frames(text)) {
      const std::string d = describe(f);
      if (f.runtime_id == 1 &&
          std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return d.find(p) != std::string::npos; })) {
        found = d;
        return true;
      }
    }
    return false;
  };
  h.output += h.read([&](const std::string& more) { return match(h.output + more); }, 10'000);
  match(h.output);
  return found;
}

TEST(RendererPipe, TheGestureProbeAnswersTheClaimOfTheWidgetsListeners) {
  // The plain page claims nothing; a prevented press of the div claims horizontal moves.
  for (const auto& [extra, claim] : {std::pair<std::string, std::string>{"", std::string(3, '\0')},
                                     {"\nprevent [\"5:pointerdown\"]", std::string("\x01\0\0", 3)}}) {
    Helper h(R"({"renderer":{"factory":"renderer"}})");
    h.answering = true;
    h.send(open_runtime() + start(kLaunch, R"({"theme":{"colorScheme":"light"},"validatedOps":true})",
                                  page() + extra + kAnsweredQuery));
    h.send(text_frame(35, open_glue()));
    read_frame_with(h, {"75 fake | query answer "});
    h.send(text_frame(35, std::string("\x08\x01", 2) + u64(9) + f64(20) + f64(20)));
    const std::string answer = "96 " + std::string("\x45\x01", 2) + u64(9) + claim;
    const std::vector<std::string> frames = h.wait_for({answer});
    EXPECT_NE(std::find(frames.begin(), frames.end(), answer), frames.end()) << extra;
    h.finish();
  }
}

TEST(RendererPipe, APrimaryMousePressAndReleaseReachTheWidgetAsAClick) {
  Helper h(R"({"renderer":{"factory":"renderer"}})");
  h.answering = true;
  h.send(open_runtime() +
         start(kLaunch, R"({"theme":{"colorScheme":"light"},"validatedOps":true})",
               page() + "\nlisten [\"click\"]" + kAnsweredQuery));
  h.send(text_frame(35, open_glue()));
  read_frame_with(h, {"75 fake | query answer "});
  h.send(text_frame(35, pointer_message(0, 20, 20)) + text_frame(35, pointer_message(2, 20, 20)));
  const std::string click = read_frame_with(h, {"75 fake | message ", R"({"type":"click")"});
  EXPECT_NE(click.find(R"("targetId":5,)"), std::string::npos) << click;
  EXPECT_NE(click.find(R"("detail":1,)"), std::string::npos) << click;
  h.finish();
}

TEST(RendererPipe, ADragSendsTheSelectedTextAndAPressSendsItsEnd) {
  std::string selectable = page("", "Hi there");
  selectable.replace(selectable.find("width:100px;height:40px"), 23,
                     "width:300px;height:40px;user-select:text;font-size:20px;line-height:20px");
  Helper h(R"({"renderer":{"factory":"renderer"}})");
  h.answering = true;
  h.send(open_runtime() + start(kLaunch, R"({"theme":{"colorScheme":"light"},"validatedOps":true})",
                                selectable + kAnsweredQuery));
  h.send(text_frame(35, open_glue()));
  read_frame_with(h, {"75 fake | query answer "});
  const std::string selection = "96 " + std::string("\x44\x01", 2);
  h.send(text_frame(35, pointer_message(0, 13, 18)) + text_frame(35, pointer_message(1, 300, 18)) +
         text_frame(35, pointer_message(2, 300, 18)));
  h.wait_for({selection + text_field("Hi there")});
  // The next press collapses the selection: one empty selection text, and no more for the release.
  h.send(text_frame(35, pointer_message(0, 13, 18)) + text_frame(35, pointer_message(2, 13, 18)));
  h.wait_for({selection + text_field("")});
  h.finish();
  std::vector<std::string> sent;
  for (const ParsedFrame& f : parse_frames(h.output)) {
    const std::string d = describe(f);
    if (f.runtime_id == 1 && d.rfind(selection, 0) == 0) sent.push_back(d);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{selection + text_field("Hi there"), selection + text_field("")}));
}

TEST(RendererPipe, AFrameRequestShowsInTheFrameStateAndTheNextPaintHasTheChange) {
  Helper h(R"({"renderer":{"factory":"renderer"}})");
  h.answering = true;
  h.send(open_runtime() + start(kLaunch, R"({"theme":{"colorScheme":"light"},"validatedOps":true})", page() + "\nframe\nonframe ops [{\"op\":\"data\",\"id\":6,\"data\":\"Hello\"}]"));
  h.send(text_frame(35, open_glue()));
  auto tick = [](std::uint64_t n, char mode) {
    return text_frame(35, std::string("\x01\x01", 2) + u64(n) + std::string(1, '\x01') + std::string(1, mode));
  };
  auto read_until_prefix = [&](const std::string& prefix, const std::string& other = "") {
    h.output += h.read(
        [&](const std::string& more) {
          for (const ParsedFrame& f : parse_frames(h.output + more)) {
            const std::string d = describe(f);
            if (f.runtime_id == 1 && (d.rfind(prefix, 0) == 0 || (!other.empty() && d.rfind(other, 0) == 0)))
              return true;
          }
          return false;
        },
        10'000);
  };
  // FS(320, 56, wanted, delay 0) once the widget asked for a frame.
  const std::string wanted = "96 " + std::string("\x41\x01", 2) + f64(320) + std::string("\x38\0\0\0\0\x01", 6) +
                             f64(0) + std::string(1, '\0');
  h.wait_for({wanted});
  h.send(tick(1, '\x02'));
  read_until_prefix("75 fake | message frame ");
  read_until_prefix(R"(98 [{"op":"data")");  // the change has reached the renderer
  h.send(tick(2, '\x01'));
  // A delta when it is shorter, else a whole paint.
  read_until_prefix("96 \x49\x01\x02", "96 \x40\x01\x02");
  h.finish();
  ClientRenderer client;
  std::vector<std::string> paints, messages;
  for (const ParsedFrame& f : parse_frames(h.output)) {
    const std::vector<std::string> texts = frame_texts(f);
    if (f.runtime_id == 1 && f.kind == 96 && texts.size() == 1)
      if (std::optional<std::string> line = client.paint_line(texts[0])) {
        paints.push_back(*line);
        messages.push_back(texts[0]);
      }
  }
  EXPECT_EQ(paints, (std::vector<std::string>{"paint 1: 2 units (kind 0: 1, kind 4: 1), texts \"Hi\"",
                                              "paint 2: 2 units (kind 0: 1, kind 4: 1), texts \"Hello\""}));
  // The first composition carries no rectangles; the second the changed
  // text's rectangles, the new one then the old.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find(std::string("\x02\x01\x00", 3)), std::string::npos);
  EXPECT_NE(messages[1].find(std::string("\x02\x01\x01\x02\0\0\0", 7)), std::string::npos);
}

#ifdef QM_WIDGET_RUNTIME
// The sample widgets through the test client and the testbed helper, as a
// newcomer meets them: the lines in words, the summary last, the exit code.
struct ClientRun {
  std::string out;
  int code = -1;
};
ClientRun run_sample(const std::string& args, bool hosting = true) {
  const std::string command = kClient + " --helper " + kTestbed + (hosting ? " --hosting" : "") + " --bundles " +
                              QM_SOURCE_DIR + "/tools/samples/bundles " + args + " 2>&1";
  ClientRun run;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
    const int status = pclose(p);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

// A hover whose rules change sizes and display is laid out before the widget
// hears of it: at its pointerover the row's square has shrunk to 30 px and
// the block the hover shows lies under the point below it. The hover waits
// 300 ms: the page's markup is drawn (its first content) before its script's
// listen reaches the renderer, and a pointer that comes before that is not
// told to the widget.
TEST(ClientTool, AHoverThatChangesTheLayoutIsLaidOutBeforeItsEvents) {
  const std::string page = qm_testing::scratch_dir().string() + "/hover-layout.html";
  std::FILE* f = std::fopen(page.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<style>body{margin:0} .w{padding:20px} .r{width:120px;margin-bottom:10px}"
             ".r i{display:block;width:40px;height:40px} .r b{display:none;width:60px;height:20px}"
             ".r:hover b{display:block} .r:hover i{height:30px}</style>"
             "<div class=\"w\"><div class=\"r\"><i></i><b></b></div><div class=\"r\"><i></i><b></b></div></div>"
             "<script>widget.listen([\"pointerover\"]);widget.on(\"event\",function(e){if(e.type!==\"pointerover\")return;"
             "var n=widget.query({q:\"elementFromPoint\",x:30,y:55});"
             "widget.log(\"at 30,55: \"+JSON.stringify(widget.query({q:\"rect\",id:n})));});</script>",
             f);
  std::fclose(f);
  const ClientRun run = run_sample("--widget " + page + " --hover 40,40@300");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find(R"(log info: at 30,55: {"x":20,"y":50,"width":60,"height":20,)"), std::string::npos)
      << run.out;
}

TEST(ClientTool, SampleWidgetsInWords) {
  const std::string widgets = std::string(" --widget ") + QM_SOURCE_DIR + "/tools/samples/widgets/";
  struct Case {
    std::string args;
    std::vector<std::string> wanted;
    int code;
  };
  const std::vector<Case> cases = {
      {widgets + "hello.html --probe 1+1",
       {"  the helper accepted the opening\n", "  log info: page script ran\n", "  log info: timer fired\n",
        "  storage commit: {\"local\":{\"greeting\":\"hi\"}}\n", "  diagnostic boot: sandbox bundle eval ",
        "  ops: 7 operations\n", "  loaded\n", "  paint 1: 1 unit with the text \"Hello\", ", "  probe answer 1: 2\n",
        "\nsummary: the widget ran and was closed by the client once it was quiet for 1000 ms; first paint ",
        "; loaded "},
       0},
      {widgets + "tap.html --tap 20,20@50",
       {"  log info: event {\"type\":\"click\",\"targetId\":4,\"clientX\":20,\"clientY\":20,",
        "  click during press 1\n", "summary: the widget ran and was closed by the client"},
       0},
      // The stop ends the wait; the long linger only gives a loaded machine time to reach the CPU limit.
      {widgets + "loop-boot.html --linger 10000 --probe 1+1",
       {"  stopped: \"CPU limit exceeded: more than 500 ms of continuous execution (inline-script-1.js)\"\n",
        "  probe answer 1: ",
        "\nsummary: the widget was stopped: \"CPU limit exceeded"},
       1},
      {widgets + "broken.html",
       {"  log info: after\n", "  diagnostic validator-error: __v_processOps: SyntaxError: Unexpected end of JSON input\n",
        "summary: the widget ran and was closed by the client once it was quiet for 1000 ms, with 1 error "
        "diagnostic"},
       0},
      {widgets + "hello.html --event {}", {"--event sends an engine-stream event (kind 4), which a hosting stream"}, 2},
      {widgets + "tap.html --tap 20", {"--tap: takes X,Y[@MS], not \"20\""}, 2},
      // An engine-stream event on a hosting stream ends the session, as the helper's session rule says.
      {widgets + "hello.html --send '0a000000 01000000 04 01000000 7b'",
       {"\nsummary: the helper ended with exit code 1: \"kind 4 on runtime 1, which a hosting stream does not take\""},
       1},
  };
  for (const Case& c : cases) {
    const ClientRun run = run_sample(c.args);
    EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.out;
    for (const std::string& w : c.wanted) EXPECT_NE(run.out.find(w), std::string::npos) << w << "\n" << run.out;
    // The summary is the last line.
    if (c.code != 2) {
      EXPECT_EQ(run.out.rfind("\nsummary: "), run.out.rfind('\n', run.out.size() - 2)) << run.out;
    }
  }
  // A tap at the far corner misses the 100 px box: no click is logged.
  const ClientRun miss = run_sample(widgets + "tap.html --tap 300,300");
  EXPECT_EQ(miss.out.find("log info: event"), std::string::npos) << miss.out;
  // --frames ticks the frame clock --frame-ms apart, one picture per frame.
  const std::string dir = qm_testing::scratch_dir().string();
  const std::string page = dir + "/bar.html";
  std::FILE* f = std::fopen(page.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<style>@keyframes w { from { width: 0px } to { width: 200px } }"
             ".b { height: 20px; background-color: #f00; animation: w 1s linear forwards }</style><div class=\"b\"></div>",
             f);
  std::fclose(f);
  const ClientRun frames =
      run_sample("--widget " + page + " --frames 3 --frame-ms 300 --png " + dir + "/f.png");
  if (frames.out.find("no picture tool") != std::string::npos) GTEST_SKIP() << "a build without cairo";
  EXPECT_EQ(frames.code, 0) << frames.out;
  std::vector<long long> times;
  for (std::size_t at = 0; (at = frames.out.find("\nsent frame tick ", at)) != std::string::npos; ++at) {
    const std::size_t ms = frames.out.find(" ms after start", at);
    const std::size_t comma = frames.out.rfind(", ", ms);
    times.push_back(std::atoll(frames.out.c_str() + comma + 2));
  }
  ASSERT_EQ(times.size(), 3u) << frames.out;
  // On schedule: no tick comes before a whole frame after the one before was due.
  EXPECT_GE(times[1] - times[0], 299) << frames.out;
  EXPECT_GE(times[2] - times[0], 599) << frames.out;
  // Each tick got its paint.
  EXPECT_NE(frames.out.find("\n  paint 3: "), std::string::npos) << frames.out;
  for (const char* n : {"1", "2", "3"}) {
    const std::string picture = dir + "/f" + n + ".png";
    EXPECT_NE(frames.out.find("wrote " + picture + ": paint " + n + ", "), std::string::npos) << frames.out;
  }
  // The pictures' lines follow the exchange they were drawn from.
  EXPECT_GT(frames.out.find("\nwrote "), frames.out.find("the helper's exit code")) << frames.out;
}

// Each case is one client run and its summary, exit code and lines.
struct SampleCase {
  std::string args;
  std::vector<std::string> wanted;
  int code;
  bool hosting = true;
};
void run_samples(const std::vector<SampleCase>& cases) {
  for (const SampleCase& c : cases) {
    const ClientRun run = run_sample(c.args, c.hosting);
    EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.out;
    for (const std::string& w : c.wanted) EXPECT_NE(run.out.find(w), std::string::npos) << w << "\n" << run.out;
  }
}
const std::string kSamples = std::string(" --widget ") + QM_SOURCE_DIR + "/tools/samples/widgets/";

// The client waits for the CPU limit to show: an endless loop in a click
// handler, a timer or an animation frame is stopped, whatever --linger says.
// Taps and hovers over inline svgs reach the shape painted under the point,
// else the svg root, else the box around it, and the pointerover
// names the same element as the click. The widget profile puts the body's
// content at (12, 8); the sample bundle numbers the elements from 4 in
// document order.
TEST(ClientTool, PointerInputOverInlineSvgsTargetsThePaintedShape) {
  const std::string dir = qm_testing::scratch_dir().string();
  const std::string script = R"(<script>widget.listen(["click","pointerover"]);)"
                             R"(widget.on("event",function(e){widget.log(e.type+" "+e.targetId);});</script>)";
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::pair<const char*, int>> taps;  // where, and the target
  };
  const std::vector<Case> cases = {
      // Sized by its attributes, with a viewBox (user units twice as large):
      // the circle (centre 36,32, radius 20), the root at its corner, the
      // body beside it.
      {"attribute-sized",
       R"(<svg viewBox="0 0 24 24" width="48" height="48"><circle cx="12" cy="12" r="10" fill="red"/></svg>)",
       {{"36,32", 5}, {"30,30", 5}, {"14,10", 4}, {"58,54", 4}, {"100,30", 3}}},
      // Without a viewBox, a stroke only: its band is hit, its unfilled middle is not.
      {"no viewBox",
       R"(<svg width="48" height="48"><rect x="4" y="4" width="20" height="20" fill="none" stroke="blue" )"
       R"(stroke-width="4"/></svg>)",
       {{"16,22", 5}, {"26,22", 4}}},
      // A bar of four 44 px buttons (flex items), each holding a 28 px
      // CSS-sized svg (the third without a viewBox): the shape under the
      // middle of each button, the button at its corner.
      {"flex bar",
       "<style>button{width:44px;height:44px;padding:0;border:0;margin:0} svg{width:28px;height:28px}</style>"
       R"(<div style="display:flex"><button><svg viewBox="0 0 24 24"><path d="M2 2H22V22H2Z"/></svg></button>)"
       R"(<button><svg viewBox="0 0 24 24"><circle cx="12" cy="12" r="10"/></svg></button>)"
       R"(<button><svg><rect width="28" height="14"/></svg></button>)"
       R"(<button><svg viewBox="0 0 24 24"><path d="M12 2L22 22H2Z"/></svg></button></div>)",
       {{"34,30", 8}, {"78,30", 11}, {"122,24", 14}, {"166,34", 17}, {"14,10", 6}, {"58,50", 9}, {"122,44", 12}}},
      // Inside a box that has a layer of its own (a running transform animation).
      {"layer",
       "<style>@keyframes k{from{transform:translateX(0)}to{transform:translateX(1px)}}"
       ".l{animation:k 100s linear infinite;width:60px;height:60px}</style>"
       R"(<div class="l"><svg viewBox="0 0 24 24" width="48" height="48"><circle cx="12" cy="12" r="10"/></svg></div>)",
       {{"36,32", 7}, {"14,10", 6}, {"66,62", 5}}},
  };
  for (const Case& c : cases) {
    const std::string page = dir + "/svg-" + std::to_string(&c - cases.data()) + ".html";
    std::FILE* f = std::fopen(page.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((c.page + script).c_str(), f);
    std::fclose(f);
    std::string args = "--widget " + page;
    std::string wanted;
    for (std::size_t i = 0; i < c.taps.size(); ++i) {
      args += std::string(" --tap ") + c.taps[i].first + "@" + std::to_string(300 + 100 * i);
      // A pointerover comes when the target changes.
      const std::string target = std::to_string(c.taps[i].second);
      if (i == 0 || c.taps[i - 1].second != c.taps[i].second) wanted += "  log info: pointerover " + target + "\n";
      wanted += "  log info: click " + target + "\n";
    }
    const ClientRun run = run_sample(args);
    EXPECT_EQ(run.code, 0) << c.name << "\n" << run.out;
    std::string logged;
    for (std::size_t at = 0; (at = run.out.find("  log info: ", at)) != std::string::npos;) {
      const std::size_t end = run.out.find('\n', at) + 1;
      const std::string line = run.out.substr(at, end - at);
      if (line.find(" pointerover ") != std::string::npos || line.find(" click ") != std::string::npos) logged += line;
      at = end;
    }
    EXPECT_EQ(logged, wanted) << c.name << "\n" << run.out;
  }
}

TEST(ClientTool, ALoopInAHandlerATimerOrAFrameIsStopped) {
  const std::string stop = "\nsummary: the widget was stopped: \"CPU limit exceeded: more than 500 ms of continuous "
                           "execution (";
  // The stop names the kind of task, and the summary where in the page the loop ran when it came.
  const std::string running = " (the task was running line ";
  run_samples({
      {kSamples + "loop-click.html --tap 20,20",
       {"  diagnostic cpu-limit: the task was running line 4, column ", stop + "event)\"" + running + "4, column "}, 1},
      {kSamples + "loop-timer.html", {stop + "timer)\"" + running + "2, column "}, 1},
      {kSamples + "loop-frame.html", {stop + "frame)\"" + running + "2, column "}, 1},
  });
  // The exit code is the widget's fate with --png too: a picture that cannot be
  // written leaves a stop at 1, and makes a run that went well exit 2.
  const std::string nowhere = qm_testing::scratch_dir().string() + "/no-such-folder/x.png";
  const ClientRun stopped = run_sample(kSamples + "loop-boot.html --png " + nowhere);
  if (stopped.out.find("no picture tool") != std::string::npos) GTEST_SKIP() << "a build without cairo";
  EXPECT_EQ(stopped.code, 1) << stopped.out;
  EXPECT_NE(stopped.out.find(stop + "inline-script-1.js)\""), std::string::npos) << stopped.out;
  EXPECT_EQ(run_sample(kSamples + "hello.html --png " + nowhere).code, 2);
}

// A timer of 800 ms fires before the client closes, on both streams; an engine
// stream waits for the load and the probe's answer, and a loop there is stopped.
TEST(ClientTool, LateTimersFireAndTheEngineStreamWaitsTheSame) {
  run_samples({
      {kSamples + "timer-late.html",
       {"  log info: late timer fired\n", "\nsummary: the widget ran and was closed by the client once it was quiet "
                                           "for 1000 ms; first paint "},
       0},
      {kSamples + "timer-late.html", {"  log info: late timer fired\n", "  loaded\n"}, 0, false},
      {kSamples + "hello.html --probe 6*7",
       {"  loaded\n", "  probe answer 1: 42\n", "  log info: timer fired\n",
        "\nsummary: the widget ran and was closed by the client once it was quiet for 1000 ms; loaded "},
       0,
       false},
      {kSamples + "loop-timer.html", {"\nsummary: the widget was stopped: \"CPU limit exceeded"}, 1, false},
      // Its boot waits for a query, which the client answers with an error (an
      // engine stream has no layout): it loads.
      {kSamples + "query-boot.html",
       {"answered the query {\"q\":\"viewport\"} with {\"error\":", "  log info: answered\n", "  loaded\n",
        "\nsummary: the widget ran and was closed by the client once it was quiet"},
       0, false},
      // A widget that never goes quiet (an endless animation) is closed once --linger has passed, and the summary says so.
      {kSamples + "spinner.html --linger 1500",
       {"\nsummary: the widget ran and was closed by the client on a timeout: --linger 1500 ms passed after the "
        "client's last input (still waiting for "},
       0},
      // --linger counts from the client's last input, so a tap due after it
      // still goes (as the ticks of --frames do when the first content comes late).
      {kSamples + "tap.html --tap 20,20@600 --linger 300",
       {"  log info: event {\"type\":\"click\",", "\nsummary: the widget ran and was closed by the client on a timeout: "
                                               "--linger 300 ms passed after the client's last input (still waiting for "},
       0},
  });
}

// Uncaught errors fail the widget; rejected calls and error diagnostics are counted.
TEST(ClientTool, UncaughtErrorsFailTheWidgetAndRejectedCallsAreCounted) {
  const std::string syntax = qm_testing::scratch_path("client_syntax.html");
  std::FILE* f = std::fopen(syntax.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<p>x</p><script>var a = ;</script><script>function f() { return f() + 1; } f();</script>"
             "<script>\nvar s = `\u00e9\n\U0001F600`;\r\n  if (s) { x = '\u00e9\U0001F600' 1; }</script>"
             "<script>function g() {</script>",
             f);
  std::fclose(f);
  // An error that carries a stack shows where it was thrown.
  const std::string stack = qm_testing::scratch_path("client_stack.html");
  f = std::fopen(stack.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<script>throw { name: \"TypeError\", message: \"bad\", stack: \"at draw (inline-script-1.js:3:7)\" };"
             "</script>",
             f);
  std::fclose(f);
  // Throws in a handler and a timer name the script whose function threw,
  // and every throw (a module's too) its line and column: a throw statement at its start, a
  // failed read at the property's name, an undeclared name at the name; in a getter and a
  // method compiled at their first call too.
  const std::string tasks = qm_testing::scratch_path("client_tasks.html");
  f = std::fopen(tasks.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<p>tap</p><script>var unused = 1;</script><script>\n"
             "function read(o) {\n  return o.missing.value;\n}\n"
             "widget.on(\"event\", function (e) {\n  if (e.type !== \"click\") return;\n    throw new Error(\"tapped\");\n});\n"
             "setTimeout(function () { read({}); }, 10);\n"
             "setTimeout(function () {\n\t  undeclaredName();\n}, 20);\n"
             "</script><script type=\"module\">\n  null.p;\n</script><script>\n"
             "class Shape {\n  get area() {\n    return this.size.w;\n  }\n}\n"
             "var o = { run(k, { d } = {}) {\n  return k.missing.x; } };\n"
             "setTimeout(function () { new Shape().area; }, 30);\nsetTimeout(function () { o.run({}); }, 40);\n</script>",
             f);
  std::fclose(f);
  run_samples({
      {" --widget " + tasks + " --tap 10,10@300",
       {"  log error: Uncaught TypeError: Cannot read property 'p' of null. (line 14, column 8 of the page, script 3)\n",
        "  log error: Uncaught TypeError: Cannot read property 'value' of undefined. (line 3, column 20 of the page, script 2)\n",
        "  log error: Uncaught ReferenceError: undeclaredName is not defined (line 11, column 4 of the page, script 2)\n",
        "  log error: Uncaught Error: tapped (line 7, column 5 of the page, script 2)\n",
        "  log error: Uncaught TypeError: Cannot read property 'w' of undefined. (line 18, column 22 of the page, script 4)\n",
        "  log error: Uncaught TypeError: Cannot read property 'x' of undefined. (line 22, column 20 of the page, script 4)\n"},
       1},
      {" --widget " + stack,
       {"  log error: Uncaught TypeError: bad (line 1, column 9 of the page, script 1)\n      at draw (inline-script-1.js:3:7)\n",
        "(the first: \"Uncaught TypeError: bad (line 1, column 9 of the page, script 1)\", thrown at draw (inline-script-1.js:3:7)); it "
        "ran on"},
       1},
      {kSamples + "throws.html",
       {"  log error: Uncaught Error: boom (line 1, column 9 of the page, script 1)\n",
        "\nsummary: the widget failed: 1 uncaught error (the first: \"Uncaught Error: boom (line 1, column 9 of the page, script 1)\"); "
        "it ran on "
        "and was "
        "closed by the client once it was quiet"},
       1},
      {" --widget " + syntax,
       // A syntax error names the token it met and its place in the page file:
       // lines counted over LF, CR LF and the lines inside a template, columns
       // in characters before the script and UTF-16 units in it; a script cut
       // short stops at its end.
       {"  log error: Uncaught SyntaxError: Unexpected token ';' (line 1, column 25 of the page, script 1)\n",
        "  log error: Uncaught RangeError: Maximum call stack size exceeded (line 1, column 65 of the page, script 2)\n",
        "  log error: Uncaught SyntaxError: Expected a semicolon or an implicit semicolon after a statement, but "
        "found none at '1' (line 4, column 22 of the page, script 3)\n",
        "  log error: Uncaught SyntaxError: Expected `}` but found `EOF` at the end of the script (line 4, column 56 of "
        "the page, script 4)\n",
        "\nsummary: the widget failed: 4 uncaught errors (the first: \"Uncaught SyntaxError: Unexpected token ';' "
        "(line 1, column 25 of the page, script 1)\")"},
       1},
      {kSamples + "rejected.html",
       {"  diagnostic bridge-rejected: noSuchCall: ",
        "\nsummary: the widget ran and was closed by the client once it was quiet for 1000 ms, with 4 rejected "
        "calls; "},
       0},
  });
}

// A heap stop names the image source that caused it: the script heap holds the
// page's text several times over while the bundle reads it. A stop with only
// small sources in the page says nothing of them.
TEST(ClientTool, AHeapStopNamesTheLargeImageSource) {
  const std::string large = qm_testing::scratch_path("client_large_image.html");
  std::ofstream(large, std::ios::binary) << "<p>pic</p>\n<img alt=x src=\"data:image/png;base64,AAAA\">\n<img src='DATA:image/png;base64,"
                                         << std::string(2'200'000, 'A') << "'>\n";
  const std::string small = qm_testing::scratch_path("client_small_image.html");
  std::ofstream(small, std::ios::binary) << "<img src=\"data:image/png;base64," << std::string(400'000, 'A')
                                         << "\"><script>var a = []; for (;;) a.push({ n: a.length });</script>";
  // The small page's loop fills the heap within the default 500 ms of CPU in
  // an optimised build, not always in a sanitizer build: only the memory
  // limit is under test, so the pages get 5000 ms.
  const std::string launch =
      " --launch '{\"innerWidth\":320,\"innerHeight\":480,\"devicePixelRatio\":2,\"theme\":\"light\","
      "\"cpuLimitMs\":5000}'";
  run_samples({
      {" --widget " + large + launch,
       {"  stopped: \"Memory limit exceeded (8 MB): an image source of 2.1 MB (line 3 of the page) passed the 8 MB "
        "script heap\"\n"},
       1},
      {" --widget " + small + launch, {"  stopped: \"Memory limit exceeded (8 MB)\"\n"}, 1},
  });
}

// Every argument is checked before the helper starts: a bad one names itself, exit code 2.
TEST(ClientTool, BadArgumentsNameThemselves) {
  const std::string widget = kSamples + "tap.html";
  const std::string dir = qm_testing::scratch_dir().string();
  const std::string empty = dir + "/client_empty.html";
  std::fclose(std::fopen(empty.c_str(), "w"));
  // A copy of the sample bundles without the renderer's.
  const std::string bundles = dir + "/two-bundles";
  std::filesystem::create_directories(bundles);
  for (const char* name : {"sandbox-bundle.js", "validator-bundle.js"})
    std::filesystem::copy_file(std::string(QM_SOURCE_DIR) + "/tools/samples/bundles/" + name, bundles + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  const ClientRun checked = run_sample(widget + " --check-args --tap 20,20 --linger 100");
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_EQ(checked.out, "");
  run_samples({
      {widget + " --launch '{\"innerWidth\":320'", {"widget_helper_client: --launch: takes a JSON object"}, 2},
      {widget + " --launch '{\"innerWidth\":320}'", {"widget_helper_client: --launch: a hosting stream's launch record "
                                                     "needs"},
       2},
      {widget + " --host-options '[]'", {"widget_helper_client: --host-options: takes a JSON object"}, 2},
      {widget + " --host-options '{}'", {"widget_helper_client: --host-options: needs the object \"theme\""}, 2},
      {widget + " --frames -1", {"widget_helper_client: --frames: takes a count of frame ticks (1 or more), not \"-1\""},
       2},
      {widget + " --frame-ms fast", {"widget_helper_client: --frame-ms: takes milliseconds"}, 2},
      {widget + " --linger", {"widget_helper_client: --linger: needs a value"}, 2},
      {widget + " --tap 400,20", {"widget_helper_client: --tap: \"400,20\" lies outside the widget, which is at most "
                                  "320x480 CSS pixels"},
       2},
      {widget + " --drag 10,10,10,-5", {"widget_helper_client: --drag: \"10,10,10,-5\" lies outside the widget"}, 2},
      {widget + " --text-font Nosuchfontfamily --png " + dir + "/client_font.png", {"--text-font"}, 2},
      {" --widget " + dir, {"widget_helper_client: --widget: " + dir + " is a folder, not a widget file"}, 2},
      {" --widget " + dir + "/no-such-widget.html", {"widget_helper_client: --widget: could not read "}, 2},
      {widget + " --nonsense", {"widget_helper_client: unknown option \"--nonsense\""}, 2},
      // A bundles folder that lacks a file names that file; a path that is no folder says so.
      {widget + " --bundles " + bundles, {"widget_helper_client: --bundles: could not read renderer-bundle.js in " +
                                          bundles + "\n"},
       2},
      {widget + " --bundles " + dir + "/no-such-bundles",
       {"widget_helper_client: --bundles: " + dir + "/no-such-bundles is not a folder"}, 2},
      // --check-args refuses what a run would, and starts nothing when all is taken.
      {widget + " --check-args --frames 0", {"widget_helper_client: --frames: takes a count of frame ticks"}, 2},
      {" --widget " + empty,
       {"remark: " + empty + " is empty: the widget has nothing to show or run\n",
        "summary: the widget ran and was closed by the client once it was quiet for 1000 ms (" + empty + " is empty"},
       0},
  });
}

// scripts/run.sh asks the built client to check the arguments before it
// builds: a valued flag given last is refused there, with nothing run, built
// or written. The script runs from a copy of its checkout whose client is
// this build's, newer than its source.
TEST(ClientTool, RunShRefusesAValuedFlagGivenLast) {
  namespace fs = std::filesystem;
  const fs::path root = qm_testing::scratch_dir() / "run-sh-checkout";
  const fs::path caller = qm_testing::scratch_dir() / "run-sh-caller";
  fs::remove_all(root);
  fs::remove_all(caller);
  for (const fs::path& d : {root / "scripts", root / "build/bin", root / "tools", caller}) fs::create_directories(d);
  fs::copy_file(fs::path(QM_SOURCE_DIR) / "scripts/run.sh", root / "scripts/run.sh");
  std::ofstream(root / "tools/helper_client.cpp") << "";
  fs::last_write_time(root / "tools/helper_client.cpp", fs::last_write_time(kClient) - std::chrono::hours(1));
  fs::create_symlink(kClient, root / "build/bin/widget_helper_client");
  for (const char* flag : {"--png", "--probe", "--text-font", "--linger"}) {
    std::string out;
    int code = -1;
    const std::string command = "cd " + caller.string() + " && bash " + (root / "scripts/run.sh").string() +
                                " --tap 20,20 " + flag + " 2>&1";
    if (std::FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      const int status = pclose(p);
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(code, 2) << flag << "\n" << out;
    EXPECT_EQ(out, std::string("widget_helper_client: ") + flag + ": needs a value (--help describes it)\n");
    EXPECT_TRUE(fs::is_empty(caller)) << flag;
    EXPECT_FALSE(fs::exists(root / "--check-args")) << flag;
  }
}

// The complete widgets of docs/widgets.md.
const std::string kGuide = std::string(" --widget ") + QM_SOURCE_DIR + "/docs/widgets/";

TEST(ClientTool, TheGuidesButtonChangesItsTextOnTap) {
  run_samples({{kGuide + "button.html --tap 20,20 --tap 20,20@100",
                {"  paint 1: 3 units with the text \"Tap me\"", "  log info: tapped 1\n", "  log info: tapped 2\n",
                 "with the text \"Tapped 2 times\"",
                 "\nsummary: the widget ran and was closed by the client once it was quiet"},
                0}});
}

TEST(ClientTool, TheGuidesAnimationRunsItsFrames) {
  run_samples({{kGuide + "animation.html",
                {"  log info: grown to 200 px in 10 frames\n", "  paint 11: ",
                 "\nsummary: the widget ran and was closed by the client once it was quiet"},
                0},
               // Ticks run out while the widget still wants frames: the summary says so, and how to draw more.
               {kGuide + "animation.html --frames 3",
                {"\nsummary: the widget ran and was closed by the client once it was quiet for 1000 ms, with a frame "
                 "still wanted after the 3 ticks of --frames (--frames 4 draws the next; without --frames the client "
                 "ticks while the widget wants frames);"},
                0},
               // On an engine stream the client answers each frame request with a frame time.
               {kGuide + "animation.html", {"  frame requested\n", "  log info: grown to 200 px in 10 frames\n"}, 0,
                false}});
}

// A repeating timer made of setTimeout, and a rejection caught and logged.
TEST(ClientTool, TheGuidesTimerRepeatsAndItsRejectionIsLogged) {
  run_samples({{kGuide + "repeat.html",
                {"  log info: tick 1\n", "  log info: tick 3\n", "with the text \"Ticks: 3\"",
                 "\nsummary: the widget ran and was closed by the client once it was quiet"},
                0},
               {kGuide + "rejection.html",
                {"  log info: load failed: no data\n", "with the text \"Could not load\"",
                 "\nsummary: the widget ran and was closed by the client once it was quiet"},
                0}});
  const ClientRun repeat = run_sample(kGuide + "repeat.html");
  EXPECT_EQ(repeat.out.find("tick 4"), std::string::npos) << repeat.out;
}

// The guide's controls of the profile: a button whose aria-pressed the click
// handler flips, and a details that opens and closes by itself with a toggle
// event the widget did not listen for. Neither names a profile use.
TEST(ClientTool, TheGuidesSwitchAndMenuAnswerTaps) {
  struct Case {
    const char* page;
    std::vector<const char*> shown;  // a log line and the paint of its change come in either order
    const char* first;               // the first tap's log line, before the second's
    const char* then;
  };
  for (const Case& c : std::vector<Case>{
           {"toggle.html", {" with the text \"Reminders on\"", " with the text \"Reminders off\""},
            "  log info: reminders on\n", "  log info: reminders off\n"},
           {"menu.html", {" with the text \"Menu Settings Help\""}, "  log info: menu open\n",
            "  log info: menu closed\n"}}) {
    const ClientRun run = run_sample(kGuide + c.page + " --tap 20,20@100 --tap 20,20@500");
    EXPECT_EQ(run.code, 0) << run.out;
    for (const char* text : c.shown) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    const std::size_t first = run.out.find(c.first);
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.then, first), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("  profile: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("  mistake: "), std::string::npos) << run.out;
  }
}

// A tap does not toggle the sample's checkbox: the widget's click handler sets
// `checked` by an op, the box gets its mark (one unit more) and the `:checked`
// rule colours the label; the click reports the state before the tap. (Forms
// are out of the widget profile; the renderer still draws them.)
TEST(ClientTool, TheSampleCheckboxIsToggledByItsClickHandler) {
  const ClientRun run = run_sample(kSamples + "checkbox.html --tap 22,20@100 --tap 22,20@400");
  EXPECT_EQ(run.code, 0) << run.out;
  std::size_t at = 0;
  for (const char* step : {": 4 units with the text \"Remind me\"", "  log info: checked true\n",
                           ": 5 units with the text \"Remind me\"", "  log info: checked false\n",
                           ": 4 units with the text \"Remind me\"",
                           "\nsummary: the widget ran and was closed by the client once it was quiet"}) {
    at = run.out.find(step, at);
    ASSERT_NE(at, std::string::npos) << step << "\n" << run.out;
  }
}

TEST(ClientTool, TheGuidesCanvasDraws) {
  run_samples({{kGuide + "canvas.html",
                {"  log info: drawn\n", "  canvas 4 (200x100 pixels): 3 draw record(s)\n",
                 "\nsummary: the widget ran and was closed by the client once it was quiet"},
                0}});
}

// Hostile widgets of a few hundred bytes through the whole helper: none of
// them ends the renderer's link, stops the widget or puts a number that is not
// finite on the wire (the client names any paint or canvas batch holding one).
struct HostilePage {
  std::string dir;
  HostilePage() {
    dir = qm_testing::scratch_path("link_safety_XXXXXX");
    EXPECT_NE(mkdtemp(dir.data()), nullptr);
  }
  std::string write(const std::string& name, const std::string& body) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << body;
    return path;
  }
};

const std::string kCanvasPage = R"(<!DOCTYPE html><html><body style="margin:0"><canvas width="200" height="100"></canvas>
<script>var cmds = []; for (var i = 0; i < 8193; i++) {
  cmds.push(["s", "fillStyle", i % 3 ? "#e03030" : "#3030e0"]); cmds.push(["c", "fillRect", i % 200, (i / 200) | 0, 1, 1]); }
SEND</script></body></html>)";

std::string canvas_page(const std::string& send) {
  std::string p = kCanvasPage;
  p.replace(p.find("SEND"), 4, send);
  return p;
}

TEST(LinkSafety, HostileWidgetsKeepTheLinkUp) {
  const HostilePage pages;
  struct Case {
    std::string name;
    std::string page;
    std::vector<std::string> wanted;
  };
  const std::vector<Case> cases = {
      // 8,193 draw records in one canvas operation: two item batches, in order.
      {"canvas", canvas_page(R"(widget.ops([{ op: "canvas", id: 4, cmds: cmds }]);)"),
       {"  canvas 4 (200x100 pixels): 8192 draw record(s)\n  canvas 4 (200x100 pixels): 1 draw record(s)\n"}},
      // A path of 1,000,000 points passes the paint cap alone: it is left out
      // with a diagnostic (for the widget and the client, whose exit code
      // tells of it), the rest of the paint goes out.
      {"path",
       R"p(<!DOCTYPE html><html><body style="margin:0"><p>before</p><p>after</p><script>
widget.ops([{ op: "el", id: 100, tag: "svg" }, { op: "el", id: 101, tag: "path" },
  { op: "attr", id: 100, name: "width", value: "300" }, { op: "attr", id: 101, name: "stroke", value: "red" },
  { op: "attr", id: 101, name: "d", value: "M300 50v" + "-1".repeat(1000000) },
  { op: "ins", id: 101, parent: 100 }, { op: "ins", id: 100, parent: 3 }]);</script></body></html>)p",
       {": 6 units with the text \"before after\"",
        R"(: 1 unit(s) left out, each past the renderer link's paint caps"})",
        // The summary tells of it; a loaded machine may paint the page once
        // more, leaving the path out of each paint.
        "  diagnostic renderer-violation: paint ", " error diagnostic", " leave-out"}},
      // Transforms that overflow: the canvas command and the box draw nothing,
      // the canvas command after a reset draws.
      {"overflow",
       R"p(<!DOCTYPE html><html><body style="margin:0"><canvas width="200" height="100"></canvas>
<div style="width:50px;height:50px;background:#0f0;transform:scale(1e30) scale(1e30)">x</div><script>
widget.ops([{ op: "canvas", id: 4, cmds: [["c", "scale", 1e30, 1e30], ["c", "scale", 1e30, 1e30],
  ["c", "fillRect", 0, 0, 10, 10], ["c", "resetTransform"], ["c", "fillRect", 0, 0, 10, 10]] }]);</script></body></html>)p",
       // The paint is the canvas alone. The body, which one batch gave three
       // children, gets no layer of its own: the transformed box paints in the
       // root's z-index 0 layer, after the body's flow, which a picture of the
       // body could not keep. The canvas is told of twice (counted below).
       {"  canvas 4 (200x100 pixels): 1 draw record(s)\n", ": 1 unit, "}},
      // Query texts the validator passes on though they are not JSON: answered
      // with an error before the query's 3000 ms timeout, the widget goes on.
      {"query", R"p(<p>q</p><script>var t0 = Date.now();
widget.log("bad " + JSON.stringify(widget.host("query", '{"q":"viewport"')));
widget.log("nan " + JSON.stringify(widget.host("query", "NaN")));
widget.log("good " + JSON.stringify(widget.query({ q: "viewport" })));
widget.log("fast " + (Date.now() - t0 < 3000));</script>)p",
       {R"(  log info: bad "{\"error\":\"invalid query\"}")", R"(  log info: nan "{\"error\":\"invalid query\"}")",
        R"(  log info: good {"innerWidth":320,)", "  log info: fast true\n"}},
      // Ill-formed UTF-8 in the widget's text and script: one U+FFFD per
      // maximal subpart, as the Encoding standard decodes it. The Arabic
      // letter U+06E5 left after the first is drawn as a piece of its own
      // level, between those of the left-to-right text around it.
      {"utf8", "<p>a\xED\xDB\xA5" "b</p><p>c\xED\xDB</p><script>widget.log(\"len \" + \"\xED\xDB\xA5\".length);</script>",
       {"with the text \"a\xEF\xBF\xBD \xDB\xA5 b c\xEF\xBF\xBD\xEF\xBF\xBD\"", "  log info: len 2\n"}},
      // A picture given as a widget.
      {"binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xF0\x9F\x98<p>\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xFF</p>", 36),
       {"summary: the widget ran and was closed by the client"}},
  };
  for (const Case& c : cases) {
    // The path's paint may come seconds after the last frame tick in a
    // sanitizer build; each run stays open for the whole --linger. The canvas
    // page's loop passes 500 ms of CPU in an unoptimised sanitizer build on a
    // loaded machine: the pages get 2000 ms, since no limit is under test here.
    const ClientRun run = run_sample("--widget " + pages.write(c.name + ".html", c.page) + " --linger 8000 --launch " +
                                     "'{\"innerWidth\":320,\"innerHeight\":480,\"devicePixelRatio\":2,"
                                     "\"theme\":\"light\",\"cpuLimitMs\":2000}'");
    EXPECT_EQ(run.code, c.name == "path" ? 1 : 0) << c.name << "\n" << run.out;
    for (const std::string& w : c.wanted) EXPECT_NE(run.out.find(w), std::string::npos) << c.name << ": " << w << "\n" << run.out;
    if (c.name == "overflow") {
      // Twice, though an engine report may come between the two on a loaded machine.
      std::size_t told = 0;
      for (std::size_t at = run.out.find(c.wanted[0]); at != std::string::npos; at = run.out.find(c.wanted[0], at + 1)) ++told;
      EXPECT_GE(told, 2u) << run.out;
    }
    for (const char* unwanted : {"not finite", "stopped", "renderer failure", "a message past the caps", "text \"x\"",
                                 "unparsed host message", "timeout", "panicked"})
      EXPECT_EQ(run.out.find(unwanted), std::string::npos) << c.name << ": " << unwanted << "\n" << run.out;
  }
  // The two batches draw the picture that the same records give in two
  // operations of one batch each.
  const std::string one = pages.dir + "/one.png", two = pages.dir + "/two.png";
  const ClientRun whole = run_sample("--widget " + pages.write("one.html", canvas_page(R"(widget.ops([{ op: "canvas", id: 4, cmds: cmds }]);)")) +
                                     " --png " + one);
  if (whole.out.find("no picture tool") != std::string::npos) GTEST_SKIP() << "a build without cairo";
  run_sample("--widget " +
             pages.write("two.html", canvas_page(R"(widget.ops([{ op: "canvas", id: 4, cmds: cmds.slice(0, 8000) }]);
widget.ops([{ op: "canvas", id: 4, cmds: cmds.slice(8000) }]);)")) +
             " --png " + two);
  std::ifstream a(one, std::ios::binary), b(two, std::ios::binary);
  const std::string pa((std::istreambuf_iterator<char>(a)), {}), pb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_FALSE(pa.empty()) << whole.out;
  EXPECT_EQ(pa, pb);
}

// A disabled button, and what lies inside it, hear no press, release or
// click; an enabled one beside it hears them all, and a hover still comes.
TEST(ClientTool, ADisabledButtonTakesNoPressOrClick) {
  const HostilePage pages;
  const std::string page = pages.write("disabled.html", R"(<style>body{margin:0} button{width:100px;height:40px;padding:0;border:0;margin:0}</style>
<button disabled><b>Off</b></button><button>On</button><script>
widget.listen(["click", "pointerdown", "pointerup", "mousedown", "mouseup", "pointerover"]);
widget.on("event", function (e) { widget.log(e.type + " " + e.targetId); });
</script>)");
  // The style is 4, the first button 5 and its b 6, the second button 8.
  const ClientRun run = run_sample("--widget " + page + " --tap 50,20@300 --tap 150,20@600");
  EXPECT_EQ(run.code, 0) << run.out;
  std::string logged;
  for (std::size_t at = 0; (at = run.out.find("  log info: ", at)) != std::string::npos;) {
    const std::size_t end = run.out.find('\n', at) + 1;
    logged += run.out.substr(at + 12, end - at - 12);
    at = end;
  }
  EXPECT_EQ(logged, "pointerover 6\npointerover 8\npointerdown 8\nmousedown 8\npointerup 8\nmouseup 8\nclick 8\n")
      << run.out;
}

// What a client would drop and the mistakes that pass without a word are
// named, each kind of the profile once, with its place: a line and column of
// the page for the markup and its sheets, the batch and index (the
// validator's) or the op and node for a script's operations. They count in
// the summary; the widget is drawn as before and the exit code stays 0.
TEST(ClientTool, WhatAClientDropsAndMistakesAreNamedWithTheirPlace) {
  const HostilePage pages;
  const std::string page = pages.write("mistakes.html", R"(<link rel="stylesheet" href="style.css">
<style>
p { colr: red; color: blu; margin: 0; border-color: red #fff blue currentcolor }
input:checked + label { color: #3478f6; font-family: Arial, sans-serif }
button:focus { outline: 1px solid red; display: contents }
</style>
<p style="text-shadow: 1px 1px red">Hello</p>
<input type="checkbox"><label tabindex="0">Remind me</label><select></select>
<progress value="3"></progress>
<script>
widget.listen(["click", "keydown", "input"]);
widget.ops({ op: "data", id: 5, data: "x" });
widget.ops([{ op: "dat", id: 5, data: "y" }, { op: "el", id: 6, tag: "b" }, { op: "style", id: 5, name: "widht", value: "10px" }]);
</script>
)");
  const ClientRun run = run_sample("--widget " + page);
  EXPECT_EQ(run.code, 0) << run.out;
  std::string named;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at) + 1;
    const std::string line = run.out.substr(at, end - at);
    for (const char* start : {"  profile: ", "  mistake: ", "  diagnostic ignored-op: ", "  diagnostic id-reused: "})
      if (line.rfind(start, 0) == 0) named += line;
    at = end;
  }
  EXPECT_EQ(named,
            "  mistake: the style sheet style.css (line 1, column 1) is not loaded: a widget's sheets are its <style> "
            "elements, and no file beside it is read\n"
            "  mistake: unknown CSS property \"colr\" (line 3, column 5): a client drops the declaration\n"
            "  mistake: CSS value \"blu\" of color (line 3, column 16) is no colour: a client drops the declaration\n"
            "  profile: the selector :checked (line 4, column 6) is out (form state): the selector never matches and "
            "is dropped from its list.\n"
            "  profile: the font family \"Arial\" (line 4, column 41) is out (font: named): other families are "
            "dropped from the list; system UI vendor names become system-ui; an empty list falls back to the "
            "default.\n"
            "  profile: the selector :focus (line 5, column 7) is out (focus): the selector never matches and is "
            "dropped from its list.\n"
            "  profile: display: contents (line 5, column 40) is out (display: other): the declaration is dropped.\n"
            "  profile: text-shadow (line 7, column 11) is out (text: shadow): the declaration is dropped.\n"
            "  profile: <input> (line 8, column 1) is out (forms): form controls are dropped with their subtree; "
            "form becomes div.\n"
            "  profile: the attribute tabindex (line 8, column 24) is out (tabindex): the attribute is dropped.\n"
            "  profile: <progress> (line 9, column 1) is out (progress meter): dropped with its subtree.\n"
            "  profile: the event \"keydown\" (widget.listen) is out (keyboard): key events are never forwarded.\n"
            "  mistake: the event \"input\" (widget.listen) is not one a widget gets: it never comes\n"
            "  diagnostic ignored-op: widget.ops call 1 is an object, not a list of operations: none of it is "
            "applied (widget.ops([{ op: ... }]) takes a list)\n"
            "  diagnostic ignored-op: widget.ops call 2, operation 0: unknown op \"dat\" (the ops are el, text, "
            "comment, data, css, ins, rm, call, attr, rattr, style, prop, canvas): it is dropped\n"
            "  diagnostic id-reused: widget.ops call 2, operation 1: el makes a node on id 6, which a node of the "
            "markup already has: the two clash (take ids of your own, 1000 and up)\n"
            "  mistake: unknown CSS property \"widht\" (the style op on node 5 of a widget.ops call): a client "
            "drops the declaration\n")
      << run.out;
  EXPECT_NE(run.out.find("\nsummary: the widget ran and was closed by the client once it was quiet for 1000 ms, "
                         "with 8 mistakes, with 9 uses of what the widget profile has out; first paint "),
            std::string::npos)
      << run.out;
  // The checkbox is still drawn: the client only reports.
  EXPECT_NE(run.out.find(" with the text \"Hello Remind me"), std::string::npos) << run.out;
  // A canvas's drawing: a shadow, a compositing mode and a conic gradient are out; a shadow
  // turned off again is not named.
  const ClientRun canvas = run_sample("--widget " + pages.write("canvas-out.html", R"(<canvas width="100" height="50"></canvas>
<script>
widget.ops([{ op: "canvas", id: 4, cmds: [["s", "shadowBlur", 0], ["s", "globalCompositeOperation", "xor"],
  ["g", 1, "conic", 0, 50, 25], ["s", "shadowColor", "red"], ["c", "fillRect", 0, 0, 10, 10]] }]);
</script>)"));
  EXPECT_EQ(canvas.code, 0) << canvas.out;
  for (const char* line :
       {"  profile: the canvas property globalCompositeOperation (the canvas op on node 4 of a widget.ops call) is out "
        "(canvas composite): draws with the default compositing.\n",
        "  profile: a conic canvas gradient (the canvas op on node 4 of a widget.ops call) is out (canvas conic "
        "gradient): draws nothing.\n",
        "  profile: the canvas property shadowColor (the canvas op on node 4 of a widget.ops call) is out (canvas "
        "shadow): draws without the shadow.\n",
        ", with 3 uses of what the widget profile has out;"})
    EXPECT_NE(canvas.out.find(line), std::string::npos) << line << "\n" << canvas.out;
  EXPECT_EQ(canvas.out.find("shadowBlur"), std::string::npos) << canvas.out;
}

// What a widget author meets without a word otherwise: a request the client
// must answer or cannot, operations on ids no batch made, timers due after
// the widget went quiet, and a run without the bundles.
TEST(ClientTool, RequestsAreAnsweredAndStrayIdsAndLateTimersShow) {
  const HostilePage pages;
  // A raw intl request is answered with an empty text on both streams.
  const std::string intl = pages.write("intl.html", R"(<p>i</p><script>
widget.log("intl " + JSON.stringify(widget.host("intl", JSON.stringify({ op: "format" }))));</script>)");
  // Reading a canvas's pixels asks the client, which has none to give: the boot waits.
  const std::string pixels = pages.write("pixels.html", R"(<canvas width="20" height="10"></canvas><script>
widget.ops([{ op: "canvas", id: 4, cmds: [["c", "fillRect", 0, 0, 10, 10]] }]);
widget.log("pixels " + JSON.stringify(widget.query({ q: "imageData", id: 4, x: 0, y: 0, w: 2, h: 2 })));</script>)");
  // With a style sheet first, the p is 5 and its text 6: 9 names nothing.
  const std::string stray = pages.write("stray.html", R"(<style>p { margin: 0 }</style><p>Hello</p><script>
widget.ops([{ op: "data", id: 6, data: "Bye" }, { op: "data", id: 9, data: "x" }, { op: "attr", id: 12, name: "class", value: "x" }]);
</script>)");
  // Its load comes some 300 ms after the opening, past a short --linger.
  const std::string slow = pages.write("slow.html", R"(<p>s</p><script>
var t = Date.now(); while (Date.now() - t < 300) {} widget.log("loaded late");
</script>)");
  const std::string answered = "answered the request {\"op\":\"format\"} with an empty text: the test client serves no "
                               "locale data\n";
  run_samples({
      {" --widget " + intl, {answered, "  log info: intl \"\"\n", "summary: the widget ran"}, 0},
      {" --widget " + intl, {answered, "  log info: intl \"\"\n", "summary: the widget ran"}, 0, false},
      {" --widget " + pixels,
       {"  canvas pixels request\n", "\nsummary: the widget never loaded; the client closed once it was quiet for "
                                   "1000 ms; it waits for the client's answer to a canvas pixels request, which it "
                                   "never got;"},
       1},
      {" --widget " + stray + " --times",
       {"] ops naming nodes no batch made (the renderer passes them over): 9, 12\n", "with the text \"Bye\"",
        ", with 2 operations naming nodes no batch made (ids 9, 12)"},
       0},
      // The white space on both sides of a script is one text node (6): the second p is 7, its text 8.
      {" --widget " + pages.write("script-space.html", "<p>A</p>\n<script>widget.log('s');</script>\n<p>B</p>\n"
                                                       "<script>widget.ops([{ op: 'data', id: 8, data: 'Bee' }]);</script>\n"),
       {"Bee\", ", "\nsummary: the widget ran and was closed by the client once it was quiet for 1000 ms; first paint "},
       0},
      // A timer past the limit: the helper's words, then the guide's.
      {" --widget " + pages.write("many.html", R"(<p>m</p><script>
for (var i = 0; i < 65; i++) setTimeout(function () {}, 60000);</script>)"),
       {"  diagnostic timer-limit-enforced: ", "\n  the widget armed more timers at once than it may (64): the timer past "
                                              "the limit never fires\n"},
       0},
      // A widget still loading is waited for, however short --linger is.
      {" --widget " + slow + " --linger 20", {"  log info: loaded late\n", "summary: the widget ran"}, 0},
  });
  // Timers at 100, 800, 1200, 1500 and 3000 ms: the gaps up to 1500 are
  // shorter than the quiet window, the one before 3000 longer. The client
  // closes before 3000 unless --linger reaches it, and the summary then says
  // when the timer still due was due, from the helper's "timers" diagnostic.
  const std::string late = pages.write("late.html", R"(<p>t</p><script>
[100, 800, 1200, 1500, 3000].forEach(function (ms) { setTimeout(function () { widget.log("at " + ms); }, ms); });
</script>)");
  struct LateCase {
    std::string linger;
    std::string closed;
    bool last_ran;
  };
  for (const LateCase& c : std::vector<LateCase>{
           {"", "closed by the client once it was quiet for 1000 ms, with 1 timer still due, the next at +", false},
           {" --linger 2000", "closed by the client on a timeout: --linger 2000 ms passed after the client's last "
                              "input (still waiting for ", false},
           {" --linger 5000", "closed by the client once --linger 5000 ms had passed and it was quiet for 1000 ms;",
            true}}) {
    const ClientRun run = run_sample(" --widget " + late + c.linger);
    EXPECT_EQ(run.code, 0) << c.linger << "\n" << run.out;
    for (const char* ran : {"  log info: at 100\n", "  log info: at 1500\n", "  diagnostic timers: 4 timers armed, "})
      EXPECT_NE(run.out.find(ran), std::string::npos) << c.linger << ": " << ran << "\n" << run.out;
    EXPECT_EQ(run.out.find("  log info: at 3000\n") != std::string::npos, c.last_ran) << c.linger << "\n" << run.out;
    EXPECT_NE(run.out.find(c.closed), std::string::npos) << c.linger << "\n" << run.out;
    const std::size_t due = run.out.find(", with 1 timer still due, the next at +");
    EXPECT_EQ(due != std::string::npos, !c.last_ran) << c.linger << "\n" << run.out;
    if (due == std::string::npos) continue;
    // Due 3000 ms after the widget armed it, which is after the client started;
    // the advice keeps the run open to it and a quiet window past it, counted
    // from the client's last input (its start here), and the client takes it.
    const long long at = std::atoll(run.out.c_str() + run.out.find('+', due) + 1);
    EXPECT_GE(at, 3000) << run.out;
    const std::size_t advice = run.out.find(" ms (--linger ", due);
    ASSERT_NE(advice, std::string::npos) << run.out;
    const long long linger = std::atoll(run.out.c_str() + advice + 14);
    EXPECT_GE(linger, at + 1000) << run.out;
    EXPECT_NE(run.out.find(" runs it)", advice), std::string::npos) << run.out;
  }
  // A timer that arms the next one as it runs: the summary says it repeats
  // and gives no --linger, which would only meet the next run. A chain that
  // ends (the guide's repeat.html) leaves no timer and no such words.
  const std::string rearmed = pages.write("rearmed.html", R"(<p>r</p><script>
var n = 0;
function again() { n += 1; if (n < 200) setTimeout(again, 50); }
setTimeout(again, 400);
</script>)");
  {
    const ClientRun run = run_sample(" --widget " + rearmed + " --linger 1000 --tap 10,10@1500");
    EXPECT_NE(run.out.find("; a timer armed one as it ran: it repeats\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", with a timer still armed that arms the next one as it runs: it repeats, and the widget "
                           "never goes quiet;"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(" runs it)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("keeps the run open"), std::string::npos) << run.out;
    const ClientRun ended = run_sample(kGuide + "repeat.html");
    EXPECT_EQ(ended.out.find("it repeats", ended.out.rfind("\nsummary: ")), std::string::npos) << ended.out;
  }
  // Without --bundles the client says what is missing before it starts anything.
  std::string out;
  if (std::FILE* p = popen((kClient + " --hosting --widget " + intl + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << out;
  }
  EXPECT_EQ(out, "widget_helper_client: --widget: needs the client's script bundles, whose version stamps go in the "
                 "opening: add --bundles DIR (the sample bundles are tools/samples/bundles in the source tree; "
                 "scripts/run.sh passes them)\n");
}
#endif

}  // namespace renderer_pipe
#endif
}  // namespace
}  // namespace tools
