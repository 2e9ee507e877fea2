// Building the element tree against parsing the same markup: the parse, then
// the tree (build_element_subtree, element_init, apply_pending_declarations).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "folia/document/tree_builder.h"
#include "folia/element/element_init.h"
#include "folia/element/pending.h"
#include "folia/tansy/bench/sample_document.h"
#include "folia/tansy/html_parse.h"
#include "folia/testing/recording_container.h"

namespace {

constexpr std::size_t kBytes = 256 << 10;

void BM_Parse(benchmark::State& state) {
  const std::string html = folia::tansy::sample_document(kBytes);
  for (auto _ : state) {
    folia::tansy::HtmlParseOutput out;
    folia::tansy::tansy_parse(out, html.data(), html.size());
    benchmark::DoNotOptimize(out.nodes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_BuildTree(benchmark::State& state) {
  const std::string html = folia::tansy::sample_document(kBytes);
  folia::tansy::HtmlParseOutput tree;
  folia::tansy::tansy_parse(tree, html.data(), html.size());
  folia::StringIdTable names;
  folia::seed_name_table(names);
  folia::testing::RecordingContainer container;
  std::size_t elements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc_box = std::make_unique<folia::Document>();
    folia::Document& doc = *doc_box;
    doc.html = html;
    state.ResumeTiming();
    folia::DocumentContainerHandle ctx{names, container};
    std::vector<folia::ElementId> made;
    build_element_subtree(doc, ctx, tree, *tree.root, made, true);
    element_init(doc, ctx, made.at(0));
    apply_pending_declarations(doc, ctx);
    elements = doc.elements.size();
    if (doc.limit_hit) state.SkipWithError("the sample hit a tree limit");
    benchmark::DoNotOptimize(doc.elements.back());
    // Dropping the document is not part of building it.
    state.PauseTiming();
    doc_box.reset();
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["elements_per_second"] =
      benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
