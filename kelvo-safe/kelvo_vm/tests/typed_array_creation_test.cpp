// Typed-array creation below the script surface: the element copy between
// every pair of element types against the reference of one element read
// and written through its script value, and copies within one buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <optional>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/float64_narrowing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

constexpr Tag kKinds[] = {Tag::Int8Array,     Tag::Uint8Array,     Tag::Uint8ClampedArray, Tag::Int16Array,
                          Tag::Uint16Array,   Tag::Int32Array,     Tag::Uint32Array,       Tag::BigInt64Array,
                          Tag::BigUint64Array, Tag::Float32Array,  Tag::Float64Array};

class TypedArrayCreationTest : public FullRealmTest {
 protected:
  // A typed array of `length` elements over a fresh buffer, or over `buffer`
  // at `offset` when given.
  Object make(Tag kind, std::uint64_t length, Object buffer = Object::none(), std::uint64_t offset = 0) {
    if (buffer.is_none()) buffer = allocate_fixed_array_buffer(a, length * typed_array_element_size(kind)).value();
    Object t = allocate_typed_array_record(a, kind, Object::none());
    typed_array_initialize(a, t, buffer, offset, length);
    return t;
  }
  // The completion value of a script; objects it makes stay reachable
  // through the globals it assigns.
  Value eval(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (!std::holds_alternative<ScriptHandle>(compiled)) {
      ADD_FAILURE() << "not compiled: " << source;
      return Value::undefined();
    }
    auto c = script_evaluation(a, std::get<ScriptHandle>(compiled));
    EXPECT_FALSE(c.is_throw()) << source << " " << thrown(c);
    return c.is_throw() ? Value::undefined() : c.value();
  }
  Object typed(const std::string& source) {
    Value v = eval(source);
    EXPECT_TRUE(is_typed_array_tag(v.tag())) << source;
    return Object::make(v.tag(), v.handle());
  }
  std::uint8_t* bytes(Object t) {
    ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, t).handle()));
    return b.bytes() + typed_array_byte_offset(heap, t);
  }
  // The element-by-element conversion of `n` Float64 values at `from` into
  // `kind`: read each as a Number and write it back in the target's form.
  std::vector<std::uint8_t> reference_from_float64(Tag kind, const std::uint8_t* from, std::uint64_t n) {
    const std::uint32_t size = typed_array_element_size(kind);
    std::vector<std::uint8_t> expected(n * size);
    for (std::uint64_t i = 0; i < n; ++i) {
      typed_array_element_to_bytes(heap, kind, expected.data() + i * size,
                                   typed_array_element_from_bytes(heap, Tag::Float64Array, from + i * 8));
    }
    return expected;
  }
};

