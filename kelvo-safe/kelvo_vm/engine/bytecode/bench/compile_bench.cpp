// Emitter throughput with and without fusion, and the cost of finishing one
// executable. The request stream is the emitter requests of a small loop
// body (slot reads and writes, constants, arithmetic, a cached property read,
// a compare-and-jump), repeated; "requests" counts what the compile
// operations ask for, before fusion shortens it. The stream leaves the
// stack as it found it, so that each loop turn starts at the same depth.
#include <benchmark/benchmark.h>

#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

enum class Kind : std::uint8_t { Plain, Index, Constant, Identifier, Cache, JumpHere, JumpBack, Mark };
struct Request {
  Kind kind;
  Op op;
  std::uint32_t operand = 0;
};

// `for (...) { t = a + 1; s = s * t; o.width; if (i < n) ... }` as requested.
std::vector<Request> loop_body() {
  return {
      {Kind::Mark, Op::Load},
      {Kind::Index, Op::GetValueFromIndex, 1},     {Kind::Plain, Op::Load},
      {Kind::Constant, Op::StoreConstant, 1},      {Kind::Plain, Op::ApplyAdditionBinaryOperator},
      {Kind::Index, Op::PutValueToIndex, 4},       {Kind::Index, Op::GetValueFromIndex, 2},
      {Kind::Plain, Op::Load},                     {Kind::Index, Op::GetValueFromIndex, 4},
      {Kind::Plain, Op::ApplyMultiplicationBinaryOperator},
      {Kind::Index, Op::PutValueToIndex, 2},       {Kind::Index, Op::GetValueFromIndex, 3},
      {Kind::Identifier, Op::EvaluatePropertyAccessWithIdentifierKey},
      {Kind::Cache, Op::GetValueWithCache},        {Kind::Index, Op::IncrementIndex, 0},
      {Kind::Index, Op::GetValueFromIndex, 0},     {Kind::Plain, Op::Load},
      {Kind::Index, Op::GetValueFromIndex, 5},     {Kind::Plain, Op::LessThan},
      {Kind::JumpBack, Op::JumpIfTrue},            {Kind::Index, Op::GetValueFromIndex, 2},
      {Kind::Plain, Op::Load},                     {Kind::Constant, Op::StoreConstant, 2},
      {Kind::Plain, Op::IsStrictlyEqual},          {Kind::JumpHere, Op::JumpIfNot},
  };
}

struct Replay {
  std::unique_ptr<Agent> agent = testing_support::make_test_agent();
  std::vector<Request> stream;
  Value name;
  CacheHandle cache;
  std::size_t requests = 0;

  explicit Replay(int repeats) {
    for (int i = 0; i < repeats; ++i) {
      for (const Request& r : loop_body()) stream.push_back(r);
    }
    for (const Request& r : stream) requests += r.kind == Kind::Mark ? 0 : 1;
    name = string_from_text(agent->heap, "width");
    cache = property_lookup_cache_for_key(*agent, PropertyKey::from_value_unchecked(name));
  }

  void run(CompileContext& c) {
    std::uint32_t head = 0;
    for (const Request& r : stream) {
      switch (r.kind) {
        case Kind::Plain: emit_instruction(c, r.op); break;
        case Kind::Index: emit_instruction_with_index(c, r.op, r.operand); break;
        case Kind::Constant: emit_instruction_with_constant(c, r.op, Value::integer(r.operand)); break;
        case Kind::Identifier:
          emit_instruction_with_identifier(c, r.op, PropertyKey::from_value_unchecked(name));
          break;
        case Kind::Cache: emit_instruction_with_cache(c, r.op, cache); break;
        case Kind::JumpHere: bind_jump_here(c, emit_jump(c, r.op)); break;
        case Kind::JumpBack: patch_jump(c, emit_jump(c, r.op), head); break;
        case Kind::Mark: head = mark_jump_target_here(c); break;
      }
    }
  }
};

void emit(benchmark::State& state, bool fuse) {
  Replay replay(100);
  CompileBudget budget;
  budget.options.fuse = fuse;
  budget.options.verify = false;
  for (auto _ : state) {
    CompileContext c(*replay.agent, &budget);
    budget.bytes = 0;
    replay.run(c);
    benchmark::DoNotOptimize(c.instructions.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * replay.requests));
}

void BM_EmitFused(benchmark::State& state) { emit(state, true); }
BENCHMARK(BM_EmitFused);
void BM_EmitUnfused(benchmark::State& state) { emit(state, false); }
BENCHMARK(BM_EmitUnfused);

// Finishing a context of one loop body into an executable.
void BM_FinishExecutable(benchmark::State& state) {
  Replay replay(1);
  CompileBudget budget;
  budget.options.verify = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = compile_context_new(*replay.agent, &budget);
    replay.run(*c);
    // The body's six locals are the arguments of a direct-arguments body,
    // as a function's are: the load check then accepts its slot reads.
    c->direct_arguments = 1;
    c->direct_argument_count = 6;
    state.ResumeTiming();
    benchmark::DoNotOptimize(compile_context_finish(std::move(c)));
    state.PauseTiming();
    replay.agent->heap.executables.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FinishExecutable);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
