// The widget host's two hot paths: a hop to the host thread and back, and a
// message to a ready renderer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/host_thread.h"
#include "widget-sandbox/host/renderer_messages.h"

namespace sandbox {
namespace {

class NullRenderer final : public RendererInner {
 public:
  void set_host_sinks(RendererReportFn, RendererDiagnosticFn) override {}
  void host_ready() override {}
  void host_message(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void colour_scheme(std::string_view) override {}
  void nothing() override {}
  void close() override {}
};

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
BENCHMARK(HopRoundTrip)->UseRealTime();

void SendToAReadyRenderer(benchmark::State& state) {
  auto record = std::make_shared<SharedHostRecord>();
  record->host_thread_id = platform::current_thread_id();
  auto host = std::make_shared<HostThreadState>(HostStartData{});
  *host->sink.borrow() = std::make_shared<RendererSink>(std::make_shared<NullRenderer>());
  host->flags.borrow()->renderer_ready = true;
  const std::string text(100, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(send_renderer_message(*record, *host, text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SendToAReadyRenderer);

}  // namespace
}  // namespace sandbox

BENCHMARK_MAIN();
