// Hot paths of the object model: cached own and prototype reads, own
// lookups without a cache, key additions through the transition cache,
// object creation from a property list, and the internal methods' try
// [[Get]] (own and inherited, warm cache), try [[Set]] of an existing own
// property, full [[Get]] through a proxy without a get trap, and ordinary
// [[SetPrototypeOf]] of a prototype object while 10,000 cache records live.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/bench/bench_world.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Extends the shared world, from which it uses the agent, the key maker and the object prototype,
// with a builder for objects of `n` keys. The benchmarks first bring shapes and caches into the
// state they want to measure and then repeat one operation. Keys are always added in the order k0,
// k1, k2, so larger objects begin with the same keys as smaller ones.
struct World : bench::BenchWorld {
  BaseIndex<ObjectRecord> with_keys(Object proto, int n) {
    BaseIndex<ObjectRecord> o = ordinary_object_create_empty(a, proto);
    for (int i = 0; i < n; ++i) {
      property_storage_define(a, o, Object::make(Tag::Object, o.raw()), key("k" + std::to_string(i)), Value::integer(i),
                              ElementDescriptor{});
    }
    return o;
  }
};

void BM_CachedOwnRead(benchmark::State& state) {
  World w;
  BaseIndex<ObjectRecord> o = w.with_keys(w.object_prototype(), 4);
  CacheHandle cache = property_lookup_cache_for_key(w.a, w.key("k2"));
  // This lookup fills the cache. The timed read below is given only the object and the cache, not
  // the key, so it depends on the entry made here.
  property_lookup_with_cache(w.a, Object::make(Tag::Object, o.raw()), w.key("k2"), cache);
  for (auto _ : state) benchmark::DoNotOptimize(ordinary_cached_get(w.a, o, cache));
}
BENCHMARK(BM_CachedOwnRead);

void BM_CachedPrototypeRead(benchmark::State& state) {
  World w;
  // The prototype itself has a null prototype, so the chain from `r` is just two objects long.
  BaseIndex<ObjectRecord> p = w.with_keys(Object::none(), 0);
  BaseIndex<ObjectRecord> r = ordinary_object_create_empty(w.a, Object::make(Tag::Object, p.raw()));
  // `m` is added to `p` before the lookup that fills the cache, so that lookup finds it one step
  // up from `r`.
  property_storage_define(w.a, p, Object::make(Tag::Object, p.raw()), w.key("m"), Value::integer(1), ElementDescriptor{});
  CacheHandle cache = property_lookup_cache_for_key(w.a, w.key("m"));
  property_lookup_with_cache(w.a, Object::make(Tag::Object, r.raw()), w.key("m"), cache);
  for (auto _ : state) benchmark::DoNotOptimize(ordinary_cached_get(w.a, r, cache));
}
BENCHMARK(BM_CachedPrototypeRead);

void BM_FindOwnWithoutCache(benchmark::State& state) {
  World w;
  int n = static_cast<int>(state.range(0));
  BaseIndex<ObjectRecord> o = w.with_keys(w.object_prototype(), n);
  // Asks for the key that was added last: k7 with 8 keys, k63 with 64.
  PropertyKey last = w.key("k" + std::to_string(n - 1));
  Object asked = Object::make(Tag::Object, o.raw());
  for (auto _ : state) benchmark::DoNotOptimize(ordinary_find_own_property(w.a, asked, o, last));
}
BENCHMARK(BM_FindOwnWithoutCache)->Arg(8)->Arg(64);

void BM_AddKeyThroughTransitionCache(benchmark::State& state) {
  World w;
  ShapeWord root = shape_root_for_prototype(w.a, w.object_prototype());
  // The key is added twice before the timing, so the loop repeats a transition that already
  // exists. `root` is never replaced by the result, so each addition starts from the same shape.
  PropertyKey k = w.key("x");
  (void)shape_add_key(w.a.heap, root, k);
  (void)shape_add_key(w.a.heap, root, k);
  for (auto _ : state) benchmark::DoNotOptimize(shape_add_key(w.a.heap, root, k).value());
}
BENCHMARK(BM_AddKeyThroughTransitionCache);

void BM_CreateWithPropertyList4(benchmark::State& state) {
  World w;
  // The list is filled once and used again by every iteration; only the creation of the object
  // from it is timed.
  std::vector<PropertyEntry> entries(4);
  for (int i = 0; i < 4; ++i) {
    entries[i].key = w.key("p" + std::to_string(i));
    entries[i].value = Value::integer(i);
  }
  Object proto = w.object_prototype();
  for (auto _ : state) benchmark::DoNotOptimize(object_create_with_property_list(w.a, proto, entries).value());
}
BENCHMARK(BM_CreateWithPropertyList4);

