// Modules: a 100 KB module without imports through compilation, graph
// loading, linking and evaluation. Module records live as long as their
// agent, so each run gets a fresh agent and realm (made outside the timing).
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Makes the module source that the benchmark below takes through all its stages. The running
// number makes each exported name unique, since a module may not declare or export the same name
// twice. Whole units are added until the size is reached, so the text can pass `bytes` by up to
// one unit.
std::string module_text(std::size_t bytes) {
  std::string out;
  for (int n = 0; out.size() < bytes; ++n) {
    std::string k = std::to_string(n);
    // The text never calls these functions, so their bodies count towards compilation but are not
    // executed.
    out += "export function f" + k + "(a, b) {\n  let s = 0;\n  for (let i = 0; i < a; i++) {\n    if (i % 3 === 0) s += i * b;\n"
           "    else s -= 1;\n  }\n  return s;\n}\n";
    // This loop stands at the top level and runs during evaluation, leaving each variable at 0 + 1
    // + ... + 19 = 190.
    out += "export let v" + k + " = 0;\nfor (let j = 0; j < 20; j++) { v" + k + " += j; }\n";
  }
  return out;
}

void BM_ModuleCompileLinkEvaluate(benchmark::State& state) {
  std::string text = module_text(100 * 1024);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Agent> agent = testkit::make_test_agent();
    BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
    // The context is pushed by hand so that the stages below have a running realm.
    agent->execution_contexts.push_back(ExecutionContext{realm});
    state.ResumeTiming();
    // The conversion of the text into an engine string falls inside the timed part.
    auto compiled = compile_module_executable(*agent, string_from_text(agent->heap, text), module_compile_options(realm));
    if (!std::holds_alternative<ModuleIndex>(compiled)) {
      state.SkipWithError("the module failed to compile");
      break;
    }
    ModuleIndex m = std::get<ModuleIndex>(compiled);
    (void)load_requested_modules(*agent, m, nullptr);
    // Linking has to follow the loading of the requested modules and come before evaluation, so
    // the three calls cannot change places.
    if (module_link(*agent, m).is_throw()) {
      state.SkipWithError("the module failed to link");
      break;
    }
    benchmark::DoNotOptimize(module_evaluate(*agent, m));
    state.PauseTiming();
    agent.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ModuleCompileLinkEvaluate)->Name("module_compile_link_evaluate")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
