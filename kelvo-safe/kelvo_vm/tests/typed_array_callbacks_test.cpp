// The typed-array callback methods and their kernels where scripts cannot
// reach: the step countdown, the heap limit before filter's first call,
// collections inside every callback, and the view and block helpers.
#include <cstring>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

int calls = 0;

Completion<Value> count_calls(Agent&, Value, ArgumentsList) {
  ++calls;
  return Value::boolean(false);
}

// Collects with the first argument rooted and answers it: every handle the
// method holds across the call must come back from its roots.
Completion<Value> collect_then_echo(Agent& agent, Value, ArgumentsList arguments) {
  ++calls;
  RootScope scope(agent);
  RootWord first = scoped_root_value_word(agent, arguments.empty() ? Value::undefined() : arguments[0]);
  gc_collect(agent);
  return scoped_value_get(agent, first);
}

// reduce's callback: the sum of the accumulator and the element, made
// after a collection.
Completion<Value> collect_then_add(Agent& agent, Value, ArgumentsList arguments) {
  ++calls;
  double sum = number_to_f64(agent.heap, arguments[0]) + number_to_f64(agent.heap, arguments[1]);
  gc_collect(agent);
  return number_from_f64(agent.heap, sum);
}

class TypedArrayCallbacksTest : public FullRealmTest {
 protected:
  TypedArrayCallbacksTest() { calls = 0; }

  Object buffer(std::uint64_t byte_length, std::uint64_t max_byte_length = kArrayBufferFixedLength) {
    std::uint64_t block = max_byte_length == kArrayBufferFixedLength ? byte_length : max_byte_length;
    auto data = array_buffer_allocate(a, block);
    EXPECT_FALSE(data.is_throw());
    DataBlock bytes = std::move(data).value();
    data_block_resize(bytes, byte_length);
    return heap_create_array_buffer(heap, ArrayBufferRecord{std::move(bytes), max_byte_length, BackingSlot()});
  }
  Object view(Tag tag, Object over, std::optional<std::uint64_t> length) {
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, over, 0, length);
    return t;
  }
  Object typed(Tag tag, std::uint64_t length) {
    return view(tag, buffer(length * typed_array_element_size(tag)), length);
  }
  ArrayBufferRecord& record(Object t) {
    return heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, t).handle()));
  }
  std::vector<std::uint8_t> contents(Object t) {
    std::uint64_t n = typed_array_length(heap, t, record(t).byte_length()) * typed_array_element_size(t.tag());
    const std::uint8_t* p = record(t).bytes() + typed_array_byte_offset(heap, t);
    return std::vector<std::uint8_t>(p, p + n);
  }
};

// The per-element step comes before the element is read and the callback
// called: a countdown at 1 under an interrupting host ends forEach (and the
// other loops) before any call.
TEST_F(TypedArrayCallbacksTest, CountdownEndsTheLoopsBeforeTheFirstCall) {
  using Behaviour = Completion<Value> (*)(Agent&, Value, ArgumentsList);
  Behaviour loops[] = {behaviours::TypedArray_prototype_forEach, behaviours::TypedArray_prototype_every,
                       behaviours::TypedArray_prototype_some, behaviours::TypedArray_prototype_reduce,
                       behaviours::TypedArray_prototype_find};
  for (Behaviour loop : loops) {
    Object t = typed(Tag::Int8Array, 100);
    Value arguments[2] = {native(count_calls).value(), Value::integer(0)};
    hooks.interrupt = true;
    a.step_countdown = 1;
    EXPECT_EQ(thrown(loop(a, t.value(), ArgumentsList(arguments, 2))), "0:Script terminated: interrupted");
    hooks.interrupt = false;
    agent_begin_outermost_run(a);
  }
  EXPECT_EQ(calls, 0);
}

// filter allocates its block for len elements before the loop: a heap
// limit without room for O's byte length fails it before any call, even
// though every call would have answered false.
TEST_F(TypedArrayCallbacksTest, FilterBlockPastTheHeapLimitThrowsBeforeAnyCall) {
  Object t = typed(Tag::Float64Array, 1'000'000);
  a.heap_limit = 1ull << 40;
  hooks.usage = a.heap_limit - 4'000'000;
  a.retained_bytes = a.heap_limit - 4'000'000;
  Value arguments[1] = {native(count_calls).value()};
  EXPECT_EQ(thrown(behaviours::TypedArray_prototype_filter(a, t.value(), ArgumentsList(arguments, 1))),
            "3:Out of memory: allocation over the heap limit");
  EXPECT_EQ(calls, 0);
}

