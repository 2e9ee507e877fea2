// Typed-array views over their buffers (length, bounds, valid indices, the
// view cache), the named element readers and writers, and the cached
// element load and store.
#include <cmath>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

class TypedArrayViewsTest : public FullRealmTest {
 protected:
  // A buffer of `length` bytes, resizable up to `max` when given.
  Object buffer(std::uint64_t length, std::optional<std::uint64_t> max = std::nullopt) {
    auto block = array_buffer_allocate(a, max.value_or(length));
    EXPECT_FALSE(block.is_throw());
    DataBlock data = std::move(block).value();
    data_block_resize(data, length);
    return heap_create_array_buffer(heap, ArrayBufferRecord{std::move(data), max.value_or(kArrayBufferFixedLength), BackingSlot()});
  }
  ArrayBufferRecord& record(Object b) { return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(b.handle())); }
  Object view(Tag tag, Object b, std::uint64_t offset, std::optional<std::uint64_t> length) {
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, b, offset, length);
    return t;
  }
  std::uint64_t byte_length(Object t) { return array_buffer_byte_length(heap, typed_array_buffer(heap, t)); }
};

// Lengths and bounds as the buffer shrinks, fixed views at the edge of the
// buffer, and a detached buffer.
TEST_F(TypedArrayViewsTest, LengthAndBoundsFollowTheBuffer) {
  Object rb = buffer(10, 10);
  Object tracking = view(Tag::Uint16Array, rb, 4, std::nullopt);
  EXPECT_FALSE(is_typed_array_out_of_bounds(heap, tracking, byte_length(tracking)));
  EXPECT_EQ(typed_array_length(heap, tracking, byte_length(tracking)), 3u);
  data_block_resize(record(rb).block, 4);
  EXPECT_FALSE(is_typed_array_out_of_bounds(heap, tracking, byte_length(tracking)));
  EXPECT_EQ(typed_array_length(heap, tracking, byte_length(tracking)), 0u);
  data_block_resize(record(rb).block, 3);
  EXPECT_TRUE(is_typed_array_out_of_bounds(heap, tracking, byte_length(tracking)));

  Object fb = buffer(24);
  Object past = view(Tag::Int32Array, fb, 12, 4);
  Object fits = view(Tag::Int32Array, fb, 8, 4);
  EXPECT_TRUE(is_typed_array_out_of_bounds(heap, past, 24));
  EXPECT_FALSE(is_typed_array_out_of_bounds(heap, fits, 24));
  EXPECT_TRUE(is_valid_integer_index(heap, fits, 3));
  EXPECT_FALSE(is_valid_integer_index(heap, fits, 4));
  EXPECT_FALSE(is_valid_integer_index(heap, fits, -1));
  EXPECT_FALSE(is_valid_integer_index(heap, past, 0));
  // The per-size form answers the same and leaves the view cache alone.
  TypedArrayViewSlot& slot = a.typed_array_view_cache[(fits.handle() - 1) % 4];
  slot = TypedArrayViewSlot{};
  EXPECT_TRUE(typed_array_is_valid_integer_index_4(a, fits, 3));
  EXPECT_FALSE(typed_array_is_valid_integer_index_4(a, fits, 4));
  EXPECT_FALSE(typed_array_is_valid_integer_index_4(a, fits, -1));
  EXPECT_FALSE(typed_array_is_valid_integer_index_4(a, past, 0));
  EXPECT_FALSE(typed_array_is_valid_integer_index_2(a, tracking, 0));
  EXPECT_EQ(slot.typed_array, 0u);

  ASSERT_TRUE(typed_array_view_cached_twin(a, fits, 0).has_value());
  record(fb).block.release();
  EXPECT_EQ(byte_length(fits), kDetachedByteLength);
  EXPECT_TRUE(is_typed_array_out_of_bounds(heap, fits, kDetachedByteLength));
  EXPECT_FALSE(is_valid_integer_index(heap, fits, 0));
  EXPECT_FALSE(typed_array_view_cached_twin(a, fits, 0).has_value());
}

