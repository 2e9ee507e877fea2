// The paint limit check over a laid-out page of 2,000 elements, with a walk
// of the document (a recount) and without one, and the layer walk of the hit
// test over 256 layers of which only the lowest is under the point.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <optional>

#include "document/testing/fake_client.h"
#include "paint/paint_check.h"
#include "renderer/input.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

// Builds one batch that adopts the body as node 3 and gives it 2,000 flat div children, ids 10 to
// 2009. At 2 px each they stack to about 4,000 px, well inside the max_inner_height of 16384 that
// paint_check sets.
std::string page_ops() {
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"})";
  for (int i = 0; i < 2000; ++i) {
    const std::string id = std::to_string(10 + i);
    // Every 200th div is translucent: i = 200 makes id 210 with "height:2px;opacity:0.5", while i
    // = 201 gets only "height:2px;". That is ten elements in all, below the paint limit of 16
    // heavy boxes.
    ops += R"(,{"op":"el","id":)" + id + R"(,"tag":"div","attrs":[["style","height:2px;)" +
           (i % 200 == 0 ? "opacity:0.5" : "") + R"("]]},{"op":"ins","id":)" + id + R"(,"parent":3})";
  }
  return ops + "]";
}

// The check's host over a laid-out document, with nothing costly running.
struct DocumentHost final : paint::PaintCheckHost {
  // Not owned: it points into the renderer's widget document, so the renderer has to outlive the
  // host. It is null until paint_check sets it.
  const folia::Document* doc = nullptr;
  // The list is optional, so it is checked before it is cleared.
  std::uint64_t list_costly_animations(std::vector<paint::CostlyAnimation>* list, double) override {
    if (list) list->clear();
    return 0;
  }
  bool check_blocked() const override { return false; }
  double now_ms() override { return 0; }
  const folia::Document* layout_document() override { return doc; }
  std::optional<float> promoted_layer_opacity(std::uint64_t) override { return std::nullopt; }
  void queue_record(sandbox::JsonValue) override {}
  void set_paint_limited() override {}
  bool reduced_painting() const override { return false; }
  void start_reduced_painting() override {}
  void build_layers(double) override {}
  void after_paint_limit() override {}
};

// Shared body of both benchmarks. The page, its layout and a first check are done before the
// timing loop, so only run_paint_check is measured, with or without the recount.
void paint_check(benchmark::State& state, bool recount) {
  document::testing::FakeClient client;
  helper::RenderingInit init;
  init.width = 320;
  init.max_inner_height = 16384;
  init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
  Renderer r(std::move(init));
  r.build_base_style_sheet();
  r.measured_update(true);
  r.handle_message(*sandbox::json_parse(R"({"type":"ops","ops":)" + page_ops() + "}"));
  // No frame tick runs in this benchmark, so the layout is asked for directly. The document
  // pointer below is taken only after it.
  r.measured_update(true);
  DocumentHost host;
  host.doc = &*r.widget_document().document;
  paint::PaintState s;
  // This untimed check always recounts, so the runs without a recount start from a tracker that
  // has already seen the page.
  s.policy.recount = true;
  paint::run_paint_check(s, host);
  for (auto _ : state) {
    // Set before each check, so that every timed run starts with the wanted flag whatever the run
    // before left in it.
    s.policy.recount = recount;
    paint::run_paint_check(s, host);
    benchmark::DoNotOptimize(s.tracker.heavy_total);
  }
  state.counters["entries"] = static_cast<double>(s.tracker.entries.size());
  state.counters["heavy"] = s.tracker.heavy_total;
}
void BM_PaintCheckWithRecount(benchmark::State& state) { paint_check(state, true); }
void BM_PaintCheckWithoutRecount(benchmark::State& state) { paint_check(state, false); }
BENCHMARK(BM_PaintCheckWithRecount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintCheckWithoutRecount)->Unit(benchmark::kMicrosecond);

struct BenchLayer {
  std::uint64_t paint_order = 0;
  bool background_position = false, clipped = false;
  std::array<float, 2> clip_origin{}, clip_size{}, rect_origin{}, rect_size{};
};
struct BenchSample {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, t = 0, opacity = 1;
};

// Times the worst case of a search from the top: paint_order falls from 999 for node 1 to 744 for
// node 256, and node 256 is the one layer that can be hit at (50, 20).
void BM_HitTestThrough256Layers(benchmark::State& state) {
  std::map<std::uint64_t, BenchLayer> layers;
  std::map<std::uint64_t, BenchSample> samples;
  for (std::uint64_t n = 1; n <= 256; ++n) {
    // Every layer's box holds the point, but only the lowest is drawn there.
    layers[n] = {.paint_order = 1000 - n, .rect_origin = {0, 0}, .rect_size = {100, 100}};
    // Only node 256 keeps tx at 0; the other 255 get 400, which takes them away from the point's x
    // of 50.
    samples[n] = {.a = 1.5f, .d = 0.5f, .tx = n == 256 ? 0.0f : 400.0f, .ty = 3};
  }
  for (auto _ : state) {
    // The sample lookup needs no end check because the loop above fills both maps with the same
    // keys. The last callback returns the node itself, so the expected hit is 256.
    const std::int64_t hit = hit_test_layers(
        layers, 50, 20,
        [&](std::uint64_t node) { return std::optional<BenchSample>(samples.find(node)->second); },
        [](std::uint64_t node, double, double) { return static_cast<std::int64_t>(node); });
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HitTestThrough256Layers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace renderer

BENCHMARK_MAIN();
