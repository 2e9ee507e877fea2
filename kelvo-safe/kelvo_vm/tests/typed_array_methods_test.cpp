// The typed arrays' internal methods over their views: element keys in the
// try forms, the metered key list, and the arguments object's cached load.
#include <cstring>
#include <vector>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/viewable_slice.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

int value_of_calls = 0;
Completion<Value> counting_value_of(Agent&, Value, ArgumentsList) {
  ++value_of_calls;
  return Value::integer(7);
}

class TypedArrayMethodsTest : public FullRealmTest {
 protected:
  Object typed(Tag tag, std::uint64_t length) {
    std::uint64_t bytes = length * typed_array_element_size(tag);
    auto block = array_buffer_allocate(a, bytes);
    EXPECT_FALSE(block.is_throw());
    Object b = heap_create_array_buffer(heap, ArrayBufferRecord{std::move(block).value(), kArrayBufferFixedLength,
                                                                BackingSlot()});
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, b, 0, length);
    return t;
  }
  // A view of `length` elements at `offset` bytes into the buffer of `over`.
  Object view_over(Tag tag, Object over, std::uint64_t offset, std::uint64_t length) {
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, typed_array_buffer(heap, over), offset, length);
    return t;
  }
  std::uint8_t* bytes(Object t) {
    return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, t).handle())).bytes();
  }
  Object prototype_of(Object t) { return object_internal_prototype(a, t); }
  // An object whose valueOf counts its calls.
  Object counting_object() {
    Object o = object();
    put(o, "valueOf", native(counting_value_of).value());
    return o;
  }
};

