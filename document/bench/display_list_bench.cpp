// The display list's hot paths: items through the append and the clip and
// layer slots, and a cached group's replay.
#include <benchmark/benchmark.h>

#include "document/paint_state.h"

namespace document {
namespace {

// 1,000,000 items: 200,000 times a filled rectangle, a clip pair and a layer pair.
void paint_million(PaintState& s) {
  const std::array<float, 4> rect{0, 0, 10, 10};
  const std::array<float, 8> radii{};
  folia::PaintLayer layer;
  layer.transform = {1, 0, 0, 1, 5, 5};
  for (int i = 0; i < 200'000; ++i) {
    PaintItem item;
    item.rect = rect;
    push_paint_item(s, std::move(item));
    push_clip_rect(s, rect, radii);
    push_layer(s, layer);
    pop_layer(s);
    pop_clip(s);
  }
}

// The list's block is kept between rounds: the slots' own cost.
void BM_AppendClipsAndLayers(benchmark::State& st) {
  std::size_t items = 0;
  PaintState s;
  for (auto _ : st) {
    s.items.clear();
    paint_million(s);
    items += s.items.size();
    benchmark::DoNotOptimize(s.items.data());
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(items));
}
BENCHMARK(BM_AppendClipsAndLayers)->Unit(benchmark::kMillisecond);

// A fresh list each round, as after a paint moved the last one out: the
// figure includes the list's growth to 240 MB.
void BM_AppendIntoFreshList(benchmark::State& st) {
  std::size_t items = 0;
  for (auto _ : st) {
    PaintState s;
    paint_million(s);
    items += s.items.size();
    benchmark::DoNotOptimize(s.items.data());
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(items));
}
BENCHMARK(BM_AppendIntoFreshList)->Unit(benchmark::kMillisecond);

void BM_CachedGroupHit(benchmark::State& st) {
  PaintState s;
  const std::array<float, 4> rect{0, 0, 10, 10};
  draw_cached_group(s, rect, 1, [&] {
    for (int i = 0; i < 1'000; ++i) {
      PaintItem item;
      item.text = "label";
      push_paint_item(s, std::move(item));
    }
  });
  for (auto _ : st) {
    s.items.clear();
    draw_cached_group(s, {5, 5, 10, 10}, 1, [] {});
    benchmark::DoNotOptimize(s.items.data());
  }
}
BENCHMARK(BM_CachedGroupHit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace document

BENCHMARK_MAIN();
