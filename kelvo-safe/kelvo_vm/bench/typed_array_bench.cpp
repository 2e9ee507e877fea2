// Cached typed-array element access: one Float64Array element load and one
// store through a warm view-cache slot.
#include <benchmark/benchmark.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// A 1024-element Float64Array over a fixed buffer, its slot filled.
Object float64_array(Agent& agent) {
  auto block = array_buffer_allocate(agent, 8 * 1024);
  Object buffer = heap_create_array_buffer(
      agent.heap, ArrayBufferRecord{std::move(block).value(), 8 * 1024, kArrayBufferFixedLength, BackingSlot()});
  Object t = heap_create_typed_array(agent.heap, Tag::Float64Array);
  typed_array_initialize(agent, t, buffer, 0, std::nullopt);
  (void)typed_array_compute_view(agent, t);
  return t;
}

void BM_TypedArrayLoadHit(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  Object t = float64_array(*agent);
  std::uint64_t i = 0;
  for (auto _ : state) {
    auto v = typed_array_cached_element_load(*agent, t, i);
    benchmark::DoNotOptimize(v);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_TypedArrayLoadHit)->Name("typed_array_load_hit");

void BM_TypedArrayStoreHit(benchmark::State& state) {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  Object t = float64_array(*agent);
  std::uint64_t i = 0;
  for (auto _ : state) {
    bool done = typed_array_cached_element_store(*agent, t, i, Value::integer(static_cast<std::int64_t>(i)));
    benchmark::DoNotOptimize(done);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_TypedArrayStoreHit)->Name("typed_array_store_hit");

}  // namespace
}  // namespace kelvo
