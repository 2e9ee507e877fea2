// The compiler's pre-analyses over generated sources that once cost a
// quadratic number of steps: the kept-capture selection over many reads of a
// captured binding that is written once, and the direct-eval filter over many
// `new.target` diagnostics. Time per item should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/diagnostics.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/eval_early_errors.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/kept_captures.h"

namespace kelvo {
namespace {

using namespace azu;

// A parsed and analysed source; the tree stays where it was parsed.
struct Analysed {
  std::string source;
  AllocationContext alloc;
  ParseResult parsed;
  semantic::SemanticResult result;
  const semantic::SemanticTables& tables() const { return result.tables; }
};

std::unique_ptr<Analysed> analyse(std::string source) {
  auto a = std::make_unique<Analysed>();
  a->source = std::move(source);
  ParserArguments args;
  args.source = a->source.data();
  args.length = a->source.size();
  args.alloc = &a->alloc;
  a->parsed = run_parser(args);
  if (a->parsed.errors.empty()) a->result = semantic::semantic_build(*a->parsed.program, {});
  return a;
}

// function outer() { var x = 0; x = 1; return function () { while (1) { x; x; ... } }; }
void BM_KeptCaptureSelection(benchmark::State& state) {
  const int64_t reads = state.range(0);
  std::string source = "function outer() { var x = 0; x = 1; return function () { while (1) { ";
  for (int64_t i = 0; i < reads; ++i) source += "x;";
  source += " } }; }";
  auto a = analyse(source);
  if (!a->parsed.errors.empty()) return state.SkipWithError("parse failed");
  const auto* outer = a->parsed.program->body[0].as<Function>();
  const auto* inner = outer->body->statements[2].as<ReturnStatement>()->argument.as<Function>();
  std::vector<ReferenceId> references;
  (void)bc::analyse_function_environment_use(nullptr, inner->body, nullptr, &references);
  if (references.size() != static_cast<size_t>(reads)) state.SkipWithError("unexpected reference count");
  for (auto _ : state) {
    auto kept = bc::select_kept_captures(references, inner->scope_id, a->tables().scoping, a->tables().nodes);
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * reads);
}
BENCHMARK(BM_KeptCaptureSelection)->Arg(10'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// An eval text of N `new.target;` statements with one diagnostic at each.
void BM_EvalDiagnosticFilter(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string source;
  for (int64_t i = 0; i < n; ++i) source += "new.target;";
  auto a = analyse(source);
  if (!a->parsed.errors.empty()) return state.SkipWithError("parse failed");
  for (auto _ : state) {
    state.PauseTiming();
    DiagList list;
    list.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      uint32_t at = static_cast<uint32_t>(i * 11);
      list.push_back(semantic::diagnostic_unexpected_new_target({at, at + 10}));
    }
    state.ResumeTiming();
    sdo::remove_dropped_eval_early_errors(a->tables().nodes, list);
    if (!list.empty()) state.SkipWithError("a diagnostic was kept");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalDiagnosticFilter)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
