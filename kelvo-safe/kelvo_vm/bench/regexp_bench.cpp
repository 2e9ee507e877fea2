// RegExp: exec building the match array, and test, of one small pattern on
// a 40-character ASCII subject, through the built-in methods.
#include <benchmark/benchmark.h>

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

}  // namespace
}  // namespace kelvo
