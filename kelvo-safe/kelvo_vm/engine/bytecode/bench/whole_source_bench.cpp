// Whole-source compiling against parsing and analysing the same text: a
// generated bundle of about 1 MiB of functions, blocks, declarations, loops,
// calls, member accesses, operators, assignments, array literals, templates
// (tagged too), generators and meta properties (only constructs the
// compiler compiles fully), and about 1 MiB of long `+` chains without
// strings, whose compile time must grow with the chain length only
// linearly. Bytes processed are source bytes, so the rates compare directly.
// Last, 40 nested `try {} finally {`: every level doubles the copies of the
// blocks inside it, so the compile budget must stop it; its time and the
// peak of the memory the compile holds are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

// The bundle generator: module-like function expressions, each with
// parameters (defaults and patterns among them), var, let and const
// declarations with destructuring, nested blocks, branches, nested function
// declarations, arrows and closures, literals, templates, generators with
// yield and yield*, new.target and import().
std::string generate_bundle(std::size_t target_bytes) {
  std::string out;
  for (int m = 0; out.size() < target_bytes; ++m) {
    std::string n = std::to_string(m);
    out += "(function module" + n + "(a, b, c) {\n";
    out += "  var total" + n + " = a;\n  let label = \"module " + n + "\";\n  const limit = " + n + ";\n";
    out += "  function helper" + n + "(x, y) {\n    let local = x;\n    { const inner = y; if (inner) { return local; } }\n"
           "    return y;\n  }\n";
    out += "  { let first = b; if (first) { let second = c; second; } else { var other = first; } }\n";
    out += "  const keep = () => label;\n  var again = function () { return limit; };\n";
    out += "  const [p, q = limit, ...r] = a;\n  let {s, t: {u} = label, ...v} = b;\n";
    out += "  function unpack" + n + "({x, y}, [z, ...w], k = z) { return k; }\n";
    out += "  for (let i = 0; i < limit; i++) { total" + n + " += helper" + n + "(i, a.b[i]) + \"x\" + i; if (i > 5) break; }\n";
    out += "  while (total" + n + " > 0) { total" + n + " -= c?.d ?? 1; }\n";
    out += "  let m1, m2; [m1, m2] = a; ({m1, ...m2} = b); a.count = (a.count || 0) + 1;\n";
    out += "  const parts = [a, b, ...c, , label];\n  const text = `module ${label}: ${total" + n + "} of ${limit}`;\n";
    out += "  const tagged = String.raw`raw " + n + "\\n${label}`;\n";
    out += "  function* gen" + n + "(xs) { let s = yield xs; yield* xs; return s; }\n";
    out += "  async function* agen" + n + "(xs) { yield await xs; yield* xs; }\n";
    out += "  function Maker" + n + "() { return new.target || import(label); }\n";
    out += "  do { total" + n + " -= 1; } while (total" + n + " > limit);\n";
    out += "  if (a) { let deep = a; { let deeper = deep; if (deeper) { return keep; } } } else { return again; }\n";
    out += "  return total" + n + ";\n});\n";
  }
  return out;
}

// Statements `r = x0 + x1 + ... ;` with chains of `length` additions.
std::string generate_addition_chains(std::size_t target_bytes, std::size_t length) {
  std::string out;
  while (out.size() < target_bytes) {
    out += "r =";
    for (std::size_t i = 0; i < length; ++i) out += (i == 0 ? " x" : " + x") + std::to_string(i % 100);
    out += ";\n";
  }
  return out;
}

struct Bundle {
  std::string text = generate_bundle(1u << 20);
};

const Bundle& bundle() {
  static const Bundle b;
  return b;
}

azu::ParseResult parse(const std::string& text, azu::AllocationContext& alloc) {
  azu::ParserArguments args;
  args.source = text.data();
  args.length = text.size();
  args.alloc = &alloc;
  args.options = azu::SourceType::script();
  return azu::run_parser(args);
}

void BM_ParseAndAnalyseBundle(benchmark::State& state) {
  const std::string& text = bundle().text;
  for (auto _ : state) {
    azu::AllocationContext alloc;
    azu::ParseResult parsed = parse(text, alloc);
    azu::semantic::SemanticResult analysis = azu::semantic::semantic_build(*parsed.program, {});
    benchmark::DoNotOptimize(analysis.tables.scoping.symbol_count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndAnalyseBundle)->Unit(benchmark::kMillisecond);

// Samples the bytes charged to a meter slot until stopped and keeps the
// largest value seen.
class PeakSampler {
 public:
  explicit PeakSampler(MeterSlot slot)
      : thread_([this, slot] {
          while (!stop_.load(std::memory_order_relaxed)) {
            peak_ = std::max(peak_, meter_counter(slot));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
          }
          peak_ = std::max(peak_, meter_counter(slot));
        }) {}
  std::int64_t finish() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::int64_t peak_ = 0;
  std::thread thread_;
};

// Compiles the whole text as a script, once per iteration; `stopped` is the
// budget message the compile must end with (none: it must not stop).
void compile_source(benchmark::State& state, const std::string& text,
                    std::optional<std::string_view> stopped = std::nullopt) {
  azu::AllocationContext alloc;
  azu::ParseResult parsed = parse(text, alloc);
  if (!parsed.errors.empty()) {
    state.SkipWithError("the source does not parse");
    return;
  }
  azu::semantic::SemanticResult analysis = azu::semantic::semantic_build(*parsed.program, {});
  std::unique_ptr<Agent> agent = testing_support::make_test_agent();
  // Template objects are arrays of the running realm.
  testing_support::enter_realm(*agent, testing_support::make_test_realm(*agent).realm);
  for (auto _ : state) {
    CompileBudget budget;
    budget.options.verify = false;
    auto ctx = compile_context_new(*agent, &budget);
    ctx->tables = &analysis.tables;
    ctx->global_rooted = true;
    compile_statement_list(parsed.program->body, *ctx);
    emit_instruction(*ctx, Op::Return);
    if (budget.first_unsupported) {
      state.SkipWithError("the source holds a construct the compiler refuses");
      return;
    }
    if (budget.stopped != stopped) {
      state.SkipWithError("the compile budget did not end as expected");
      return;
    }
    benchmark::DoNotOptimize(compile_context_finish(std::move(ctx)));
    state.PauseTiming();
    agent->heap.executables.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CompileBundle(benchmark::State& state) { compile_source(state, bundle().text); }
BENCHMARK(BM_CompileBundle)->Unit(benchmark::kMillisecond);

// The same bytes per second for every chain length: collecting a chain of
// `+` nodes visits each node once.
void BM_CompileAdditionChains(benchmark::State& state) {
  compile_source(state, generate_addition_chains(1u << 20, static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CompileAdditionChains)->Arg(100)->Arg(1000)->Arg(2999)->Unit(benchmark::kMillisecond);

// 40 nested finally blocks end in the budget's "too large" stop; the peak is
// that of the compile's own allocations (sampled), in MiB.
void BM_CompileNestedFinally(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "try {} finally {";
  text += std::string(40, '}') + "\n";
  MeterSlotRef slot = meter_acquire_slot();
  MeterSlotScope scope(slot.slot());
  std::int64_t base = meter_counter(slot.slot());
  PeakSampler sampler(slot.slot());
  compile_source(state, text, "function or script is too large to compile");
  state.counters["peak_MiB"] = static_cast<double>(sampler.finish() - base) / (1 << 20);
}
BENCHMARK(BM_CompileNestedFinally)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
