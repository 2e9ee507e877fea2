// The widget host's hot paths: a hop to the host thread and back, a message
// to a ready renderer, operations through the validating host into a ready
// renderer, and a layout query the renderer answers at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tools/fakes/fake_engine.h"
#include "tools/fakes/fakes.h"
#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/host_release.h"
#include "widget-sandbox/host/host_thread.h"
#include "widget-sandbox/host/renderer_messages.h"

namespace sandbox {
namespace {

// Does no work of its own, so the measured cost is that of the sending side. It also never reports
// itself ready.
class NullRenderer final : public RendererInner {
 public:
  void set_host_sinks(RendererReportFn, RendererDiagnosticFn) override {}
  void host_ready() override {}
  void host_message(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void colour_scheme(std::string_view) override {}
  void nothing() override {}
  void close() override {}
};

// Times a closure's trip to a real host thread and the signal back. Every turn makes a fresh
// one-shot pair, whose sending end moves into the closure.
void HopRoundTrip(benchmark::State& state) {
  auto thread = std::get<0>(spawn_host_thread(HostStartData{}));
  auto record = std::make_shared<SharedHostRecord>();
  record->queue = thread->queue();
  record->host_thread_id = thread->thread_id();
  for (auto _ : state) {
    auto [send, wait] = OneShot<Signal>::make();
    hop(record, [send = std::move(send)](SharedHostRecord&, HostThreadState&) mutable { send.send(Signal{}); });
    wait.wait();
  }
}
// Part of the work happens on the other thread while this one waits, so wall time is measured;
// this thread's CPU time would miss it.
BENCHMARK(HopRoundTrip)->UseRealTime();

void SendToAReadyRenderer(benchmark::State& state) {
  auto record = std::make_shared<SharedHostRecord>();
  // No host thread is started: the record names the benchmark's own thread as the host thread.
  record->host_thread_id = platform::current_thread_id();
  auto host = std::make_shared<HostThreadState>(HostStartData{});
  *host->sink.borrow() = std::make_shared<RendererSink>(std::make_shared<NullRenderer>());
  // Set by hand because NullRenderer ignores the report sink and so cannot announce itself.
  host->flags.borrow()->renderer_ready = true;
  const std::string text(100, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(send_renderer_message(*record, *host, text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SendToAReadyRenderer);

// A client that reads nothing and takes every write.
class NullStream final : public HostStream {
 public:
  std::uint64_t read(std::uint8_t*, std::uint64_t) override { return 0; }
  bool write(const std::uint8_t*, std::uint64_t) override { return true; }
  void shutdown() override {}
};

// The clock is real, but the random bytes are all 7 and the CPU time and zone offset are 0, so
// these inputs are the same on every run.
class SteadyPlatform final : public HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override { std::fill(buffer, buffer + length, 7); }
  double steady_seconds() override {
    const platform::MonotonicInstant t = platform::thread_api().monotonic_now();
    // Joins the two parts into seconds: 2 s and 500000000 ns give 2.5.
    return static_cast<double>(t.seconds) + t.nanos * 1e-9;
  }
};

// A renderer that is ready at its start and answers every query at once.
class AnsweringRenderer final : public RendererInner {
 public:
  // The report callable is later used without a check, so this has to run before host_ready or a
  // query.
  void set_host_sinks(RendererReportFn report, RendererDiagnosticFn) override { report_ = std::move(report); }
  void host_ready() override { report_(R"({"type":"ready"})"); }
  void host_message(std::string_view text) override {
    const std::size_t at = text.find("\"qid\":");
    if (text.find("\"type\":\"query\"") == std::string_view::npos || at == std::string_view::npos) return;
    // Skips the six characters of the key and stops at the next comma, so the id must have a comma
    // after it. In {"qid":7,"type":"query"} the key is at 1 and the comma at 8, which leaves 8 - 1
    // - 6 = 1 character, "7".
    const std::string qid(text.substr(at + 6, text.find(',', at) - at - 6));
    // Reported from inside host_message, so the answer is handed over before that call returns.
    report_(R"({"type":"result","qid":)" + qid + R"(,"result":1})");
  }
  void colour_scheme(std::string_view) override {}
  void nothing() override {}
  void close() override {}

 private:
  RendererReportFn report_;
};

// A started widget host with the echoing fake validator and a ready renderer.
struct BenchHost {
  std::shared_ptr<HostHandle> handle;

  BenchHost() {
    HostStartInputs in;
    in.link = std::make_shared<HostLink>(std::make_shared<FrameSink>(std::make_shared<NullStream>()), 1);
    in.stamps = std::make_shared<const Stamps>();
    in.platform = std::make_shared<SteadyPlatform>();
    // Takes copies of the link and platform pointers, so both must be set by this point.
    in.busy = std::make_shared<BusyTimeRecord>(in.link, in.platform);
    in.engine_state = std::make_shared<ends::SharedEngineState>();
    in.validator_boot = testing::fake_validator_boot();
    in.script_runtime = testing::fake_runtime_factory(std::make_shared<testing::Journal>());
    in.renderer_factory = [](std::shared_ptr<const Stamps>, std::string, std::shared_ptr<ClientChannel>,
                             double) -> RendererFactoryResult { return std::make_shared<AnsweringRenderer>(); };
    ThemeInput theme;
    theme.theme.color_scheme = "light";
    handle = std::get<0>(start_widget_host(in, "", LaunchConfig{}, theme));
    // Priming needs the host thread's state, so it is sent there by a hop. The barrier follows it
    // so that this setup stays out of the timed loops.
    hop(handle->record, [](SharedHostRecord& r, HostThreadState& s) { prime_renderer(r, s); });
    host_thread_barrier(*handle);
  }
  std::shared_ptr<EngineHostInterface> host() { return handle->record->engine_handle()->shared().host_interface(); }
};

void OpsThroughTheValidatingHost(benchmark::State& state) {
  BenchHost b;
  auto host = b.host();
  // 1022 digits and two brackets make a text of exactly 1024 bytes.
  const std::string ops = "[" + std::string(1022, '1') + "]";
  for (auto _ : state) host->ops(nullptr, ops);
  // The timer stopped when the loop ended, so this wait is not part of the result.
  host_thread_barrier(*b.handle);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OpsThroughTheValidatingHost)->UseRealTime();

void QueryAnsweredAtOnce(benchmark::State& state) {
  BenchHost b;
  auto host = b.host();
  for (auto _ : state) benchmark::DoNotOptimize(host->query(nullptr, R"({"q":"size"})"));
}
// Runs the whole measurement five times and prints only the summary figures, such as mean and
// deviation, not the single runs.
BENCHMARK(QueryAnsweredAtOnce)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sandbox

BENCHMARK_MAIN();
