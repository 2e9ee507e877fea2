// Array buffers and DataViews below the script surface: block allocation
// with its limits and accounting, the element conversions of every kind in
// both directions, the modular integer of the writers, and the DataView
// record's side-table markers.
#include <bit>
#include <cmath>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
#include "platform/heap/process_heap.h"

namespace kelvo::testing_support {
namespace {

// A process heap that counts the plain (not zero-filled) requests of one
// payload size and can refuse them; everything else goes to the system.
struct TrialHeap {
  static inline std::size_t payload = 0;
  static inline int trials = 0;
  static inline bool refuse = false;
  static void* alloc(platform::ProcessHeap* h, bool zeroed, std::size_t size) {
    if (!zeroed && size == payload + 16) {
      ++trials;
      if (refuse) return nullptr;
    }
    return platform::system_process_heap().heap_alloc(h, zeroed, size);
  }
  static constexpr platform::ProcessHeapApi kApi = {
      [] { return platform::system_process_heap().get_process_heap(); }, alloc,
      [](platform::ProcessHeap* h, void* b, std::size_t size) { return platform::system_process_heap().heap_realloc(h, b, size); },
      [](platform::ProcessHeap* h, void* b) { return platform::system_process_heap().heap_free(h, b); }};
};

class BuffersTest : public FullRealmTest {
 protected:
  // The bytes the kind's writer stores for `v`, little-endian, as a number.
  std::uint64_t stored(Tag kind, Value v) {
    std::uint8_t bytes[8] = {};
    typed_array_element_to_bytes(heap, kind, bytes, v);
    std::uint64_t out = 0;
    std::memcpy(&out, bytes, 8);
    return out;
  }
  Value read(Tag kind, std::uint64_t bits) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, &bits, 8);
    return typed_array_element_from_bytes(heap, kind, bytes);
  }
  Value f64(double d) { return number_from_f64(heap, d); }
  // A heap BigInt of the two digits (low first), negated when asked.
  Value big(std::uint64_t low, std::uint64_t high, bool negative = false) {
    numerus::Digit d[2] = {low, high};
    numerus::SignedBigInt b = numerus::bigint_from_slice(numerus::DigitSlice(d, high == 0 ? 1 : 2));
    if (negative) b.sign = numerus::Sign::Minus;
    return bigint_into_value(heap, std::move(b));
  }
};

