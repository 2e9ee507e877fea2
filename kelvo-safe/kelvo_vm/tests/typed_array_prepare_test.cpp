// The argument steps of fill and copyWithin and the DataView request index:
// conversions, clamping, and the receiver checked again after user code.
#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/data_view/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/fill_copy_within_prepare.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

// valueOf of an argument object: changes the buffer of its "target"
// property (detaches it, or shrinks a resizable one to 4 bytes) and
// answers 1.
Completion<Value> change_target_buffer(Agent& agent, Value this_value, ArgumentsList) {
  // valueOf runs with the argument object itself as this, so its "target" and "mode" properties
  // tell this one native function which buffer to change and how.
  Object self = Object::make(this_value.tag(), this_value.handle());
  QW_TRY(target, get(agent, self, property_key_from_text(agent.heap, "target")));
  QW_TRY(mode, get(agent, self, property_key_from_text(agent.heap, "mode")));
  Object t = Object::make(target.tag(), target.handle());
  // The record reference points into the heap, so it is taken only after both property reads; no
  // property read runs between taking it and changing the block.
  ArrayBufferRecord& b = agent.heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(agent.heap, t).handle()));
  if (mode == Value::integer(0)) {
    b.block.release();
  } else {
    data_block_resize(b.block, 4);
  }
  // The caller goes on with 1 as the converted start or end, so the position stays predictable and
  // any other change in the outcome comes from the buffer.
  return Value::integer(1);
}

class TypedArrayPrepareTest : public FullRealmTest {
 protected:
  // With tracking, the buffer is resizable with its starting size as the maximum, and the view
  // gets no length of its own, so its length follows the buffer when that shrinks. Otherwise both
  // lengths are fixed.
  Object typed(Tag tag, std::uint64_t length, bool tracking = false) {
    std::uint64_t bytes = length * typed_array_element_size(tag);
    auto block = array_buffer_allocate(a, bytes);
    EXPECT_FALSE(block.is_throw());
    Object b = heap_create_array_buffer(
        heap, ArrayBufferRecord{std::move(block).value(), tracking ? bytes : kArrayBufferFixedLength, BackingSlot()});
    Object t = heap_create_typed_array(heap, tag);
    typed_array_initialize(a, t, b, 0, tracking ? std::nullopt : std::optional<std::uint64_t>(length));
    return t;
  }
  // An argument whose valueOf changes `t`'s buffer (mode 0 detaches, 1
  // shrinks it to 4 bytes).
  Value changing_argument(Object t, int mode) {
    Object o = object();
    put(o, "target", t.value());
    put(o, "mode", Value::integer(mode));
    put(o, "valueOf", native(change_target_buffer).value());
    return o.value();
  }
  // The typed arrays of a test stay rooted: the conversions may collect.
  ScopedIndex keep(Object t) { return scoped_root_object(a, t); }
  // Reads the array from its root at each use, because a handle held across a conversion could be
  // stale after a collection.
  Object now(ScopedIndex s) { return scoped_object_get(a, s); }
  std::string fill(ScopedIndex s, Value value, Value start, Value end = Value::undefined()) {
    Object t = now(s);
    // The length is measured before the argument conversions run, so prepare receives the old
    // length even when a valueOf then shrinks or detaches the buffer.
    std::uint64_t length = typed_array_length(heap, t, array_buffer_byte_length(heap, typed_array_buffer(heap, t)));
    auto r = typed_array_fill_prepare(a, t, length, value, start, end);
    if (r.is_throw()) return thrown(r);
    return "k " + std::to_string(r.value().k) + " count " + std::to_string(r.value().count);
  }
};

// The fill value's conversion per kind, with ToBigInt's table.
TEST_F(TypedArrayPrepareTest, FillConvertsTheValueForTheKind) {
  Object big = typed(Tag::BigInt64Array, 2);
  struct Case {
    Value value;
    const char* outcome;
    std::int64_t converted;
  } cases[] = {
      {Value::integer(1), "6:Cannot convert Number to BigInt", 0},
      {kTrue, "ok", 1},
      {str("7"), "ok", 7},
      {Value::null(), "6:Invalid primitive 'null'", 0},
  };
  for (const Case& c : cases) {
    auto r = typed_array_fill_prepare(a, big, 2, c.value, Value::integer(0), Value::undefined());
    // A completion that did not throw reads as "ok" here, so one comparison covers both the
    // failing and the passing rows.
    EXPECT_EQ(thrown(r), c.outcome);
    if (!r.is_throw()) {
      // The result carries the value already converted: true becomes 1n and "7" becomes 7n, while
      // the Number 1 is refused instead of being widened.
      EXPECT_EQ(r.value().value, Value::small_bigint(c.converted));
    }
  }
  Object f = typed(Tag::Float64Array, 2);
  auto r = typed_array_fill_prepare(a, f, 2, str("0.5"), Value::integer(0), Value::undefined());
  ASSERT_FALSE(r.is_throw());
  EXPECT_EQ(number_to_f64(heap, r.value().value), 0.5);
}

