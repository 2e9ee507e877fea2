// Script contexts: creation time, the bytes of an idle context, and a 1 MB
// bundle evaluated directly and through the compiled-script cache.
//   build/bin/sandbox_js_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "widget-sandbox/js/context.h"

namespace {

// Apart from the steady clock, the answers are fixed: the CPU clock stands at 0 and the time zone
// offset is 0, so runs differ only in the work measured.
class BenchPlatform final : public sandbox::HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    // Each byte depends only on its index, cut to 8 bits: 7, 138, then 269 becomes 13. A repeated
    // request of the same length gets the same bytes.
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  double steady_seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

// The limit of 0 turns the heap checks off. If creation returned its error text instead of a
// context, std::get throws and the benchmark ends there.
std::unique_ptr<sandbox::ScriptContext> new_context(const std::shared_ptr<sandbox::HostPlatform>& platform) {
  auto created = sandbox::create_script_context(0, platform);
  return std::move(std::get<std::unique_ptr<sandbox::ScriptContext>>(created));
}

// Target: at most 10 ms per context.
void BM_CreateScriptContext(benchmark::State& state) {
  auto platform = std::make_shared<BenchPlatform>();
  for (auto _ : state) benchmark::DoNotOptimize(new_context(platform));
}
BENCHMARK(BM_CreateScriptContext)->Unit(benchmark::kMillisecond);

// Target: under 1 MiB for a fresh context.
void BM_IdleContextBytes(benchmark::State& state) {
  auto platform = std::make_shared<BenchPlatform>();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto context = new_context(platform);
    // Overwritten in each iteration, so the counter reports the last context, measured before it
    // has run a script.
    bytes = sandbox::script_context_memory_usage(*context);
  }
  state.counters["idle_context_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IdleContextBytes)->Iterations(3);

// A bundle of about 1 MB: many small functions and object literals.
std::string make_bundle() {
  std::string s = "var exported = {};\n";
  // The size is tested before each append, so the text ends with the function that takes it to
  // 1,000,000 bytes or more. The number in each name keeps the properties distinct.
  for (int i = 0; s.size() < 1000000; ++i) {
    std::string n = std::to_string(i);
    s += "exported.f" + n + " = function (a, b) { var o = {k: a, v: b * " + n + ", s: 'item " + n +
         "'}; return o.k + o.v + o.s.length; };\n";
  }
  return s;
}

void BM_EvaluateSourceBundle(benchmark::State& state) {
  auto platform = std::make_shared<BenchPlatform>();
  std::string bundle = make_bundle();
  for (auto _ : state) {
    state.PauseTiming();
    // Built while the timer is paused, so creation is not counted as evaluation.
    auto context = new_context(platform);
    state.ResumeTiming();
    sandbox::ScriptOutcome o = context->evaluate_source(bundle, false);
    if (o.is_failure()) state.SkipWithError(o.text->c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle.size()));
}
BENCHMARK(BM_EvaluateSourceBundle)->Unit(benchmark::kMillisecond);

// The same bundle imported from the cache (compiled once, before timing).
void BM_EvaluateScriptCached(benchmark::State& state) {
  auto platform = std::make_shared<BenchPlatform>();
  std::string bundle = make_bundle();
  {
    // Fills the process-wide cache. The loop must pass the same name and the same bytes to find
    // this entry.
    auto warm = new_context(platform);
    warm->evaluate_script(bundle, "bench-bundle.js");
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto context = new_context(platform);
    state.ResumeTiming();
    sandbox::ScriptRunResult r = context->evaluate_script(bundle, "bench-bundle.js");
    if (r.outcome.is_failure()) state.SkipWithError(r.outcome.text->c_str());
    // Without this check a fallback to direct evaluation would be timed as if it were the cached
    // path.
    if (!r.used_cache) state.SkipWithError("the bundle did not run from the cache");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle.size()));
}
BENCHMARK(BM_EvaluateScriptCached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