// The size and heap-limit tests come first, the length is counted as
// external bytes, and an empty block is present but owns nothing.
TEST_F(BuffersTest, AllocationLimitsAndAccounting) {
  std::uint64_t before = heap.external_bytes;
  auto empty = array_buffer_allocate(a, 0);
  ASSERT_FALSE(empty.is_throw());
  EXPECT_NE(empty.value().data(), nullptr);
  EXPECT_EQ(empty.value().byte_length(), 0u);
  EXPECT_EQ(heap.external_bytes, before);
  auto some = array_buffer_allocate(a, 64);
  ASSERT_FALSE(some.is_throw());
  EXPECT_EQ(heap.external_bytes, before + 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(some.value().data()[i], 0);

  EXPECT_EQ(thrown(array_buffer_allocate(a, 0x80000001ull)), "3:Allocation too large");
  // Exactly 2^31 bytes passes the size test; the heap limit refuses it.
  a.heap_limit = 1 << 20;
  EXPECT_EQ(thrown(array_buffer_allocate(a, 0x80000000ull)), "3:Out of memory: allocation over the heap limit");
  a.heap_limit = 0;
}

// Blocks above exactly 1 MiB are tried first as a plain allocation; a
// refused trial is the RangeError and hands out no block. A scratch block
// takes exactly one plain request, small or large, and a refusal of it is
// the same RangeError; both count the length the same way.
TEST_F(BuffersTest, LargeBlocksAreTriedFirst) {
  const platform::ProcessHeapApi* saved = platform::set_process_heap_api(&TrialHeap::kApi);
  constexpr const char* kRefused = "3:Failed to allocate ArrayBuffer";
  struct Case {
    bool scratch;
    std::uint64_t length;
    bool refuse;
    int trials;
    const char* error;
  } cases[] = {{false, 0x100000, false, 0, nullptr}, {false, 0x100001, false, 1, nullptr},
               {false, 0x100001, true, 1, kRefused},    {true, 64, false, 1, nullptr},
               {true, 0x100001, false, 1, nullptr},     {true, 64, true, 1, kRefused},
               {true, 0x100001, true, 1, kRefused}};
  for (const Case& c : cases) {
    TrialHeap::payload = c.length;
    TrialHeap::trials = 0;
    TrialHeap::refuse = c.refuse;
    std::uint64_t before = heap.external_bytes;
    auto r = c.scratch ? array_buffer_allocate_scratch(a, c.length) : array_buffer_allocate(a, c.length);
    EXPECT_EQ(TrialHeap::trials, c.trials) << c.length << " scratch " << c.scratch;
    if (c.error) {
      // The length is counted before the trial (the error adds its own).
      EXPECT_GE(heap.external_bytes, before + c.length);
      EXPECT_EQ(thrown(r), c.error);
    } else {
      EXPECT_EQ(heap.external_bytes, before + c.length);
      ASSERT_FALSE(r.is_throw());
      EXPECT_EQ(r.value().byte_length(), c.length);
    }
  }
  TrialHeap::payload = 0;
  TrialHeap::refuse = false;
  platform::set_process_heap_api(saved);

  // The scratch block's size and heap-limit tests are the plain block's.
  auto empty = array_buffer_allocate_scratch(a, 0);
  ASSERT_FALSE(empty.is_throw());
  EXPECT_NE(empty.value().data(), nullptr);
  EXPECT_EQ(thrown(array_buffer_allocate_scratch(a, 0x80000001ull)), "3:Allocation too large");
  a.heap_limit = 1 << 20;
  EXPECT_EQ(thrown(array_buffer_allocate_scratch(a, 0x80000000ull)), "3:Out of memory: allocation over the heap limit");
  a.heap_limit = 0;
}

// A resizable buffer is allocated and charged at its maximum once, then
// holds only its byte length; growth is charged and zero-filled, shrinking
// credits nothing back, and the collector's estimate follows the length.
TEST_F(BuffersTest, ResizableBuffersHoldTheirLengthOnly) {
  Object options = object();
  put(options, "maxByteLength", Value::integer(4096));
  Value arguments[2] = {Value::integer(8), options.value()};
  const RealmIntrinsics& in = realm_intrinsics(a, realm);
  Object ctor = intrinsic_function(in, IntrinsicFunction::ArrayBuffer);
  std::uint64_t before = heap.external_bytes;
  auto made = behaviours::ArrayBuffer_constructor(a, Value::undefined(), ArgumentsList(arguments, 2), ctor);
  ASSERT_FALSE(made.is_throw());
  Object buffer = Object::make(Tag::ArrayBuffer, made.value().handle());
  auto record = [&]() -> ArrayBufferRecord& { return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(buffer.handle())); };
  EXPECT_EQ(heap.external_bytes, before + 4096);
  EXPECT_EQ(record().byte_length(), 8u);
  EXPECT_EQ(record().max_byte_length, 4096u);
  EXPECT_EQ(estimate_extra(record()), 8u);
  std::memset(record().bytes(), 7, 8);

  auto resize = [&](std::int64_t n) {
    Value length[1] = {Value::integer(n)};
    return behaviours::ArrayBuffer_prototype_resize(a, buffer.value(), ArgumentsList(length, 1));
  };
  ASSERT_FALSE(resize(1000).is_throw());
  EXPECT_EQ(heap.external_bytes, before + 4096 + 992);
  EXPECT_EQ(record().byte_length(), 1000u);
  EXPECT_EQ(record().bytes()[7], 7);
  for (int i = 8; i < 1000; ++i) ASSERT_EQ(record().bytes()[i], 0) << i;
  ASSERT_FALSE(resize(4).is_throw());
  EXPECT_EQ(heap.external_bytes, before + 4096 + 992);
  EXPECT_EQ(estimate_extra(record()), 4u);
  ASSERT_FALSE(resize(0).is_throw());
  EXPECT_FALSE(record().detached());
  ASSERT_FALSE(resize(16).is_throw());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(record().bytes()[i], 0) << i;
  EXPECT_EQ(thrown(resize(4097)), "3:Attempted to resize beyond ArrayBuffer maxByteLength");
  EXPECT_EQ(record().byte_length(), 16u);
}

