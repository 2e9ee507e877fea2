// Arrays (creation, the heap-limit test, length redefinition, defines past
// the end, template objects), primitive wrappers and the shared small
// operations.
#include <gtest/gtest.h>

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/primitive_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

// The helpers call the engine's internal methods directly, so a test can tell three outcomes
// apart: a thrown error, a refusal (a completion holding false) and success. The heap limit and
// the reported usage live on the shared agent and hooks, so a setting made in one loop holds for
// the rest of that test until it is changed.
class ArraysTest : public FullRealmTest {
 protected:
  Object array(std::uint64_t length = 0, std::uint64_t capacity = 0) {
    auto r = array_create(a, length, capacity);
    EXPECT_EQ(thrown(r), "ok");
    return Object::make(Tag::Array, r.value().handle());
  }
  // create_array_from_list hands back an array and not a completion, so a failed allocation does
  // not show here as a throw; the test of a list over the heap limit checks what happens instead.
  Object list(std::vector<Value> values) {
    return Object::make(Tag::Array, create_array_from_list(a, values).handle());
  }
  // Returns a copy of the vector's fields as they are now. Call it again after each change, since
  // an earlier result keeps the old length.
  ElementsVector elements(Object o) { return heap.get(BaseIndex<ArrayRecord>::from_raw(o.handle())).elements; }
  Completion<bool> define(Object o, const std::string& k, PropertyDescriptor d) {
    return object_internal_define_own_property(a, o, key(k), d);
  }
  // The descriptor carries a value and no attributes, so this asks for a new length and leaves the
  // writable flag as it was.
  Completion<bool> set_length(Object o, Value v) {
    PropertyDescriptor d;
    d.value = v;
    return define(o, "length", d);
  }
  // Arms the heap limit so that the test answers whether `bytes` more fit:
  // the usage the host reports leaves exactly `room` bytes.
  void limit_with_room(std::uint64_t room) {
    // Usage and retained bytes get the same figure, so both agree on the room left: with room
    // 32776 each is 9,967,224. The subtraction is unsigned, so room must not exceed the limit of
    // 10,000,000.
    a.heap_limit = 10'000'000;
    hooks.usage = a.heap_limit - room;
    a.retained_bytes = a.heap_limit - room;
    hooks.usage_calls = 0;
  }
};

// A slot takes 8 bytes, so 4097 slots need 4097 * 8 = 32776 bytes. Exactly that much room is
// enough and one byte less throws. At 4096 slots creation succeeds with no room at all, and the
// host is never asked for its usage.
TEST_F(ArraysTest, CreationTestsTheHeapOnlyAbove4096Slots) {
  struct Case {
    std::uint64_t capacity, room;
    int usage_calls;
    const char* outcome;
  } cases[] = {
      {4096, 0, 0, "ok"},
      {4097, 32776, 1, "ok"},
      {4097, 32775, 1, "3:Out of memory: allocation over the heap limit"},
  };
  for (const Case& c : cases) {
    // Rearming for each case also sets usage_calls back to 0, so the count checked below belongs
    // to this one creation.
    limit_with_room(c.room);
    EXPECT_EQ(thrown(array_create(a, c.capacity, c.capacity)), c.outcome) << c.capacity << " " << c.room;
    EXPECT_EQ(hooks.usage_calls, c.usage_calls) << c.capacity;
  }
  // Clears the limit left by the loop, so that the error below comes from the length alone: 2^32
  // is one more than the largest array length.
  a.heap_limit = 0;
  EXPECT_EQ(thrown(array_create(a, 1ull << 32, 0)), "3:invalid array length");
  // A prototype other than %Array.prototype% gives a backing object at once.
  Object plain = array(2, 2);
  EXPECT_TRUE(heap.get(BaseIndex<ArrayRecord>::from_raw(plain.handle())).backing.is_none());
  Object proto = object();
  auto sub = array_create(a, 0, 0, proto);
  Object s = Object::make(Tag::Array, sub.value().handle());
  EXPECT_EQ(object_internal_prototype(a, s), proto);
}