// Every ordered pair of one content type over values that stress each
// conversion: NaN payloads, zeros, infinities, values near 2^63 and random
// bit patterns in the first 256 elements; floats below 2^31 in magnitude
// (fractions, -0, the last ones before 2^31) in the next 256, which the
// kernels convert by the 32-bit truncation; the same in the short last
// stretch but for 2^31 and 10^10 in its last two elements.
TEST_F(TypedArrayCreationTest, ElementCopyMatchesReadThenWriteForEveryPair) {
  constexpr std::uint64_t n = 600;
  std::mt19937_64 random(42);
  const double specials[] = {NAN, -NAN, 0.0, -0.0, INFINITY, -INFINITY, 9223372036854775808.0,
                             9223372036854779904.0, -9223372036854775808.0, -9223372036854779904.0,
                             200, -129, 384, 255.5, 2.5, -0.5, 1e40, 0.1};
  for (Tag s : kKinds) {
    Object source = make(s, n);
    std::uint8_t* raw = bytes(source);
    const std::uint32_t size = typed_array_element_size(s);
    // The float pair after the first four rounds to 2^31 in binary32.
    const double small[] = {-0.0, 2147483520.0, -2147483520.0, 255.5, 2147483647.75, -2147483647.75};
    const std::uint64_t small_count = s == Tag::Float64Array ? 6 : 4;
    for (std::uint64_t i = 0; i < n; ++i) {
      std::uint64_t bits = random();
      std::optional<double> d;
      if (i < std::size(specials)) d = specials[i];
      if (i >= 256) {
        d = static_cast<double>(static_cast<std::int64_t>(bits % (1ull << 32)) - (1ll << 31)) / 8;
        if (i % 64 < small_count) d = small[i % 64];
        if (i == n - 2) d = 2147483648.0;
        if (i == n - 1) d = 1e10;
      }
      if (s == Tag::Float64Array && d) std::memcpy(&bits, &*d, 8);
      if (s == Tag::Float32Array && d) {
        float f = static_cast<float>(*d);
        std::memcpy(&bits, &f, 4);
      }
      std::memcpy(raw + i * size, &bits, size);
    }
    for (Tag t : kKinds) {
      if (typed_array_holds_bigints(s) != typed_array_holds_bigints(t)) continue;
      Object target = make(t, n);
      ASSERT_FALSE(set_typed_array_from_typed_array(a, target, 0, source, n).is_throw());
      const std::uint32_t target_size = typed_array_element_size(t);
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint8_t expected[8] = {};
        typed_array_element_to_bytes(heap, t, expected, typed_array_element_from_bytes(heap, s, bytes(source) + i * size));
        bool same = std::memcmp(expected, bytes(target) + i * target_size, target_size) == 0;
        // NaNs may differ in payload between two float targets, never in kind.
        if (!same && (t == Tag::Float32Array || t == Tag::Float64Array)) {
          double x = number_to_f64(heap, typed_array_element_from_bytes(heap, t, expected));
          double y = number_to_f64(heap, typed_array_element_from_bytes(heap, t, bytes(target) + i * target_size));
          same = std::isnan(x) && std::isnan(y);
        }
        EXPECT_TRUE(same) << static_cast<int>(s) << " -> " << static_cast<int>(t) << " at " << i;
      }
    }
  }
}

