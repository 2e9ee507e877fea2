// The literal check against the engine's compile of the same patterns: every
// distinct pattern of the recorded corpus, and one 64 KiB class-heavy pattern.
// The check is meant to cost less than the compile.
#include <benchmark/benchmark.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/pattern_parser_impl.h"
#include "kelvo-safe/rexil/parse.h"
#include "widget-sandbox/json/json.h"

namespace {

using namespace kelvo::azu;

// Holds the flags twice: as letters for the check and as bits for the compile, so that neither
// timed loop has to convert them.
struct Pattern {
  std::string text, flags;
  std::uint8_t bits = 0;
};

// One JSON object per line, with the pattern under "p" and the flags under "f". Lines that do not
// parse or lack a key are skipped, and a corpus that cannot be opened gives an empty list.
std::vector<Pattern> corpus_patterns() {
  std::vector<Pattern> out;
  std::set<std::pair<std::string, std::string>> seen;
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/rexil/tests/data/oracle_corpus.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    auto v = sandbox::json_parse(line, sandbox::kJsonDepthLimit, true);
    const sandbox::JsonValue* p = v ? sandbox::json_object_get(*v, "p") : nullptr;
    const sandbox::JsonValue* f = v ? sandbox::json_object_get(*v, "f") : nullptr;
    // Text and flags together form the key, so the same pattern under other flags is kept as its
    // own case.
    if (!p || !f || !seen.insert({p->as_string(), f->as_string()}).second) continue;
    Pattern pattern{p->as_string(), f->as_string()};
    kelvo::rexil::regexp_flags_from_text(pattern.flags, pattern.bits);
    out.push_back(std::move(pattern));
  }
  return out;
}

// Classes of ranges, escapes and properties, repeated to 64 KiB.
Pattern class_heavy() {
  static const std::string unit = "[a-z\\d\\u{1F600}-\\u{1F64F}\\p{L}_-]+(?:[^\\s\\w]|[\\x41-\\x5A])";
  std::string text;
  text.reserve(64 * 1024 + unit.size());
  while (text.size() < 64 * 1024) text.append(unit);
  Pattern p{std::move(text), std::string(1, 'u')};
  kelvo::rexil::regexp_flags_from_text(p.flags, p.bits);
  return p;
}

// Absent flags are passed as nullopt and not as an empty string. The tree is built and freed
// inside the call, so both costs are part of the measurement.
bool check(const Pattern& p) {
  auto flags = p.flags.empty() ? std::nullopt : std::optional<std::string_view>(p.flags);
  auto result = regexp::regexp_literal_parse_pattern({p.text, flags, 0, 0});
  return std::holds_alternative<regexp::PatternTree>(result);
}

bool compile(const Pattern& p) {
  auto result =
      kelvo::rexil::regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(p.text.data()), p.text.size(), p.bits);
  return std::holds_alternative<kelvo::rexil::RegexProgram>(result);
}

void BM_CheckCorpus(benchmark::State& state) {
  // Static, so the corpus is loaded once, before the timed loop, even when the library calls the
  // function again with another iteration count.
  static const std::vector<Pattern> patterns = corpus_patterns();
  for (auto _ : state)
    for (const Pattern& p : patterns) benchmark::DoNotOptimize(check(p));
  state.SetItemsProcessed(state.iterations() * std::int64_t(patterns.size()));
}
BENCHMARK(BM_CheckCorpus);

void BM_CompileCorpus(benchmark::State& state) {
  static const std::vector<Pattern> patterns = corpus_patterns();
  for (auto _ : state)
    for (const Pattern& p : patterns) benchmark::DoNotOptimize(compile(p));
  state.SetItemsProcessed(state.iterations() * std::int64_t(patterns.size()));
}
BENCHMARK(BM_CompileCorpus);

void BM_CheckClassHeavy64K(benchmark::State& state) {
  static const Pattern p = class_heavy();
  for (auto _ : state) benchmark::DoNotOptimize(check(p));
  // Reports bytes per second, since one large pattern makes a count of items meaningless.
  state.SetBytesProcessed(state.iterations() * std::int64_t(p.text.size()));
}
BENCHMARK(BM_CheckClassHeavy64K);

void BM_CompileClassHeavy64K(benchmark::State& state) {
  static const Pattern p = class_heavy();
  for (auto _ : state) benchmark::DoNotOptimize(compile(p));
  state.SetBytesProcessed(state.iterations() * std::int64_t(p.text.size()));
}
BENCHMARK(BM_CompileClassHeavy64K);

}  // namespace

BENCHMARK_MAIN();
