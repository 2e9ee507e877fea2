// Scripts: compiling and evaluating a 100 KB script of functions and loops
// in one realm, the start of a shell run (a fresh agent and realm, then an
// empty script compiled and evaluated), and a built-in's repeated calls of a
// one-parameter arrow through a prepared call and through the general call;
// an indirect eval of a 50-byte text and a Function constructor call; calls
// of Math.floor and instanceof tests through the interpreter's fast paths
// and, with the fast paths turned off, through the general paths.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_constructor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/eval.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Builds script texts, runs them in a test agent and times either the whole run or only repeated
// calls into what the script left behind. Most benchmarks go through compile_and_run; the call
// benchmarks then fetch a global by name, root it and call it in the timed loop. Shared drivers
// take a flag or a callable, so that variants differ in just the measured step. The text made here
// grows by whole numbered pieces, so it ends on a complete statement and may run past the
// requested size by less than one piece.
std::string functions_and_loops(std::size_t bytes) {
  std::string out;
  for (int n = 0; out.size() < bytes; ++n) {
    std::string k = std::to_string(n);
    out += "function f" + k + "(a, b) {\n  var s = 0;\n  for (var i = 0; i < a; i++) {\n    if (i % 3 === 0) s = s + i * b;\n"
           "    else s = s - 1;\n  }\n  return s;\n}\n";
    // Only these loops do work during evaluation: each v ends at 190, the sum of 0 to 19. The
    // functions are declared but never called.
    out += "var v" + k + " = 0;\nfor (var j = 0; j < 20; j++) { v" + k + " = v" + k + " + j; }\n";
  }
  return out;
}

// Gives false both when compilation yields no script and when evaluation throws, so callers cannot
// tell the two apart. The source string is made here too, so its cost falls within the timing of a
// caller's loop.
bool compile_and_run(Agent& agent, BaseIndex<RealmRecord> realm, const std::string& text) {
  auto compiled = compile_script_executable(agent, string_from_text(agent.heap, text), realm);
  if (!std::holds_alternative<ScriptHandle>(compiled)) return false;
  return !script_evaluation(agent, std::get<ScriptHandle>(compiled)).is_throw();
}

void BM_ScriptCompileEval(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  std::string text = functions_and_loops(100 * 1024);
  std::uint64_t runs = 0;
  for (auto _ : state) {
    if (!compile_and_run(*agent, realm, text)) state.SkipWithError("the script failed");
    // Each run leaves its source text and compiled code on the heap. Sixteen runs are about 1.6 MB
    // of source alone, cleared away with the clock stopped.
    if (++runs % 16 == 0) {
      state.PauseTiming();
      gc_collect(*agent);
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScriptCompileEval)->Name("script_compile_eval")->Unit(benchmark::kMicrosecond);

void BM_ShellStart(benchmark::State& state) {
  for (auto _ : state) {
    // The agent is local to the pass, so its destruction at the end of the body is timed along
    // with its creation.
    std::unique_ptr<Agent> agent = testkit::make_test_agent();
    BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
    if (!compile_and_run(*agent, realm, "")) state.SkipWithError("the script failed");
  }
}
BENCHMARK(BM_ShellStart)->Name("shell_start")->Unit(benchmark::kMicrosecond);

void callback_calls(benchmark::State& state, bool prepared) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  if (!compile_and_run(*agent, realm, "var callback = (x) => x + 1;")) state.SkipWithError("the script failed");
  // A top-level `var` becomes a property of the global object, which is why a plain get finds the
  // arrow. A `const` or `let` would not be found this way.
  Completion<Value> callback =
      get(*agent, agent->heap.get(realm).global_object, property_key_from_text(agent->heap, "callback"));
  RootScope scope(*agent);
  ScopedIndex root = scoped_root_object(*agent, Object::make(callback.value().tag(), callback.value().handle()));
  // Prepared in both modes, so the setup is the same and only the call inside the loop differs.
  // The prepared call is built from the root and not from the bare value.
  PreparedCall call = prepare_callback_call(*agent, root);
  if (!call.prepared()) state.SkipWithError("the arrow was not prepared");
  for (auto _ : state) {
    Value argv[1] = {Value::integer(1)};
    // The prepared branch reuses the one `call` throughout, while the general branch reads the
    // function out of its root on every pass. Both return 2 for the argument 1.
    Completion<Value> r = prepared ? call_prepared_callback(*agent, call, Value::undefined(), argv)
                                   : call_function_checked(*agent, scoped_function_get(*agent, root), Value::undefined(), argv);
    benchmark::DoNotOptimize(r);
  }
}
void BM_PreparedCallbackCall(benchmark::State& state) { callback_calls(state, true); }
void BM_GeneralCallbackCall(benchmark::State& state) { callback_calls(state, false); }
BENCHMARK(BM_PreparedCallbackCall)->Name("prepared_callback_call");
BENCHMARK(BM_GeneralCallbackCall)->Name("prepared_callback_call_general");

// Each run makes a new source code record and, for the Function
// constructor, a function: the heap is collected every 256 runs.
template <class Run>
void dynamic_code_runs(benchmark::State& state, Run run) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  // Must be paired with exit_realm after the loop. The eval run passes no realm of its own, so it
  // depends on the agent already being in one.
  testkit::enter_realm(*agent, realm);
  std::uint64_t runs = 0;
  for (auto _ : state) {
    // One scope per pass releases the roots a run makes, so they do not pile up over the loop.
    RootScope scope(*agent);
    Completion<Value> r = run(*agent, realm);
    if (r.is_throw()) state.SkipWithError("the code failed");
    benchmark::DoNotOptimize(r);
    if (++runs % 256 == 0) {
      state.PauseTiming();
      gc_collect(*agent);
      state.ResumeTiming();
    }
  }
  testkit::exit_realm(*agent);
}