// Float64 to the 8-, 16- and 32-bit integer kinds through the vector loops: blocks of
// in-range fractions where block b holds one value of the table at lane
// b mod 32 (NaN, zeros, infinities, ties, the 32-bit edges, 2^53 and
// beyond), then the table itself in a row and a short tail. The whole
// conversion and every block each vector width accepts (resuming past a
// refused block as the conversion does) agree with the element-by-element
// reference.
TEST_F(TypedArrayCreationTest, Float64NarrowingMatchesTheReference) {
  const double table[] = {NAN, -NAN, 0.0, -0.0, INFINITY, -INFINITY, 0.5, 1.5, 2.5, 254.5, 255.5, -0.5,
                          -1.5, -0.25, 127.5, 128, -128.5, 255, 256, 300, -1, -129.75, 32767.5, 32768,
                          65535.9, 65536, -32768.5, 2147483647.0, 2147483647.99, -2147483647.99,
                          -2147483648.0, -2147483648.5, 2147483648.0, 4294967297.0, 9007199254740992.0,
                          9007199254740994.0, -9007199254740994.0, 1e300, -1e-300, 5e-324,
                          // Past the 32-bit range on either side, and the 64-bit edges.
                          -2147483649.0, 4294967296.0, -4294967295.5, 0x1.0p63, -0x1.0p63, 0x1.0p64,
                          1.7976931348623157e308, -5e-324,
                          // Just off the clamped kind's ties, and a subnormal.
                          0.49999999999999994, 0.5000000000000001, 253.5, 254.49999999999997,
                          254.50000000000003, 1e-310};
  constexpr std::uint64_t kTable = std::size(table);
  const std::uint64_t n = kFloat64NarrowBlock * (kTable + 3) + 7;
  std::mt19937_64 random(61);
  std::vector<double> source(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    source[i] = static_cast<double>(static_cast<std::int64_t>(random() % (1ull << 32)) - (1ll << 31)) / 16;
  }
  for (std::uint64_t b = 0; b < kTable; ++b) source[b * kFloat64NarrowBlock + b % kFloat64NarrowBlock] = table[b];
  std::copy(std::begin(table), std::end(table), source.begin() + kTable * kFloat64NarrowBlock);
  const auto* from = reinterpret_cast<const std::uint8_t*>(source.data());

  const struct {
    Tag kind;
    Float64Narrow narrow;
  } targets[] = {{Tag::Int8Array, Float64Narrow::LowBytes},        {Tag::Uint8Array, Float64Narrow::LowBytes},
                 {Tag::Uint8ClampedArray, Float64Narrow::ClampedBytes}, {Tag::Int16Array, Float64Narrow::LowHalves},
                 {Tag::Uint16Array, Float64Narrow::LowHalves},      {Tag::Int32Array, Float64Narrow::Words},
                 {Tag::Uint32Array, Float64Narrow::Words}};
  for (const auto& t : targets) {
    const std::uint32_t size = typed_array_element_size(t.kind);
    const std::vector<std::uint8_t> expected = reference_from_float64(t.kind, from, n);
    std::vector<std::uint8_t> out(n * size, 0xEE);
    typed_array_convert_elements(Tag::Float64Array, t.kind, from, out.data(), n);
    for (std::uint64_t i = 0; i < n; ++i) {
      EXPECT_EQ(std::memcmp(out.data() + i * size, expected.data() + i * size, size), 0)
          << static_cast<int>(t.kind) << " at " << i << " from " << source[i];
    }
    for (bool wide : {false, true}) {
      if (wide && !float64_narrow_has_wide()) continue;
      std::uint64_t accepted = 0;
      for (std::uint64_t start = 0; start < n; start += kFloat64NarrowBlock) {
        std::fill(out.begin(), out.end(), 0xEE);
        std::uint64_t done = float64_narrow_with(wide, t.narrow, from + start * 8, out.data(), n - start);
        ASSERT_EQ(done % kFloat64NarrowBlock, 0u);
        ASSERT_LE(done, n - start);
        EXPECT_EQ(std::memcmp(out.data(), expected.data() + start * size, done * size), 0)
            << static_cast<int>(t.kind) << " wide " << wide << " from " << start;
        accepted += done;
        start += done;
      }
      // The clamped kind takes every whole block; the wrapping kinds
      // refuse those with a value out of the 32-bit range.
      std::uint64_t whole = n / kFloat64NarrowBlock * kFloat64NarrowBlock;
      if (t.narrow == Float64Narrow::ClampedBytes) {
        EXPECT_EQ(accepted, whole);
      }
      EXPECT_GE(accepted, kFloat64NarrowBlock) << static_cast<int>(t.kind) << " wide " << wide;
    }
  }
}