// Integral floats, negative zero and numeric strings are converted and accepted; fractions,
// negatives and 2^32 throw. The last column is the length afterwards, which for a refused value is
// still the 0 the array was created with.
TEST_F(ArraysTest, LengthValuesMustBeIntegersInRange) {
  struct Case {
    Value value;
    const char* outcome;
    std::uint32_t length;
  } cases[] = {
      {kNegativeZero, "ok", 0},
      {number_from_f64(heap, 5.0), "ok", 5},
      {number_from_f64(heap, 5.5), "3:invalid array length", 0},
      {Value::integer(-1), "3:invalid array length", 0},
      {Value::integer(1ll << 32), "3:invalid array length", 0},
      {str("3"), "ok", 3},
  };
  for (const Case& c : cases) {
    Object o = array();
    EXPECT_EQ(thrown(set_length(o, c.value)), c.outcome) << value_debug_format(c.value);
    EXPECT_EQ(elements(o).length, c.length);
  }
  Object o = array();
  // Length is not enumerable and not configurable, so asking for enumerable is refused with false
  // and not with a throw. An empty descriptor asks for no change and therefore succeeds.
  PropertyDescriptor enumerable;
  enumerable.enumerable = kFlagTrue;
  EXPECT_FALSE(define(o, "length", enumerable).value());
  EXPECT_TRUE(define(o, "length", PropertyDescriptor()).value());
}

// Shrinking deletes from the top down: 4 and 3 go, element 2 cannot be deleted, so the length ends
// at 2 + 1 = 3. The define then answers false, although part of the work was done.
TEST_F(ArraysTest, ShrinkingStopsAboveANonConfigurableElement) {
  Object o = list({Value::integer(0), Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4)});
  ASSERT_TRUE(define(o, "2", PropertyDescriptor::data(Value::integer(20), true, true, false)).value());
  auto r = set_length(o, Value::integer(0));
  ASSERT_EQ(thrown(r), "ok");
  EXPECT_FALSE(r.value());
  EXPECT_EQ(elements(o).length, 3u);
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"0", "1", "2", "length"}));
  // Growing again leaves the dropped slots holes.
  ASSERT_TRUE(set_length(o, Value::integer(5)).value());
  // Slots 3 and 4 held integers before the shrink. If it had merely lowered the length, those old
  // values would come back here as keys.
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"0", "1", "2", "length"}));
}

TEST_F(ArraysTest, DefiningPastTheEndLeavesHoles) {
  Object o = array();
  ASSERT_TRUE(define(o, "10", PropertyDescriptor::data(Value::integer(1), true, true, true)).value());
  // The new length is the index plus one, 10 + 1 = 11. Indices 0 to 9 are holes, which is why the
  // key list leaves them out.
  EXPECT_EQ(elements(o).length, 11u);
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"10", "length"}));
  // A non-writable length refuses new elements.
  PropertyDescriptor frozen;
  frozen.writable = kFlagFalse;
  ASSERT_TRUE(define(o, "length", frozen).value());
  // Index 11 equals the current length, so adding it would have to raise a length that may no
  // longer change. The plain define reports this as false; the call after it turns the same
  // refusal into an error naming the key.
  EXPECT_FALSE(define(o, "11", PropertyDescriptor::data(Value::integer(1), true, true, true)).value());
  EXPECT_EQ(thrown(create_data_property_or_throw(a, o, key("12"), Value::integer(1))),
            "6:Could not create property '12'.");
}

// Setting the length has the same threshold and the same 8 bytes a slot as creation: growing from
// 0 to 5000 needs 40000 bytes, so 40000 passes and 39999 throws.
TEST_F(ArraysTest, GrowingTheLengthTestsTheHeapBeyond4096NewSlots) {
  struct Case {
    std::int64_t length;
    std::uint64_t room;
    int usage_calls;
    const char* outcome;
  } cases[] = {
      {4096, 0, 0, "ok"},
      {5000, 40000, 1, "ok"},
      {5000, 39999, 1, "3:Out of memory: allocation over the heap limit"},
  };
  for (const Case& c : cases) {
    // A fresh array in each case makes the number of new slots equal to the requested length.
    Object o = array();
    limit_with_room(c.room);
    EXPECT_EQ(thrown(set_length(o, Value::integer(c.length))), c.outcome) << c.length << " " << c.room;
    EXPECT_EQ(hooks.usage_calls, c.usage_calls) << c.length;
  }
}

