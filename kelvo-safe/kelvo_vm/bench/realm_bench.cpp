// Realm creation: the time of one create_realm and the bytes it charges to
// the heap's allocation counter.
#include <benchmark/benchmark.h>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

void BM_RealmCreate(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  std::uint64_t charged = 0;
  for (auto _ : state) {
    if (agent->heap.realms.size() == kMaxRealms) {
      state.PauseTiming();
      agent = testkit::make_test_agent();
      state.ResumeTiming();
    }
    std::uint64_t before = agent->heap.allocation_counter;
    benchmark::DoNotOptimize(create_realm(*agent).is_throw());
    charged = agent->heap.allocation_counter - before;
    agent->execution_contexts.pop_back();
  }
  state.counters["allocation_bytes_per_realm"] = static_cast<double>(charged);
}
BENCHMARK(BM_RealmCreate)->Name("realm_create")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
