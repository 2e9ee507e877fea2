// The layers of a widget renderer: a composition of a 2,000-item root list
// with 20 promoted layers when only layer states changed (the fast path) and
// after one changed item (painting, keys and damage), and a layer rebuild
// that samples 100 animated elements.
#include <benchmark/benchmark.h>

#include "document/testing/fake_client.h"
#include "renderer/layers/layers.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

struct Bed {
  document::testing::FakeClient client;
  std::unique_ptr<Renderer> r;
  double clock = 100;

  Bed() {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = 2;
    init.max_inner_height = 16384;
    init.end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
    r = std::make_unique<Renderer>(std::move(init));
    r->core().clock_override = [this] { return clock; };
    r->build_base_style_sheet();
    r->measured_update(true);
  }
  void ops(const std::string& array) {
    clock += 30;
    r->handle_message(*sandbox::json_parse(R"({"type":"ops","ops":)" + array + "}"));
  }
  LayerContext context() {
    return LayerContext{r->core(), r->document(), r->widget_document(),
                        static_cast<std::uint64_t>(r->fields().layout_count), r->fields().device_pixel_ratio,
                        r->core().layout_width, r->core().widget_height, &r->animation_store(),
                        &r->core().listened_types, &r->query_services(), {}};
  }
};

// 1,000 rows of a background and a one-word text, 2,000 root items; rows 10,
// 60, ... are moved by three transform batches 30 ms apart and so promoted.
// The page is built so that the layer rules keep all 20 layers: the rows keep
// their text inside them and stand 4 px apart, so the 2 px bounds of a
// promoted row overlap nothing painted after it and need no overlap layers;
// and a transform, unlike an opacity below 1, is no costly paint effect, so
// the 20 rows stay under the paint limit of 16 heavy boxes, which would stop
// all layer work.
void promoted_page(Bed& b) {
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"})";
  for (int i = 0; i < 1000; ++i) {
    const std::string div = std::to_string(10 + 2 * i), text = std::to_string(11 + 2 * i);
    ops += R"(,{"op":"el","id":)" + div +
           R"(,"tag":"div","attrs":[["style","background-color:#ff0000;height:12px;margin-bottom:4px;)"
           R"(font-size:8px;line-height:12px"]]},)"
           R"({"op":"ins","id":)" + div + R"(,"parent":3},{"op":"text","id":)" + text + R"(,"data":"row)" +
           std::to_string(i) + R"("},{"op":"ins","id":)" + text + R"(,"parent":)" + div + "}";
  }
  b.ops(ops + "]");
  for (const char* v : {"translateX(1px)", "translateX(2px)", "translateX(3px)"}) {
    std::string batch = "[";
    for (int k = 0; k < 20; ++k)
      batch += (k ? "," : "") + std::string(R"({"op":"style","id":)") + std::to_string(10 + 100 * k) +
               R"(,"name":"transform","value":")" + v + "\"}";
    b.ops(batch + "]");
  }
  b.r->compose_layers();
}

// The composition figures only mean something over the 20 layers.
bool has_20_layers(Bed& b, benchmark::State& state) {
  if (b.r->core().layer_map.size() == 20) return true;
  state.SkipWithError(("the page has " + std::to_string(b.r->core().layer_map.size()) + " layers, not 20").c_str());
  return false;
}

void BM_ComposeWhenOnlyLayersChanged(benchmark::State& state) {
  Bed b;
  promoted_page(b);
  if (!has_20_layers(b, state)) return;
  for (auto _ : state) {
    b.r->core().compose_canvas_only = true;
    wire::PaintOutput paint = b.r->compose_layers();
    benchmark::DoNotOptimize(paint.units.size());
  }
  state.counters["layers"] = static_cast<double>(b.r->core().layer_map.size());
  state.counters["reused"] = b.r->core().reused_frames;
}
BENCHMARK(BM_ComposeWhenOnlyLayersChanged)->Unit(benchmark::kMillisecond);

void BM_ComposeAfterOneChangedItem(benchmark::State& state) {
  Bed b;
  promoted_page(b);
  if (!has_20_layers(b, state)) return;
  int frame = 0;
  std::size_t units = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.ops(R"([{"op":"data","id":31,"data":"changed )" + std::to_string(++frame) + "\"}]");
    state.ResumeTiming();
    wire::PaintOutput paint = b.r->compose_layers();
    units = paint.units.size();
    benchmark::DoNotOptimize(units);
  }
  state.counters["units"] = static_cast<double>(units);
  state.counters["damage"] = static_cast<double>(b.r->core().damage_rects.size());
  state.counters["layers"] = static_cast<double>(b.r->core().layer_map.size());
}
BENCHMARK(BM_ComposeAfterOneChangedItem)->Unit(benchmark::kMillisecond);

void BM_RebuildWith100AnimatedElements(benchmark::State& state) {
  Bed b;
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
                    R"({"op":"css","id":4,"text":"@keyframes spin { to { transform: rotate(360deg) } }"},)"
                    R"({"op":"ins","id":4,"parent":3})";
  for (int i = 0; i < 100; ++i) {
    const std::string id = std::to_string(10 + i);
    ops += R"(,{"op":"el","id":)" + id +
           R"(,"tag":"div","attrs":[["style","width:20px;height:20px;animation: spin 1s linear infinite"]]},)"
           R"({"op":"ins","id":)" + id + R"(,"parent":3})";
  }
  b.ops(ops + "]");
  for (auto _ : state) {
    b.r->core().layer_signature = 0;
    b.r->core().layer_map.clear();  // no samples to reuse
    LayerContext cx = b.context();
    build_layers(cx, b.clock / 1000);
    benchmark::DoNotOptimize(b.r->core().layer_map.size());
  }
  state.counters["layers"] = static_cast<double>(b.r->core().layer_map.size());
}
BENCHMARK(BM_RebuildWith100AnimatedElements)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace renderer

BENCHMARK_MAIN();