// At 8 bytes a slot, 4294967295 slots would take over 34 GB. The length is therefore allowed to
// run far ahead of the reserved storage, and code that walks the slots must not take the length as
// the number of slots present.
TEST_F(ArraysTest, TheLargestLengthReservesNothingAndListsNoKeys) {
  Object o = list({Value::integer(1)});
  a.heap_limit = 0;
  ASSERT_TRUE(set_length(o, Value::integer(4294967295ll)).value());
  EXPECT_EQ(elements(o).length, 4294967295u);
  EXPECT_LE(array_reserved_slots(heap, elements(o)), 4096u);
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"0", "length"}));
  // An element far out reserves its slot; the rest stay holes.
  ASSERT_TRUE(define(o, "70000", PropertyDescriptor::data(Value::integer(7), true, true, true)).value());
  EXPECT_EQ(get_value(o, "70000"), Value::integer(7));
  EXPECT_EQ(get_value(o, "69999"), Value::undefined());
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"0", "70000", "length"}));
}

// An array serving as a prototype: defining an element drops the index
// key's absent entries for the objects that inherit from it.
TEST_F(ArraysTest, ElementDefinesOnAPrototypeArrayDropAbsentEntries) {
  // One hole at index 0, with index 1 past the end. Neither key exists yet, so an absent entry is
  // true for both.
  Object arr = array(1);
  // Ends the chain at arr, so no other prototype can supply either key.
  ASSERT_TRUE(ordinary_set_prototype_of(a, arr, Object::none()));
  Object child = Object::make(Tag::Object, ordinary_object_create_empty(a, Object::none()).raw());
  ASSERT_TRUE(ordinary_set_prototype_of(a, child, arr));
  // Read after the prototype is set: the entries are stored and probed under this shape, so it
  // must be the one child has while it inherits from arr.
  ShapeWord child_shape = object_get_shape(a, child);
  CacheHandle zero = property_lookup_cache_for_key(a, PropertyKey::integer(0));
  CacheHandle one = property_lookup_cache_for_key(a, PropertyKey::integer(1));
  property_lookup_cache_insert_absent(a, zero, child_shape);
  property_lookup_cache_insert_absent(a, one, child_shape);
  // Shows that the entry was really there, without which the later check that it is gone would
  // prove nothing. A stale absent entry would hide the new element from child.
  ASSERT_TRUE(property_lookup_cache_probe(heap, zero, child_shape).found());
  PropertyDescriptor d = PropertyDescriptor::data(Value::integer(5), true, true, true);
  ASSERT_TRUE(object_internal_define_own_property(a, arr, PropertyKey::integer(0), d).value());
  EXPECT_FALSE(property_lookup_cache_probe(heap, zero, child_shape).found());
  EXPECT_TRUE(property_lookup_cache_probe(heap, one, child_shape).found());  // another key: kept
}

TEST_F(ArraysTest, ElementAttributesAndAccessors) {
  Object o = list({Value::integer(1)});
  ASSERT_TRUE(define(o, "0", PropertyDescriptor::data(Value::integer(1), false, true, false)).value());
  // A non-configurable, non-writable element refuses another value but not
  // the same one.
  EXPECT_FALSE(define(o, "0", PropertyDescriptor::data(Value::integer(2), false, true, false)).value());
  PropertyDescriptor same;
  same.value = Value::integer(1);
  EXPECT_TRUE(define(o, "0", same).value());
  // A setter-only accessor element reads as undefined.
  ASSERT_TRUE(define(o, "3", PropertyDescriptor::accessor(Value::undefined(), native(testing_support::test_returns_undefined).value(), true, true)).value());
  // With no getter to run, the try-get must answer at once and must not report a getter for the
  // caller to invoke. The element still exists, so "3" is listed as a key while holes 1 and 2 are
  // not.
  TryResult<TryGetResult> g = object_try_get(a, o, key("3"));
  ASSERT_EQ(g.kind(), TryResult<TryGetResult>::Kind::Answer);
  EXPECT_NE(g.value().kind, TryGetResult::Kind::Getter);
  EXPECT_EQ(get_value(o, "3"), Value::undefined());
  EXPECT_EQ(own_keys(o), (std::vector<std::string>{"0", "3", "length"}));
}

