// The interpreter's shortcuts: number operations on the value stack and the
// result register, work-vector trims, cached stores and hasOwnProperty.
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/proxy/proxy.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo::testing_support {
namespace {

// Calls the interpreter's shortcuts directly and checks both their results and the cases they
// decline. Number operations take the left operand from the stack and the right one from a result
// register, which they overwrite, and they return false for operands they do not handle. Cached
// stores depend on an earlier lookup having filled the cache entry for the object's shape, and
// they answer with a code. The hasOwnProperty shortcut returns nullopt when it has no answer,
// which must not be confused with false.
class FastPathsTest : public ObjectsTest {
 protected:
  // base ** exponent through the stack and the register.
  Value power(Value base, Value exponent) {
    // The 99 lies below the base and must survive: a final size of 1 shows that exactly one
    // operand was popped.
    MeterVec<Value> stack;
    stack.push_back(Value::integer(99));
    stack.push_back(base);
    Value result = exponent;
    EXPECT_TRUE(exponentiate(heap, stack, result));
    EXPECT_EQ(stack.size(), 1u);
    return result;
  }
};

TEST_F(FastPathsTest, ExponentiationStaysIntegerOnlyWithinTheSafeRange) {
  // 2 ** 52 is 4503599627370496, below the largest safe integer 2 ** 53 - 1, so it keeps the
  // Integer tag. 2 ** 53 is one past that limit and must become a float, although the double holds
  // it exactly.
  Value p52 = power(Value::integer(2), Value::integer(52));
  EXPECT_EQ(p52.tag(), Tag::Integer);
  EXPECT_EQ(p52.int_payload(), std::int64_t(1) << 52);
  Value p53 = power(Value::integer(2), Value::integer(53));
  EXPECT_NE(p53.tag(), Tag::Integer);
  EXPECT_EQ(number_to_f64(heap, p53), 9007199254740992.0);
  EXPECT_DOUBLE_EQ(number_to_f64(heap, power(Value::integer(3), Value::integer(-1))), 1.0 / 3);
  EXPECT_EQ(power(Value::integer(-3), Value::integer(3)), Value::integer(-27));
  EXPECT_EQ(power(Value::integer(7), Value::integer(0)), Value::integer(1));
  // ECMAScript gives NaN for 1 ** Infinity, where the C library's pow gives 1, so a plain call to
  // pow would fail here.
  EXPECT_TRUE(std::isnan(number_to_f64(heap, power(Value::integer(1), number_from_f64(heap, HUGE_VAL)))));
  // The magnitude overflows a double, and the odd exponent keeps the sign negative.
  EXPECT_EQ(number_to_f64(heap, power(Value::integer(-2), Value::integer(1025))), -HUGE_VAL);

  MeterVec<Value> empty;
  Value result = Value::integer(2);
  // With nothing on the stack there is no base, so the operation is declined even though the
  // register holds a number.
  EXPECT_FALSE(exponentiate(heap, empty, result));
  MeterVec<Value> stack;
  stack.push_back(Value::small_bigint(2));
  EXPECT_FALSE(exponentiate(heap, stack, result));
  Value none;
  EXPECT_FALSE(exponentiate(heap, stack, none));
  // Declining must leave the operand on the stack, because the general path still has to take it
  // from there.
  EXPECT_EQ(stack.size(), 1u);
}

TEST_F(FastPathsTest, BitwiseNotTakesTheLowThirtyTwoBits) {
  // Inputs are truncated, reduced modulo 2 ** 32 and then inverted. 2 ** 32 + 5 leaves 5, which
  // gives -6; 3.7 becomes 3, giving -4; 4294967296.5 becomes 2 ** 32, which leaves 0 and gives -1.
  // NaN counts as 0.
  struct Case {
    Value in;
    std::int64_t out;
  } cases[] = {{Value::integer((std::int64_t(1) << 32) + 5), -6},
               {Value::integer(0), -1},
               {Value::integer(-1), 0},
               {number_from_f64(heap, 3.7), -4},
               {number_from_f64(heap, 4294967296.5), -1},
               {kNaN, -1}};
  for (const Case& c : cases) {
    Value r = c.in;
    ASSERT_TRUE(bitwise_not(heap, r));
    EXPECT_EQ(r, Value::integer(c.out)) << c.out;
  }
  // "1" could be converted to a number, but the shortcut leaves strings to the general path.
  Value s = string_from_text(heap, "1");
  EXPECT_FALSE(bitwise_not(heap, s));
  Value none;
  EXPECT_FALSE(bitwise_not(heap, none));
}

TEST_F(FastPathsTest, TrimsFreeEmptyVectorsAndCutOversizedOnes) {
  // Reserves before resizing, so the capacity is known exactly when the trim looks at it.
  auto vec = [](std::size_t length, std::size_t capacity) {
    MeterVec<Value> v;
    v.reserve_exact(capacity);
    v.resize(length, Value::integer(0));
    return v;
  };
  MeterVec<Value> stack = vec(10, 100);
  MeterVec<Value> small = vec(2, 12);
  MeterVec<Value> empty = vec(0, 30);
  vm_vectors_trim(stack, small, empty);
  // Ten values in room for 100 are cut to twice the length, 20. Two values in room for 12 are left
  // alone, and the empty vector gives up all its storage.
  EXPECT_EQ(stack.capacity(), 20u);
  EXPECT_EQ(stack.size(), 10u);
  EXPECT_EQ(small.capacity(), 12u);
  EXPECT_EQ(empty.capacity(), 0u);
}

TEST_F(FastPathsTest, CachedStoresWriteOnlyPlainSlotsOfTheCachedShape) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "x", Value::integer(1));
  PropertyKey x = key("x");
  CacheHandle cache = property_lookup_cache_for_key(a, x);
  // This lookup fills the cache entry; the store on the next line depends on it.
  property_lookup_with_cache(a, obj(o), x, cache);
  // The code 0 means that the value was stored, 1 that the entry records an absent key, and 2 that
  // the cache could not serve the store.
  EXPECT_EQ(cached_property_set(a, o, cache, Value::integer(5)), 0);
  EXPECT_EQ(ordinary_small_get_own(heap, obj(o), x), Value::integer(5));
  // A second object of the same shape hits the same entry.
  BaseIndex<ObjectRecord> twin = make();
  put(twin, "x", Value::integer(1));
  EXPECT_EQ(cached_property_set(a, twin, cache, Value::integer(6)), 0);
  // Another shape misses.
  put(o, "y", Value::integer(2));
  // Adding "y" moved o to a new shape, while the entry still describes the old one. An empty cache
  // handle gives the same answer.
  EXPECT_EQ(cached_property_set(a, o, cache, Value::integer(7)), 2);
  EXPECT_EQ(cached_property_set(a, o, CacheHandle(), Value::integer(7)), 2);

  // An absent entry needs the full store. Absent entries are recorded only
  // over private prototype walks, so the object has no prototype.
  BaseIndex<ObjectRecord> bare = make(Object::none());
  put(bare, "x", Value::integer(1));
  PropertyKey missing = key("missing");
  CacheHandle absent = property_lookup_cache_for_key(a, missing);
  property_lookup_cache_insert_absent(a, absent, shape(bare));
  // The answer differs from a miss: the shape matched, but there is no slot to write to.
  EXPECT_EQ(cached_property_set(a, bare, absent, Value::integer(1)), 1);

  // A read-only slot and an accessor's empty slot take the general path.
  BaseIndex<ObjectRecord> fixed = make();
  PropertyKey ro = key("ro");
  ASSERT_FALSE(property_storage_define(a, fixed, obj(fixed), ro, Value::integer(1), ElementDescriptor{4, Value(), Value()}));
  CacheHandle ro_cache = property_lookup_cache_for_key(a, ro);
  property_lookup_with_cache(a, obj(fixed), ro, ro_cache);
  EXPECT_EQ(cached_property_set(a, fixed, ro_cache, Value::integer(2)), 2);
  // The code alone would not show a stray write, so the slot is read back.
  EXPECT_EQ(ordinary_small_get_own(heap, obj(fixed), ro), Value::integer(1));

  BaseIndex<ObjectRecord> acc = make();
  PropertyKey g = key("g");
  Value getter = Value(create_native_function(a, test_returns_undefined, realm.realm));
  // The value slot is left empty and there is a getter but no setter. A store that looked at the
  // slot's position alone would overwrite the accessor.
  ASSERT_FALSE(property_storage_define(a, acc, obj(acc), g, Value(), ElementDescriptor{12, getter, Value()}));
  CacheHandle g_cache = property_lookup_cache_for_key(a, g);
  property_lookup_with_cache(a, obj(acc), g, g_cache);
  EXPECT_EQ(cached_property_set(a, acc, g_cache, Value::integer(2)), 2);
}

