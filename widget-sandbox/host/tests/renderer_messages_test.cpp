// The host's traffic on its host thread, driven inline: the backlog and its
// limits, stopping and closing, priming, uncounted delivery and the safe
// area, the theme, diagnostics, query answers and the host callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "widget-sandbox/host/diagnostics.h"
#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/tests/host_fixture.h"
#include "widget-sandbox/host/query_delivery.h"
#include "widget-sandbox/host/renderer_messages.h"
#include "widget-sandbox/host/theme.h"

namespace sandbox {
namespace {

using testing::InlineHost;

std::vector<std::string> sink_messages(InlineHost& h) {
  std::vector<std::string> out;
  for (const std::string& e : h.journal->entries())
    if (e.rfind("sink message ", 0) == 0) out.push_back(e.substr(13));
  return out;
}

const std::string kFrame = R"({"type":"requestFrame"})";

// Batches queued for the host thread hold the script thread at their bound:
// an empty queue takes a batch of any size, a batch that would pass the
// bound waits until one ahead of it goes (run or dropped), and a host that
// goes ends the wait.
TEST(RendererMessages, QueuedBatchesHoldTheSenderAtTheirBound) {
  auto record = std::make_shared<SharedHostRecord>();
  record->host_thread_id = ~0ull;  // no thread here is the host thread
  std::optional<QueuedOpsHold> ahead(wait_for_queued_ops_room(record, 2 * kQueuedOpsBytes));
  EXPECT_EQ(record->queued_ops_bytes.load(), 2 * kQueuedOpsBytes);

  std::atomic<bool> sent{false};
  std::thread sender([&] {
    QueuedOpsHold next = wait_for_queued_ops_room(record, 100);
    sent = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent.load());  // still waiting: the batch ahead has not gone
  ahead.reset();
  sender.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(record->queued_ops_bytes.load(), 0u);

  // Within the bound, batches queue side by side without a wait.
  {
    QueuedOpsHold a = wait_for_queued_ops_room(record, kQueuedOpsBytes / 2);
    QueuedOpsHold b = wait_for_queued_ops_room(record, kQueuedOpsBytes / 2);
    EXPECT_EQ(record->queued_ops_bytes.load(), kQueuedOpsBytes);
    QueuedOpsHold moved(std::move(b));
    EXPECT_EQ(record->queued_ops_bytes.load(), kQueuedOpsBytes);
  }
  EXPECT_EQ(record->queued_ops_bytes.load(), 0u);

  ahead.emplace(wait_for_queued_ops_room(record, kQueuedOpsBytes));
  sent = false;
  std::thread closing([&] {
    QueuedOpsHold next = wait_for_queued_ops_room(record, kQueuedOpsBytes);
    sent = true;
  });
  record->released.store(true);
  closing.join();
  EXPECT_TRUE(sent.load());
}

TEST(RendererMessages, BacklogLimitsAndOverflow) {
  {  // Before a sink exists the message is dropped and nothing is replayed later.
    InlineHost h({}, /*with_sink=*/false);
    EXPECT_FALSE(send_renderer_message(*h.record, *h.state, kFrame));
    install_renderer_sink(*h.state, h.sink);
    h.sink->attach(h.record);
    h.ready();
    EXPECT_TRUE(sink_messages(h).empty());
  }
  {  // 16,384 counted messages are held; the next freezes the widget, once.
    InlineHost h;
    deliver_uncounted(*h.record, *h.state, "theme");
    for (std::uint64_t i = 0; i < kBacklogCountLimit; ++i)
      ASSERT_TRUE(send_renderer_message(*h.record, *h.state, kFrame));
    deliver_uncounted(*h.record, *h.state, "safe");
    EXPECT_EQ(h.state->backlog.borrow()->held_count, kBacklogCountLimit);
    EXPECT_FALSE(send_renderer_message(*h.record, *h.state, ""));
    EXPECT_FALSE(send_renderer_message(*h.record, *h.state, kFrame));
    EXPECT_TRUE(h.state->flags.get().frozen);
    EXPECT_EQ(h.record->diagnostics.kinds.at("backlog-limit").count, 1u);
    EXPECT_EQ(testing::texts_of(*h.stream, 76, 4 + 13), std::vector<std::string>{std::string(kBacklogOverflow)});
    // The uncounted entries survive the overflow and replay in order; the
    // client hears of no ready renderer, even before the stop has been carried out.
    h.ready();
    EXPECT_EQ(sink_messages(h), (std::vector<std::string>{"theme", "safe"}));
    EXPECT_TRUE(testing::texts_of(*h.stream, 99).empty());
  }
  {  // 64 MiB of counted text fits exactly; one byte more overflows.
    InlineHost h;
    ASSERT_TRUE(send_renderer_message(*h.record, *h.state, std::string(kBacklogByteLimit, 'x')));
    EXPECT_FALSE(send_renderer_message(*h.record, *h.state, "y"));
    EXPECT_TRUE(h.state->flags.get().frozen);
    auto b = h.state->backlog.borrow();
    EXPECT_EQ(b->held_bytes, 0u);
    EXPECT_TRUE(b->entries.empty());
  }
  {  // A ready renderer gets each message at once; a closing host drops them.
    InlineHost h;
    h.ready();
    EXPECT_TRUE(send_renderer_message(*h.record, *h.state, kFrame));
    h.record->closing.store(true);
    EXPECT_FALSE(send_renderer_message(*h.record, *h.state, kFrame));
    EXPECT_EQ(sink_messages(h), std::vector<std::string>{kFrame});
  }
}

TEST(RendererMessages, StopWidgetKeepsTheFirstReason) {
  {
    InlineHost h;
    h.ready();
    h.record->outstanding_key = 3;
    h.record->pending_queries[3] = PendingQuery{};
    stop_widget("terminated", *h.record, *h.state);
    EXPECT_EQ(h.record->stop_reason, "terminated");
    EXPECT_EQ(h.record->pending_queries[3].answer, kDeadQueryAnswer);
    stop_widget("later", *h.record, *h.state);
    EXPECT_EQ(h.record->stop_reason, "terminated");
    EXPECT_TRUE(sink_messages(h).empty());
  }
  {  // A frozen widget stops with the backlog text and still shows its frozen page.
    InlineHost h;
    h.record->frozen_reason = "Stopped \"here\"";
    h.state->flags.borrow()->frozen = true;
    h.ready();
    stop_widget("boom", *h.record, *h.state);
    EXPECT_EQ(h.record->stop_reason, std::string(kBacklogOverflow));
    EXPECT_EQ(sink_messages(h),
              std::vector<std::string>{R"({"type":"frozen","reason":"Stopped \"here\"","fatal":true})"});
  }
}

TEST(RendererMessages, PrimingSendsThemeSafeAreaAndPolicy) {
  for (const auto& [policy, expected] : {std::pair{"compat", "compat"}, {"Compat", "strict"}, {"", "strict"}}) {
    LaunchConfig launch;
    launch.policy = policy;
    launch.content_safe_area.bottom = 34;
    InlineHost h(launch);
    prime_renderer(*h.record, *h.state);
    prime_renderer(*h.record, *h.state);
    EXPECT_EQ(h.journal->count("sink start"), 1u);
    h.ready();
    EXPECT_EQ(sink_messages(h),
              (std::vector<std::string>{
                  R"({"type":"theme","theme":{"colorScheme":"light","params":{},"button":{},"text":{}}})",
                  R"({"type":"safeArea","inset":{"top":0,"right":0,"bottom":34,"left":0,"cornerLeft":0,"cornerRight":0}})",
                  std::string(R"({"type":"policy","policy":")") + expected + "\"}"}))
        << policy;
  }
}

TEST(HostHop, SafeAreaKeepsItsCopyAndSendsOnlyWhenPrimed) {
  InlineHost h;
  h.ready();
  SafeArea area{1, 2, 3, 4, std::numeric_limits<double>::quiet_NaN(), 6};
  host_set_safe_area(h.record, area);  // not primed: only the copy changes
  EXPECT_TRUE(sink_messages(h).empty());
  EXPECT_TRUE(std::isnan(h.state->launch.get().content_safe_area.corner_left));
  h.state->flags.borrow()->primed = true;
  host_set_safe_area(h.record, area);
  EXPECT_EQ(sink_messages(h), std::vector<std::string>{R"({"type":"safeArea","inset":{"top":1,"right":2,"bottom":3,"left":4,"cornerLeft":0,"cornerRight":6}})"});
  h.record->closing.store(true);
  host_set_safe_area(h.record, SafeArea{9, 9, 9, 9, 9, 9});
  EXPECT_EQ(h.state->launch.get().content_safe_area.top, 1);
}

TEST(Theme, NormalisationAndTheRendererMessage) {
  ThemeRecord t;
  t.color_scheme = "dark ";
  t.params = {{"bg_color", "#ABCDEF"}, {"text_color", "#fff"}, {"foo", "#000000"}};
  t.pressed_opacity = std::numeric_limits<double>::quiet_NaN();
  ThemeRecord n = normalise_theme(t);
  EXPECT_EQ(n.color_scheme, "light");
  EXPECT_EQ(n.params, (StringMap{{"bg_color", "#abcdef"}}));
  EXPECT_EQ(colour_scheme_of("dark"), "dark");
  EXPECT_EQ(colour_scheme_of("Dark"), "light");
  EXPECT_EQ(theme_message(n),
            R"({"type":"theme","theme":{"colorScheme":"light","params":{"bg_color":"#abcdef"},"button":{},"text":{}}})");
  n.button_bg = "#111";
  n.disabled_opacity = 0.5;
  n.text_font_size = std::numeric_limits<double>::infinity();
  n.text_padding = "4px";
  EXPECT_EQ(theme_message(n), R"({"type":"theme","theme":{"colorScheme":"light","params":{"bg_color":"#abcdef"},)"
                              R"("button":{"bg":"#111","disabledOpacity":0.5},"text":{"padding":"4px"}}})");

  std::optional<JsonValue> v = json_parse(
      R"({"colorScheme":"dark","params":{"bg_color":"#000000","x":1,"text_color":"#fff","y":null,"z":{}},)"
      R"("button":{"pressedOpacity":"0.5","radius":"8px"},"text":{"fontSize":15}})");
  std::optional<ThemeRecord> d = decode_theme(*v);
  ASSERT_TRUE(d);
  // Members that are no text are dropped one by one; the text members stay.
  EXPECT_EQ(d->params, (StringMap{{"bg_color", "#000000"}, {"text_color", "#fff"}}));
  EXPECT_TRUE(decode_theme(*json_parse(R"({"colorScheme":"light","params":[1]})"))->params.empty());
  EXPECT_FALSE(d->pressed_opacity);
  EXPECT_EQ(d->button_radius, "8px");
  EXPECT_EQ(d->text_font_size, 15);
  for (const char* bad : {R"({"colorScheme":1})", R"({"params":{}})", "[]"})
    EXPECT_FALSE(decode_theme(*json_parse(bad))) << bad;
}

TEST(Theme, ApplyingTellsRendererValidatorAndScript) {
  ThemeRecord dark;
  dark.color_scheme = "dark";
  {  // No validator: an empty operations list, and no observer call.
    InlineHost h;
    h.ready();
    h.record->ops_observer.set([&](std::string_view ops) { h.journal->add("observed " + std::string(ops)); });
    apply_theme(*h.record, *h.state, dark);
    EXPECT_EQ(h.journal->count("sink scheme dark"), 1u);
    EXPECT_EQ(sink_messages(h),
              (std::vector<std::string>{
                  R"({"type":"theme","theme":{"colorScheme":"dark","params":{},"button":{},"text":{}}})",
                  R"({"type":"ops","ops":[]})"}));
    EXPECT_EQ(h.journal->count("observed []"), 0u);
  }
  {  // Frozen: the theme message but no operations message.
    InlineHost h;
    h.ready();
    h.state->flags.borrow()->frozen = true;
    apply_theme(*h.record, *h.state, dark);
    EXPECT_EQ(sink_messages(h).size(), 1u);
  }
  {  // Closing: stored, nothing sent.
    InlineHost h;
    h.ready();
    h.record->closing.store(true);
    apply_theme(*h.record, *h.state, dark);
    EXPECT_EQ(h.state->theme.get().name, "dark");
    EXPECT_TRUE(sink_messages(h).empty());
    EXPECT_EQ(h.journal->count("sink scheme dark"), 0u);
  }
}

TEST(Diagnostics, TheRegisterKeepsSixtyFourKindsAndFiftyMessages) {
  {
    InlineHost h;
    for (int i = 0; i < 63; ++i) record_diagnostic(*h.record, "k" + std::to_string(i), "m");
    record_diagnostic(*h.record, "late", "msg");
    auto& kinds = h.record->diagnostics.kinds;
    EXPECT_EQ(kinds.size(), 64u);
    EXPECT_EQ(kinds.count("late"), 0u);
    EXPECT_EQ(kinds.at(std::string(kDroppedDiagnosticKind)).messages, std::vector<std::string>{"late: msg"});
    // The observer sees what the caller passed.
    EXPECT_EQ(testing::texts_of(*h.stream, 76).back(), "late");
  }
  {
    InlineHost h;
    for (int i = 0; i < 62; ++i) record_diagnostic(*h.record, "k" + std::to_string(i), "m");
    record_diagnostic(*h.record, kDroppedDiagnosticKind, "itself");
    record_diagnostic(*h.record, "", "");
    record_diagnostic(*h.record, "one-more", "x");
    auto& kinds = h.record->diagnostics.kinds;
    EXPECT_EQ(kinds.size(), 64u);
    EXPECT_EQ(kinds.count(""), 1u);
    EXPECT_EQ(kinds.at(std::string(kDroppedDiagnosticKind)).messages,
              (std::vector<std::string>{"itself", "one-more: x"}));
    for (int i = 0; i < 51; ++i) record_diagnostic(*h.record, "k0", "n" + std::to_string(i));
    EXPECT_EQ(kinds.at("k0").count, 52u);
    EXPECT_EQ(kinds.at("k0").messages.size(), 50u);
    EXPECT_EQ(kinds.at("k0").messages.back(), "n48");
  }
}

TEST(QueryDelivery, OneAnswerPerOutstandingQuery) {
  InlineHost h;
  deliver_query_answer(*h.record, "ignored", std::nullopt);
  EXPECT_EQ(h.record->query_wake.load(), 0u);
  h.record->outstanding_key = 1;
  h.record->pending_queries[1] = PendingQuery{};
  deliver_query_answer(*h.record, "first", std::string("\x01\x02", 2));
  deliver_query_answer(*h.record, "second", std::nullopt);
  const PendingQuery& q = h.record->pending_queries[1];
  EXPECT_TRUE(q.answered);
  EXPECT_EQ(q.answer, "first");
  EXPECT_EQ(q.answer_bytes, std::string("\x01\x02", 2));
  EXPECT_EQ(q.time_at_answer, 0);
  EXPECT_EQ(h.record->query_wake.load(), 1u);
  // A key whose entry has gone: cleared and woken, nothing stored.
  h.record->outstanding_key = 2;
  h.record->time_source.set([] { return TimeReading{1, 0.25, false}; });
  deliver_query_answer(*h.record, "x", std::nullopt);
  EXPECT_FALSE(h.record->outstanding_key);
  EXPECT_EQ(h.record->query_wake.load(), 2u);
  h.record->outstanding_key = 1;
  deliver_query_answer(*h.record, "again", std::nullopt);
  EXPECT_EQ(h.record->pending_queries[1].time_at_answer, 0.25);
  EXPECT_FALSE(h.record->pending_queries[1].answer_bytes);
}

TEST(HostCallbacks, ValidatorDiagnosticsTimeAndReadings) {
  {
    InlineHost h;
    DiagnosticFn diagnostic = make_validator_diagnostic_callback(h.record);
    h.state->flags.borrow()->frozen = true;
    diagnostic("outside", "kept");
    {
      std::lock_guard<std::mutex> g(h.record->validator_call_lock);
      h.record->validator_call = true;
    }
    diagnostic("inside", "dropped");
    EXPECT_EQ(h.record->diagnostics.kinds.count("outside"), 1u);
    EXPECT_EQ(h.record->diagnostics.kinds.count("inside"), 0u);
    DiagnosticFn orphan = make_validator_diagnostic_callback(std::make_shared<SharedHostRecord>());
    orphan("gone", "x");  // its record is gone: nothing happens
  }
  {
    InlineHost h;
    auto time = make_validator_time_callback(h.record);
    time(0.5);  // before the engine handle: nothing
    h.start_engine();
    time(0);
    time(-1);
    time(0.25);
    ASSERT_TRUE(h.journal->wait_for("validator-time 0.25"));
    EXPECT_EQ(h.journal->count("validator-time 0.5"), 0u);
  }
  {
    auto platform = std::make_shared<testing::ClockPlatform>();
    auto busy = std::make_shared<BusyTimeRecord>(nullptr, platform);
    auto source = make_time_source(busy);
    const TimeReading idle = source();
    EXPECT_FALSE(idle.running);
    EXPECT_EQ(idle.accumulated, 0);
    EXPECT_EQ(idle.now, 10.0);
  }
}

}  // namespace
}  // namespace sandbox