// The named readers and writers go through the view: a valid index reads
// and writes with the kind's conversion; past the length, with the top bit
// set or after the buffer shrank below the element, nothing is read or
// written. The 64-bit writers work on byte indices with a byte order.
TEST_F(TypedArrayViewsTest, NamedElementReadersAndWriters) {
  auto h = [](Object t) { return BaseIndex<TypedArrayRecord>::from_raw(t.handle()); };
  Object b = buffer(16, 16);
  Object i8 = view(Tag::Int8Array, b, 0, 4);
  int8_array_set_element(h(i8), a, 1, Value::integer(200));
  EXPECT_EQ(int8_array_get_element(h(i8), a, 1), Value::integer(-56));
  int8_array_set_element(h(i8), a, 4, Value::integer(1));
  EXPECT_EQ(record(b).bytes()[4], 0);
  EXPECT_EQ(int8_array_get_element(h(i8), a, 4), std::nullopt);
  EXPECT_EQ(int8_array_get_element(h(i8), a, std::uint64_t(1) << 63), std::nullopt);

  Object clamped = view(Tag::Uint8ClampedArray, b, 4, 2);
  uint8_clamped_array_set_element(h(clamped), a, 0, Value::integer(300));
  uint8_clamped_array_set_element(h(clamped), a, 1, number_from_f64(heap, 2.5));
  EXPECT_EQ(uint8_array_get_element(h(clamped), a, 0), Value::integer(255));
  EXPECT_EQ(typed_array_get_element(a, clamped, 1), Value::integer(2));

  Object u16 = view(Tag::Uint16Array, b, 6, std::nullopt);
  uint16_array_set_element(h(u16), a, 0, Value::integer(-1));
  EXPECT_EQ(uint16_array_get_element(h(u16), a, 0), Value::integer(0xFFFF));
  Object f32 = view(Tag::Float32Array, b, 12, 1);
  float32_array_set_element(h(f32), a, 0, number_from_f64(heap, 16777217.0));
  EXPECT_EQ(float32_array_get_element(h(f32), a, 0), Value::integer(16777216));
  float32_array_set_element(h(f32), a, 0, number_from_f64(heap, 0.1));
  data_block_resize(record(b).block, 14);
  float32_array_set_element(h(f32), a, 0, Value::integer(1));
  EXPECT_EQ(float32_array_get_element(h(f32), a, 0), std::nullopt);
  EXPECT_EQ(record(b).bytes()[12], 0xCD);
  EXPECT_EQ(record(b).bytes()[13], 0xCC);
  EXPECT_EQ(uint16_array_get_element(h(u16), a, 3), Value::integer(0xCCCD));
  EXPECT_EQ(uint16_array_get_element(h(u16), a, 4), std::nullopt);

  Object big = buffer(16);
  bigint64_array_set_element(a, big, 0, Value::small_bigint(0x0102), std::nullopt);
  biguint64_array_set_element(a, big, 8, Value::small_bigint(-1), false);
  const std::uint8_t little[8] = {2, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(record(big).bytes(), little, 8), 0);
  bigint64_array_set_element(a, big, 8, Value::small_bigint(0x0102), false);
  const std::uint8_t reversed[8] = {0, 0, 0, 0, 0, 0, 1, 2};
  EXPECT_EQ(std::memcmp(record(big).bytes() + 8, reversed, 8), 0);
  // Eight bytes that do not fit are dropped.
  bigint64_array_set_element(a, big, 9, Value::small_bigint(-1), std::nullopt);
  EXPECT_EQ(record(big).bytes()[15], 2);
  Object i64 = view(Tag::BigInt64Array, big, 0, 1);
  EXPECT_EQ(bigint64_array_get_element(h(i64), a, 0), Value::small_bigint(0x0102));
  EXPECT_EQ(bigint64_array_get_element(h(i64), a, 1), std::nullopt);
}

// Handles 4 apart share a cache slot and evict each other but both read
// right; a collection makes every slot stale.
TEST_F(TypedArrayViewsTest, ViewCacheSlotsAreSharedAndGoStale) {
  Object b = buffer(16);
  for (int i = 0; i < 16; ++i) record(b).bytes()[i] = static_cast<std::uint8_t>(i);
  Object first = view(Tag::Uint8Array, b, 0, std::nullopt);
  for (int i = 0; i < 3; ++i) (void)heap_create_typed_array(heap, Tag::Uint8Array);
  Object fifth = view(Tag::Uint8Array, b, 8, std::nullopt);
  ASSERT_EQ(fifth.handle() - first.handle(), 4u);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(typed_array_cached_element_load(a, first, 1), Value::integer(1));
    EXPECT_EQ(a.typed_array_view_cache[0].typed_array, first.handle());
    EXPECT_EQ(typed_array_cached_element_load(a, fifth, 1), Value::integer(9));
    EXPECT_EQ(a.typed_array_view_cache[0].typed_array, fifth.handle());
  }
  TypedArrayViewSlot& slot = a.typed_array_view_cache[0];
  slot.length = 99;  // a stale slot must not be believed
  ++a.collection_count;
  EXPECT_FALSE(typed_array_cached_element_load(a, fifth, 20).has_value());
  EXPECT_EQ(slot.collection_count, a.collection_count);
  EXPECT_EQ(slot.length, 8u);
}