// Relative start and end positions, and the receiver checked again after
// the conversions ran user code.
TEST_F(TypedArrayPrepareTest, FillClampsAndRechecksTheReceiver) {
  RootScope scope(a);
  ScopedIndex t = keep(typed(Tag::Uint8Array, 4));
  // With length 4, a start of -1 counts from the end and gives 3, and the undefined end means 4,
  // which leaves one element.
  EXPECT_EQ(fill(t, Value::integer(9), Value::integer(-1)), "k 3 count 1");
  EXPECT_EQ(fill(t, Value::integer(9), Value::integer(5)), "k 4 count 0");
  // Minus infinity clamps to 0 and the end -1 becomes 4 - 1 = 3. In the next case 2.9 truncates to
  // 2, so 1 to 2 is one element.
  EXPECT_EQ(fill(t, Value::integer(9), number_from_f64(heap, -HUGE_VAL), Value::integer(-1)), "k 0 count 3");
  EXPECT_EQ(fill(t, Value::integer(9), str("1"), number_from_f64(heap, 2.9)), "k 1 count 1");
  EXPECT_EQ(fill(t, Value::integer(9), Value::integer(0), number_from_f64(heap, HUGE_VAL)), "k 0 count 4");

  // The start converts to 1 without an error; the throw comes from the check that follows the
  // conversions and finds the buffer detached.
  EXPECT_EQ(fill(t, Value::integer(9), changing_argument(now(t), 0)), "6:TypedArray is out of bounds");
  EXPECT_TRUE(heap.get(BaseIndex<ArrayBufferRecord>::from_raw(typed_array_buffer(heap, now(t)).handle())).detached());

  ScopedIndex tracking = keep(typed(Tag::Uint8Array, 8, true));
  // The end's valueOf shrinks the buffer from 8 to 4 bytes and answers 1, so start and end are
  // both 1. A tracking view at offset 0 stays in bounds, so nothing throws.
  EXPECT_EQ(fill(tracking, Value::integer(9), Value::integer(1), changing_argument(now(tracking), 1)), "k 1 count 0");
  // The buffer has 4 bytes since the call before, so the length is 4 on entry and the range 1 to 4
  // gives 3.
  EXPECT_EQ(fill(tracking, Value::integer(9), changing_argument(now(tracking), 1)), "k 1 count 3");
}

// copyWithin converts target, start and end in that order, then checks.
TEST_F(TypedArrayPrepareTest, CopyWithinClampsItsThreePositions) {
  RootScope scope(a);
  ScopedIndex t = keep(typed(Tag::Int16Array, 6));
  // With length 6, the target -2 becomes 4, and the end -1.5 truncates to -1 and becomes 5. The
  // end stays 5 although only two elements fit from position 4.
  auto r = typed_array_copy_within_prepare(a, now(t), 6, Value::integer(-2), Value::integer(1), number_from_f64(heap, -1.5));
  ASSERT_FALSE(r.is_throw());
  EXPECT_EQ(r.value().to, 4u);
  EXPECT_EQ(r.value().from, 1u);
  EXPECT_EQ(r.value().final, 5u);
  EXPECT_EQ(r.value().new_length, 6u);
  auto detached =
      typed_array_copy_within_prepare(a, now(t), 6, Value::integer(0), changing_argument(now(t), 0), Value::undefined());
  EXPECT_EQ(thrown(detached), "6:TypedArray is out of bounds");
}

// The request index: integers as they are, others truncated; negative and
// past 2^53 - 1 are refused.
TEST_F(TypedArrayPrepareTest, DataViewRequestIndexRange) {
  // The sign is tested after truncation: -0.5 becomes 0 and passes, while -1 is refused. Undefined
  // counts as 0, and 2^53 is the first integer too large.
  struct Case {
    Value request;
    const char* outcome;
    std::uint64_t index;
  } cases[] = {
      {Value::integer(-1), "3:Index is out of range", 0},
      {number_from_f64(heap, 1.9), "ok", 1},
      {str("3"), "ok", 3},
      {Value::undefined(), "ok", 0},
      {number_from_f64(heap, 9007199254740992.0), "3:Index is out of range", 0},
      {number_from_f64(heap, -0.5), "ok", 0},
  };
  for (const Case& c : cases) {
    RootScope scope(a);
    // An empty record is enough, because this step does not compare the index with the view's
    // size: index 3 is accepted here.
    Object view = Object::make(Tag::DataView, heap.push(DataViewRecord{}).raw());
    ScopedIndex root = scoped_root_object(a, view);
    auto r = data_view_request_index(a, root, c.request);
    EXPECT_EQ(thrown(r), c.outcome);
    if (!r.is_throw()) {
      EXPECT_EQ(r.value().index, c.index);
      // The view comes back with the index, read through the root, since converting the request
      // may run user code and collect.
      EXPECT_EQ(r.value().view.tag(), Tag::DataView);
    }
  }
  RootScope scope(a);
  ScopedIndex not_a_view = scoped_root_object(a, object());
  // Index 0 is valid, so only the root's tag can fail. A root that holds no DataView is a fatal
  // error of the engine, not a thrown completion.
  EXPECT_EQ(fatal_message([&] { (void)data_view_request_index(a, not_a_view, Value::integer(0)); }),
            "Attempted to convert mismatched Scoped");
}

}  // namespace
}  // namespace kelvo::testing_support