// Elements that read as heap Numbers and heap BigInts, a callback that
// collects at every call: the results equal the sources bit for bit, so
// every handle was read back from its root.
TEST_F(TypedArrayCallbacksTest, MethodsReadTheirHandlesBackAfterCollections) {
  struct Case {
    Tag kind;
    std::uint64_t bits[3];
  } cases[] = {
      {Tag::Float64Array, {0x3FD5555555555555ull, 0xC00921FB54442D18ull, 0x7FEFFFFFFFFFFFFFull}},
      {Tag::BigUint64Array, {0x8000000000000005ull, 1, 0xFFFFFFFFFFFFFFFFull}},
      {Tag::BigInt64Array, {0x8000000000000000ull, 0x00FFFFFFFFFFFFFFull, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    RootScope scope(a);
    Object source = typed(c.kind, 3);
    std::memcpy(record(source).bytes(), c.bits, sizeof c.bits);
    ScopedIndex root = scoped_root_object(a, source);
    for (auto method : {behaviours::TypedArray_prototype_map, behaviours::TypedArray_prototype_filter}) {
      Value arguments[2] = {native(collect_then_echo).value(), str("this")};
      auto r = method(a, scoped_object_get(a, root).value(), ArgumentsList(arguments, 2));
      ASSERT_FALSE(r.is_throw()) << thrown(r);
      Object result = Object::make(r.value().tag(), r.value().handle());
      EXPECT_EQ(contents(result), contents(scoped_object_get(a, root)));
    }
    Value find_arguments[1] = {native(collect_then_echo).value()};
    auto found = behaviours::TypedArray_prototype_findLast(a, scoped_object_get(a, root).value(), ArgumentsList(find_arguments, 1));
    ASSERT_FALSE(found.is_throw());
    std::uint8_t raw[8];
    typed_array_element_to_bytes(heap, c.kind, raw, found.value());
    EXPECT_EQ(std::memcmp(raw, &c.bits[2], 8), 0);
  }
  EXPECT_EQ(calls, 3 * 7);

  RootScope scope(a);
  Object floats = typed(Tag::Float64Array, 4);
  double values[4] = {0.1, 0.2, 0.3, 0.4};
  std::memcpy(record(floats).bytes(), values, sizeof values);
  ScopedIndex root = scoped_root_object(a, floats);
  Value arguments[2] = {native(collect_then_add).value(), number_from_f64(heap, 1.0 / 3)};
  auto sum = behaviours::TypedArray_prototype_reduceRight(a, floats.value(), ArgumentsList(arguments, 2));
  ASSERT_FALSE(sum.is_throw());
  EXPECT_EQ(number_to_f64(heap, sum.value()), 1.0 / 3 + 0.4 + 0.3 + 0.2 + 0.1);
  Value again[1] = {native(collect_then_add).value()};
  auto folded = behaviours::TypedArray_prototype_reduce(a, scoped_object_get(a, root).value(), ArgumentsList(again, 1));
  ASSERT_FALSE(folded.is_throw());
  EXPECT_EQ(number_to_f64(heap, folded.value()), 0.1 + 0.2 + 0.3 + 0.4);
}

// The stored byte length: none for a length-tracking view; the fixed
// length times the element size otherwise.
TEST_F(TypedArrayCallbacksTest, StoredByteLengthOfFixedAndTrackingViews) {
  EXPECT_EQ(typed_array_stored_byte_length(heap, typed(Tag::Int16Array, 4)), 8u);
  Object resizable = buffer(8, 16);
  EXPECT_EQ(typed_array_stored_byte_length(heap, view(Tag::Int16Array, resizable, std::nullopt)), std::nullopt);
  EXPECT_EQ(typed_array_stored_byte_length(heap, view(Tag::Int16Array, resizable, 2)), 4u);
}

// The try [[Get]] of the methods reads the current view: a length-tracking
// view shrunk to 2 elements no longer finds index 2.
TEST_F(TypedArrayCallbacksTest, TryGetReadsTheCurrentView) {
  Object fixed = typed(Tag::Int8Array, 3);
  record(fixed).bytes()[2] = 0xFF;
  EXPECT_EQ(typed_array_try_get(a, fixed, PropertyKey::integer(5)).kind, TryGetResult::Kind::Unset);
  EXPECT_EQ(typed_array_try_get(a, fixed, PropertyKey::integer(5)).value, Value::undefined());
  TryGetResult two = typed_array_try_get(a, fixed, PropertyKey::integer(2));
  EXPECT_EQ(two.kind, TryGetResult::Kind::Value);
  EXPECT_EQ(two.value, Value::integer(-1));

  Object tracking = view(Tag::Int8Array, buffer(3, 8), std::nullopt);
  EXPECT_EQ(typed_array_try_get(a, tracking, PropertyKey::integer(2)).kind, TryGetResult::Kind::Value);
  array_buffer_set_byte_length(record(tracking), 2);
  EXPECT_EQ(typed_array_try_get(a, tracking, PropertyKey::integer(2)).kind, TryGetResult::Kind::Unset);
  EXPECT_EQ(typed_array_try_get(a, tracking, PropertyKey::integer(1)).value, Value::integer(0));
}

// filter with the default species hands its kept block to the new buffer:
// that buffer's storage is the block and holds exactly the kept bytes.
TEST_F(TypedArrayCallbacksTest, DefaultFilterResultOwnsTheKeptBytes) {
  Object t = typed(Tag::Int16Array, 4);
  std::int16_t values[4] = {3, -7, 0, 9};
  std::memcpy(record(t).bytes(), values, sizeof values);
  Value arguments[1] = {native(collect_then_echo).value()};
  auto r = behaviours::TypedArray_prototype_filter(a, t.value(), ArgumentsList(arguments, 1));
  ASSERT_FALSE(r.is_throw());
  Object result = Object::make(r.value().tag(), r.value().handle());
  EXPECT_EQ(result.tag(), Tag::Int16Array);
  EXPECT_EQ(record(result).byte_length(), 6u);
  std::int16_t kept[3] = {3, -7, 9};
  EXPECT_EQ(std::memcmp(record(result).bytes(), kept, sizeof kept), 0);
}

}  // namespace
}  // namespace kelvo::testing_support
