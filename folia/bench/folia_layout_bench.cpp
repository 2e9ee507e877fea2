// Render-tree and layout work at 360 px: the widget board, a results table,
// nested flex rows and a long unbroken line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/layout_driver.h"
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

// A styled page with its render tree, ready to be laid out at 360 x 640.
struct LaidOutPage {
  folia::testing::StyledPage styled;
  folia::DeclarationCache cache;
  bool load(benchmark::State& state, const char* name, const char* folder = "/folia/bench/") {
    return load_html(state, read(std::string(QM_SOURCE_DIR) + folder + name));
  }
  bool load_html(benchmark::State& state, const std::string& html) {
    const std::string ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
    if (html.empty() || ua.empty()) {
      state.SkipWithError("the page or ua.css not found under QM_SOURCE_DIR");
      return false;
    }
    styled.container.viewport_width = 360;
    styled.container.viewport_height = 640;
    styled.style(cache, html, &ua);
    folia::build_render_tree(styled.doc, styled.ctx);
    return true;
  }
  bool lay_out() { return folia::testing::layout_document(styled.doc, styled.ctx, 360, 640); }
};

// A full layout of the widget board with the layout cache off.
void BM_LayoutFull(benchmark::State& state) {
  LaidOutPage page;
  if (!page.load(state, "widget-board.html")) return;
  page.styled.ctx.release_option = 0;
  for (auto _ : state) {
    if (!page.lay_out()) {
      state.SkipWithError("layout limit");
      return;
    }
  }
  state.counters["boxes"] = static_cast<double>(page.styled.doc.render_items.layout.box_count);
  state.counters["items"] = static_cast<double>(page.styled.doc.render_items.live_count());
}
BENCHMARK(BM_LayoutFull)->Unit(benchmark::kMillisecond);

// A widget-style results table, 200 rows of 4 cells with text under
// collapsed borders, laid out in full (cache off) at 360 px.
void BM_LayoutTable(benchmark::State& state) {
  std::string html =
      "<!DOCTYPE html><html><head><style>table{border-collapse:collapse;width:100%}"
      "td,th{border:1px solid #ccc;padding:2px 4px}td.n{text-align:right}</style></head><body><table>"
      "<thead><tr><th>Rank</th><th>Player</th><th>Score</th><th>Change</th></tr></thead><tbody>";
  for (int i = 1; i <= 200; ++i) {
    const std::string n = std::to_string(i);
    html += "<tr><td class=n>" + n + "</td><td>Player number " + n + "</td><td class=n>" +
            std::to_string(100000 - 37 * i) + "</td><td>" + (i % 3 == 0 ? "up two" : "steady") + "</td></tr>";
  }
  html += "</tbody></table></body></html>";
  LaidOutPage page;
  if (!page.load_html(state, html)) return;
  page.styled.ctx.release_option = 0;
  for (auto _ : state) {
    if (!page.lay_out()) {
      state.SkipWithError("layout limit");
      return;
    }
  }
  state.counters["boxes"] = static_cast<double>(page.styled.doc.render_items.layout.box_count);
  state.counters["items"] = static_cast<double>(page.styled.doc.render_items.live_count());
}
BENCHMARK(BM_LayoutTable)->Unit(benchmark::kMillisecond);

// A layout of the image-free board after one with nothing changed since.
void BM_Relayout(benchmark::State& state) {
  LaidOutPage page;
  if (!page.load(state, "widget-board-noimg.html") || !page.lay_out()) return;
  for (auto _ : state) page.lay_out();
  const folia::LayoutCounters& c = page.styled.doc.render_items.layout;
  state.counters["boxes"] = static_cast<double>(c.box_count);
  state.counters["hits"] = benchmark::Counter(static_cast<double>(c.layout_cache_hits),
                                              benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond);

// A widget's common update: one class of one card toggled, its subtree's
// rules applied again, the page restyled and laid out with the cache on.
void BM_ClassChangeRelayout(benchmark::State& state) {
  LaidOutPage page;
  if (!page.load(state, "widget-board-noimg.html") || !page.lay_out()) return;
  folia::Document& doc = page.styled.doc;
  std::optional<folia::ElementId> card;
  for (folia::ElementId e = 0; e < doc.elements.size() && !card; ++e) {
    if (folia::element_attribute_value(doc, e, "id") == std::optional<std::string_view>("c1")) card = e;
  }
  if (!card) {
    state.SkipWithError("no #c1 in widget-board-noimg.html");
    return;
  }
  bool pinned = false;
  for (auto _ : state) {
    pinned = !pinned;
    folia::element_set_attribute(doc, page.styled.names, *card, "class", pinned ? "card pinned" : "card");
    folia::reapply_rules_subtree(doc, page.styled.ctx, *card);
    folia::restyle_subtree(doc, page.styled.ctx, *doc.root, {});
    if (!page.lay_out()) {
      state.SkipWithError("layout limit");
      return;
    }
  }
  state.counters["boxes"] = static_cast<double>(doc.render_items.layout.box_count);
}
BENCHMARK(BM_ClassChangeRelayout)->Unit(benchmark::kMicrosecond);

// Eight nested flex rows of auto-width items above an image, which keeps
// every ancestor out of the layout cache; reported only.
void BM_NestedFlex(benchmark::State& state) {
  LaidOutPage page;
  if (!page.load(state, "451-nested-flex-8.html", "/folia/tests/layout-corpus/")) return;
  for (auto _ : state) {
    if (!page.lay_out()) {
      state.SkipWithError("layout limit");
      return;
    }
  }
  state.counters["boxes"] = static_cast<double>(page.styled.doc.render_items.layout.box_count);
}
BENCHMARK(BM_NestedFlex)->Unit(benchmark::kMillisecond);

// One line of 20,000 words under white-space nowrap: appending each space
// asks whether the line is blank, which must not walk the line.
void BM_NowrapLine(benchmark::State& state) {
  std::string html = "<!DOCTYPE html><html><body><div style='white-space:nowrap'>";
  for (int i = 0; i < 20000; ++i) html += "w" + std::to_string(i) + ' ';
  html += "</div></body></html>";
  const std::string ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
  folia::testing::StyledPage styled;
  folia::DeclarationCache cache;
  styled.style(cache, html, &ua);
  folia::build_render_tree(styled.doc, styled.ctx);
  styled.ctx.release_option = 0;
  for (auto _ : state) folia::testing::layout_document(styled.doc, styled.ctx, 360, 640);
  state.counters["items"] = static_cast<double>(styled.doc.render_items.live_count());
}
BENCHMARK(BM_NowrapLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
