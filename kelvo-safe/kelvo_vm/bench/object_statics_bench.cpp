// The Object statics on plain objects: Object.keys of 100 keys, Object.assign
// of 20 keys onto an empty target (the whole-storage copy) and onto a target
// with a key of its own (the pair writes), and Object.freeze of 100 keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Holds the agent and realm, builds plain test objects and calls the built-ins directly as C++
// functions. Each benchmark makes its source or target here, times one Object static per iteration
// and ends the iteration with tidy. An object that has to last from one iteration to the next must
// be rooted, because tidy may collect.
struct World {
  std::unique_ptr<Agent> agent = testkit::make_test_agent();
  BaseIndex<RealmRecord> realm = create_realm(*agent).value().get();

  Object empty() {
    Object proto = realm_intrinsic_default_prototype(agent->heap.get(realm).intrinsics, PrototypeIntrinsicId::ObjectPrototype);
    return Object::make(Tag::Object, ordinary_object_create_empty(*agent, proto).raw());
  }
  // Keys are the prefix and a number, so with_keys(3) has k0, k1 and k2 holding 0, 1 and 2. All
  // three attributes are true: the keys are enumerable, which Object.keys and Object.assign look
  // for, and freezing has something to change.
  Object with_keys(int n, const char* prefix = "k") {
    Object o = empty();
    for (int i = 0; i < n; ++i) {
      PropertyKey k = value_to_property_key(agent->heap, string_from_text(agent->heap, prefix + std::to_string(i)));
      (void)ordinary_define_own_property(*agent, o, k, PropertyDescriptor::data(Value::integer(i), true, true, true));
    }
    return o;
  }
  // `args` is taken by value and lives until the built-in returns, so the list may point into it.
  Completion<Value> call(PlainBehaviour f, std::vector<Value> args) {
    return f(*agent, Value::undefined(), ArgumentsList(args.data(), args.size()));
  }
  // Collects every 256 runs, outside the timing.
  void tidy(benchmark::State& state, std::uint64_t& runs) {
    // The count is kept by the benchmark, so the first collection comes at the end of run 256.
    if (++runs % 256 != 0) return;
    state.PauseTiming();
    gc_collect(*agent);
    state.ResumeTiming();
  }
};

void BM_ObjectKeys100(benchmark::State& state) {
  World w;
  RootScope scope(*w.agent);
  // The source is used by every iteration and so is rooted; each call fetches the object through
  // its index.
  ScopedIndex source = scoped_root_object(*w.agent, w.with_keys(100));
  std::uint64_t runs = 0;
  for (auto _ : state) {
    Completion<Value> r = w.call(&behaviours::Object_keys, {scoped_object_get(*w.agent, source).value()});
    if (r.is_throw()) state.SkipWithError("Object.keys threw");
    benchmark::DoNotOptimize(r.value());
    w.tidy(state, runs);
  }
}
BENCHMARK(BM_ObjectKeys100)->Name("object_keys_100")->Unit(benchmark::kMicrosecond);

// Argument 0: 0 copies into an empty target (path A), 1 into a target with
// a key of its own (path B).
void BM_ObjectAssignPlain(benchmark::State& state) {
  World w;
  RootScope scope(*w.agent);
  ScopedIndex source = scoped_root_object(*w.agent, w.with_keys(20));
  std::uint64_t runs = 0;
  for (auto _ : state) {
    // The target is built with the clock running, so the second case also pays for defining one
    // key. Its key is `own0`, which matches none of k0 to k19, so it ends with 21 keys and the
    // empty target with 20.
    Object target = state.range(0) == 0 ? w.empty() : w.with_keys(1, "own");
    Completion<Value> r =
        w.call(&behaviours::Object_assign, {target.value(), scoped_object_get(*w.agent, source).value()});
    if (r.is_throw()) state.SkipWithError("Object.assign threw");
    benchmark::DoNotOptimize(r.value());
    // Comes last in the iteration because the target and the result are not rooted; neither is
    // used after it.
    w.tidy(state, runs);
  }
}
BENCHMARK(BM_ObjectAssignPlain)->Name("object_assign_plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ObjectFreeze100(benchmark::State& state) {
  // No root scope is needed, as no object is carried over to the next iteration.
  World w;
  std::uint64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Freezing cannot be undone, and a second freeze would find nothing left to change, so each
    // iteration gets a new object. Its 100 definitions are not timed.
    Object o = w.with_keys(100);
    state.ResumeTiming();
    Completion<Value> r = w.call(&behaviours::Object_freeze, {o.value()});
    if (r.is_throw()) state.SkipWithError("Object.freeze threw");
    benchmark::DoNotOptimize(r.value());
    w.tidy(state, runs);
  }
}
BENCHMARK(BM_ObjectFreeze100)->Name("object_freeze_100")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
