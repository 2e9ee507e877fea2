// The renderer's reports on the host thread, driven inline against a host
// record whose engine is a script thread with the fake runtime.
#include <gtest/gtest.h>

#include "widget-sandbox/host/renderer_messages.h"
#include "widget-sandbox/host/renderer_reports.h"
#include "widget-sandbox/host/tests/host_fixture.h"

namespace sandbox {
namespace {

using testing::InlineHost;

// Reports run on the calling thread, so a test can read the record's fields straight after
// report(). What the script thread writes to the journal needs drain() first.
struct ReportHost : InlineHost {
  explicit ReportHost(LaunchConfig launch = {}) : InlineHost(launch) { start_engine(std::move(launch)); }
  void report(const std::string& text) { renderer->report(text); }
  // Waits until the script thread has run everything posted so far.
  void drain() {
    engine_probe(*record->engine_handle(), "sync");
  }
};

TEST(RendererReports, SizeClampsHeightAndPostsChangedViewports) {
  LaunchConfig launch;
  launch.inner_width = 320;
  launch.inner_height = 480;
  launch.device_pixel_ratio = 2;
  ReportHost h(launch);
  // A height is held between 50 and 600: 20 is raised to 50 and 1000 cut to 600. A missing height
  // or a string counts as 50. The last case leaves the record at 50, which the unchanged report
  // further down relies on.
  const struct {
    const char* report;
    double height;
  } cases[] = {{R"({"type":"size","height":20})", 50},
               {R"({"type":"size","height":1000})", 600},
               {R"({"type":"size"})", 50},
               {R"({"type":"size","height":"300"})", 50}};
  for (const auto& c : cases) {
    h.report(c.report);
    EXPECT_EQ(h.record->widget_height, c.height) << c.report;
  }
  EXPECT_FALSE(h.record->first_size_time);  // no operations sent yet
  const std::uint32_t woken = h.record->state_wake.load();
  h.report(R"({"type":"size","height":50})");  // unchanged: nobody woken
  EXPECT_EQ(h.record->state_wake.load(), woken);
  // The first size is timed once operations have been sent, so the count is set by hand. The
  // stored 500 is an elapsed time, not the clock's own 10.5.
  h.state->counters.borrow()->sent_ops = 1;
  h.platform->now = 10.5;
  h.report(R"({"type":"size","height":50,"innerWidth":300,"dpr":"x"})");
  EXPECT_EQ(h.record->first_size_time, 500);
  EXPECT_EQ(h.record->state_wake.load(), woken + 1);
  h.drain();
  // innerWidth takes the new 300; innerHeight is absent and dpr is a string, so both keep the
  // launch values 480 and 2.
  EXPECT_EQ(h.journal->count(R"(message viewport {"innerWidth":300,"innerHeight":480,"dpr":2})"), 1u);
  EXPECT_EQ(h.journal->count(R"(message viewport {"innerWidth":320,"innerHeight":480,"dpr":2})"), 0u);
}

TEST(RendererReports, LimitsBecomeDiagnosticsAndOneStop) {
  ReportHost h;
  const std::string bad(kBadLimitReport);
  // A missing count, an unknown code and a negative count are each recorded as a violation instead
  // of as a limit.
  for (const char* r : {R"({"type":"limit","code":"paint-limit"})", R"({"type":"limit","code":"x","count":3})",
                        R"({"type":"limit","code":"paint-limit","count":-1})"})
    h.report(r);
  EXPECT_EQ(h.record->diagnostics.kinds.at("renderer-violation").count, 3u);
  // 3e9 does not fit a signed 32-bit integer and is held at 2147483647. The -0 below does not
  // count as negative and prints as 0.
  h.report(R"({"type":"limit","code":"paint-limit","count":3e9})");
  h.report(R"({"type":"limit","code":"backdrop-limit","count":-0})");
  h.drain();
  EXPECT_EQ(h.record->diagnostics.kinds.at("paint-limit").messages,
            std::vector<std::string>{
                "Paint limit exceeded: 2147483647 boxes with shadows, filters or transparency (max 16)"});
  EXPECT_EQ(h.journal->count("stop Paint limit exceeded: 0 boxes with backdrop-filter (max 2)"), 1u);
  // Once a stop reason is stored a limit does nothing.
  h.record->stop_reason = "stopped";
  h.report(R"({"type":"limit","code":"backdrop-limit","count":5})");
  EXPECT_EQ(h.record->diagnostics.kinds.count("backdrop-limit"), 1u);
  EXPECT_EQ(h.record->diagnostics.kinds.at("backdrop-limit").count, 1u);

  LaunchConfig compat;
  compat.policy = "compat";
  ReportHost c(compat);
  // A backdrop report, which stops the widget under the default policy, leaves no diagnostic under
  // compat.
  c.report(R"({"type":"limit","code":"backdrop-limit","count":5})");
  EXPECT_TRUE(c.record->diagnostics.kinds.empty());
}

TEST(RendererReports, ResultsReadyAndMalformedReports) {
  ReportHost h;
  h.report(R"({"type":"result","qid":-1})");
  h.report(R"({"type":"result","qid":-1.5})");  // truncated to -1: already marked
  EXPECT_TRUE(h.record->first_result);
  // The two reports cause one text between them: the first sets the mark and the second finds it
  // set.
  EXPECT_EQ(testing::texts_of(*h.stream, 100).size(), 1u);

  h.record->outstanding_key = 4;
  h.record->pending_queries[4].query_id = 7;
  h.report(R"({"type":"result","qid":8,"result":1})");
  EXPECT_FALSE(h.record->pending_queries[4].answered);
  // The space makes the base64 text invalid. The bytes are dropped, but the JSON result still
  // answers the query.
  h.report(R"({"type":"result","qid":7,"result":{"w":1},"binaryBase64":"AQ I="})");
  EXPECT_EQ(h.record->pending_queries[4].answer, R"({"w":1})");
  EXPECT_FALSE(h.record->pending_queries[4].answer_bytes);
  // The key is set again so that the same entry can take another answer. The next report has no
  // result, which reads as null, and its JSON escape becomes a line break that the decoder skips,
  // so AQI= gives the bytes 1 and 2.
  h.record->outstanding_key = 4;
  h.report(R"({"type":"result","qid":7,"binaryBase64":"AQI=\n"})");
  EXPECT_EQ(h.record->pending_queries[4].answer, "null");
  EXPECT_EQ(h.record->pending_queries[4].answer_bytes, std::string("\x01\x02", 2));

  // Trailing text, arrays and reports without a string type are ignored.
  for (const char* r : {R"({"type":"violation"} x)", R"([{"type":"violation"}])", R"({"type":1})", "", "{"})
    h.report(r);
  EXPECT_EQ(h.record->diagnostics.kinds.count("renderer-violation"), 0u);
  h.report(" \t{\"type\":\"violation\",\"detail\":\"d\"}\r\n");
  EXPECT_EQ(h.record->diagnostics.kinds.at("renderer-violation").messages, std::vector<std::string>{"d"});

  // A message sent before the renderer is ready is kept back. The first ready report lets it
  // through and boots the script; the second changes nothing, hence the counts of one.
  send_renderer_message(*h.record, *h.state, "held");
  h.report(R"({"type":"ready"})");
  h.report(R"({"type":"ready"})");
  h.drain();
  EXPECT_EQ(h.journal->count("sink message held"), 1u);
  EXPECT_EQ(h.journal->count("boot"), 1u);
  EXPECT_EQ(testing::texts_of(*h.stream, 99).size(), 1u);
}

TEST(RendererReports, EventsFramesAndTheScriptMessages) {
  ReportHost h;
  h.state->theme.borrow()->theme.params = {{"bg_color", "#000000"}};
  // pointerdown and mousedown belong to one press and carry the same activation number, while
  // keydown goes out as a plain event. A frame time is cut down to tenths, 16.66 to 16.6, and a
  // missing one is 0.
  for (const char* r : {R"({"type":"event","ev":{"type":"pointerdown"},"trusted":true})",
                        R"({"type":"event","ev":{"type":"mousedown"},"trusted":true})",
                        R"({"type":"event","ev":{"type":"keydown"},"trusted":"yes"})", R"({"type":"event"})",
                        R"({"type":"frame","time":16.66})", R"({"type":"frame"})", R"({"type":"media"})",
                        R"({"type":"resize","entries":[1]})", R"({"type":"resize"})", R"({"type":"gesture"})",
                        R"({"type":"release"})"})
    h.report(r);
  h.drain();
  const std::vector<std::string> want = {R"(message activation:1 {"type":"pointerdown"})",
                                         R"(message activation:1 {"type":"mousedown"})",
                                         R"(message event {"type":"keydown"})",
                                         "message frame 16.6",
                                         "message frame 0",
                                         R"(message theme {"theme":"light","themeParams":{"bg_color":"#000000"}})",
                                         "message resize [1]",
                                         "gesture-start 10000",
                                         "gesture-release 10000"};
  for (const std::string& w : want) EXPECT_EQ(h.journal->count(w), 1u) << w;

  LaunchConfig preview;
  preview.context.preview = true;
  ReportHost p(preview);
  p.report(R"({"type":"event","ev":{"type":"x"}})");
  // Without this wait a count of zero would also hold while the event was still queued.
  p.drain();
  EXPECT_EQ(p.journal->count(R"(message event {"type":"x"})"), 0u);
}

TEST(RendererReports, ActivationTracker) {
  const struct {
    std::vector<const char*> events;
    // One number per event: 0 grants nothing, and a repeated number means the same activation.
    // Down, up and click of one press share 1, while a second mousedown starts 2. A lone click
    // with no detail gives 0, yet the same click after a pointerdown gives 1.
    std::vector<std::uint32_t> granted;
  } cases[] = {
      {{R"({"type":"pointerdown"})", R"({"type":"mousedown"})", R"({"type":"pointerup"})", R"({"type":"click"})"},
       {1, 1, 1, 1}},
      {{R"({"type":"mousedown"})", R"({"type":"mousedown"})"}, {1, 2}},
      {{R"({"type":"click","detail":1})", R"({"type":"dblclick"})"}, {1, 1}},
      {{R"({"type":"click"})", R"({"type":"dblclick","detail":2})"}, {0, 1}},
      {{R"({"type":"click","detail":1})", R"({"type":"click","detail":0})"}, {1, 0}},
      {{R"({"type":""})", R"({"type":"keydown"})", "[]", R"({"type":"pointerup"})"}, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    ActivationTracker tracker;
    std::vector<std::uint32_t> got;
    for (const char* e : c.events) got.push_back(observe_activation(tracker, *json_parse(e)));
    EXPECT_EQ(got, c.granted) << c.events[0];
  }
}

TEST(RendererReports, Base64Payloads) {
  const struct {
    const char* text;
    // No value means the text was refused, unlike the empty bytes that empty text gives. Line
    // feeds, carriage returns and = signs are skipped wherever they stand; spaces, tabs, - and _
    // are refused. For +/8= the digits 62, 63 and 60 give the bits 11111011 11111111, that is fb
    // ff.
    std::optional<std::string> bytes;
  } cases[] = {{"", ""},           {"QUJD", "ABC"},     {"QUI=", "AB"},       {"QQ==", "A"},
               {"QU\nJD\r", "ABC"}, {"Q=U=J=D", "ABC"}, {"QUJD QUJD", std::nullopt}, {"QUJD\t", std::nullopt},
               {"-_", std::nullopt}, {"+/8=", "\xfb\xff"}};
  for (const auto& c : cases) EXPECT_EQ(decode_base64_payload(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace sandbox
