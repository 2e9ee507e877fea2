// Hit testing, hover moves and SVG bounding boxes on a laid-out page of
// about 2,000 elements with positioned and scrolled parts, at 360 px.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "folia/hit/hit_test.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/style_driver.h"
#include "folia/widget/geometry.h"

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// 20 sections of a scroller with 40 rows, a relative box with 5 absolute
// children of mixed z-index and a paragraph: 2,000 elements and more.
std::string board_page() {
  std::string html = "<!DOCTYPE html><html><body style='margin:0'>";
  for (int s = 0; s < 20; ++s) {
    html += "<div style='overflow:auto;height:120px;padding:4px'>";
    for (int r = 0; r < 40; ++r) html += "<div style='height:18px;margin:1px 0;padding-left:" + std::to_string(r % 7) +
                                         "px'><b>row</b></div>";
    html += "</div><div style='position:relative;height:60px'>";
    for (int a = 0; a < 5; ++a) {
      html += "<div style='position:absolute;left:" + std::to_string(a * 50) + "px;top:" + std::to_string(a * 5) +
              "px;width:80px;height:30px;z-index:" + std::to_string(a % 3 - 1) + "'></div>";
    }
    html += "</div><p>paragraph " + std::to_string(s) + "</p>";
  }
  return html + "</body></html>";
}

struct LaidOutBoard {
  folia::testing::StyledPage page;
  std::array<float, 2> extent{};
  bool ok = false;

  explicit LaidOutBoard(const std::string& html) {
    const std::string ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
    if (ua.empty()) return;
    page.container.viewport_width = 360;
    page.container.viewport_height = 640;
    folia::DeclarationCache cache;
    page.style(cache, html, &ua);
    folia::build_render_tree(page.doc, page.ctx);
    ok = folia::testing::layout_document(page.doc, page.ctx, 360, 640, std::nullopt, &extent);
  }
};

LaidOutBoard& board() {
  static LaidOutBoard b(board_page());
  return b;
}

// One hit test from the render root per iteration, over 1,000 fixed
// random points of the page.
void BM_HitTest(benchmark::State& state) {
  LaidOutBoard& b = board();
  if (!b.ok) {
    state.SkipWithError("the board page did not lay out (ua.css not found under QM_SOURCE_DIR?)");
    return;
  }
  std::mt19937 rng(69);
  std::uniform_real_distribution<float> xs(0, 360), ys(0, b.extent[1]);
  std::vector<folia::HitPoint> points(1000);
  for (folia::HitPoint& p : points) p = {xs(rng), ys(rng), 0, 0};
  const folia::HitContext ctx{b.page.doc, b.page.container, {}, {}};
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const folia::HitPoint& p = points[i++ % points.size()];
    const auto hit = folia::hit_test_item(ctx, *b.page.doc.root_item, {p.x, p.y, p.x, p.y - 0});
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["elements"] = static_cast<double>(b.page.doc.elements.size());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(i, 1));
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

// A pointer move that stays on one element: the hit test, the chain and
// the cursor, no restyle.
void BM_HoverMoveWithoutRestyle(benchmark::State& state) {
  LaidOutBoard& b = board();
  if (!b.ok) {
    state.SkipWithError("the board page did not lay out");
    return;
  }
  std::uint8_t changed = 0;
  folia::update_hover(b.page.doc, b.page.ctx, changed, 100, 14, 100, 14);
  const std::uint64_t styled = b.page.doc.style_computations;
  float x = 100;
  for (auto _ : state) {
    x = x == 100 ? 101 : 100;
    folia::update_hover(b.page.doc, b.page.ctx, changed, x, 14, x, 14);
  }
  if (b.page.doc.style_computations != styled) state.SkipWithError("a move restyled");
}
BENCHMARK(BM_HoverMoveWithoutRestyle)->Unit(benchmark::kMicrosecond);

// The bounding rectangle of a 10,000-segment polyline inside an svg: 513
// samples along the path in one walk.
void BM_PathBoundingRect(benchmark::State& state) {
  std::string points;
  for (int i = 0; i <= 10000; ++i) points += std::to_string(i % 97) + "," + std::to_string((i * 31) % 89) + " ";
  static LaidOutBoard b("<!DOCTYPE html><body style='margin:0'><svg style='display:block;width:200px;height:200px' "
                        "viewBox='0 0 100 100'><polyline id=p points='" + points + "'/></svg>");
  if (!b.ok) {
    state.SkipWithError("the svg page did not lay out");
    return;
  }
  folia::ElementId id = 0;
  for (folia::ElementId e = 0; e < b.page.doc.elements.size(); ++e) {
    if (folia::element_attribute_value(b.page.doc, e, "id") == std::optional<std::string_view>("p")) id = e;
  }
  for (auto _ : state) benchmark::DoNotOptimize(folia::element_bounding_rect(b.page.doc, b.page.ctx, id));
}
BENCHMARK(BM_PathBoundingRect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