// The fast store's conversions per element type, and what it leaves to the
// general path.
TEST_F(TypedArrayViewsTest, CachedStoresConvertPerElementType) {
  struct Case {
    Tag tag;
    Value value;
    bool handled;
    std::uint64_t stored;
  };
  const Case cases[] = {
      {Tag::Uint8ClampedArray, Value::integer(300), true, 255},
      {Tag::Uint8ClampedArray, Value::integer(-5), true, 0},
      {Tag::Uint8ClampedArray, number_from_f64(heap, 2.5), true, 2},
      {Tag::Uint8ClampedArray, number_from_f64(heap, 3.5), true, 4},
      {Tag::Uint8ClampedArray, number_from_f64(heap, NAN), true, 0},
      {Tag::Uint8Array, Value::integer(300), true, 44},
      {Tag::Int8Array, Value::integer(300), true, 44},
      {Tag::Uint16Array, Value::integer(-1), true, 65535},
      {Tag::Int32Array, Value::integer(-2), true, 0xFFFFFFFEu},
      {Tag::Int32Array, number_from_f64(heap, 1.5), false, 0},
      {Tag::BigInt64Array, Value::integer(1), false, 0},
      {Tag::Uint8Array, Value::undefined(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tag));
    Object b = buffer(8);
    Object t = view(c.tag, b, 0, std::nullopt);
    EXPECT_EQ(typed_array_cached_element_store(a, t, 0, c.value), c.handled);
    std::uint64_t stored = 0;
    std::memcpy(&stored, record(b).bytes(), typed_array_element_size(c.tag));
    EXPECT_EQ(stored, c.stored);
  }
  Object t = view(Tag::Uint8Array, buffer(2), 0, std::nullopt);
  EXPECT_FALSE(typed_array_cached_element_store(a, t, 2, Value::integer(1)));
}

// Float64 loads give an Integer for integral values, a float for -0 and
// fractions; BigInt kinds read through the general path.
TEST_F(TypedArrayViewsTest, LoadsGiveTheValueLayersNumbers) {
  Object b = buffer(24);
  Object t = view(Tag::Float64Array, b, 0, std::nullopt);
  const double xs[] = {3.0, -0.0, 0.1};
  std::memcpy(record(b).bytes(), xs, sizeof xs);
  EXPECT_EQ(typed_array_cached_element_load(a, t, 0), Value::integer(3));
  auto negative_zero = typed_array_cached_element_load(a, t, 1);
  ASSERT_TRUE(negative_zero && negative_zero->tag() != Tag::Integer);
  EXPECT_TRUE(std::signbit(number_to_f64(heap, *negative_zero)));
  auto fraction = typed_array_cached_element_load(a, t, 2);
  ASSERT_TRUE(fraction && fraction->tag() != Tag::Integer);
  EXPECT_EQ(number_to_f64(heap, *fraction), 0.1);
  EXPECT_FALSE(typed_array_cached_element_load(a, t, 3).has_value());

  Object big = view(Tag::BigUint64Array, b, 0, 1);
  std::memset(record(b).bytes(), 0xFF, 8);
  auto cached = typed_array_cached_element_load(a, big, 0);
  ASSERT_TRUE(cached && cached->is_bigint());
  auto v = typed_array_get_element(a, big, 0);
  ASSERT_TRUE(v && v->is_bigint());
  EXPECT_EQ(bigint_value(heap, *v), bigint_value(heap, *cached));
  EXPECT_FALSE(typed_array_get_element(a, big, 1).has_value());
  EXPECT_FALSE(typed_array_get_element(a, big, -1).has_value());
}

using TryGetMember = TryResult<TryGetResult> (*)(Agent&, Object, PropertyKey, CacheHandle);
using TrySetMember = TryResult<SetOutcome> (*)(Agent&, Object, PropertyKey, Value, Value, CacheHandle);