// With 5000 slots the list is large enough for the heap test, and usage is already twice the
// limit. Having no completion to throw through, the call returns an empty array, records the
// out-of-memory state and sets the countdown to 1, so the next charged step can end the script.
TEST_F(ArraysTest, CreateArrayFromListOverTheLimitEndsTheRun) {
  a.heap_limit = 1000;
  hooks.usage = 2000;
  a.retained_bytes = 2000;
  std::vector<Value> many(5000, Value::integer(1));
  Object o = list(many);
  EXPECT_EQ(elements(o).length, 0u);
  EXPECT_EQ(a.termination_state, TerminationState::OutOfMemory);
  EXPECT_EQ(a.step_countdown, 1u);
}

TEST_F(ArraysTest, TemplateObjectsAreFrozenWithAHiddenRaw) {
  Value cooked[2] = {str("a"), Value::undefined()};
  Value raw[2] = {str("a"), str("\\u")};
  Object t = Object::make(Tag::Array, create_template_object(a, cooked, raw).handle());
  Object r = Object::make(Tag::Array, get_value(t, "raw").handle());
  for (Object o : {t, r}) {
    EXPECT_FALSE(object_internal_extensible(a, o));
    EXPECT_FALSE(elements(o).length_writable);
    auto d = object_internal_get_own_property(a, o, key("1")).value();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->writable, kFlagFalse);
    EXPECT_EQ(d->enumerable, kFlagTrue);
    EXPECT_EQ(d->configurable, kFlagFalse);
  }
  EXPECT_EQ(text(get_value(r, "1")), "\\u");
  auto raw_property = object_internal_get_own_property(a, t, key("raw")).value();
  EXPECT_EQ(raw_property->enumerable, kFlagFalse);
  EXPECT_EQ(raw_property->writable, kFlagFalse);
  // The key list includes non-enumerable properties, so raw appears here although enumeration
  // would skip it.
  EXPECT_EQ(own_keys(t), (std::vector<std::string>{"0", "1", "length", "raw"}));
  EXPECT_FALSE(define(t, "2", PropertyDescriptor::data(Value::integer(1), true, true, true)).value());
}

// Indices covered by the string come first, then stored indices, then length, then names. Key 5
// lies past "ab" and is thus an ordinary stored property. A boolean wrapper has no length of its
// own.
TEST_F(ArraysTest, WrapperKeysPutTheStringFirstAndLengthBeforeNames) {
  Object ab = heap_push_primitive_object(heap, str("ab"));
  EXPECT_EQ(own_keys(ab), (std::vector<std::string>{"0", "1", "length"}));
  put(ab, "5", Value::integer(5));
  put(ab, "x", Value::integer(6));
  EXPECT_EQ(own_keys(ab), (std::vector<std::string>{"0", "1", "5", "length", "x"}));
  Object yes = heap_push_primitive_object(heap, kTrue);
  EXPECT_EQ(own_keys(yes), std::vector<std::string>{});
  put(yes, "p", Value::integer(1));
  EXPECT_EQ(own_keys(yes), std::vector<std::string>{"p"});
}

TEST_F(ArraysTest, PrimitiveBasesReadWithoutAWrapper) {
  // Compared again after the reads: an equal count shows that none of them allocated a wrapper
  // object.
  std::size_t wrappers = heap.primitive_objects.size();
  TryResult<TryGetResult> length = primitive_base_try_get(a, key("length"), str("abc"));
  ASSERT_EQ(length.kind(), TryResult<TryGetResult>::Kind::Answer);
  EXPECT_EQ(length.value().value, Value::integer(3));
  // Past the string: %String.prototype% answers (nothing here).
  EXPECT_EQ(primitive_base_try_get(a, key("7"), str("abc")).value().kind, TryGetResult::Kind::Unset);
  // A getter on %Number.prototype% is handed back, to be called with the
  // primitive itself as this.
  Object number_proto = realm_intrinsic_default_prototype(in(), PrototypeIntrinsicId::NumberPrototype);
  put_getter(number_proto, "twice", native(testing_support::test_returns_undefined));
  EXPECT_EQ(primitive_base_try_get(a, key("twice"), Value::integer(4)).value().kind, TryGetResult::Kind::Getter);
  EXPECT_EQ(heap.primitive_objects.size(), wrappers);
  auto private_read = primitive_base_try_get(a, PropertyKey::private_name(1), Value::integer(4));
  ASSERT_EQ(private_read.kind(), TryResult<TryGetResult>::Kind::Thrown);
  // The try result holds a bare error, so it is wrapped as a thrown completion for the helper to
  // format.
  EXPECT_EQ(thrown(Completion<Value>(Thrown{private_read.error()})),
            "6:can't access private field or method: object is not the right class");
  auto missing = primitive_base_try_get(a, key("x"), Value::undefined());
  EXPECT_EQ(thrown(Completion<Value>(Thrown{missing.error()})), "6:Cannot read property 'x' of undefined.");
}

