// The widget runtime: the boot of hello.html with a warm compiled-script
// cache (target: under 10 ms), event tasks through deliver_message to a
// handler that does nothing (target: at least 20,000 tasks/s) and
// __host("now") from a script loop (target: at least 1,000,000 calls/s); the
// validator: a __v_processOps request of hello.html's boot batch from this
// thread to the sample validator on its thread and back (target: median under
// 100 us) and the validator boot with a warm compiled-script cache (target:
// under 20 ms).
//   build/bin/sandbox_engine_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "widget-sandbox/engine/tests/samples.h"
#include "widget-sandbox/engine/validator_context.h"
#include "widget-sandbox/engine/widget_engine.h"

namespace {

using namespace sandbox;

class BenchPlatform final : public HostPlatform {
 public:
  double thread_cpu_seconds() override { return steady_seconds(); }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  double steady_seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

// An engine record on the benchmark's thread, with no host and a queue nobody runs.
std::shared_ptr<WidgetEngine> make_engine(const std::string& html) {
  auto shared = std::make_shared<EngineShared>();
  shared->config.inner_width = 320;
  shared->config.inner_height = 480;
  shared->config.device_pixel_ratio = 2;
  shared->config.cpu_quota_ms = 1e12;
  shared->config.main_thread_quota_ms = 1e12;
  shared->platform = std::make_shared<BenchPlatform>();
  auto stamps = std::make_shared<Stamps>();
  stamps->first = samples::bundles_sandbox_bundle_js;
  stamps->validator = stamps->first.substr(0, stamps->first.find('\n'));
  stamps->renderer = samples::bundles_renderer_bundle_js;
  RuntimeBoot boot{html, shared, std::make_shared<ScriptJobQueue<WidgetRuntimeState>>(), 0, stamps, nullptr};
  return std::make_shared<WidgetEngine>(std::move(boot), nullptr);
}

void BM_BootHello(benchmark::State& state) {
  make_engine(samples::widgets_hello_html)->boot_widget();  // warms the compiled-script cache
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = make_engine(samples::widgets_hello_html);
    state.ResumeTiming();
    engine->boot_widget();
    benchmark::DoNotOptimize(engine->stopped);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BootHello)->Unit(benchmark::kMillisecond);

void BM_EventTasks(benchmark::State& state) {
  auto engine = make_engine("<script>widget.on('event', function () {});</script>");
  engine->boot_widget();
  for (auto _ : state) engine->deliver_message("event", "{}");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventTasks);

void BM_HostNowCalls(benchmark::State& state) {
  auto engine = make_engine("");
  engine->boot_widget();
  constexpr int kCalls = 100000;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        engine->debug_evaluate_job("(function(){for(var i=0;i<100000;i++)widget.host('now','');return i})()"));
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_HostNowCalls)->Unit(benchmark::kMillisecond);

// hello.html's boot batch, as the widget sends it.
const char* const kHelloOps =
    R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"head"},{"op":"el","id":3,"adopt":"body"},)"
    R"({"op":"el","id":4,"tag":"p","attrs":[["id","t"]]},{"op":"ins","id":4,"parent":3},)"
    R"({"op":"text","id":5,"data":"Hello"},{"op":"ins","id":5,"parent":4}])";

std::shared_ptr<const Stamps> validator_stamps() {
  return std::make_shared<const Stamps>(
      Stamps{samples::bundles_sandbox_bundle_js, samples::bundles_validator_bundle_js, samples::bundles_renderer_bundle_js});
}

// A booted validator thread over the sample validator.
std::unique_ptr<ValidatorHandle> booted_validator() {
  auto handle = std::make_unique<ValidatorHandle>();
  auto spawned = spawn_validator_thread();
  if (spawned.index() != 0) return nullptr;
  handle->thread = std::move(std::get<0>(spawned));
  std::optional<std::string> booted = validator_boot(*handle, validator_context_boot(), "light",
                                                     std::make_shared<BenchPlatform>(), validator_stamps(), nullptr);
  if (!booted || !booted->empty()) return nullptr;
  return handle;
}

void BM_ValidatorProcessOps(benchmark::State& state) {
  std::unique_ptr<ValidatorHandle> handle = booted_validator();
  if (!handle) {
    state.SkipWithError("the validator did not boot");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(validator_invoke(*handle, "__v_processOps", {kHelloOps}));
  validator_thread_shutdown(*handle);
}
BENCHMARK(BM_ValidatorProcessOps)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ValidatorBoot(benchmark::State& state) {
  auto platform = std::make_shared<BenchPlatform>();
  auto boot = validator_context_boot();
  const auto stamps = validator_stamps();
  boot("light", platform, std::make_shared<FailureSlot>(), stamps, nullptr);  // warms the compiled-script cache
  for (auto _ : state) {
    auto built = boot("light", platform, std::make_shared<FailureSlot>(), stamps, nullptr);
    benchmark::DoNotOptimize(built.index());
    state.PauseTiming();
    built = std::string();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ValidatorBoot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
