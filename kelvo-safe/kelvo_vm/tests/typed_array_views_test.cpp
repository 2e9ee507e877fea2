// Typed-array views over their buffers (length, bounds, valid indices, the
// view cache), the named element readers and writers, and the cached
// element load and store.
#include <cmath>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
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

  ASSERT_TRUE(typed_array_view_cached(a, fits, 0).has_value());
  record(fb).block.release();
  EXPECT_EQ(byte_length(fits), kDetachedByteLength);
  EXPECT_TRUE(is_typed_array_out_of_bounds(heap, fits, kDetachedByteLength));
  EXPECT_FALSE(is_valid_integer_index(heap, fits, 0));
  EXPECT_FALSE(typed_array_view_cached(a, fits, 0).has_value());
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

}  // namespace
}  // namespace kelvo::testing_support