TEST_F(ArraysTest, NumberToIntegerOrInfinitySaturates) {
  struct Case {
    double in;
    std::int64_t out;
  } cases[] = {
      {1e300, INT64_MAX - 1}, {-1e300, INT64_MIN + 1}, {INFINITY, INT64_MAX}, {-INFINITY, INT64_MIN},
      {NAN, 0},               {-0.0, 0},               {-2.7, -2},          {3.9, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_integer_or_infinity(heap, number_from_f64(heap, c.in)), c.out) << c.in;
}

// The second case is 2^60 and is cut down to 2^53 - 1, as is Infinity. Negative lengths become 0
// and 2.9 becomes 2.
TEST_F(ArraysTest, LengthOfArrayLikeClampsToTheLargestSafeInteger) {
  struct Case {
    Value length;
    std::uint64_t out;
  } cases[] = {
      {Value::integer(-5), 0},
      {number_from_f64(heap, 1152921504606846976.0), (1ull << 53) - 1},
      {str("3"), 3},
      {number_from_f64(heap, 2.9), 2},
      {number_from_f64(heap, INFINITY), (1ull << 53) - 1},
  };
  for (const Case& c : cases) {
    Object o = object();
    put(o, "length", c.length);
    auto r = length_of_array_like(a, o);
    ASSERT_FALSE(r.is_throw());
    EXPECT_EQ(r.value(), c.out) << value_debug_format(c.length);
  }
  EXPECT_EQ(length_of_array_like(a, list({kTrue, kFalse})).value(), 2u);
}

// The sign of the result is taken from the BigInt and k contributes its magnitude, so -3 gives -12
// for k = 4 and for k = -4 alike. A zero product has no sign.
TEST_F(ArraysTest, BigIntTimesASmallIntegerKeepsTheBigIntsSign) {
  using numerus::Sign;
  numerus::SignedBigInt minus_three = numerus::bigint_from_biguint(Sign::Minus, numerus::biguint_from_u64(3));
  struct Case {
    std::int64_t k;
    Sign sign;
    std::uint64_t magnitude;
  } cases[] = {{4, Sign::Minus, 12}, {-4, Sign::Minus, 12}, {0, Sign::NoSign, 0}};
  for (const Case& c : cases) {
    numerus::SignedBigInt p = bigint_mul_small(minus_three, c.k);
    EXPECT_EQ(p.sign, c.sign) << c.k;
    EXPECT_EQ(p.magnitude, numerus::biguint_from_u64(c.magnitude)) << c.k;
  }
  // INT64_MIN has no positive counterpart in int64, so its magnitude must be taken as unsigned. 2
  // * 2^63 = 2^64 is one past what a single 64-bit digit can hold, hence two digits.
  numerus::SignedBigInt big = bigint_mul_small(numerus::bigint_from_biguint(Sign::Plus, numerus::biguint_from_u64(2)), INT64_MIN);
  EXPECT_EQ(big.sign, Sign::Plus);
  EXPECT_EQ(big.magnitude.digits().size(), 2u);
}

TEST_F(ArraysTest, SetOrThrowNamesTheKeyOfAFrozenProperty) {
  Object o = object();
  // The arguments after the value are writable, enumerable and configurable, so k is read-only
  // here while the object itself stays extensible.
  ASSERT_TRUE(ordinary_define_own_property(a, o, key("k"), PropertyDescriptor::data(Value::integer(1), false, true, false)).value());
  EXPECT_EQ(thrown(set_or_throw(a, o, key("k"), Value::integer(2))), "6:Could not set property 'k'.");
}

}  // namespace
}  // namespace kelvo
