// RegExp: exec building the match array, and test, of one small pattern on
// a 40-character ASCII subject, through the built-in methods; replace (the
// native loop, and the generic path a named group takes), match and split
// over 1 MiB of text; and test on a large non-ASCII subject, whose UTF-16
// copy the RegExp keeps for the calls after the first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/abstract_operations/regexp_initialize.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

namespace b = behaviours;

constexpr const char* kSubject = "order ref 20240506-4711 shipped in full.";
static_assert(std::char_traits<char>::length(kSubject) == 40);

struct RegExpWorld {
  testkit::TestHostHooks hooks;
  std::unique_ptr<Agent> agent;
  Value regexp;
  Value subject;
  RegExpWorld() {
    agent = testkit::make_test_agent(&hooks);
    (void)create_realm(*agent).value();
    remake();
  }
  // The RegExp and the subject, made again after a collection has moved them.
  void remake() {
    Agent& a = *agent;
    Object o = ordinary_create_from_constructor(a, PrototypeIntrinsicId::RegExpPrototype, Object::none());
    regexp = regexp_initialize(a, o, string_from_text(a.heap, "(\\d+)-(\\d+)"), Value::undefined()).value().value();
    subject = string_from_text(a.heap, kSubject);
  }
};

void run_loop(benchmark::State& state, PlainBehaviour method) {
  RegExpWorld w;
  std::uint64_t made = 0;
  for (auto _ : state) {
    auto r = method(*w.agent, w.regexp, ArgumentsList(&w.subject, 1));
    benchmark::DoNotOptimize(r.is_throw());
    if (++made % 100000 == 0) {
      state.PauseTiming();
      gc_collect(*w.agent);
      w.remake();
      state.ResumeTiming();
    }
  }
}

void BM_RegExpExecSmall(benchmark::State& state) { run_loop(state, &b::RegExp_prototype_exec); }
BENCHMARK(BM_RegExpExecSmall)->Name("regexp_exec_small");

void BM_RegExpTestSmall(benchmark::State& state) { run_loop(state, &b::RegExp_prototype_test); }
BENCHMARK(BM_RegExpTestSmall)->Name("regexp_test_small");

// 1 MiB of 100,000 words, each holding a run of digits, and a RegExp over it.
struct LargeWorld {
  testkit::TestHostHooks hooks;
  std::unique_ptr<Agent> agent;
  std::string text;
  Value regexp;
  Value subject;
  LargeWorld() {
    agent = testkit::make_test_agent(&hooks);
    (void)create_realm(*agent).value();
    for (int i = 0; i < 100000; ++i) text += "ab" + std::to_string(10000 + i % 90000) + "cd ";
    text.resize(1 << 20, 'z');
  }
  void remake(const char* pattern, const char* flags) {
    Agent& a = *agent;
    gc_collect(a);
    Object o = ordinary_create_from_constructor(a, PrototypeIntrinsicId::RegExpPrototype, Object::none());
    regexp = regexp_initialize(a, o, string_from_text(a.heap, pattern), string_from_text(a.heap, flags)).value().value();
    subject = string_from_text(a.heap, text);
  }
};

// Milliseconds per call of a RegExp method with `argument` after the subject.
void large_loop(benchmark::State& state, PlainBehaviour method, const char* pattern, const char* flags,
                const char* argument) {
  LargeWorld w;
  for (auto _ : state) {
    state.PauseTiming();
    w.remake(pattern, flags);
    Value args[2] = {w.subject, argument ? string_from_text(w.agent->heap, argument) : Value::undefined()};
    state.ResumeTiming();
    auto r = method(*w.agent, w.regexp, ArgumentsList(args, 2));
    benchmark::DoNotOptimize(r.is_throw());
  }
}

void BM_RegExpReplaceGlobal(benchmark::State& state) {
  large_loop(state, &b::RegExp_prototype_Symbol_replace, "\\d+", "g", "#");
}
BENCHMARK(BM_RegExpReplaceGlobal)->Name("regexp_replace_global_1mib")->Unit(benchmark::kMillisecond);

void BM_RegExpReplaceNamed(benchmark::State& state) {
  large_loop(state, &b::RegExp_prototype_Symbol_replace, "(?<n>\\d+)", "g", "#");
}
BENCHMARK(BM_RegExpReplaceNamed)->Name("regexp_replace_named_1mib")->Unit(benchmark::kMillisecond);

void BM_RegExpMatchGlobal(benchmark::State& state) {
  large_loop(state, &b::RegExp_prototype_Symbol_match, "\\w+", "g", nullptr);
}
BENCHMARK(BM_RegExpMatchGlobal)->Name("regexp_match_global_1mib")->Unit(benchmark::kMillisecond);

void BM_RegExpSplit(benchmark::State& state) { large_loop(state, &b::RegExp_prototype_Symbol_split, "\\s+", "", nullptr); }
BENCHMARK(BM_RegExpSplit)->Name("regexp_split_1mib")->Unit(benchmark::kMillisecond);

// Microseconds per test of /\d+/ on one non-ASCII subject of about 2^20
// code units (the match is near its start), the RegExp having run on it
// before, so that its UTF-16 copy of the subject is reused. "first_us" is
// the first call on a fresh RegExp, which makes that copy, and
// "later_per_first" the ratio of the two (at most 0.1 is the target).
void BM_RegExpNonAsciiCache(benchmark::State& state) {
  testkit::TestHostHooks hooks;
  std::unique_ptr<Agent> agent = testkit::make_test_agent(&hooks);
  Agent& a = *agent;
  (void)create_realm(a).value();
  // "número 一二 42 ° ": 15 code units, all of them in the BMP.
  const std::string piece = "n\u00famero \u4e00\u4e8c 42 \u00b0 ";
  constexpr std::size_t kPieceUnits = 15;
  std::string text;
  for (std::size_t units = 0; units < (1u << 20); units += kPieceUnits) text += piece;
  Value regexp, subject;
  auto fresh = [&] {
    gc_collect(a);
    Object o = ordinary_create_from_constructor(a, PrototypeIntrinsicId::RegExpPrototype, Object::none());
    regexp = regexp_initialize(a, o, string_from_text(a.heap, "\\d+"), Value::undefined()).value().value();
    subject = string_from_text(a.heap, text);
  };
  auto test = [&] {
    auto r = b::RegExp_prototype_test(a, regexp, ArgumentsList(&subject, 1));
    benchmark::DoNotOptimize(r.is_throw());
  };
  using Clock = std::chrono::steady_clock;
  constexpr int kFirsts = 5;
  double first = 0;
  for (int i = 0; i < kFirsts; ++i) {
    fresh();
    auto t0 = Clock::now();
    test();
    first += std::chrono::duration<double>(Clock::now() - t0).count() / kFirsts;
  }
  auto t0 = Clock::now();
  for (auto _ : state) test();
  double later = std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
  state.counters["first_us"] = first * 1e6;
  state.counters["later_per_first"] = later / first;
}
BENCHMARK(BM_RegExpNonAsciiCache)->Name("regexp_nonascii_cache")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