// A long source is converted in parts walked together: a value out of
// range in any part, in the block after them or in the tail stops the
// vector loops exactly at its block (the clamped kind takes every whole
// block), and the whole conversion still matches the element-by-element
// reference.
TEST_F(TypedArrayCreationTest, Float64NarrowingStopsAtTheFirstRefusedBlockOfAnyPart) {
  constexpr std::uint64_t kB = kFloat64NarrowBlock;
  const std::uint64_t n = kB * 11 + 5;
  const std::uint64_t whole = n / kB * kB;
  std::mt19937_64 random(62);
  std::vector<double> base(n);
  for (double& x : base) x = static_cast<double>(static_cast<std::int64_t>(random() % (1ull << 32)) - (1ll << 31)) / 16;
  // Nowhere; the first and last block of the first half; the first and
  // last of the second; the block after the halves; the tail.
  const std::uint64_t places[] = {n, 3, 4 * kB + 63, 5 * kB + 1, 9 * kB + 40, 10 * kB + 2, whole + 2};
  const struct {
    Tag kind;
    Float64Narrow narrow;
  } targets[] = {{Tag::Int8Array, Float64Narrow::LowBytes},
                 {Tag::Uint8ClampedArray, Float64Narrow::ClampedBytes},
                 {Tag::Int16Array, Float64Narrow::LowHalves},
                 {Tag::Uint32Array, Float64Narrow::Words}};
  for (double bad : {static_cast<double>(NAN), 2147483648.0}) {
    for (std::uint64_t place : places) {
      std::vector<double> source = base;
      if (place < n) source[place] = bad;
      const auto* from = reinterpret_cast<const std::uint8_t*>(source.data());
      for (const auto& t : targets) {
        const std::uint32_t size = typed_array_element_size(t.kind);
        const std::vector<std::uint8_t> expected = reference_from_float64(t.kind, from, n);
        std::vector<std::uint8_t> out(n * size, 0xEE);
        typed_array_convert_elements(Tag::Float64Array, t.kind, from, out.data(), n);
        EXPECT_EQ(out, expected) << static_cast<int>(t.kind) << " bad at " << place;
        const std::uint64_t stop = t.narrow == Float64Narrow::ClampedBytes ? whole : std::min(place / kB * kB, whole);
        for (bool wide : {false, true}) {
          if (wide && !float64_narrow_has_wide()) continue;
          std::fill(out.begin(), out.end(), 0xEE);
          std::uint64_t done = float64_narrow_with(wide, t.narrow, from, out.data(), n);
          EXPECT_EQ(done, stop) << static_cast<int>(t.kind) << " wide " << wide << " bad at " << place;
          EXPECT_EQ(std::memcmp(out.data(), expected.data(), std::min(done, n) * size), 0)
              << static_cast<int>(t.kind) << " wide " << wide << " bad at " << place;
        }
      }
    }
  }
}

// Views of one kind over one buffer move their bytes overlap-safe and
// allocate nothing (the effect of a.set(a.subarray(0, 3), 1) on [1, 2, 3, 4],
// even with no heap left); views of two kinds copy through a snapshot, and a
// refused snapshot leaves the target as it was.
TEST_F(TypedArrayCreationTest, CopyWithinOneBufferUsesASnapshotAcrossKinds) {
  Object whole = make(Tag::Int16Array, 4);
  std::int16_t start[4] = {1, 2, 3, 4};
  std::memcpy(bytes(whole), start, 8);
  Object buffer = typed_array_buffer(heap, whole);
  Object head = make(Tag::Int16Array, 3, buffer, 0);
  Object tail = make(Tag::Int16Array, 3, buffer, 2);
  Object unsigned_head = make(Tag::Uint16Array, 3, buffer, 0);
  auto now = [&] {
    std::int16_t v[4];
    std::memcpy(v, bytes(whole), 8);
    return std::vector<std::int16_t>(v, v + 4);
  };
  a.heap_limit = 1;
  ASSERT_FALSE(set_typed_array_from_typed_array(a, tail, 0, head, 3).is_throw());
  EXPECT_EQ(now(), (std::vector<std::int16_t>{1, 1, 2, 3}));

  EXPECT_NE(thrown(set_typed_array_from_typed_array(a, tail, 0, unsigned_head, 3)), "ok");
  EXPECT_EQ(now(), (std::vector<std::int16_t>{1, 1, 2, 3}));
  a.heap_limit = 0;
  ASSERT_FALSE(set_typed_array_from_typed_array(a, tail, 0, unsigned_head, 3).is_throw());
  EXPECT_EQ(now(), (std::vector<std::int16_t>{1, 1, 1, 2}));
}