void BM_EvalSmall(benchmark::State& state) {
  // 50 bytes.
  static constexpr std::string_view kText = "var a = 12, b = 30; a * b + (a - b) / 2 + a % 17;;";
  // The doubled semicolon only adds an empty statement, which leaves the result alone: 360 - 9 +
  // 12 = 363.
  static_assert(kText.size() == 50);
  dynamic_code_runs(state, [](Agent& agent, BaseIndex<RealmRecord>) {
    // With both flags false this is an indirect eval from non-strict code, so `a` and `b` become
    // global variables: the first run creates them and later runs assign to them again.
    return perform_eval(agent, string_from_text(agent.heap, kText), false, false);
  });
}
BENCHMARK(BM_EvalSmall)->Name("eval_small")->Unit(benchmark::kMicrosecond);

void BM_FunctionConstructorSmall(benchmark::State& state) {
  dynamic_code_runs(state, [](Agent& agent, BaseIndex<RealmRecord> realm) {
    // Looked up again on each run, so no function object is held across the collections between
    // runs.
    Object function = intrinsic_function(agent.heap.get(realm).intrinsics, IntrinsicFunction::Function);
    Value parameters[2] = {string_from_text(agent.heap, "a"), string_from_text(agent.heap, "b")};
    // This makes the function from its two parameter names and its body but never calls it, so `a
    // + b` is not evaluated.
    return function_constructor_create_dynamic(agent, function, DynamicFunctionKind::Normal, parameters,
                                               string_from_text(agent.heap, "return a + b"));
  });
}
BENCHMARK(BM_FunctionConstructorSmall)->Name("function_constructor_small")->Unit(benchmark::kMicrosecond);

// A function looping 10,000 times around `step`, called and timed per step.
void fast_path_loop(benchmark::State& state, std::string_view prologue, std::string_view step, bool fast) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  // Set before the realm is made and the script compiled, so setup and loop run under the same
  // setting.
  agent->fast_paths_disabled = !fast;
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();
  constexpr int kSteps = 10000;
  // Keeping the step's value in `r` and returning it gives each call a result. With the step
  // Math.floor(i / 3), the last i is 9999 and `run` returns 3333.
  std::string text = std::string(prologue) + "\nfunction run() { var r; for (var i = 0; i < " + std::to_string(kSteps) +
                     "; i++) r = " + std::string(step) + "; return r; }";
  if (!compile_and_run(*agent, realm, text)) {
    state.SkipWithError("the script failed");
    // Without a successful script there is no `run` to look up, so the steps below must not be
    // reached.
    return;
  }
  Completion<Value> run = get(*agent, agent->heap.get(realm).global_object, property_key_from_text(agent->heap, "run"));
  RootScope scope(*agent);
  ScopedIndex root = scoped_root_object(*agent, Object::make(run.value().tag(), run.value().handle()));
  for (auto _ : state) {
    Completion<Value> r = call_function_checked(*agent, scoped_function_get(*agent, root), Value::undefined(), {});
    if (r.is_throw()) {
      state.SkipWithError("the loop threw");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  // Counts steps, not calls: 50 iterations report 500,000 items. The cost of calling `run` itself
  // is spread over its 10,000 steps.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSteps);
}
// The benchmark argument picks the path: 1 leaves the fast paths on, 0 turns them off, and the
// script is the same for both.
void BM_FastMathFloor(benchmark::State& state) { fast_path_loop(state, "", "Math.floor(i / 3)", state.range(0) != 0); }
BENCHMARK(BM_FastMathFloor)->Name("fast_math_floor")->ArgName("fast")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
void BM_FastInstanceof(benchmark::State& state) {
  // `o` is made directly by C, so C.prototype is the first object on its chain and every test is
  // true after one step.
  fast_path_loop(state, "function C() {} var o = new C();", "o instanceof C", state.range(0) != 0);
}
BENCHMARK(BM_FastInstanceof)->Name("fast_instanceof")->ArgName("fast")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