TEST_F(FastPathsTest, HasOwnPropertyAnswersForPrimitiveKeysOnOrdinaryObjects) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "a", Value::integer(1));
  put(o, "1", Value::integer(1));
  Value sym = heap.create_symbol(Value());
  ASSERT_FALSE(property_storage_define(a, o, obj(o), PropertyKey::from_value_unchecked(sym), Value::integer(1),
                                       ElementDescriptor{}));
  Value self = obj(o).value();
  // Passes one argument, the usual call shape. A length of zero is tried separately below.
  auto ask = [&](Value arg) { return has_own_property_fast(a, self, std::span<const Value>(&arg, 1)); };
  EXPECT_EQ(ask(string_from_text(heap, "a")), kTrue);
  EXPECT_EQ(ask(string_from_text(heap, "b")), kFalse);
  // The property was put under the text "1", and the integer 1 finds it because both become the
  // same property key.
  EXPECT_EQ(ask(Value::integer(1)), kTrue);
  EXPECT_EQ(ask(sym), kTrue);
  // Turning an object into a key can run script code, so the shortcut gives no answer.
  EXPECT_EQ(ask(self), std::nullopt);
  EXPECT_EQ(has_own_property_fast(a, self, {}), std::nullopt);
  EXPECT_EQ(has_own_property_fast(a, Value::integer(1), std::span<const Value>(&self, 1)), std::nullopt);
  // The target does have "a", but a proxy's handler may answer differently, so the shortcut must
  // not look through to the target.
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{obj(o), obj(make())}).raw());
  Value arg = string_from_text(heap, "a");
  EXPECT_EQ(has_own_property_fast(a, proxy.value(), std::span<const Value>(&arg, 1)), std::nullopt);
}

}  // namespace
}  // namespace kelvo::testing_support
