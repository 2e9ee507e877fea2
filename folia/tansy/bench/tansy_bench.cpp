// Parse throughput on a few megabytes of generated, realistic widget markup.
#include <benchmark/benchmark.h>

#include <string>

#include "folia/tansy/bench/sample_document.h"
#include "folia/tansy/html_parse.h"

namespace {

void BM_Parse(benchmark::State& state) {
  const std::string doc = folia::tansy::sample_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    folia::tansy::HtmlParseOutput out;
    folia::tansy::tansy_parse(out, doc.data(), doc.size());
    benchmark::DoNotOptimize(out.nodes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_Parse)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
