// Compile and match speed over a few realistic widget patterns.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/rexil/classicalbacktrack.h"
#include "kelvo-safe/rexil/parse.h"
#include "cstd/bench_floor.h"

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

// A UTF-16 subject as the exec operation gives it, its ASCII-ness known.
SearchResult run(const RegexProgram& p, const std::u16string& s, std::uint64_t start = 0, bool ascii = true) {
  RegexStepBudget budget;
  return regex_exec_utf16(p, s.data(), s.size(), start, false, budget, ascii);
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

// About 1 MB of words, the ASCII subject of the scans below.
std::u16string megabyte_text() {
  std::u16string t;
  while (t.size() < (1u << 20)) t += text(10000);
  return t;
}

std::uint64_t count_words(const RegexProgram& p, const std::u16string* units, const std::string* bytes) {
  std::uint64_t pos = 0, count = 0;
  for (;;) {
    SearchResult r = units ? run(p, *units, pos) : run_bytes(p, *bytes, pos);
    if (r.status != SearchStatus::Match) break;
    ++count;
    pos = r.match.range.second == r.match.range.first ? r.match.range.second + 1 : r.match.range.second;
  }
  return count;
}

// Every word of 1 MB of text given as UTF-16, as a global scan takes them,
// with the same scan over the same text as bytes for the ratio.
void BM_WordScanUtf16(benchmark::State& state) {
  RegexProgram p = compile("\\w+", "g");
  std::u16string t = megabyte_text();
  std::string s(t.begin(), t.end());
  for (auto _ : state) benchmark::DoNotOptimize(count_words(p, &t, nullptr));
  double utf16 = bench_floor::time_ns([&] { benchmark::DoNotOptimize(count_words(p, &t, nullptr)); });
  double bytes = bench_floor::time_ns([&] { benchmark::DoNotOptimize(count_words(p, nullptr, &s)); });
  bench_floor::report(state, "x_bytes", utf16, bytes);
  bench_floor::report(state, "x_memcpy", utf16, bench_floor::memcpy_ns(t.data(), t.size() * 2));
}
BENCHMARK(BM_WordScanUtf16)->Unit(benchmark::kMillisecond);

// A case-insensitive search for a word absent from 1 MB of text, against one
// memchr pass over it for the word's first letter.
void BM_CaseInsensitiveAbsentWord(benchmark::State& state) {
  RegexProgram p = compile("quillmar widget", "i");
  std::u16string t = megabyte_text();
  std::string s(t.begin(), t.end());
  for (auto _ : state) benchmark::DoNotOptimize(run_bytes(p, s));
  double search = bench_floor::time_ns([&] { benchmark::DoNotOptimize(run_bytes(p, s)); });
  bench_floor::report(state, "x_memchr", search, bench_floor::memchr_ns(s.data(), s.size(), 'q'));
  double utf16 = bench_floor::time_ns([&] { benchmark::DoNotOptimize(run(p, t)); });
  bench_floor::report(state, "utf16_x_memchr", utf16, bench_floor::memchr_ns(s.data(), s.size(), 'q'));
}
BENCHMARK(BM_CaseInsensitiveAbsentWord)->Unit(benchmark::kMillisecond);

// A global scan of short quoted fields with a lazy loop over any character
// (a line-ending guess of a CSV reader): each match reads its own field, not
// the rest of the subject.
void BM_LazyQuotedFields(benchmark::State& state) {
  RegexProgram p = compile("\"([^]*?)\"", "gm");
  std::string s;
  while (s.size() < 349000) s += "\"alpha\",\"beta\",12,\"gamma delta\"\n";
  for (auto _ : state) {
    std::uint64_t at = 0, matches = 0;
    for (;;) {
      SearchResult r = run_bytes(p, s, at);
      if (r.status != SearchStatus::Match) break;
      ++matches;
      at = r.match.range.second;
    }
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_LazyQuotedFields)->Unit(benchmark::kMillisecond);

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