// The named [[Get]] and [[Set]] members without user code, one row per
// kind over a fixed view of four elements: an element index (Integer or
// canonical numeric string) reads and writes the element; an invalid one
// ("-0", "1.5", 4, -1) writes nothing, defines nothing and never reads the
// prototype's property of that name; an object value cannot be answered
// before anything is converted; a Symbol throws even past the length; a
// named key lives on the backing object; another receiver gets the set
// only for a valid index.
TEST_F(TypedArrayViewsTest, NamedTryGetAndSetMembers) {
  struct Row {
    Tag kind;
    TryGetMember get;
    TrySetMember set;
    const char* symbol_error;
  };
  const char* kNumberSymbol = "6:cannot convert symbol to number";
  const char* kBigIntSymbol = "6:Cannot convert Symbol to BigInt";
  const Row rows[] = {
      {Tag::Int8Array, &int8_array_try_get, &typed_array_set_element_int8, kNumberSymbol},
      {Tag::Uint8Array, &uint8_array_try_get, &typed_array_set_element_uint8, kNumberSymbol},
      {Tag::Uint8ClampedArray, &uint8_clamped_array_try_get, &typed_array_set_element_uint8_clamped, kNumberSymbol},
      {Tag::Int16Array, &int16_array_try_get, &typed_array_set_element_int16, kNumberSymbol},
      {Tag::Uint16Array, &uint16_array_try_get, &typed_array_set_element_uint16, kNumberSymbol},
      {Tag::Int32Array, &int32_array_try_get, &typed_array_set_element_int32, kNumberSymbol},
      {Tag::Uint32Array, &uint32_array_try_get, &typed_array_set_element_uint32, kNumberSymbol},
      {Tag::BigInt64Array, &bigint64_array_try_get, &typed_array_set_element_bigint64, kBigIntSymbol},
      {Tag::BigUint64Array, &biguint64_array_try_get, &typed_array_set_element_biguint64, kBigIntSymbol},
      {Tag::Float32Array, &float32_array_try_get, &typed_array_set_element_float32, kNumberSymbol},
      {Tag::Float64Array, &float64_array_try_get, &typed_array_set_element_float64, kNumberSymbol},
  };
  auto error_of = [&](Value e) { return thrown(Completion<Value>(Thrown{e})); };
  const Value symbol = Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Species));
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    const bool big = typed_array_holds_bigints(row.kind);
    const std::uint32_t size = typed_array_element_size(row.kind);
    Object b = buffer(4 * size);
    Object t = view(row.kind, b, 0, 4);
    Object prototype = object_internal_prototype(a, t);
    put(prototype, "1.5", Value::integer(7));
    put(prototype, "4", Value::integer(7));
    const Value five = big ? Value::small_bigint(5) : Value::integer(5);
    auto set = [&](PropertyKey k, Value v, Value receiver) { return row.set(a, t, k, v, receiver, CacheHandle()); };
    auto get = [&](PropertyKey k) { return row.get(a, t, k, CacheHandle()); };
    auto done = [](const TryResult<SetOutcome>& r) {
      return r.kind() == TryResult<SetOutcome>::Kind::Answer && r.value().kind == SetOutcome::Kind::Done;
    };

    EXPECT_TRUE(done(set(PropertyKey::integer(1), five, t.value())));
    TryResult<TryGetResult> one = get(key("1"));
    ASSERT_EQ(one.kind(), TryResult<TryGetResult>::Kind::Answer);
    EXPECT_EQ(one.value().kind, TryGetResult::Kind::Value);
    EXPECT_EQ(one.value().value, five);
    EXPECT_TRUE(done(set(key("2"), big ? Value::boolean(true) : str("3"), t.value())));
    EXPECT_EQ(get(PropertyKey::integer(2)).value().value, big ? Value::small_bigint(1) : Value::integer(3));

    // Invalid indices: written nowhere, read as not found.
    std::vector<std::uint8_t> before(record(b).bytes(), record(b).bytes() + 4 * size);
    for (const char* k : {"-0", "1.5", "4", "-1", "NaN"}) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(done(set(key(k), five, t.value())));
      TryResult<TryGetResult> r = get(key(k));
      ASSERT_EQ(r.kind(), TryResult<TryGetResult>::Kind::Answer);
      EXPECT_EQ(r.value().kind, TryGetResult::Kind::Unset);
    }
    EXPECT_EQ(own_keys(t), (std::vector<std::string>{"0", "1", "2", "3"}));

    // An object value converts nothing; a Symbol throws, also past the end.
    EXPECT_EQ(set(PropertyKey::integer(0), object().value(), t.value()).kind(), TryResult<SetOutcome>::Kind::CannotAnswer);
    for (std::int64_t index : {0, 10}) {
      TryResult<SetOutcome> r = set(PropertyKey::integer(index), symbol, t.value());
      ASSERT_EQ(r.kind(), TryResult<SetOutcome>::Kind::Thrown);
      EXPECT_EQ(error_of(r.error()), row.symbol_error);
    }
    if (big) {
      TryResult<SetOutcome> number = set(PropertyKey::integer(0), Value::integer(1), t.value());
      ASSERT_EQ(number.kind(), TryResult<SetOutcome>::Kind::Thrown);
      EXPECT_EQ(error_of(number.error()), "6:Cannot convert Number to BigInt");
      TryResult<SetOutcome> undef = set(PropertyKey::integer(0), Value::undefined(), t.value());
      ASSERT_EQ(undef.kind(), TryResult<SetOutcome>::Kind::Thrown);
      EXPECT_EQ(error_of(undef.error()), "6:Invalid primitive 'undefined'");
      EXPECT_TRUE(done(set(PropertyKey::integer(3), str("12"), t.value())));
      EXPECT_EQ(get(PropertyKey::integer(3)).value().value, Value::small_bigint(12));
      std::copy(record(b).bytes(), record(b).bytes() + 4 * size, before.begin());
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), record(b).bytes()));

    // A named key is an ordinary property of the backing object.
    EXPECT_TRUE(done(set(key("foo"), Value::integer(9), t.value())));
    EXPECT_EQ(get(key("foo")).value().value, Value::integer(9));
    EXPECT_EQ(get(key("bar")).value().kind, TryGetResult::Kind::Unset);

    // Another receiver: nothing for an invalid index, the receiver's own
    // property for a valid one, false for a primitive receiver.
    Object other = object();
    EXPECT_TRUE(done(set(PropertyKey::integer(10), five, other.value())));
    EXPECT_TRUE(own_keys(other).empty());
    EXPECT_TRUE(done(set(PropertyKey::integer(1), Value::integer(8), other.value())));
    EXPECT_EQ(get_value(other, "1"), Value::integer(8));
    EXPECT_EQ(get(PropertyKey::integer(1)).value().value, five);
    TryResult<SetOutcome> primitive = set(PropertyKey::integer(1), five, Value::integer(5));
    ASSERT_EQ(primitive.kind(), TryResult<SetOutcome>::Kind::Answer);
    EXPECT_EQ(primitive.value().kind, SetOutcome::Kind::Unwritable);
  }
}

