// Reports only: easing evaluation, cached sampling and a keyframes refresh.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "animations/interpolate.h"
#include "animations/keyframes.h"
#include "animations/store.h"
#include "animations/timing.h"

namespace {

using namespace animations;

void EvaluateEase(benchmark::State& state) {
  TimingFunctionCache cache;
  // Parsed once, outside the timed loop, so that evaluation alone is measured. The result is
  // dereferenced unchecked, so the name must be one the parser accepts.
  TimingFunction ease = *parse_timing_function(cache, "ease");
  double x = 0;
  for (auto _ : state) {
    // Sweeping x through 0 to 1 spreads the cost over the whole curve instead of one point.
    x += 0.0001;
    if (x >= 1) x = 0;
    benchmark::DoNotOptimize(evaluate_timing_function(ease, x));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluateEase);

void SampleCachedPair(benchmark::State& state) {
  InterpolationPlanCache cache;
  double p = 0.1;
  for (auto _ : state) {
    // Just the progress changes; the two strings stay the same, so the cache can serve every
    // iteration after the first.
    p = p > 0.9 ? 0.1 : p + 0.001;
    benchmark::DoNotOptimize(sample_effect(cache, "translateX(10px) rotate(5deg)", "translateX(50px) rotate(45deg)", p));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SampleCachedPair);

void RefreshKeyframes(benchmark::State& state) {
  std::string text;
  // Runs until there are both 200 rules and 65536 bytes. Rules from 200 on carry no keyframes and
  // merely pad the text the refresh has to scan.
  for (int rule = 0; text.size() < 65536 || rule < 200; ++rule) {
    text += ".c" + std::to_string(rule) + " { color: red; margin: 0 auto; padding: 4px 8px }\n";
    if (rule < 200) {
      text += "@keyframes k" + std::to_string(rule) +
              " { from { opacity: 0; transform: translateX(0px) } 50% { animation-timing-function: ease-in; "
              "opacity: .5 } to { opacity: 1; transform: translateX(100px) } }\n";
    }
  }
  StyleTextSource source({text});
  // The store outlives the iterations, so later refreshes meet one that has already been filled.
  AnimationStore store;
  for (auto _ : state) {
    std::string key;  // forces a rebuild every time
    refresh_keyframes(store, key, source);
    benchmark::DoNotOptimize(store.keyframes.size());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(RefreshKeyframes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