// View fields below their markers stay in the record; from the marker on
// they go to the side tables, 16 bytes counted per entry (a record set up
// by hand: no buffer is that large).
TEST_F(TypedArrayCreationTest, LargeViewFieldsUseTheSideTables) {
  Object buffer = allocate_fixed_array_buffer(a, 0).value();
  struct Case {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint32_t offset_field;
    std::uint32_t length_field;
    std::uint64_t charged;
  };
  const Case cases[] = {
      {0xFFFFFFFEull, 0xFFFFFFFDull, 0xFFFFFFFEu, 0xFFFFFFFDu, 0},
      {0xFFFFFFFFull, 0xFFFFFFFEull, kTypedArrayOffsetInTable, kTypedArrayLengthInTable, 48},
      {0, 0x100000000ull, 0, kTypedArrayLengthInTable, 32},
  };
  for (const Case& c : cases) {
    Object t = allocate_typed_array_record(a, Tag::Uint8Array, Object::none());
    std::uint64_t before = heap.allocation_counter;
    typed_array_initialize(a, t, buffer, c.offset, c.length);
    const TypedArrayRecord& r = heap.get(BaseIndex<TypedArrayRecord>::from_raw(t.handle()));
    EXPECT_EQ(r.byte_offset, c.offset_field);
    EXPECT_EQ(r.array_length, c.length_field);
    EXPECT_EQ(r.byte_length, c.length_field);
    EXPECT_EQ(heap.allocation_counter - before, c.charged);
    EXPECT_EQ(typed_array_byte_offset(heap, t), c.offset);
    EXPECT_EQ(typed_array_array_length(heap, t), c.length);
    // Over its empty buffer the view is out of bounds, never a wrong length.
    EXPECT_TRUE(is_typed_array_out_of_bounds(heap, t, 0));
  }
}

// Same-type copies read the source's current view as raw bytes: NaN
// payloads kept, elements past a shrunk view zero, nothing of a view out of
// bounds or detached; the copy's buffer is fixed-length.
TEST_F(TypedArrayCreationTest, SameTypeCopyReadsTheCurrentView) {
  eval("var b = new ArrayBuffer(32, {maxByteLength: 32}); var d = new DataView(b);"
       "d.setUint32(0, 1, true); d.setUint32(4, 0x7FF00000, true); d.setFloat64(8, -0, true);"
       "var tracking = new Float64Array(b); var fixed = new Float64Array(b, 0, 3);");
  auto copy = [&](const char* name, std::uint64_t n) {
    Completion<Object> c = typed_array_same_type_copy(a, typed(name), n);
    EXPECT_FALSE(c.is_throw());
    return c.value();
  };
  auto bits = [&](Object t, std::uint64_t i) {
    std::uint64_t v;
    std::memcpy(&v, bytes(t) + 8 * i, 8);
    return v;
  };
  Object whole = copy("tracking", 4);
  EXPECT_EQ(bits(whole, 0), 0x7FF0000000000001ull);
  EXPECT_EQ(bits(whole, 1), 0x8000000000000000ull);
  const ArrayBufferRecord& out = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, whole).handle()));
  EXPECT_FALSE(out.resizable());
  EXPECT_EQ(out.byte_length(), 32u);

  eval("b.resize(12)");
  Object shrunk = copy("tracking", 4);
  EXPECT_EQ(typed_array_array_length(heap, shrunk), 4u);
  EXPECT_EQ(bits(shrunk, 0), 0x7FF0000000000001ull);
  EXPECT_EQ(bits(shrunk, 1), 0u);
  Object out_of_bounds = copy("fixed", 3);
  EXPECT_EQ(bits(out_of_bounds, 0), 0u);
  array_buffer_detach(heap, typed_array_buffer(heap, typed("tracking")));
  Object detached = copy("tracking", 2);
  EXPECT_EQ(bits(detached, 0) | bits(detached, 1), 0u);
  Object empty = copy("tracking", 0);
  EXPECT_EQ(typed_array_array_length(heap, empty), 0u);
}

