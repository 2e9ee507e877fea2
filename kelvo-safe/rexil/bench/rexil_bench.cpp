// Compile and match speed over a few realistic widget patterns.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/rexil/classicalbacktrack.h"
#include "kelvo-safe/rexil/parse.h"

using namespace kelvo::rexil;

namespace {

const char* kEmail = "^[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)*\\.[A-Za-z]{2,}$";
const char* kUrl = "^(https?):\\/\\/([^\\/?#:]+)(?::(\\d+))?(\\/[^?#]*)?(?:\\?([^#]*))?(?:#(.*))?$";

RegexProgram compile(const std::string& pattern, const std::string& flags) {
  std::uint8_t bits = 0;
  regexp_flags_from_text(flags, bits);
  return std::get<RegexProgram>(
      regexp_parse_pattern(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size(), bits));
}

std::u16string text(std::size_t words) {
  static const char* const vocab[] = {"widget", "Message", "chat", "lorem", "ipsum", "Quill", "theme", "reply"};
  std::u16string s;
  for (std::size_t k = 0; k < words; ++k) {
    for (const char* c = vocab[(k * 7 + 3) % 8]; *c; ++c) s.push_back(char16_t(*c));
    s.push_back(k % 11 == 10 ? u'\n' : u' ');
  }
  return s;
}

// ASCII texts are read in place as bytes, as the exec operation does.
SearchResult run(const RegexProgram& p, const std::u16string& s, std::uint64_t start = 0) {
  RegexStepBudget budget;
  static thread_local std::string bytes;
  bytes.assign(s.begin(), s.end());
  return regex_exec_bytes(p, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), start, false,
                          budget);
}

SearchResult run_bytes(const RegexProgram& p, const std::string& s, std::uint64_t start = 0) {
  RegexStepBudget budget;
  return regex_exec_bytes(p, reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), start, false, budget);
}

void BM_CompileEmail(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compile(kEmail, ""));
}
BENCHMARK(BM_CompileEmail);

void BM_CompileUrl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compile(kUrl, "u"));
}
BENCHMARK(BM_CompileUrl);

void BM_MatchEmail(benchmark::State& state) {
  RegexProgram p = compile(kEmail, "");
  std::u16string ok = u"first.last+tag@mail.example.co.uk";
  for (auto _ : state) benchmark::DoNotOptimize(run(p, ok));
}
BENCHMARK(BM_MatchEmail);

void BM_MatchUrl(benchmark::State& state) {
  RegexProgram p = compile(kUrl, "u");
  std::u16string url = u"https://example.org:8443/path/to/page.html?q=widget&lang=en#section-2";
  for (auto _ : state) benchmark::DoNotOptimize(run(p, url));
}
BENCHMARK(BM_MatchUrl);

// Every word of a 10,000-word text, as a global scan would take them.
void BM_TokenSplit(benchmark::State& state) {
  RegexProgram p = compile("\\w+", "g");
  std::u16string t = text(10000);
  std::string s(t.begin(), t.end());
  for (auto _ : state) {
    std::uint64_t pos = 0, count = 0;
    for (;;) {
      SearchResult r = run_bytes(p, s, pos);
      if (r.status != SearchStatus::Match) break;
      ++count;
      pos = r.match.range.second == r.match.range.first ? r.match.range.second + 1 : r.match.range.second;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_TokenSplit)->Unit(benchmark::kMillisecond);

// A case-insensitive search for a word absent from a 100,000-word text.
void BM_CaseInsensitiveSearch(benchmark::State& state) {
  RegexProgram p = compile("quillmar widget", "i");
  std::u16string t = text(100000);
  std::string s(t.begin(), t.end());
  for (auto _ : state) benchmark::DoNotOptimize(run_bytes(p, s));
}
BENCHMARK(BM_CaseInsensitiveSearch)->Unit(benchmark::kMillisecond);

// Catastrophic backtracking, cut by the whole 200,000,000-step budget.
void BM_PathologicalUnderBudget(benchmark::State& state) {
  RegexProgram p = compile("(a*)*b", "");
  std::u16string s(32, u'a');
  for (auto _ : state) benchmark::DoNotOptimize(run(p, s));
}
BENCHMARK(BM_PathologicalUnderBudget)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2^25 paths reach a lookahead enclosing 60,000 groups; each run is charged for them.
void BM_LookaroundManyGroupsUnderBudget(benchmark::State& state) {
  std::string pattern = "(?:a|a)*(?=|";
  for (int k = 0; k < 60000; ++k) pattern += "(x)";
  pattern += ")b";
  RegexProgram p = compile(pattern, "");
  std::u16string s(25, u'a');
  for (auto _ : state) benchmark::DoNotOptimize(run(p, s));
}
BENCHMARK(BM_LookaroundManyGroupsUnderBudget)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
