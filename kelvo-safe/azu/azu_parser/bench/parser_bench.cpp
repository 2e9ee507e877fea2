// Parser throughput, and the cost of tentative arrow heads when the lexer
// holds many diagnostics (each snapshot must stay O(1)).
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/azu/azu_parser/parser.h"

namespace {

using namespace kelvo::azu;

// Builds a new AllocationContext on each call, so its cost is part of the measured time and no
// tree outlives an iteration.
void parse_once(const std::string& text) {
  AllocationContext alloc;
  ParserArguments args;
  args.source = text.data();
  args.length = text.size();
  args.alloc = &alloc;
  ParseResult r = run_parser(args);
  benchmark::DoNotOptimize(r.program);
}

void BM_Expressions(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text += "a.b[c](d, ...e) + f?.g ** 2 - g((h, i) => ({ j, k: [l, , m] })); x = `t${y}u` ?\?/re/g;\n";
  }
  for (auto _ : state) parse_once(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Expressions);

void BM_TentativeHeadsAfterLexerErrors(benchmark::State& state) {
  std::string text;
  // Each statement holds a bad hex escape. A range of 1000 puts 4000 of them before 1000 possible
  // arrow heads.
  for (int64_t i = 0; i < state.range(0) * 4; ++i) text += "'\\x';";
  for (int64_t i = 0; i < state.range(0); ++i) text += "([a]+1);";
  for (auto _ : state) parse_once(text);
  state.SetComplexityN(state.range(0));
}
// The fit against the head count would show quadratic growth if a snapshot copied the diagnostics.
BENCHMARK(BM_TentativeHeadsAfterLexerErrors)->Range(1000, 16000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