// The writers' conversions of every integer kind, the clamped kind and the
// floats; infinities and NaN store 0 in every integer kind.
TEST_F(BuffersTest, WritersConvertAsNumericToRawBytes) {
  struct Case {
    Tag kind;
    double value;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {Tag::Int32Array, 9007199254740994.0, 2},
      {Tag::Uint16Array, -1, 0xFFFF},
      {Tag::Uint8Array, 1e20, 0},
      {Tag::Int8Array, -129, 127},
      {Tag::Int16Array, 384, 384},
      {Tag::Int16Array, 32768 + 384, 0x8180},
      {Tag::Uint32Array, 4294967297.5, 1},
      {Tag::Int32Array, -1.9, 0xFFFFFFFF},
      {Tag::Uint32Array, 9223372039002259456.0, 0x80000000},   // 2^63 + 2^31
      {Tag::Uint32Array, -9223372039002259456.0, 0x80000000},  // -(2^63 + 2^31)
      {Tag::Uint8ClampedArray, 2.5, 2},
      {Tag::Uint8ClampedArray, 3.5, 4},
      {Tag::Uint8ClampedArray, 254.5, 254},
      {Tag::Uint8ClampedArray, 255.5, 255},
      {Tag::Uint8ClampedArray, -0.5, 0},
      {Tag::Uint8ClampedArray, NAN, 0},
      {Tag::Float32Array, 16777217, 0x4B800000},
      {Tag::Float32Array, 1e40, 0x7F800000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored(c.kind, f64(c.value)), c.bits) << static_cast<int>(c.kind) << " " << c.value;
  }
  for (Tag kind : {Tag::Int8Array, Tag::Uint8Array, Tag::Int16Array, Tag::Uint16Array, Tag::Int32Array, Tag::Uint32Array}) {
    EXPECT_EQ(stored(kind, f64(INFINITY)), 0u);
    EXPECT_EQ(stored(kind, f64(-INFINITY)), 0u);
    EXPECT_EQ(stored(kind, f64(NAN)), 0u);
  }
  EXPECT_EQ(stored(Tag::Uint8ClampedArray, Value::integer(300)), 255u);
  EXPECT_EQ(stored(Tag::Uint8ClampedArray, Value::integer(-5)), 0u);
  EXPECT_EQ(stored(Tag::Float64Array, Value::integer(3)), std::bit_cast<std::uint64_t>(3.0));
  EXPECT_EQ(stored(Tag::BigInt64Array, big(1, 1)), 1u);
  EXPECT_EQ(stored(Tag::BigUint64Array, Value::small_bigint(-1)), ~std::uint64_t(0));
  EXPECT_EQ(stored(Tag::BigInt64Array, big(5, 0, true)), std::uint64_t(-5));
}

