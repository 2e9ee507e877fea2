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
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

void BM_GeneratorResume(benchmark::State& state) {
  const bool wrap = state.range(0) != 0;
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  auto compiled = compile_script_executable(
      *agent, string_from_text(agent->heap, "function* gen() { for (var i = 0; ; i++) yield i; } var g = gen();"), realm);
  if (!std::holds_alternative<ScriptHandle>(compiled) ||
      script_evaluation(*agent, std::get<ScriptHandle>(compiled)).is_throw()) {
    state.SkipWithError("the script failed");
    return;
  }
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
    if (++steps % 65536 == 0) {
      state.PauseTiming();
      gc_collect(*agent);
      g = generator();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_GeneratorResume)->Name("generator_resume_step")->Arg(0)->Arg(1)->ArgName("wrapped");

}  // namespace
}  // namespace kelvo