// The try [[Get]]: an element index is answered by the element or not
// found, never by the prototype; other keys take the ordinary lookup.
TEST_F(TypedArrayMethodsTest, TryGetAnswersElementIndicesAlone) {
  Object t = typed(Tag::Int8Array, 2);
  bytes(t)[1] = 0xFE;
  Object proto = prototype_of(t);
  put(proto, "2", str("proto"));
  put(proto, "1.5", str("proto"));
  put(proto, "x", str("proto"));
  struct Case {
    const char* key;
    TryGetResult::Kind kind;
    Value value;
  } cases[] = {
      {"1", TryGetResult::Kind::Value, Value::integer(-2)},
      {"2", TryGetResult::Kind::Unset, Value()},
      {"1.5", TryGetResult::Kind::Unset, Value()},
      {"-0", TryGetResult::Kind::Unset, Value()},
      {"x", TryGetResult::Kind::Value, str("proto")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = object_try_get(a, t, key(c.key));
    ASSERT_EQ(r.kind(), TryResult<TryGetResult>::Kind::Answer);
    EXPECT_EQ(r.value().kind, c.kind);
    if (c.kind == TryGetResult::Kind::Value) {
      EXPECT_EQ(r.value().value, c.value);
    }
  }
  // An ordinary object whose prototype is the typed array reads through it.
  Object child = object(t);
  EXPECT_EQ(get_value(child, "1"), Value::integer(-2));
  EXPECT_EQ(get_value(child, "2"), Value::undefined());
}

// The try forms of a store take primitives (converting them without user
// code) and leave object values to the full form before converting anything.
TEST_F(TypedArrayMethodsTest, TryStoresConvertPrimitivesAndDeclineObjects) {
  Object f = typed(Tag::Float64Array, 1);
  auto defined = object_try_define_own_property(a, f, PropertyKey::integer(0), PropertyDescriptor::data(str("2.5"), true, true, true));
  ASSERT_EQ(defined.kind(), TryResult<bool>::Kind::Answer);
  EXPECT_TRUE(defined.value());
  EXPECT_EQ(get_value(f, "0"), number_from_f64(heap, 2.5));

  value_of_calls = 0;
  Object v = counting_object();
  PropertyDescriptor with_object = PropertyDescriptor::data(v.value(), true, true, true);
  EXPECT_EQ(object_try_define_own_property(a, f, PropertyKey::integer(0), with_object).kind(),
            TryResult<bool>::Kind::CannotAnswer);
  EXPECT_EQ(object_try_set(a, f, PropertyKey::integer(0), v.value(), f.value()).kind(),
            TryResult<SetOutcome>::Kind::CannotAnswer);
  EXPECT_EQ(value_of_calls, 0);
  // The full forms convert (once each) and write; the conversion may
  // collect, so the array is read back from its root.
  RootScope scope(a);
  ScopedIndex f_root = scoped_root_object(a, f);
  auto full = object_internal_define_own_property(a, f, PropertyKey::integer(0), with_object);
  ASSERT_FALSE(full.is_throw());
  EXPECT_TRUE(full.value());
  EXPECT_EQ(value_of_calls, 1);
  f = scoped_object_get(a, f_root);
  EXPECT_EQ(get_value(f, "0"), Value::integer(7));

  // A symbol is the Number conversion's TypeError; an invalid index with
  // another receiver is taken without a write.
  auto symbol = object_try_set(a, f, PropertyKey::integer(0), heap.create_symbol(Value()), f.value());
  EXPECT_EQ(symbol.kind(), TryResult<SetOutcome>::Kind::Thrown);
  Object receiver = object();
  auto ignored = object_try_set(a, f, PropertyKey::integer(5), Value::integer(1), receiver.value());
  ASSERT_EQ(ignored.kind(), TryResult<SetOutcome>::Kind::Answer);
  EXPECT_EQ(ignored.value().kind, SetOutcome::Kind::Done);
  EXPECT_EQ(own_keys(receiver), std::vector<std::string>{});
  // A valid index with another receiver defines on the receiver.
  auto forwarded = object_internal_set(a, f, PropertyKey::integer(0), Value::integer(3), receiver.value());
  ASSERT_FALSE(forwarded.is_throw());
  EXPECT_EQ(own_keys(receiver), std::vector<std::string>{"0"});
  EXPECT_EQ(get_value(f, "0"), Value::integer(7));
}

// The key list is checked against the heap limit as it grows: a list the
// limit has no room for throws the allocation error in both forms.
TEST_F(TypedArrayMethodsTest, KeyListsPastTheHeapLimitThrow) {
  Object t = typed(Tag::Uint8Array, 1'000'000);
  put(t, "name", Value::integer(1));
  a.heap_limit = 1ull << 40;
  hooks.usage = a.heap_limit - 4'000'000;
  a.retained_bytes = a.heap_limit - 4'000'000;
  EXPECT_EQ(thrown(object_internal_own_property_keys(a, t)), "3:Out of memory: allocation over the heap limit");
  auto r = object_try_own_property_keys(a, t);
  EXPECT_EQ(r.kind(), TryResult<KeyVector>::Kind::Thrown);
  EXPECT_EQ(thrown(enumerable_own_properties(a, t)), "3:Out of memory: allocation over the heap limit");

  hooks.usage = a.heap_limit - 9'000'000;
  a.retained_bytes = a.heap_limit - 9'000'000;
  auto keys = object_internal_own_property_keys(a, t);
  ASSERT_FALSE(keys.is_throw());
  ASSERT_EQ(keys.value().size(), 1'000'001u);
  EXPECT_EQ(keys.value()[999'999], PropertyKey::integer(999'999));
  EXPECT_EQ(keys.value()[1'000'000], key("name"));
}

// The cached load answers an arguments object's own plain index data and
// leaves accessors and missing indices to the general path.
TEST_F(TypedArrayMethodsTest, CachedLoadReadsArgumentsIndices) {
  Object args = Object::make(Tag::Arguments, ordinary_object_create_empty(a, object_prototype()).raw());
  put(args, "0", str("first"));
  put_getter(args, "1", native(counting_value_of));
  EXPECT_EQ(typed_array_cached_element_load(a, args, 0), str("first"));
  EXPECT_FALSE(typed_array_cached_element_load(a, args, 1).has_value());
  EXPECT_FALSE(typed_array_cached_element_load(a, args, 2).has_value());
  EXPECT_FALSE(typed_array_cached_element_load(a, object(), 0).has_value());
}

// In-place reverse: the 1-byte kinds through 16- and 4-byte blocks (37:
// blocks then bytes; 45: blocks, 4-byte blocks, bytes), the wider kinds
// through 16-byte blocks of reversed lanes, then element by element in the
// middle, as raw bits; only the view's bytes change.
TEST_F(TypedArrayMethodsTest, ReverseInPlaceMatchesElementSwaps) {
  for (Tag kind : {Tag::Int16Array, Tag::Uint32Array, Tag::Float64Array}) {
    std::uint64_t size = typed_array_element_size(kind);
    for (std::uint64_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 37u, 45u, 64u}) {
      // Two elements of the buffer before the view, three after it.
      Object whole = typed(Tag::Uint8Array, (n + 5) * size);
      for (std::uint64_t i = 0; i < (n + 5) * size; ++i) bytes(whole)[i] = static_cast<std::uint8_t>(i * 7 + 1);
      std::vector<std::uint8_t> want(bytes(whole), bytes(whole) + (n + 5) * size);
      for (std::uint64_t i = 0; i < n; ++i) {
        std::memcpy(want.data() + (2 + i) * size, bytes(whole) + (2 + n - 1 - i) * size, size);
      }
      Object t = view_over(kind, whole, 2 * size, n);
      typed_array_reverse_in_place(kind, t, a, n);
      ASSERT_EQ(std::vector<std::uint8_t>(bytes(whole), bytes(whole) + (n + 5) * size), want)
          << "size " << size << " n " << n;
    }
  }
  for (std::uint64_t n : {0u, 1u, 2u, 37u, 45u, 64u}) {
    Object whole = typed(Tag::Uint8Array, n + 5);
    for (std::uint64_t i = 0; i < n + 5; ++i) bytes(whole)[i] = static_cast<std::uint8_t>(i + 1);
    Object t = view_over(Tag::Int8Array, whole, 3, n);
    typed_array_reverse_in_place(Tag::Int8Array, t, a, n);
    std::uint8_t* d = bytes(whole);
    for (std::uint64_t i = 0; i < n + 5; ++i) {
      std::uint64_t want = i < 3 || i >= 3 + n ? i + 1 : 3 + (n - 1 - (i - 3)) + 1;
      ASSERT_EQ(d[i], want) << "n " << n << " byte " << i;
    }
  }
  Object f = typed(Tag::Float64Array, 3);
  std::uint64_t payload = 0x7FF8000000012345ull, minus_zero = 0x8000000000000000ull, one = 0x3FF0000000000000ull;
  std::memcpy(bytes(f), &payload, 8);
  std::memcpy(bytes(f) + 8, &one, 8);
  std::memcpy(bytes(f) + 16, &minus_zero, 8);
  typed_array_reverse_in_place(Tag::Float64Array, f, a, 3);
  std::uint64_t got[3];
  std::memcpy(got, bytes(f), 24);
  EXPECT_EQ(got[0], minus_zero);
  EXPECT_EQ(got[1], one);
  EXPECT_EQ(got[2], payload);
}

