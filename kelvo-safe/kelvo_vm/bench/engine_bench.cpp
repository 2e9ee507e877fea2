// Hot paths of the value layer: interning, concatenation, number text in both
// directions, engine-table insert/find, rooting, element stores and BigInt
// operators.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {
namespace {

void BM_InternExisting(benchmark::State& state) {
  Heap heap;
  std::string text = "a property name";
  // The first call stores the text, so each timed call finds it already there.
  string_from_text(heap, text);
  for (auto _ : state) benchmark::DoNotOptimize(string_from_text(heap, text));
}
BENCHMARK(BM_InternExisting);

void BM_InternNew(benchmark::State& state) {
  Heap heap;
  std::uint64_t i = 0;
  // The counter makes each text different, so no pass finds an earlier one. Building the
  // std::string is part of the measured time, and the heap keeps growing during the run.
  for (auto _ : state) benchmark::DoNotOptimize(string_from_text(heap, "fresh text " + std::to_string(i++)));
}
BENCHMARK(BM_InternNew);

void BM_AppendLoop(benchmark::State& state) {
  for (auto _ : state) {
    // A new heap for each pass keeps earlier strings from piling up, though its setup and teardown
    // are timed too.
    Heap heap;
    Value s = string_from_text(heap, std::string(300, 'x'));
    Value piece = Value::small_string(*SmallString::from_text("abc"));
    // Each step adds three characters to the previous result, so the string grows from 300 to
    // 3,300.
    for (int i = 0; i < 1000; ++i) s = string_concat(heap, s, piece);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_AppendLoop);

void BM_NumberToText(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(number_to_decimal_text(x));
    // The step changes the input on each pass, so that one number's digits do not decide the
    // result.
    x += 1.37;
  }
}
BENCHMARK(BM_NumberToText);

void BM_TextToNumber(benchmark::State& state) {
  // The spaces at both ends and the exponent make the conversion trim and scale as well as read
  // digits; the value is 12.3456789.
  for (auto _ : state) benchmark::DoNotOptimize(string_to_f64("  12345.6789e-3 "));
}
BENCHMARK(BM_TextToNumber);

void BM_KeyTableInsertFind(benchmark::State& state) {
  KeyedHasher hasher = KeyedHasher::fresh();
  for (auto _ : state) {
    PropertyKeyTable table;
    for (std::uint32_t i = 0; i < 1000; ++i) table.insert(hasher, PropertyKey::integer(i), i);
    // Every lookup is a hit, and it uses the same hasher as the inserts, because a key hashed
    // differently would not be found.
    for (std::uint32_t i = 0; i < 1000; ++i) benchmark::DoNotOptimize(table.find(hasher, PropertyKey::integer(i)));
  }
}
BENCHMARK(BM_KeyTableInsertFind);

void BM_ScopedRootPushTake(benchmark::State& state) {
  Agent agent;
  for (auto _ : state) {
    ScopedIndex s = scoped_root_ordinary_object(agent, 7);
    // Each root is taken back at once, so pushes and takes stay balanced however long the run is.
    benchmark::DoNotOptimize(scoped_ordinary_object_take(agent, s));
  }
}
BENCHMARK(BM_ScopedRootPushTake);

void BM_ElementsPushAndTrySet(benchmark::State& state) {
  Heap heap;
  for (auto _ : state) {
    ElementsVector v;
    for (int i = 0; i < 100; ++i) (void)elements_push(v, heap.elements, Value::integer(i), std::nullopt);
    for (std::uint32_t i = 0; i < 100; ++i) {
      // The indexes 0 to 99 were all pushed just before, so each store overwrites an existing
      // element and none extends the vector.
      benchmark::DoNotOptimize(elements_try_set(heap.elements, v.cls, v.index, v.length, i, kTrue));
    }
  }
}
BENCHMARK(BM_ElementsPushAndTrySet);

void BM_BigIntSmallMultiply(benchmark::State& state) {
  Agent agent;
  Value x = Value::small_bigint(123456789), y = Value::small_bigint(-987654321);
  for (auto _ : state) {
    // The countdown is reset on each pass so that every operation starts from the same value,
    // however many have run before.
    agent.step_countdown = 2048;
    benchmark::DoNotOptimize(bigint_binary_operator(agent, 111, x, y).value());
  }
}
BENCHMARK(BM_BigIntSmallMultiply);

}  // namespace
}  // namespace kelvo

// A hand-written main is needed so that this thread's hash keys are seeded before any benchmark
// runs. The seeds are fixed, which keeps hashing the same from run to run and the timings
// comparable.
int main(int argc, char** argv) {
  kelvo::thread_hash_keys_seed(0x5eed, 0xbe7c4);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
