// Promise jobs through the one runner: a reaction whose handler is a
// builtin (the general call path), and an async body awaiting once (the
// await continuation resumed from its suspended state). Items are jobs.
#include <benchmark/benchmark.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_reaction_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

Completion<Value> identity(Agent&, Value, ArgumentsList arguments) {
  return arguments.empty() ? Value::undefined() : arguments[0];
}

// Collects now and then outside the timing, so the heap stays small.
void tidy(benchmark::State& state, Agent& agent, std::uint64_t n) {
  if (n % 20000 != 0) return;
  state.PauseTiming();
  gc_collect(agent);
  state.ResumeTiming();
}

void BM_PromiseReactionJob(benchmark::State& state) {
  testkit::TestHostHooks hooks;
  std::unique_ptr<Agent> agent = testkit::make_test_agent(&hooks);
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  RootScope scope(*agent);
  RootWord handler = scoped_root_value_word(*agent, create_native_function(*agent, identity, realm).value());
  std::uint64_t n = 0;
  for (auto _ : state) {
    std::uint32_t p = heap_push_pending_promise(agent->heap).handle();
    std::uint32_t derived = heap_push_pending_promise(agent->heap).handle();
    perform_promise_then(*agent, p, ReactionHandler::callback(scoped_value_get(*agent, handler)), ReactionHandler::none(),
                         PromiseCapability{derived, false});
    fulfill_promise(*agent, p, Value::integer(1));
    hooks.run_jobs(*agent);
    tidy(state, *agent, ++n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_PromiseReactionJob)->Name("promise_reaction_job");

// Each item: the body runs to its await, its continuation is attached to
// the awaited promise, and the job resumes it to its return.
void BM_PromiseJobThroughput(benchmark::State& state) {
  testkit::TestHostHooks hooks;
  std::unique_ptr<Agent> agent = testkit::make_test_agent(&hooks);
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  RootScope scope(*agent);
  AssembleResult body = assemble_executables(*agent, "### executable 1: f\nStoreConstant(1)\nAwait\nReturn\n", DumpOptions{});
  ScopedIndex executable = scoped_root_heap_record(*agent, body.executables.at(0).index);
  ECMAScriptFunctionRecord f;
  f.executable = scoped_get_single(*agent, executable, 0x80);
  f.realm = realm;
  ScopedIndex function = scoped_root_ecmascript_function(*agent, agent->heap.push(f).raw());
  ExecutionContext context(realm);
  EnvironmentHandle global = realm_global_environment_handle(*agent, realm);
  context.code = ExecutionContext::CodeState{global, global, 0, false, 0};
  std::uint64_t n = 0;
  for (auto _ : state) {
    agent->execution_contexts.push_back(context);
    ExecutionOutcome o = vm_execute_executable(*agent, executable);
    AwaitReactionRecord record;
    record.state = std::move(o.state);
    record.owner_kind = AwaitReactionRecord::Owner::Function;
    record.owner = scoped_get_single(*agent, function, 15);
    record.context.emplace(agent->execution_contexts.back());
    agent->execution_contexts.pop_back();
    record.return_promise = heap_push_pending_promise(agent->heap).handle();
    std::uint32_t h = heap_push_await_reaction(agent->heap, std::move(record));
    // The awaited value is the body's operand (1), made a promise here as
    // an async function's await does.
    perform_await_then(*agent, o.value, ReactionHandler::await_reaction(h), ReactionHandler::await_reaction(h));
    hooks.run_jobs(*agent);
    if (++n % 20000 == 0) {
      state.PauseTiming();
      gc_collect(*agent);
      context.code = ExecutionContext::CodeState{realm_global_environment_handle(*agent, realm),
                                                 realm_global_environment_handle(*agent, realm), 0, false, 0};
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_PromiseJobThroughput)->Name("promise_job_throughput");

}  // namespace
}  // namespace kelvo
