// Reports only: the per-frame step over many animated nodes, one node's
// sampling, and the sampling of the largest script animation set the
// "anim" message admits.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "animations/frame_step.h"
#include "animations/node_sample.h"
#include "animations/store.h"
#include "widget-sandbox/json/json.h"

namespace {

using namespace animations;

constexpr int kNodes = 500;

// `kNodes` nodes, each running a CSS animation of transform and opacity and
// a transition of opacity; the declarations change once, at 1 ms, to start
// the transitions.
class BenchHost final : public AnimationStepHost {
 public:
  explicit BenchHost(AnimationStore& store) : store_(store) {}
  bool stopped() const override { return false; }
  bool fatal() const override { return false; }
  double now_ms() override { return now; }
  const StyleSheetSource& style_sheets() const override { return sheets_; }
  bool node_live(std::int64_t node) const override { return node >= 1 && node <= kNodes; }
  DeclaredValues collect_declared_values(std::span<const std::string>, std::span<const std::string>,
                                         std::span<const std::int64_t>) override {
    DeclaredValues result;
    bool changed = now >= 1;
    result.serial = changed ? 2 : 1;
    for (std::int64_t node = 1; node <= kNodes; ++node) {
      result.by_node[node] = {{"animation", "spin 2s linear infinite"},
                              {"transition", "opacity 1000s linear"},
                              {"opacity", changed ? "0" : "1"}};
    }
    return result;
  }
  void build_layers(double) override {}
  AnimatedValues compute_animated_styles(double seconds) override {
    AnimatedValues values;
    for (std::uint64_t node = 1; node <= kNodes; ++node) values[node] = sample_node_animations(store_, node, seconds);
    return values;
  }
  void emit_animation_events(bool) override { store_.events.clear(); }
  void apply_animated_values(AnimatedValues values) override { benchmark::DoNotOptimize(values.size()); }
  void run_paint_check() override {}

  double now = 0;

 private:
  AnimationStore& store_;
  StyleTextSource sheets_{{"@keyframes spin{from{transform:rotate(0deg);opacity:0.5}to{transform:rotate(360deg);"
                           "opacity:1}}"}};
};

// Two steps: the animations start, then the transitions.
void start_all(StepState& step, AnimationStore& store, BenchHost& host) {
  run_animation_step(step, store, host);
  host.now = 1;
  run_animation_step(step, store, host);
}

void StepFiveHundredNodes(benchmark::State& state) {
  AnimationStore store;
  StepState step;
  BenchHost host(store);
  start_all(step, store, host);
  for (auto _ : state) {
    host.now += 16;
    run_animation_step(step, store, host);
  }
  state.counters["transitions"] = static_cast<double>(store.transitions.size());
}
BENCHMARK(StepFiveHundredNodes)->Unit(benchmark::kMillisecond);

void SampleOneNode(benchmark::State& state) {
  AnimationStore store;
  StepState step;
  BenchHost host(store);
  start_all(step, store, host);
  double seconds = 0.5;
  for (auto _ : state) {
    seconds += 0.001;
    benchmark::DoNotOptimize(sample_node_animations(store, 7, seconds));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SampleOneNode);

// 1,024 script animations of 64 keyframes of 64 values over the argument's
// number of nodes (128: 8 per node, later ones replacing earlier ones;
// 1,024: one per node, every value needed); one iteration samples every
// target once.
void SampleLargestScriptSet(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  AnimationStore store;
  std::string items;
  for (int id = 1; id <= 1024; ++id) {
    if (id > 1) items += ",";
    items += R"({"aid":)" + std::to_string(id) + R"(,"target":)" + std::to_string(1 + id % nodes) +
             R"(,"startTime":0,"timing":{"duration":1000,"iterations":null},"keyframes":[)";
    for (int k = 0; k < 64; ++k) {
      if (k) items += ",";
      items += R"({"offset":)" + std::to_string(k / 63.0) + R"(,"values":{)";
      for (int v = 0; v < 64; ++v) {
        if (v) items += ",";
        items += "\"--p" + std::to_string(v) + "\":\"" + std::to_string(k + v) + "px\"";
      }
      items += "}}";
    }
    items += "]}";
  }
  std::optional<sandbox::JsonValue> message = sandbox::json_parse(R"({"anims":[)" + items + "]}");
  apply_anim_message(store, *message, 0);
  double seconds = 0.25;
  for (auto _ : state) {
    seconds += 0.016;
    for (std::uint64_t node = 1; node <= static_cast<std::uint64_t>(nodes); ++node) {
      benchmark::DoNotOptimize(sample_node_animations(store, node, seconds));
    }
  }
  state.counters["animations"] = static_cast<double>(store.script_animations.size());
}
BENCHMARK(SampleLargestScriptSet)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