void BM_TryGetOwnWarmCache(benchmark::State& state) {
  World w;
  Object o = Object::make(Tag::Object, w.with_keys(w.object_prototype(), 1).raw());
  PropertyKey k = w.key("k0");
  CacheHandle cache = property_lookup_cache_for_key(w.a, k);
  (void)object_try_get(w.a, o, k, cache);
  for (auto _ : state) benchmark::DoNotOptimize(object_try_get(w.a, o, k, cache).value().value);
}
BENCHMARK(BM_TryGetOwnWarmCache);

void BM_TryGetInheritedWarmCache(benchmark::State& state) {
  World w;
  Object p = Object::make(Tag::Object, w.with_keys(w.object_prototype(), 1).raw());
  // `o` stays empty, so `k0` can only be found on `p`; the cache has to cover a hit on the
  // prototype.
  Object o = Object::make(Tag::Object, ordinary_object_create_empty(w.a, p).raw());
  PropertyKey k = w.key("k0");
  CacheHandle cache = property_lookup_cache_for_key(w.a, k);
  (void)object_try_get(w.a, o, k, cache);
  for (auto _ : state) benchmark::DoNotOptimize(object_try_get(w.a, o, k, cache).value().value);
}
BENCHMARK(BM_TryGetInheritedWarmCache);

void BM_TrySetExistingOwn(benchmark::State& state) {
  World w;
  Object o = Object::make(Tag::Object, w.with_keys(w.object_prototype(), 1).raw());
  PropertyKey k = w.key("k0");
  CacheHandle cache = property_lookup_cache_for_key(w.a, k);
  (void)object_try_get(w.a, o, k, cache);
  std::int64_t i = 0;
  for (auto _ : state) {
    // The value changes with each write and stays within 0 to 1023. Passing `o` as the receiver
    // makes this a write to its own property.
    benchmark::DoNotOptimize(object_try_set(w.a, o, k, Value::integer(++i & 1023), o.value(), cache).kind());
  }
}
BENCHMARK(BM_TrySetExistingOwn);

void BM_GetThroughProxyWithoutTrap(benchmark::State& state) {
  World w;
  Object target = Object::make(Tag::Object, w.with_keys(w.object_prototype(), 1).raw());
  // With no trap on the handler or its prototype, the proxy passes the read to the target, which
  // owns `k0`.
  Object handler = Object::make(Tag::Object, ordinary_object_create_empty(w.a, w.object_prototype()).raw());
  Object proxy = Object::make(Tag::Proxy, w.a.heap.push(ProxyRecord{target, handler}).raw());
  PropertyKey k = w.key("k0");
  for (auto _ : state) benchmark::DoNotOptimize(object_internal_get(w.a, proxy, k, proxy.value()).value());
}
BENCHMARK(BM_GetThroughProxyWithoutTrap);

// A prototype object O (its own shape) swaps between two prototypes while
// 10,000 cache records hold own hits of 100 tree shapes unrelated to O and
// one receiver below O keeps its entries: every change scans them all.
void BM_SetPrototypeWithCaches(benchmark::State& state) {
  World w;
  Object proto = w.object_prototype();
  std::vector<ShapeWord> shapes;
  // Objects with 1 to 100 keys give 100 different shapes; only the shapes are kept, not the
  // objects.
  for (int i = 1; i <= 100; ++i) shapes.push_back(w.a.heap.get(w.with_keys(proto, i)).shape);
  for (int i = 0; i < 10000; ++i) {
    // Every record is asked for under a different key, c0 to c9999, so that no two iterations use
    // the same one. The shapes are dealt out in turn, 100 records to each.
    CacheHandle c = property_lookup_cache_for_key(w.a, w.key("c" + std::to_string(i)));
    property_lookup_cache_insert_own(w.a, c, shapes[i % shapes.size()], 0);
  }
  Object o = Object::make(Tag::Object, w.with_keys(proto, 2).raw());
  Object below = Object::make(Tag::Object, w.with_keys(proto, 0).raw());
  // Both candidates have a null prototype, so neither can lead back to `o` and make a cycle, which
  // the language would refuse.
  Object first = Object::make(Tag::Object, w.with_keys(Object::none(), 1).raw());
  Object second = Object::make(Tag::Object, w.with_keys(Object::none(), 1).raw());
  // Only with this call does `o` become the prototype of another object, which is the case to be
  // measured.
  ordinary_set_prototype_of(w.a, below, o);
  bool flip = false;
  for (auto _ : state) {
    // `flip` starts false, so the prototypes go second, first, second and so on. The new one
    // always differs from the current one; setting the same prototype again would return early
    // without any work.
    benchmark::DoNotOptimize(ordinary_set_prototype_of(w.a, o, flip ? first : second));
    flip = !flip;
  }
  // Reports the real number of records, which shows whether the setup produced the intended load.
  state.counters["cache_records"] = static_cast<double>(w.a.heap.caches.size());
}
BENCHMARK(BM_SetPrototypeWithCaches)->Name("set_prototype_with_caches")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