// The slice copy kernel against a Get-then-Set loop, for every pair of
// kinds of one content type, across two buffers and within one buffer with
// the target before, inside and after the source range.
TEST_F(TypedArrayMethodsTest, SliceCopyMatchesElementwiseGetSet) {
  const Tag number_kinds[] = {Tag::Int8Array,  Tag::Uint8Array,  Tag::Uint8ClampedArray, Tag::Int16Array, Tag::Uint16Array,
                              Tag::Int32Array, Tag::Uint32Array, Tag::Float32Array,      Tag::Float64Array};
  const Tag bigint_kinds[] = {Tag::BigInt64Array, Tag::BigUint64Array};
  constexpr std::uint64_t kBytes = 96, kCount = 5;
  auto fill = [&](Object buffer_view) {
    // Bit patterns that give NaNs, negatives, fractions and values beyond
    // the narrower kinds.
    for (std::uint64_t i = 0; i < kBytes; ++i) bytes(buffer_view)[i] = static_cast<std::uint8_t>(i * 37 + 0x7F);
  };
  auto run = [&](Tag from, Tag to) {
    std::uint64_t fs = typed_array_element_size(from), ts = typed_array_element_size(to);
    for (int layout = 0; layout < 4; ++layout) {
      // 0: another buffer; 1: target before the source; 2: target inside
      // the source range; 3: target after it.
      std::uint64_t source_offset = 16;
      std::uint64_t target_offset = layout == 1 ? 0 : layout == 2 ? source_offset + fs : source_offset + 8 * 5;
      target_offset = (target_offset + ts - 1) / ts * ts;
      Object expected_buffer = typed(Tag::Uint8Array, kBytes);
      Object actual_buffer = typed(Tag::Uint8Array, kBytes);
      Object other_expected = typed(Tag::Uint8Array, kBytes);
      Object other_actual = typed(Tag::Uint8Array, kBytes);
      fill(expected_buffer);
      fill(actual_buffer);
      Object es = view_over(from, expected_buffer, source_offset, kCount + 1);
      Object as = view_over(from, actual_buffer, source_offset, kCount + 1);
      Object et = view_over(to, layout == 0 ? other_expected : expected_buffer, target_offset, kCount);
      Object at = view_over(to, layout == 0 ? other_actual : actual_buffer, target_offset, kCount);
      for (std::uint64_t k = 0; k < kCount; ++k) {
        std::optional<Value> v = typed_array_get_element(a, es, static_cast<std::int64_t>(k + 1));
        ASSERT_TRUE(v.has_value());
        typed_array_set_element(a, et, static_cast<std::int64_t>(k), *v);
      }
      copy_typed_array_elements(heap, as, 1, at, kCount);
      Object check_expected = layout == 0 ? other_expected : expected_buffer;
      Object check_actual = layout == 0 ? other_actual : actual_buffer;
      ASSERT_EQ(std::memcmp(bytes(check_expected), bytes(check_actual), kBytes), 0)
          << static_cast<int>(from) << " -> " << static_cast<int>(to) << " layout " << layout;
    }
  };
  for (Tag from : number_kinds) {
    for (Tag to : number_kinds) run(from, to);
  }
  for (Tag from : bigint_kinds) {
    for (Tag to : bigint_kinds) run(from, to);
  }
}

