// Generators: one GeneratorResume of a generator that yields in a loop, raw
// (no result object, as the interpreter's iteration asks) and wrapped (an
// iterator result object per value, as `next` does).
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Times single resumes of one generator that never finishes: its loop has no end condition, so any
// number of iterations can be served by the same object. The script leaves the generator in the
// global variable `g`, which keeps it reachable during the collections between steps.
void BM_GeneratorResume(benchmark::State& state) {
  const bool wrap = state.range(0) != 0;
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  auto compiled = compile_script_executable(
      *agent, string_from_text(agent->heap, "function* gen() { for (var i = 0; ; i++) yield i; } var g = gen();"), realm);
  // The variant is tested first, so std::get runs only when it holds a script; the second half
  // then evaluates that script, which is what creates `g`.
  if (!std::holds_alternative<ScriptHandle>(compiled) ||
      script_evaluation(*agent, std::get<ScriptHandle>(compiled)).is_throw()) {
    state.SkipWithError("the script failed");
    return;
  }
  // Looks the generator up through the global object on each call, so that a current handle can be
  // fetched after a collection.
  auto generator = [&] {
    Object global = agent->heap.get(realm).global_object;
    Value g = get(*agent, global, property_key_from_text(agent->heap, "g")).value();
    return Object::make(g.tag(), g.handle());
  };
  Object g = generator();
  std::uint64_t steps = 0;
  for (auto _ : state) {
    GeneratorOutcome out = generator_resume(*agent, g, Value::undefined(), wrap);
    benchmark::DoNotOptimize(out.value);
    // Steps leave garbage behind, such as the result objects of the wrapped run, so the heap is
    // collected every 65,536 steps with the clock stopped. `g` is a plain local, and so it is read
    // again from the global afterwards.
    if (++steps % 65536 == 0) {
      state.PauseTiming();
      gc_collect(*agent);
      g = generator();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_GeneratorResume)->Name("generator_resume_step")->Arg(0)->Arg(1)->ArgName("wrapped");

// One value of a for-of loop over a generator: resumed as an inline frame
// of the loop, or (general) by the step's direct GeneratorResume.
void BM_GeneratorForOfStep(benchmark::State& state) {
  // Must equal the 100000 written in the script text below, since the per-value figures are worked
  // out from this constant.
  constexpr int kValues = 100000;
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  VmCounters counters;
  // Argument 1 asks the VM to decline its hot paths, which gives the general case; argument 0
  // leaves them on.
  counters.decline_hot_paths = state.range(0) != 0;
  agent->vm_counters = &counters;
  auto run = [&](const char* source) {
    auto compiled = compile_script_executable(*agent, string_from_text(agent->heap, source), realm);
    return std::holds_alternative<ScriptHandle>(compiled) &&
           !script_evaluation(*agent, std::get<ScriptHandle>(compiled)).is_throw();
  };
  // This first script only defines the two functions. Each iteration then compiles and runs the
  // short call `loop();`, whose compile time is spread over 100,000 values.
  if (!run("function* count(n) { for (var i = 0; i < n; i++) yield i; }\n"
           "function loop() { var s = 0; for (var x of count(100000)) s += x; return s; }")) {
    state.SkipWithError("the script failed");
    return;
  }
  for (auto _ : state) {
    if (!run("loop();")) {
      state.SkipWithError("the loop failed");
      return;
    }
  }
  // The agent holds the address of a local, so the pointer is cleared once the runs are over.
  agent->vm_counters = nullptr;
  state.SetItemsProcessed(state.iterations() * kValues);
  // Rate and invert together give seconds per value: 10 iterations in 0.05 s are 1,000,000 values,
  // so the result is 5e-8, printed as 50n.
  state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * kValues,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GeneratorForOfStep)->Name("generator_for_of_step")->Arg(0)->Arg(1)->ArgName("general")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
