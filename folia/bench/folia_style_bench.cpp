// The full style pass (tree, cascade, var(), computed values, fonts) of the
// widget board page at 360 px.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "folia/testing/oracle_container.h"
#include "folia/testing/style_driver.h"

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The page and the user-agent sheet; false (with the benchmark skipped) when missing.
bool read_inputs(benchmark::State& state, std::string& html, std::string& ua) {
  html = read(std::string(QM_SOURCE_DIR) + "/folia/bench/widget-board.html");
  ua = read(std::string(QM_SOURCE_DIR) + "/folia/tests/style-corpus/ua.css");
  if (html.empty() || ua.empty()) state.SkipWithError("widget-board.html or ua.css not found under QM_SOURCE_DIR");
  return !html.empty() && !ua.empty();
}

void BM_StyleWidgetBoard(benchmark::State& state) {
  std::string html, ua;
  if (!read_inputs(state, html, ua)) return;
  folia::DeclarationCache cache;
  std::size_t elements = 0;
  for (auto _ : state) {
    folia::testing::StyledPage styled;
    styled.style(cache, html, &ua);
    elements = styled.doc.elements.size();
    benchmark::DoNotOptimize(styled.doc.root);
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["us_per_element"] =
      benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StyleWidgetBoard)->Unit(benchmark::kMillisecond);

// The computed values alone: style attributes, var() and the pass over a
// document whose sheets were already applied.
void BM_RecomputeWidgetBoard(benchmark::State& state) {
  std::string html, ua;
  if (!read_inputs(state, html, ua)) return;
  folia::DeclarationCache cache;
  folia::testing::StyledPage styled;
  styled.style(cache, html, &ua);
  for (auto _ : state) folia::testing::style_subtree_again(styled.doc, styled.ctx, cache, *styled.doc.root);
  const double elements = static_cast<double>(styled.doc.elements.size());
  state.counters["us_per_element"] = benchmark::Counter(elements * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecomputeWidgetBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