// The 4-byte lookup serves two typed arrays that share a cache slot in
// turn, follows a resize of their buffer and misses once after a
// collection, always giving each array its own element positions.
TEST_F(TypedArrayViewsTest, TwinLookupAlternatesResizesAndCollects) {
  RootScope scope(a);
  Object b = buffer(32, 64);
  Object first = view(Tag::Int32Array, b, 0, std::nullopt);
  for (int i = 0; i < 3; ++i) (void)view(Tag::Int32Array, b, 0, 1);
  Object fifth = view(Tag::Uint32Array, b, 8, 4);
  ASSERT_EQ(fifth.handle() - first.handle(), 4u);
  auto position = [&](Object t, std::uint64_t i) -> std::optional<std::uint64_t> {
    auto place = typed_array_view_cached_twin(a, t, i);
    if (!place) return std::nullopt;
    EXPECT_EQ(place->buffer, typed_array_buffer(heap, t));
    return place->byte_position;
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(position(first, 7), 28u);
    EXPECT_EQ(position(first, 8), std::nullopt);
    EXPECT_EQ(position(fifth, 3), 20u);
    EXPECT_EQ(position(fifth, 4), std::nullopt);
  }
  EXPECT_EQ(position(first, std::uint64_t(1) << 63), std::nullopt);

  // The length-tracking view follows the buffer; the fixed one goes out of
  // bounds below its end and comes back.
  data_block_resize(record(b).block, 20);
  EXPECT_EQ(position(first, 4), 16u);
  EXPECT_EQ(position(first, 5), std::nullopt);
  EXPECT_EQ(position(fifth, 0), std::nullopt);
  data_block_resize(record(b).block, 48);
  EXPECT_EQ(position(fifth, 0), 8u);
  EXPECT_EQ(position(first, 11), 44u);

  ScopedIndex first_root = scoped_root_object(a, first);
  ScopedIndex fifth_root = scoped_root_object(a, fifth);
  for (int i = 0; i < 4; ++i) (void)object();  // garbage the collection drops
  std::uint64_t count = a.collection_count;
  gc_collect(a);
  ASSERT_GT(a.collection_count, count);
  first = scoped_object_get(a, first_root);
  fifth = scoped_object_get(a, fifth_root);
  EXPECT_EQ(position(fifth, 3), 20u);
  EXPECT_EQ(a.typed_array_view_cache[(fifth.handle() - 1) % 4].collection_count, a.collection_count);
  EXPECT_EQ(position(first, 11), 44u);
  EXPECT_EQ(position(first, 12), std::nullopt);
}

}  // namespace
}  // namespace kelvo::testing_support