// A buffer length taken to start one 4096-byte step below 2^30 bytes: the
// join that stays inside the step is built, and the next separator that
// crosses into 2^30 throws at its append.
TEST_F(TypedArrayMethodsTest, JoinThrowsAtTheAppendThatReachesTheStringLimit) {
  Value separator[1] = {str(std::string(2000, 'x'))};
  a.string_buffer_length_offset = (1ull << 30) - 4096;
  Completion<Value> inside = behaviours::TypedArray_prototype_join(a, typed(Tag::Int8Array, 3).value(), separator);
  ASSERT_FALSE(inside.is_throw());
  EXPECT_EQ(string_bytes(heap, inside.value()).size(), 4003u);
  Completion<Value> over = behaviours::TypedArray_prototype_join(a, typed(Tag::Int8Array, 4).value(), separator);
  EXPECT_EQ(thrown(over), "3:Invalid string length");
  a.string_buffer_length_offset = 0;
}

// The host's interrupt question at the first element's charge, after the
// result buffer was reserved and before anything was appended.
class MeterProbeHooks : public TestHostHooks {
 public:
  MeterSlot slot = 0;
  std::int64_t counter = 0;
  bool should_interrupt() override {
    counter = meter_counter(slot);
    return true;
  }
};

// Joining 10^7 elements reserves at most 1 MiB up front, not 3 bytes per
// element.
TEST_F(TypedArrayMethodsTest, JoinReservesAtMostOneMebibyteUpFront) {
  Object t = typed(Tag::Uint8Array, 10000000);
  MeterSlotRef slot = meter_acquire_slot();
  ASSERT_NE(slot.slot(), 0u);
  MeterProbeHooks probe;
  probe.slot = slot.slot();
  HostHooks* saved = a.host_hooks;
  a.host_hooks = &probe;
  std::int64_t before = 0;
  Completion<Value> ended = Value::undefined();
  {
    MeterSlotScope scope(slot.slot());
    before = meter_counter(slot.slot());
    a.step_countdown = 1;
    ended = behaviours::TypedArray_prototype_join(a, t.value(), ArgumentsList());
  }
  a.host_hooks = saved;
  a.termination_state = TerminationState::Running;
  EXPECT_NE(thrown(ended).find("Script terminated: interrupted"), std::string::npos) << thrown(ended);
  std::int64_t reserved = probe.counter - before;
  EXPECT_GE(reserved, std::int64_t{1} << 20);
  EXPECT_LE(reserved, (std::int64_t{1} << 20) + 4096);
}

}  // namespace
}  // namespace kelvo::testing_support
