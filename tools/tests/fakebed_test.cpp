// The widget host driven through the pipe: the fakebed (fake widget runtime,
// validator and renderer) and the testbed (no script engine), with frames
// written by hand. Every runtime frame is for runtime 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/helper_process.h"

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

  explicit Helper(const std::string& first_stamp, const std::string& program = kFakebed) {
    process = start_helper(program, {"{fd}"});
    EXPECT_TRUE(process.has_value());
    send(opening_frame(32, 1, "7004007", first_stamp));
  }
  void send(const std::string& bytes) { write_all(process->channel, bytes); }

  std::vector<std::string> frames() {
    std::vector<std::string> out;
    for (const ParsedFrame& f : parse_frames(output))
      if (f.runtime_id == 1) out.push_back(describe(f));
    return out;
  }
  // Waits (a few seconds at most) until every entry has arrived.
  std::vector<std::string> wait_for(const std::vector<std::string>& wanted) {
    output += read_until(
        process->channel,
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
  const std::string backdrop = "Paint limit exceeded: 5 boxes with backdrop-filter (max 2)";
  auto input = [](const std::string& t) { return text_frame(35, t); };
  h.send(input(R"(report:{"type":"limit","code":"backdrop-limit","count":5})") +
         input(R"(report:{"type":"limit","code":"x","count":3})") + input(R"(report:{"type":"result","qid":-1})") +
         input(R"(report:{"type":"result","qid":-1})") + input(R"(report:{"type":"size","height":20,"innerWidth":300})") +
         input(R"(report:{"type":"event","ev":{"type":"pointerdown"},"trusted":true})") +
         input(R"(report:{"type":"event","ev":{"type":"x"}})") + input(R"(report:{"type":"frame","time":16.66})") +
         input("diag:paint-limit:too much"));
  const std::vector<std::string> frames = h.wait_for({
      "76 backdrop-limit | " + backdrop,
      "75 fake | stop " + backdrop,
      "86 " + backdrop,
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
  EXPECT_EQ(of_kind(frames, "86"), std::vector<std::string>{"86 " + backdrop});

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

}  // namespace
}  // namespace tools
