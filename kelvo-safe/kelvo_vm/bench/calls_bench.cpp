// The call spine and array creation: one budgeted call of a plain builtin
// with two arguments (the value-vector pool warm), one call of an empty
// script function, and one 4-element array made from a list.
#include <benchmark/benchmark.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Does almost no work itself, so the measured time is mostly the cost of the call. Without
// arguments it returns undefined instead of reading past an empty list.
Completion<Value> first_argument(Agent&, Value, ArgumentsList arguments) {
  return arguments.empty() ? Value::undefined() : arguments[0];
}

void BM_BuiltinCall(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  FunctionValue f = create_native_function(*agent, first_argument, realm);
  // The arguments are built once outside the loop, so making them is not part of the time.
  Value args[2] = {Value::integer(1), Value::integer(2)};
  for (auto _ : state) {
    auto r = call_function_checked(*agent, f, Value::undefined(), args);
    // Looking at the completion keeps the compiler from dropping the call.
    benchmark::DoNotOptimize(r.is_throw());
  }
}
BENCHMARK(BM_BuiltinCall)->Name("builtin_call");

// [[Call]] of `function f() {}` (no function environment needed) through
// call_function.
void BM_EcmascriptCall(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  // The function body is assembled from text rather than compiled from script, so neither parser
  // nor compiler is involved. It holds a single Return, which leaves the call itself as the cost.
  AssembleResult body = assemble_executables(*agent, "### executable 1: f\n.environment_need 2\nReturn\n", DumpOptions{});
  OrdinaryFunctionParams p;
  // The text defines one executable, so it is found at index 0.
  p.executable = body.executables.at(0).index;
  p.environment = realm_global_environment_handle(*agent, realm);
  // An empty source record is enough here, as the function was not made from script text.
  p.source_code = agent->heap.push(SourceCodeRecord{}).raw();
  Value f = ecmascript_function_object(ordinary_function_create(*agent, p)).value();
  for (auto _ : state) {
    auto r = call_function(*agent, f, Value::undefined(), {});
    benchmark::DoNotOptimize(r.is_throw());
  }
}
BENCHMARK(BM_EcmascriptCall)->Name("call_ecmascript");

void BM_ArrayCreateSmall(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  (void)create_realm(*agent);
  // The integers are reused for every array, so each pass pays for building the array and not for
  // its values.
  Value values[4] = {Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4)};
  std::uint64_t made = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(create_array_from_list(*agent, values));
    // Every pass leaves an array behind, so a collection after each 100,000 keeps the heap from
    // growing for the whole run. The timer is paused so that its cost stays out of the figure.
    if (++made % 100000 == 0) {
      state.PauseTiming();
      gc_collect(*agent);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ArrayCreateSmall)->Name("array_create_small");

}  // namespace
}  // namespace kelvo
