// The embedding layer: the time of create_engine and the meter bytes a fresh
// engine holds, and one host-function call with two string arguments
// through its trampoline.
#include <benchmark/benchmark.h>

#include "kelvo-safe/kelvo_embed/engine.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

namespace kelvo {
namespace {

void BM_CreateEngine(benchmark::State& state) {
  // Seeded with constants before any engine is built, so the hash keys do not vary between runs of
  // the benchmark.
  thread_hash_keys_seed(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  std::int64_t bytes = 0;
  MeterSlotRef slot = meter_acquire_slot();
  for (auto _ : state) {
    std::int64_t before = meter_counter(slot.slot());
    // Declared before `created` and so destroyed after it: the engine is also torn down while this
    // slot is the one charged.
    MeterSlotScope charged(slot.slot());
    auto created = create_engine(0, 0, std::make_unique<NoopEmbedder>());
    // Read while `created` is still alive, so the difference is what the finished engine holds.
    // Each pass overwrites it, and the last one is reported.
    bytes = meter_counter(slot.slot()) - before;
    benchmark::DoNotOptimize(created.index());
  }
  state.counters["engine_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CreateEngine)->Name("create_engine")->Unit(benchmark::kMicrosecond);

void BM_HostCall(benchmark::State& state) {
  thread_hash_keys_seed(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  auto created = create_engine(0, 0, std::make_unique<NoopEmbedder>());
  EngineState& engine = std::get<EngineState>(created);
  Agent& agent = *engine.agent();
  // create_engine has already popped its own scope, so the record is pushed again for the
  // trampoline call to find its embedder.
  EmbedScope scope(engine.record());
  EngineRealmScope realm(agent);
  std::uint32_t index = *embed_add_host_function(*engine.record(), HostFunctionEntry{7, 0});
  Value args[2] = {string_from_text(agent.heap, "short"), string_from_text(agent.heap, "a longer string argument")};
  // The table of a fresh engine is empty, so the entry added above has index 0 and this is the
  // first trampoline.
  PlainBehaviour trampoline = kHostTrampolines[index];
  for (auto _ : state) {
    Completion<Value> r = trampoline(agent, Value::undefined(), ArgumentsList(args));
    benchmark::DoNotOptimize(r.is_throw());
  }
}
BENCHMARK(BM_HostCall)->Name("host_call")->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
