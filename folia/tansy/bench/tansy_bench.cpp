// Parse throughput on a few megabytes of generated, realistic widget markup,
// also given as a multiple of one memchr pass over the page for '<'.
#include <benchmark/benchmark.h>

#include <string>

#include "folia/tansy/bench/sample_document.h"
#include "folia/tansy/html_parse.h"
#include "cstd/bench_floor.h"

namespace {

void parse_once(const std::string& doc) {
  folia::tansy::HtmlParseOutput out;
  folia::tansy::tansy_parse(out, doc.data(), doc.size());
  benchmark::DoNotOptimize(out.nodes.data());
}

void BM_Parse(benchmark::State& state) {
  const std::string doc = folia::tansy::sample_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) parse_once(doc);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
  double ns = bench_floor::time_ns([&] { parse_once(doc); });
  bench_floor::report(state, "x_memchr_lt", ns, bench_floor::memchr_ns(doc.data(), doc.size(), '<'));
}
BENCHMARK(BM_Parse)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