// Readers: the 64-bit kinds stay inline within the 56-bit SmallBigInt range,
// Float32 never needs a heap Number, Float64 does when its low byte is set.
TEST_F(BuffersTest, ReadersChooseTheValueKind) {
  const std::uint64_t all_ones = ~std::uint64_t(0);
  Value u = read(Tag::BigUint64Array, all_ones);
  EXPECT_EQ(u.tag(), Tag::BigInt);
  EXPECT_EQ(shown(bigint_to_number(heap, u)), shown(f64(18446744073709551615.0)));
  EXPECT_EQ(read(Tag::BigInt64Array, all_ones).tag(), Tag::SmallBigInt);
  const std::uint64_t p55 = std::uint64_t(1) << 55;
  EXPECT_EQ(read(Tag::BigUint64Array, p55 - 1).tag(), Tag::SmallBigInt);
  EXPECT_EQ(read(Tag::BigUint64Array, p55).tag(), Tag::BigInt);
  EXPECT_EQ(read(Tag::BigInt64Array, std::uint64_t(-static_cast<std::int64_t>(p55))).tag(), Tag::SmallBigInt);
  EXPECT_EQ(read(Tag::BigInt64Array, std::uint64_t(-static_cast<std::int64_t>(p55) - 1)).tag(), Tag::BigInt);

  EXPECT_EQ(read(Tag::Float32Array, std::bit_cast<std::uint32_t>(16777216.0f)).tag(), Tag::Integer);
  EXPECT_EQ(read(Tag::Float32Array, std::bit_cast<std::uint32_t>(0.5f)).tag(), Tag::SmallF64);
  Value minus_zero = read(Tag::Float32Array, std::bit_cast<std::uint32_t>(-0.0f));
  EXPECT_EQ(minus_zero.tag(), Tag::SmallF64);
  EXPECT_TRUE(std::signbit(number_to_f64(heap, minus_zero)));
  Value nan = read(Tag::Float32Array, 0x7FC00001u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(number_to_f64(heap, nan)), 0x7FF8000000000000ull);
  EXPECT_EQ(read(Tag::Float64Array, std::bit_cast<std::uint64_t>(3.0)).tag(), Tag::Integer);
  EXPECT_EQ(read(Tag::Float64Array, std::bit_cast<std::uint64_t>(0.1)).tag(), Tag::Number);
  EXPECT_EQ(shown(read(Tag::Uint32Array, 0xFFFFFFFFu)), "4294967295");
  EXPECT_EQ(shown(read(Tag::Int32Array, 0xFFFFFFFFu)), "-1");
}

// Lengths and offsets that do not fit their 32-bit fields go to the side
// tables under their markers (16 bytes counted per entry).
TEST_F(BuffersTest, DataViewFieldsAndSideTables) {
  Object buffer = heap_create_array_buffer(heap, ArrayBufferRecord{array_buffer_allocate(a, 8).value(), kArrayBufferFixedLength, BackingSlot()});
  struct Case {
    std::optional<std::uint64_t> length;
    std::uint64_t offset;
    std::uint32_t length_field;
    std::uint32_t offset_field;
    std::uint32_t entries;
  };
  const Case cases[] = {
      {0xFFFFFFFDull, 0xFFFFFFFEull, 0xFFFFFFFDu, 0xFFFFFFFEu, 0},
      {0xFFFFFFFEull, 0, kDataViewLengthInTable, 0, 1},
      {std::nullopt, 0xFFFFFFFFull, kDataViewAuto, kDataViewOffsetInTable, 1},
      {0x100000000ull, 0x100000001ull, kDataViewLengthInTable, kDataViewOffsetInTable, 2},
  };
  for (const Case& c : cases) {
    Object view = heap_create_data_view(heap);
    std::uint64_t charged = heap.allocation_counter;
    data_view_record_set_view(heap, view, buffer, c.length, c.offset);
    const DataViewRecord& r = heap.get(BaseIndex<DataViewRecord>::from_raw(view.handle()));
    EXPECT_EQ(r.byte_length, c.length_field);
    EXPECT_EQ(r.byte_offset, c.offset_field);
    EXPECT_EQ(heap.allocation_counter - charged, 16u * c.entries);
    EXPECT_EQ(data_view_byte_length(heap, view), c.length);
    EXPECT_EQ(data_view_byte_offset(heap, view), c.offset);
  }
}

// The writers' modular integer: its low 32 bits are ToInt32 / ToUint32 for
// every input.
TEST_F(BuffersTest, ModularIntegerLowBits) {
  struct Case {
    double value;
    std::uint32_t low;
  };
  const Case cases[] = {{NAN, 0},
                        {INFINITY, 0},
                        {-INFINITY, 0},
                        {-0.0, 0},
                        {4294967297.5, 1},
                        {-1.9, 0xFFFFFFFF},
                        {9223372039002259456.0, 0x80000000},
                        {-9223372039002259456.0, 0x80000000},
                        {9007199254740992.0, 0},
                        {-1, 0xFFFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(to_integer_modular(c.value)), c.low) << c.value;
}

}  // namespace
}  // namespace kelvo::testing_support
