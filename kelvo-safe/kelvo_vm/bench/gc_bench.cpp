// Collection pauses: a heap of 1,000,000 live ordinary objects with four
// properties each, and the same heap with 90 % of it unreachable. The
// counters give the bytes of the collection's temporary tables.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// With four keys per object, this makes 4,000,000 property definitions for every heap that is
// built, and each timed collection gets a heap of its own.
constexpr int kObjects = 1000000;

// Builds the heap; every `keep_every`-th object is held by one rooted
// value vector.
std::unique_ptr<Agent> build_heap(int keep_every) {
  std::unique_ptr<Agent> owner = testkit::make_test_agent();
  Agent& a = *owner;
  testkit::TestRealm realm = testkit::make_test_realm(a);
  testkit::enter_realm(a, realm.realm);
  Object proto = realm_intrinsic_default_prototype(a.heap.get(realm.realm).intrinsics, PrototypeIntrinsicId::ObjectPrototype);
  PropertyKey keys[4];
  // The keys are made once, before the loop, so every object gets the same four in the same order.
  for (int k = 0; k < 4; ++k) keys[k] = value_to_property_key(a.heap, string_from_text(a.heap, "key" + std::to_string(k)));
  MeterVec<Value> kept;
  for (int i = 0; i < kObjects; ++i) {
    BaseIndex<ObjectRecord> o = ordinary_object_create_empty(a, proto);
    Object obj = Object::make(Tag::Object, o.raw());
    for (int k = 0; k < 4; ++k) {
      (void)property_storage_define(a, o, obj, keys[k], Value::integer(i + k), ElementDescriptor{});
    }
    // With `keep_every` 10 the indices 0, 10, ... 999,990 pass and 100,000 objects are kept; with
    // 1 every index passes.
    if (i % keep_every == 0) kept.push_back(obj);
  }
  // The vector moves into the agent's rooted collections, so the kept objects stay reachable after
  // this function returns with the agent.
  scoped_collection_push(a, std::move(kept));
  return owner;
}

// A collection uses up the garbage it finds, so each iteration builds a new heap with the clock
// stopped and times gc_collect on it.
void run_collections(benchmark::State& state, int keep_every) {
  std::uint64_t temporary = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Agent> agent = build_heap(keep_every);
    state.ResumeTiming();
    gc_collect(*agent);
    temporary = gc_last_temporary_bytes;
    state.PauseTiming();
    // Without this reset the pointer would free the heap at the end of the loop body, when the
    // clock is already running again.
    agent.reset();
    state.ResumeTiming();
  }
  state.counters["temporary_bytes"] = static_cast<double>(temporary);
}

void BM_CollectAllLive(benchmark::State& state) { run_collections(state, 1); }
// The count is fixed because the library would otherwise add iterations until enough timed work
// has passed, each with its long untimed build.
BENCHMARK(BM_CollectAllLive)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CollectNinetyPercentDead(benchmark::State& state) { run_collections(state, 10); }
BENCHMARK(BM_CollectNinetyPercentDead)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
