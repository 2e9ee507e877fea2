// The interpreter's speed: fillRect commands through run_canvas_commands, a
// path of 1,048,576 coordinates built by lineTo, and isPointInPath on a
// 10,000-point polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "canvas/commands.h"
#include "canvas/path_build.h"
#include "canvas/queries.h"
#include "widget-sandbox/json/json.h"

namespace {

// Answers without a widget document: no other canvases, the full pixel limit, font handle 1 and a
// width of 6 per byte of text. The timings therefore leave out the cost of real services.
class Host : public canvas::CanvasHost {
 public:
  void for_each_other_canvas(const std::function<void(std::int64_t, const canvas::CanvasContext&)>&) const override {}
  std::int64_t pixel_budget(std::uint32_t) override { return canvas::kCanvasPixelLimit; }
  std::uint32_t font_create(std::string_view, canvas::CanvasFontMetrics&) override { return 1; }
  float text_width(std::uint32_t, std::string_view text) override { return 6.0f * static_cast<float>(text.size()); }
  std::optional<canvas::CanvasImageSource> image_lookup(std::int64_t) override { return std::nullopt; }
};

// The list is parsed once, before the timed loop. The context is kept between iterations, while
// the records vector starts empty each time, so its growth is part of the time.
void FillRectCommands(benchmark::State& state) {
  Host host;
  canvas::CanvasContext c = canvas::new_canvas_context(1, 300, 150, host);
  std::string text = "[";
  for (int i = 0; i < 100000; ++i) text += std::string(i ? "," : "") + R"(["c","fillRect",1,2,3,4])";
  sandbox::JsonValue list = *sandbox::json_parse(text + "]");
  for (auto _ : state) {
    std::vector<canvas::CanvasDrawRecord> records;
    canvas::run_canvas_commands(c, host, list, records);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(FillRectCommands)->Unit(benchmark::kMillisecond);

// Calls the path builder directly, with no JSON or dispatch. One moveTo and 524,287 lineTo calls
// give 524,288 points; the item count leaves the moveTo out.
void LineToPath(benchmark::State& state) {
  canvas::CanvasTransform t{2, 0, 0, 2, 1, 1};
  for (auto _ : state) {
    canvas::CanvasPath path;
    canvas::canvas_path_move_to(path, t, 0, 0);
    for (int i = 1; i < 524288; ++i) canvas::canvas_path_line_to(path, t, i, i & 7);
    benchmark::DoNotOptimize(path.geometry.coordinates.data());
  }
  state.SetItemsProcessed(state.iterations() * 524287);
}
BENCHMARK(LineToPath)->Unit(benchmark::kMillisecond);

// Builds the same number of points through the interpreter. The context is made anew in each
// iteration because the path lives in it and would otherwise keep growing from one run to the
// next. Here the moveTo is counted as an item.
void LineToCommands(benchmark::State& state) {
  Host host;
  std::string text = R"([["c","moveTo",0,0])";
  for (int i = 0; i < 524287; ++i) text += R"(,["c","lineTo",1,2])";
  sandbox::JsonValue list = *sandbox::json_parse(text + "]");
  for (auto _ : state) {
    canvas::CanvasContext c = canvas::new_canvas_context(1, 300, 150, host);
    std::vector<canvas::CanvasDrawRecord> records;
    canvas::run_canvas_commands(c, host, list, records);
    benchmark::DoNotOptimize(c.path.geometry.coordinates.data());
  }
  state.SetItemsProcessed(state.iterations() * 524288);
}
BENCHMARK(LineToCommands)->Unit(benchmark::kMillisecond);

// Radii alternate between 90 and 100, which gives a jagged outline. The tested point (10, 20) lies
// about 22.4 from the centre, so it is well inside.
void PointInPolygon(benchmark::State& state) {
  canvas::CanvasPath path;
  canvas::CanvasTransform t;
  for (int i = 0; i < 10000; ++i) {
    double a = i * 2 * 3.141592653589793 / 10000, r = i % 2 ? 100 : 90;
    if (i == 0) canvas::canvas_path_move_to(path, t, r * std::cos(a), r * std::sin(a));
    else canvas::canvas_path_line_to(path, t, r * std::cos(a), r * std::sin(a));
  }
  bool inside = false;
  for (auto _ : state) {
    inside ^= canvas::canvas_point_in_path(path, false, 10, 20);
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(PointInPolygon)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
