// The object operations on their hot paths: the relational comparison
// without user code on two short strings and two numbers, string
// concatenation on the operator fast path, the own keys of a 16-key object
// and instanceof through a warm "prototype" cache over a 4-deep chain.
#include <benchmark/benchmark.h>

#include <string>

#include "kelvo-safe/kelvo_vm/bench/bench_world.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/instanceof.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo {
namespace {

// Every benchmark builds its own World, makes its operands once before the timed loop, and then
// repeats a single operation on the same operands. Each result goes to DoNotOptimize, so the
// compiler cannot drop a call whose value nobody reads. The operands are plain locals, not rooted,
// and no loop here asks for a collection, so the handles from the setup are used to the last pass.
constexpr std::uint8_t kLessThan = 0x9B;
constexpr std::uint8_t kAdd = 0x6D;

struct World : bench::BenchWorld {
  Object make(Object proto) { return Object::make(Tag::Object, ordinary_object_create_empty(a, proto).raw()); }
  // Writes straight into the property storage with a default descriptor, making the backing object
  // first if there is none yet.
  void put(Object o, PropertyKey k, Value v) {
    property_storage_define(a, object_get_or_create_backing_object(a, o), o, k, v, ElementDescriptor{});
  }
};

void BM_IsLessThanShortStrings(benchmark::State& state) {
  World w;
  // The two texts share "appl" and differ only in the fifth byte ('e' before 'y'), so the
  // comparison has to reach the end to answer true.
  Value x = string_from_text(w.a.heap, "apple");
  Value y = string_from_text(w.a.heap, "apply");
  for (auto _ : state) benchmark::DoNotOptimize(is_less_than(w.a.heap, kLessThan, x, y));
}
BENCHMARK(BM_IsLessThanShortStrings);

void BM_IsLessThanNumbers(benchmark::State& state) {
  World w;
  // A fraction against an integer Value: the operands differ in representation, so comparing them
  // takes more than two integers would.
  Value x = number_from_f64(w.a.heap, 1.5);
  Value y = Value::integer(2);
  for (auto _ : state) benchmark::DoNotOptimize(is_less_than(w.a.heap, kLessThan, x, y));
}
BENCHMARK(BM_IsLessThanNumbers);

void BM_ConcatEightByteStrings(benchmark::State& state) {
  World w;
  Value x = string_from_text(w.a.heap, "abcdefgh");
  Value y = string_from_text(w.a.heap, "ijklmnop");
  for (auto _ : state) benchmark::DoNotOptimize(primitive_binary_op_fast(w.a, kAdd, x, y));
}
// Fixed iterations: every concatenation stays on the heap.
BENCHMARK(BM_ConcatEightByteStrings)->Iterations(200000);

void BM_TryOwnKeysOf16(benchmark::State& state) {
  World w;
  Object o = w.make(w.object_prototype());
  // Every fourth key is numeric ("0", "4", "8", "12") and the other twelve are names such as "k1".
  // They go in interleaved, while the language lists integer keys first, so the key listing has to
  // separate the two kinds.
  for (int i = 0; i < 16; ++i) w.put(o, w.key(i % 4 == 0 ? std::to_string(i) : "k" + std::to_string(i)), Value::integer(i));
  for (auto _ : state) benchmark::DoNotOptimize(object_try_own_property_keys(w.a, o));
}
BENCHMARK(BM_TryOwnKeysOf16);

void BM_InstanceofFourDeep(benchmark::State& state) {
  World w;
  FunctionValue has_instance = create_native_function(w.a, function_prototype_has_instance, w.realm.realm);
  Object function_prototype = realm_intrinsic_default_prototype(w.a.heap.get(w.realm.realm).intrinsics,
                                                                PrototypeIntrinsicId::FunctionPrototype);
  // The key is made by casting the enumerator to a symbol handle, which holds only while
  // well-known symbols are numbered by that enum.
  w.put(function_prototype, PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::HasInstance))),
        has_instance.value());
  FunctionValue f = create_native_function(w.a, testkit::test_returns_undefined, w.realm.realm);
  Object proto = w.make(w.object_prototype());
  w.put(Object::make(f.tag(), f.handle()), w.key("prototype"), proto.value());
  // The innermost object inherits from proto, so walking up from v meets three other objects and
  // finds proto at the fourth step; the answer is true.
  Object v = w.make(w.make(w.make(w.make(proto))));
  // Recorded in this frame, before the loop, so the calls made below run deeper than the base.
  agent_record_native_stack_base(w.a);
  for (auto _ : state) benchmark::DoNotOptimize(instanceof_operator(w.a, v.value(), f.value()));
}
BENCHMARK(BM_InstanceofFourDeep);

}  // namespace
}  // namespace kelvo