// Species creation: the constructor's result is checked for kind, bounds,
// length and content type; the buffer form has its own mismatch text.
TEST_F(TypedArrayCreationTest, SpeciesCreationChecksItsResult) {
  eval("var calls = 0; function make(species) { var t = new Int8Array(new ArrayBuffer(8));"
       "t.constructor = {[Symbol.species]: species}; return t; }"
       "var shorter = function () { calls++; return new Int8Array(1); };");
  EXPECT_EQ(thrown(typed_array_species_create(a, typed("make(BigInt64Array)"), 1)),
            "6:TypedArray species did not match exemplar");
  Object exemplar = typed("make(BigInt64Array)");
  EXPECT_EQ(thrown(typed_array_species_create_from_buffer(a, exemplar, typed_array_buffer(heap, exemplar), 0, 1)),
            "6:can't convert BigInt to number");
  EXPECT_EQ(thrown(typed_array_species_create(a, typed("make(shorter)"), 2)), "6:TypedArray out of bounds");
  EXPECT_EQ(thrown(typed_array_species_create(a, typed("make(shorter)"), 0)), "ok");
  EXPECT_EQ(thrown(typed_array_species_create(a, typed("make(function () { return {}; })"), 0)),
            "6:Expected this to be TypedArray");
  Completion<Object> longer = typed_array_species_create(a, typed("make(Uint8Array)"), 1);
  ASSERT_FALSE(longer.is_throw());
  EXPECT_EQ(longer.value().tag(), Tag::Uint8Array);
  EXPECT_EQ(thrown(typed_array_species_create(
                a, typed("var g = new Int8Array(1); g.constructor = {get [Symbol.species]() { throw new Error('getter'); }}; g"),
                1)),
            "0:getter");
  EXPECT_EQ(shown(eval("calls")), "2");
}

// The default-constructor test answers without user code: yes for an own
// constructor of undefined or a species that is the kind's constructor, no
// for the standard species getter or another constructor.
TEST_F(TypedArrayCreationTest, SpeciesDefaultTest) {
  struct Case {
    const char* source;
    const char* answer;
  };
  const Case cases[] = {
      {"var t = new Int8Array(1); t.constructor = undefined; t", "true"},
      {"new Int8Array(1)", "false"},
      {"var t = new Int8Array(1); t.constructor = {[Symbol.species]: Int8Array}; t", "true"},
      {"var t = new Int8Array(1); t.constructor = {[Symbol.species]: Uint8Array}; t", "false"},
      {"var t = new Int8Array(1); t.constructor = {[Symbol.species]: null}; t", "true"},
      {"var t = new Int8Array(1); t.constructor = 1; t", "6:constructor property value is not an object"},
      {"var t = new Int8Array(1); t.constructor = {[Symbol.species]: 1}; t", "6:species constructor is not a constructor"},
  };
  for (const Case& c : cases) {
    Completion<bool> r = typed_array_species_is_default(a, typed(c.source));
    EXPECT_EQ(r.is_throw() ? thrown(r) : std::string(r.value() ? "true" : "false"), c.answer) << c.source;
  }
}

// Adopting a filled block: the length is the byte length over the element
// size; a missing block gives an attached empty buffer.
TEST_F(TypedArrayCreationTest, AdoptedBlocks) {
  auto block = array_buffer_allocate(a, 12);
  ASSERT_FALSE(block.is_throw());
  Object t = typed_array_adopt_block(a, Tag::Int32Array, std::move(block).value());
  EXPECT_EQ(typed_array_array_length(heap, t), 3u);
  const ArrayBufferRecord& b = heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, t).handle()));
  EXPECT_EQ(b.byte_length(), 12u);
  EXPECT_FALSE(b.resizable());
  EXPECT_FALSE(b.detached());
  Object empty = typed_array_adopt_block(a, Tag::Float64Array, DataBlock());
  EXPECT_EQ(typed_array_array_length(heap, empty), 0u);
  EXPECT_FALSE(heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, empty).handle())).detached());
}

