// Tokenizer throughput on about 1 MB of widget style sheet, also given as a
// multiple of one memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "folia/css/tokenizer.h"
#include "cstd/bench_floor.h"

namespace {

std::string sample_sheet(std::size_t target_bytes) {
  // The @import stands ahead of the style rules, as CSS requires.
  std::string s = "@charset \"utf-8\";\n@import url(theme.css) screen;\n:root{--accent:#3390ec;--gap:8px}\n";
  int i = 0;
  // Whole blocks are appended until the target is reached, so the result can pass target_bytes by
  // up to one block but never ends inside a rule.
  while (s.size() < target_bytes) {
    std::string n = std::to_string(i++);
    s += "/* card " + n + " */\n.card-" + n + " > .title:hover, #item-" + n +
         "[data-state=\"open\"]::before {\n"
         "  margin: 0 auto 12px; padding: calc(var(--gap) * 2) 1.5em;\n"
         "  color: rgba(51, 144, 236, 0.85); background: linear-gradient(45deg, #fff 0%, #f0f4f8 100%);\n"
         "  font: 600 14px/1.4 \"Segoe UI\", sans-serif; content: \"\\201C" + n + "\\201D\";\n"
         "  transform: translate(-50%, 10px) rotate(" + n + "deg); transition: opacity .2s ease-in;\n"
         "  background-image: url(images/icon-" + n + ".png);\n}\n"
         "@media (max-width: 600px) { .card-" + n + " { display: none !important } }\n";
  }
  return s;
}

void BM_Tokenize(benchmark::State& state) {
  // Preprocessing happens once, outside the loop, so the timing covers css_tokenize alone. The
  // target of 1 << 20 is 1,048,576 bytes.
  const std::string sheet = folia::css_preprocess(sample_sheet(1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(folia::css_tokenize(sheet));
  // Uses the size after preprocessing, which is what the tokenizer reads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sheet.size()));
  // A separate measurement on the same sheet, set against a memcpy of the same bytes.
  double ns = bench_floor::time_ns([&] { benchmark::DoNotOptimize(folia::css_tokenize(sheet)); });
  bench_floor::report(state, "x_memcpy", ns, bench_floor::memcpy_ns(sheet.data(), sheet.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
