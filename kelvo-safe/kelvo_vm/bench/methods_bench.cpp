// The internal methods' hot paths: the try [[Get]] of an own and of an
// inherited property with a warm cache, the try [[Set]] of an existing own
// property (cache warm too), and the full [[Get]] through a proxy without a get trap.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Gives each benchmark its own agent with an entered realm, and small objects to look up. The
// order of the members matters: `a` refers to what `owner` holds, and `realm` is built from `a`.
// The benchmarks make their objects, run one untimed lookup where a warm cache is wanted, and then
// repeat a single internal method.
struct MethodsWorld {
  std::unique_ptr<Agent> owner = testkit::make_test_agent();
  Agent& a = *owner;
  testkit::TestRealm realm = testkit::make_test_realm(a);
  MethodsWorld() { testkit::enter_realm(a, realm.realm); }
  PropertyKey key(const std::string& t) { return value_to_property_key(a.heap, string_from_text(a.heap, t)); }
  Object object_prototype() {
    return realm_intrinsic_default_prototype(a.heap.get(realm.realm).intrinsics, PrototypeIntrinsicId::ObjectPrototype);
  }
  // The storage call takes both the typed record index and the tagged object value, which are two
  // forms of the same raw handle.
  Object with_key(Object proto, const std::string& k) {
    BaseIndex<ObjectRecord> o = ordinary_object_create_empty(a, proto);
    Object obj = Object::make(Tag::Object, o.raw());
    property_storage_define(a, o, obj, key(k), Value::integer(1), ElementDescriptor{});
    return obj;
  }
};

void BM_TryGetOwnWarmCache(benchmark::State& state) {
  MethodsWorld w;
  Object o = w.with_key(w.object_prototype(), "k");
  PropertyKey k = w.key("k");
  // The handle is obtained for the key alone and knows nothing of `o` yet; the untimed lookup that
  // follows gives the cache its entry, so the loop starts warm.
  CacheHandle cache = property_lookup_cache_for_key(w.a, k);
  (void)object_try_get(w.a, o, k, cache);
  for (auto _ : state) benchmark::DoNotOptimize(object_try_get(w.a, o, k, cache).value().value);
}
BENCHMARK(BM_TryGetOwnWarmCache);

void BM_TryGetInheritedWarmCache(benchmark::State& state) {
  MethodsWorld w;
  Object p = w.with_key(w.object_prototype(), "k");
  // `o` has no properties of its own, so the search for `k` has to go on to its prototype `p`.
  Object o = Object::make(Tag::Object, ordinary_object_create_empty(w.a, p).raw());
  PropertyKey k = w.key("k");
  CacheHandle cache = property_lookup_cache_for_key(w.a, k);
  (void)object_try_get(w.a, o, k, cache);
  for (auto _ : state) benchmark::DoNotOptimize(object_try_get(w.a, o, k, cache).value().value);
}
BENCHMARK(BM_TryGetInheritedWarmCache);

void BM_TrySetExistingOwn(benchmark::State& state) {
  MethodsWorld w;
  Object o = w.with_key(w.object_prototype(), "k");
  PropertyKey k = w.key("k");
  // The cache is warmed by a get and then handed to the set, so one record serves both operations.
  CacheHandle cache = property_lookup_cache_for_key(w.a, k);
  (void)object_try_get(w.a, o, k, cache);
  std::int64_t i = 0;
  for (auto _ : state) {
    // The mask keeps the written values between 0 and 1023: the 1023rd write stores 1023, the next
    // one 0. The receiver is `o` itself, so the write goes to its own property.
    benchmark::DoNotOptimize(object_try_set(w.a, o, k, Value::integer(++i & 1023), o.value(), cache).kind());
  }
}
BENCHMARK(BM_TrySetExistingOwn);

void BM_GetThroughProxyWithoutTrap(benchmark::State& state) {
  MethodsWorld w;
  Object target = w.with_key(w.object_prototype(), "k");
  // The handler is empty, so the search for a get trap finds nothing on it or on the object
  // prototype, and the read is passed on to the target.
  Object handler = Object::make(Tag::Object, ordinary_object_create_empty(w.a, w.object_prototype()).raw());
  Object proxy = Object::make(Tag::Proxy, w.a.heap.push(ProxyRecord{target, handler}).raw());
  PropertyKey k = w.key("k");
  // The receiver is the proxy and not the target, as in an ordinary property read on a proxy.
  for (auto _ : state) benchmark::DoNotOptimize(object_internal_get(w.a, proxy, k, proxy.value()).value());
}
BENCHMARK(BM_GetThroughProxyWithoutTrap);

}  // namespace
}  // namespace kelvo