// LengthOfArrayLike without user code, and the copy dispatch on the
// target's type.
TEST_F(TypedArrayCreationTest, ArrayLikeLengthsWithoutUserCode) {
  struct Case {
    const char* source;
    const char* answer;
  };
  const Case cases[] = {
      {"[1, 2, 3, 4, 5]", "5"},
      {"({length: -3})", "0"},
      {"({length: 2.7})", "2"},
      {"({length: Infinity})", "9007199254740991"},
      {"({length: '4'})", "4"},
      {"({})", "0"},
      {"new Proxy({length: 1}, {})", "cannot answer"},
      {"({get length() { return 1; }})", "cannot answer"},
      {"({length: {valueOf() { return 1; }}})", "cannot answer"},
      {"({length: Symbol()})", "6:cannot convert symbol to number"},
  };
  for (const Case& c : cases) {
    Value v = eval(c.source);
    TryResult<std::uint64_t> r = try_length_of_array_like(a, Object::make(v.tag(), v.handle()));
    std::string got = r.kind() == TryResult<std::uint64_t>::Kind::CannotAnswer ? "cannot answer"
                      : r.kind() == TryResult<std::uint64_t>::Kind::Thrown
                          ? thrown(Completion<Value>(Thrown{r.error()}))
                          : std::to_string(r.value());
    EXPECT_EQ(got, c.answer) << c.source;
  }
  Value plain = eval("({})");
  EXPECT_FALSE(typed_array_try_from_object(Object::make(plain.tag(), plain.handle())).has_value());
  eval("var target = new Int8Array(3); var source = new Float64Array([300.7, -1.5]);");
  RootScope scope(a);
  ScopedIndex target_root = scoped_root_object(a, typed("target"));
  Object source = typed("source");
  Object target = scoped_object_get(a, target_root);
  ASSERT_FALSE(set_typed_array_from_typed_array_dispatch(a, target, 1, source, 2).is_throw());
  EXPECT_EQ(text(eval("Array.prototype.join.call(target)")), "0,44,-1");
}

// `of` and the array-like road of `from` charge one step per element, and
// the run ends with the termination error when that charge empties the
// countdown; the iterable road charges nothing of its own.
TEST_F(TypedArrayCreationTest, FromAndOfChargeOneStepPerElement) {
  eval("var sources = {like0: {length: 0}, like3: {length: 3, 0: 1, 1: 2, 2: 3}, list0: [], list3: [1, 2, 3]};");
  // Callee, this and source are read from one fresh array right before the
  // call, so nothing is held across a collection.
  auto call = [&](const std::string& road, std::uint32_t n, std::uint32_t countdown, bool interrupt = false) {
    bool of = road == "of";
    Value parts = eval("[Int8Array." + std::string(of ? "of" : "from") + ", Int8Array, sources." +
                       (of ? "like0" : road + std::to_string(n)) + "]");
    std::span<const Value> p = array_elements(heap, Object::make(Tag::Array, parts.handle())).slots;
    Value args[3] = {Value::integer(1), Value::integer(2), Value::integer(3)};
    if (!of) args[0] = p[2];
    FunctionValue f = FunctionValue::unchecked(p[0]);
    Value receiver = p[1];
    a.step_countdown = countdown;
    hooks.interrupt = interrupt;
    return call_function_checked(a, f, receiver, ArgumentsList(args, of ? n : 1));
  };
  auto used = [&](const std::string& road, std::uint32_t n) {
    EXPECT_EQ(thrown(call(road, n, 1000)), "ok") << road;
    return 1000 - a.step_countdown;
  };
  struct Case {
    const char* road;
    std::uint32_t per_element;
  };
  for (Case c : {Case{"of", 1}, Case{"like", 1}, Case{"list", 0}}) {
    std::uint32_t all = used(c.road, 3);
    EXPECT_EQ(all - used(c.road, 0), 3 * c.per_element) << c.road;
    EXPECT_EQ(thrown(call(c.road, 3, all + 1)), "ok") << c.road;
    std::string error = thrown(call(c.road, 3, all, true));
    EXPECT_NE(error.find("Script terminated: interrupted"), std::string::npos) << c.road << " " << error;
    hooks.interrupt = false;
    a.termination_state = TerminationState::Running;
  }
}

// A buffer too large for the size test is refused before any record exists.
TEST_F(TypedArrayCreationTest, RefusedBufferAttachesNothing) {
  std::size_t buffers = heap.array_buffers.size();
  EXPECT_EQ(thrown(allocate_fixed_array_buffer(a, 0x80000001ull)), "3:Allocation too large");
  EXPECT_EQ(heap.array_buffers.size(), buffers);
}

}  // namespace
}  // namespace kelvo::testing_support
