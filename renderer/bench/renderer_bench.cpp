// A widget renderer over a page of 1,000 elements: one frame after a
// 10-operation batch (layout, composition, conversion and the flush into an
// end that discards), and the item keys of 10,000 typical display items.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "compositor/display_item.h"
#include "document/testing/fake_client.h"
#include "remote/flush.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

// Makes 500 divs with even ids 10 to 1008, each holding one text node with the next odd id. For
// example, i = 3 gives a red div 16 whose text 17 reads "row 3".
std::string page_ops() {
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"})";
  for (int i = 0; i < 500; ++i) {
    const std::string div = std::to_string(10 + 2 * i), text = std::to_string(11 + 2 * i);
    ops += R"(,{"op":"el","id":)" + div + R"(,"tag":"div","attrs":[["style","background-color:#)" +
           (i % 2 ? "ff0000" : "00ff00") + R"(;height:12px"]]},{"op":"ins","id":)" + div +
           R"(,"parent":3},{"op":"text","id":)" + text + R"(,"data":"row )" + std::to_string(i) +
           R"("},{"op":"ins","id":)" + text + R"(,"parent":)" + div + "}";
  }
  return ops + "]";
}

// The page is built once, outside the timing. Each iteration then covers the whole path of a
// batch: making and parsing its JSON, the tick, the composition and the sending.
void BM_FrameAfterASmallBatch(benchmark::State& state) {
  document::testing::FakeClient client;
  helper::RenderingInit init;
  init.width = 320;
  init.dpr = 2;
  init.max_inner_height = 16384;
  // Kept in a local as well, because init is moved into the renderer and the loop still needs the
  // end to send to.
  auto end = std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
  init.end = end;
  Renderer r(std::move(init));
  r.build_base_style_sheet();
  r.measured_update(true);
  r.handle_message(*sandbox::json_parse(R"({"type":"ops","ops":)" + page_ops() + "}"));
  std::uint64_t frame = 0;
  // Taken after the page is built, so that patches counted during the setup stay out of the
  // "patched" share.
  const std::uint64_t patches = r.core().stats.patches;
  for (auto _ : state) {
    std::string ops = "[";
    // Rewrites the texts of the first ten rows, ids 11, 13, up to 29. The frame number in the data
    // makes each batch differ from the one before.
    for (int i = 0; i < 10; ++i)
      ops += (i ? "," : "") + std::string(R"({"op":"data","id":)") + std::to_string(11 + 2 * i) +
             R"(,"data":"changed )" + std::to_string(frame) + "\"}";
    r.handle_message(*sandbox::json_parse(R"({"type":"ops","ops":)" + ops + "]}"));
    // The tick has to come before the composition, since it is what lays out a pending render. A
    // tick held back by the self-throttle returns before that step.
    std::vector<sandbox::JsonValue> events = r.frame_tick();
    wire::PaintOutput paint = r.compose_layers();
    // Paint numbers start at 1, and after the loop frame equals the number of batches, which the
    // "patched" share is divided by.
    paint.number = ++frame;
    remote::send_renderer_events(*end, r.flush_state(), events, nullptr, &paint, nullptr);
    benchmark::DoNotOptimize(paint.units.size());
  }
  // The share of batches laid out by patching the document in place.
  state.counters["patched"] =
      static_cast<double>(r.core().stats.patches - patches) / static_cast<double>(std::max<std::uint64_t>(frame, 1));
}
BENCHMARK(BM_FrameAfterASmallBatch)->Unit(benchmark::kMillisecond);

// Alternates 5,000 filled rectangles with 5,000 texts, each item 1 px lower than the last, so that
// no two items are equal.
void BM_ItemKeys(benchmark::State& state) {
  folia::DisplayList items;
  for (int i = 0; i < 10000; ++i) {
    folia::PaintItem it;
    it.kind = i % 2 ? folia::PaintKind::kText : folia::PaintKind::kFillRect;
    it.rect = {8.0f, 8.0f + static_cast<float>(i), 100, 16};
    if (i % 2) it.text = "row " + std::to_string(i);
    items.push_back(std::move(it));
  }
  for (auto _ : state) {
    // Restarting from the basis gives every iteration the same work over the same list.
    std::uint64_t h = compositor::kItemHashBasis;
    for (const folia::PaintItem& it : items) compositor::display_item_hash(h, it);
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_ItemKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace renderer

BENCHMARK_MAIN();
