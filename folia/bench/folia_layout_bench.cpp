// Render-tree and layout work on the widget board page at 360 px.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "folia/render_item/render_tree.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/style_driver.h"

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One build_render_tree of the styled page per iteration; each build
// replaces and frees the previous tree.
void BM_BuildRenderTree(benchmark::State& state) {
  const std::string html = read(std::string(QM_SOURCE_DIR) + "/folia/bench/widget-board.html");
  const std::string ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
  if (html.empty() || ua.empty()) {
    state.SkipWithError("widget-board.html or ua.css not found under QM_SOURCE_DIR");
    return;
  }
  folia::testing::StyledPage styled;
  styled.container.viewport_width = 360;
  styled.container.viewport_height = 640;
  folia::DeclarationCache cache;
  styled.style(cache, html, &ua);
  folia::Document& doc = styled.doc;
  for (auto _ : state) {
    folia::build_render_tree(doc, styled.ctx);
    benchmark::DoNotOptimize(doc.root_item);
  }
  state.counters["items"] = static_cast<double>(doc.render_items.live_count());
  state.counters["elements"] = static_cast<double>(doc.elements.size());
}
BENCHMARK(BM_BuildRenderTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
