// The collector's stress mode and heap verifier.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::ObjectsTest;

// What the callee saw: its receiver and first argument.
Value seen_this;
Value seen_arg;
// An empty argument list is recorded as undefined, so a call with {} still gives a defined result.
// The two recorded values are plain globals that nothing here roots, so a test must read them
// before another collection runs.
Completion<Value> record_call(Agent&, Value this_value, ArgumentsList args) {
  seen_this = this_value;
  seen_arg = args.empty() ? Value::undefined() : args[0];
  return seen_arg;
}

class GcStressTest : public ObjectsTest {
 protected:
  // Period 1 with seed 0 makes each stress point collect. The final true has the heap verified
  // after a collection, which VerifiedCollectionStopsOnTheFirstProblem depends on.
  GcStressTest() { agent_set_gc_stress(a, GcStressOptions{1, 0, true}); }
  std::optional<Value> get(Object o, const std::string& k) { return ordinary_small_get_own(heap, o, key(k)); }
  // Makes a new function on each call and does not root it. A caller that passes it straight to
  // call_function_checked relies on that call to keep it alive.
  FunctionValue native() { return create_native_function(a, record_call, realm.realm); }
};

TEST_F(GcStressTest, CheckedCallRootsCalleeThisAndArgumentsAcrossItsCollection) {
  make();  // garbage below both, so the collection moves them
  make();
  BaseIndex<ObjectRecord> receiver = make();
  put(receiver, "r", Value::integer(1));
  BaseIndex<ObjectRecord> arg = make();
  put(arg, "x", string_from_text(heap, "a text the argument keeps"));
  // Taken while the two garbage objects are still in the heap. The function made later by native()
  // does not change this count.
  std::size_t objects = heap.objects.size();
  std::uint64_t before = a.gc_stress.collections;

  // Neither this value nor the receiver is rooted by the test, so both survive only if the checked
  // call roots them itself.
  Value arg_value = obj(arg).value();
  auto r = call_function_checked(a, native(), obj(receiver).value(), ArgumentsList(&arg_value, 1));
  ASSERT_FALSE(r.is_throw());
  EXPECT_EQ(a.gc_stress.collections, before + 1);
  // Exactly the two dropped objects are gone. A smaller count would mean the receiver or the
  // argument was swept too.
  EXPECT_EQ(heap.objects.size(), objects - 2);
  // The callee got the moved handles, and what it returns is the record.
  EXPECT_NE(seen_arg.handle(), arg.raw());
  EXPECT_NE(seen_this.handle(), receiver.raw());
  // The object is rebuilt from the handle the callee saw, because the collection made arg itself
  // stale. Reading "x" through it also shows that the property's string reference was rewritten.
  Object moved_arg = Object::make(Tag::Object, seen_arg.handle());
  EXPECT_EQ(string_bytes(heap, *get(moved_arg, "x")), "a text the argument keeps");
  EXPECT_EQ(get(Object::make(Tag::Object, seen_this.handle()), "r"), Value::integer(1));
  EXPECT_TRUE(heap_verify(a).empty());
}

TEST_F(GcStressTest, AStressCollectionMovesEveryKindPastEveryEarlierHandle) {
  // One rooted record of several kinds, over some garbage of each.
  for (int i = 0; i < 3; ++i) {
    make();
    string_from_text(heap, "garbage " + std::to_string(i));
    heap.create_symbol(Value());
    // Steps of 1e290 are far above the spacing of doubles near 1e300, about 1.5e284, so the three
    // values are distinct.
    number_from_f64(heap, 1e300 + i * 1e290);
    heap.push(MapRecord{});
    heap.push(ArrayBufferRecord{});
    heap.push(TypedArrayRecord{});
    heap.push(RegExpRecord{});
    heap.push(MapIteratorRecord{});
  }
  BaseIndex<ObjectRecord> o = make();
  put(o, "k", Value::integer(7));
  // The order matters: later checks take the object at index 0, the string at 1 and the number at
  // 3. No collection may run before these values are rooted below.
  const Value kept[] = {obj(o).value(), string_from_text(heap, "a kept text"), heap.create_symbol(Value()),
                        number_from_f64(heap, 3.141592653589793e300), Value::heap(Tag::Map, heap.push(MapRecord{}).raw()),
                        Value::heap(Tag::ArrayBuffer, heap.push(ArrayBufferRecord{}).raw()),
                        Value::heap(Tag::Int8Array, heap.push(TypedArrayRecord{}).raw()),
                        Value::heap(Tag::RegExp, heap.push(RegExpRecord{}).raw()),
                        Value::heap(Tag::MapIterator, heap.push(MapIteratorRecord{}).raw())};
  // A number held inline would have no heap record, and comparing its handle before and after
  // would prove nothing.
  ASSERT_EQ(kept[3].tag(), Tag::Number);
  std::vector<RootWord> roots;
  // Roots are pushed in the order of kept, so roots[i] and kept[i] name the same record after the
  // move.
  for (Value v : kept) roots.push_back(scoped_root_value_word(a, v));
  ShapeWord old_shape = shape(o);
  // The last handle of every record kind before the collection.
  std::array<std::uint32_t, kHeapKindCount> last{};
  std::array<std::uint64_t, kHeapKindCount> counts = heap_slot_counts(heap);
  for (std::size_t k = 22; k < kHeapKindCount; ++k) {
    // Slots count from zero, so the last record sits at counts[k] - 1. A kind holding nothing
    // beyond its permanent prefix keeps 0 here, which the loop after the collection skips.
    if (counts[k] > kHandlePrefix[k]) last[k] = heap.handle_of(static_cast<HeapKind>(k), counts[k] - 1);
  }

  gc_collect(a);
  // The sweep changed the counts, and a kind whose movable records all died has no first survivor
  // to compare.
  counts = heap_slot_counts(heap);
  for (std::size_t k = 22; k < kHeapKindCount; ++k) {
    if (last[k] == 0 || counts[k] <= kHandlePrefix[k]) continue;
    // The first movable record now has a handle above the highest one from before, so no handle
    // from the old range can name a record of the new one.
    EXPECT_GT(heap.handle_of(static_cast<HeapKind>(k), kHandlePrefix[k]), last[k]) << kHeapKindName[k];
  }
  for (std::size_t i = 0; i < roots.size(); ++i) {
    Value now = scoped_value_get(a, roots[i]);
    EXPECT_NE(now.handle(), kept[i].handle()) << i;
    EXPECT_EQ(now.tag(), kept[i].tag()) << i;
  }
  Object moved = Object::make(Tag::Object, scoped_value_get(a, roots[0]).handle());
  EXPECT_EQ(get(moved, "k"), Value::integer(7));
  // Shapes move as well, so the object's shape word has to be rewritten along with its own handle.
  EXPECT_NE(heap.get(BaseIndex<ObjectRecord>::from_raw(moved.handle())).shape.index(), old_shape.index());
  EXPECT_EQ(string_bytes(heap, scoped_value_get(a, roots[1])), "a kept text");
  EXPECT_EQ(number_try_f64(heap, scoped_value_get(a, roots[3])), 3.141592653589793e300);
  // The permanent records keep their handles: the builtin strings, the
  // well-known symbols, shape 1 and the realms.
  EXPECT_EQ(string_bytes(heap, Value::heap(Tag::String, 253)), "undefined");
  for (std::uint32_t s = 1; s <= 13; ++s) EXPECT_EQ(heap.slot_of(HeapKind::Symbols, s), s - 1);
  EXPECT_EQ(heap.slot_of(HeapKind::ObjectShapes, 1), 0u);
  EXPECT_EQ(heap.slot_of(HeapKind::Realms, realm.realm.raw()), realm.realm.raw() - 1);
  EXPECT_TRUE(heap_verify(a).empty());
}

TEST_F(GcStressTest, AnObjectKeptAcrossACheckedCallIsStale) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "k", Value::integer(1));
  // The root keeps the record alive, so the stop below comes from the outdated handle in o and not
  // from a dead record.
  scoped_root_object(a, obj(o));
  ASSERT_FALSE(call_function_checked(a, native(), Value::undefined(), {}).is_throw());
  EXPECT_EQ(fatal_message([&] { (void)heap.get(o); }),
            "stale handle OrdinaryObject " + std::to_string(o.raw()) + " used after collection " +
                std::to_string(heap.collection_epoch));
  // Past the end is still the invalid-handle stop.
  std::uint32_t past = heap.handle_of(HeapKind::OrdinaryObjects, heap.objects.size() + 4);
  // This message prints the zero-based slot, here the size plus 4, while the stale message prints
  // the raw handle.
  EXPECT_EQ(fatal_message([&] { (void)heap.get(BaseIndex<ObjectRecord>::from_raw(past)); }),
            "Invalid handle OrdinaryObject(" + std::to_string(heap.objects.size() + 4) + ")");
}

TEST(GcStressBases, TheNextBaseIsAboveTheOldRangeAndWrapsOnlyWhenClear) {
  struct Case {
    std::uint32_t base;
    // length is the extent of the old handle range, and live is the number of survivors the new
    // range has to hold.
    std::uint64_t length, live;
    std::uint32_t next;
  };
  const Case cases[] = {
      {0, 10, 4, 10},
      {500, 10, 10, 510},
      // Past the limit: back to 0 while the old base is at least the survivors.
      {kHandleSpaceLimit - 100, 90, 50, 0},
      {kHandleSpaceLimit - 100, 90, kHandleSpaceLimit - 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gc_stress_next_base(c.base, c.length, c.live), c.next) << c.base;
  // The old range ends at 40 + limit - 60 = limit - 20, so 41 survivors do not fit above it.
  // Wrapping to 0 needs survivors no greater than the old base, and 41 is more than 40, so neither
  // place is free.
  EXPECT_EQ(fatal_message([] { (void)gc_stress_next_base(40, kHandleSpaceLimit - 60, 41); }),
            "gc stress: handle space exhausted");
}

TEST_F(GcStressTest, PeriodAndSeedChooseTheDuePoints) {
  struct Case {
    std::uint32_t period;
    std::uint64_t seed;
    // One entry for each successive stress point. With period 3, seed 0 picks points 0 and 3 and
    // seed 2 picks points 2 and 5; period 0 picks none.
    std::vector<bool> due;
  };
  const Case cases[] = {
      {1, 0, {true, true, true}},
      {3, 0, {true, false, false, true, false, false}},
      {3, 2, {false, false, true, false, false, true}},
      {0, 0, {false, false}},
  };
  for (const Case& c : cases) {
    agent_set_gc_stress(a, GcStressOptions{c.period, c.seed, false});
    for (std::size_t i = 0; i < c.due.size(); ++i) {
      std::uint64_t epoch = heap.collection_epoch;
      std::uint64_t collections = a.gc_stress.collections;
      QW_GC_STRESS_POINT(a);
      // The stress counter and the collection epoch are checked separately: a due point must
      // advance both, and a point that is not due must leave both alone.
      EXPECT_EQ(a.gc_stress.collections != collections, c.due[i]) << c.period << "/" << c.seed << " point " << i;
      EXPECT_EQ(heap.collection_epoch != epoch, c.due[i]) << c.period << "/" << c.seed << " point " << i;
    }
  }
}

TEST_F(GcStressTest, AStressPointInsideANoCollectionRegionStops) {
  agent_set_gc_stress(a, GcStressOptions{5, 0, false});  // not due: the region is still caught
  // Created before the guard exists, so the call is the only work done inside the region.
  FunctionValue f = native();
  EXPECT_EQ(fatal_message([&] {
              NoGcGuard guard(heap);
              QW_GC_STRESS_POINT(a);
            }),
            "garbage collection inside a no-collection region");
  // The checked call has a stress point of its own, so it stops in the region without an explicit
  // one.
  EXPECT_EQ(fatal_message([&] {
              NoGcGuard guard(heap);
              (void)call_function_checked(a, f, Value::undefined(), {});
            }),
            "garbage collection inside a no-collection region");
}

TEST_F(GcStressTest, VerifierNamesTheHolderOfABadHandle) {
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  BaseIndex<ObjectRecord> o = make();
  // The object is not rooted, yet its bad value is still reported: the verifier looks at stored
  // records whether or not a root reaches them.
  put(o, "bad", Value::heap(Tag::Object, 99999));
  std::vector<std::string> problems = heap_verify(a);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("handle out of range: OrdinaryObject 99999 of " + std::to_string(heap.objects.size())),
            std::string::npos)
      << problems[0];
  // The holder is the property-values array.
  EXPECT_EQ(problems[0].rfind("ValueE1(", 0), 0u) << problems[0];

  // A rooted bad handle is named under the roots.
  scoped_root_object(a, Object::make(Tag::Object, 77777));
  problems = heap_verify(a);
  // The first problem is still in the heap, and problems under the roots are listed after those in
  // records.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].rfind("roots: handle out of range: OrdinaryObject 77777", 0), 0u) << problems[1];
}

TEST_F(GcStressTest, VerifierChecksTheDescriptorBitmapAgainstTheMap) {
  Value v[] = {Value::integer(1)};
  ElementDescriptorSet set;
  set.insert(0, ElementDescriptor{5, Value(), Value()});
  ValueClassStorage& s = heap.elements.values(ElementArrayClass::E1);
  AllocResult<std::uint32_t> r = elements_class_push(s, ElementArrayClass::E1, v, std::move(set));
  ASSERT_TRUE(r.ok());
  // The array has no holder and still passes, so the problem reported below can come only from the
  // cleared bit.
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
  // Only this array's bit: the realm's arrays share the word.
  BitmapBit bit = descriptor_bitmap_word(s, r.value());
  bit.word.has &= ~bit.mask;
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{"ValueE1 descriptors: array " + std::to_string(r.value()) +
                                                     " without its bitmap bit"});
  // Puts the bitmap back in agreement with the descriptor map before the fixture is torn down.
  bit.word.has |= bit.mask;
}

TEST_F(GcStressTest, VerifiedCollectionStopsOnTheFirstProblem) {
  BaseIndex<ObjectRecord> o = make();
  scoped_root_object(a, obj(o));
  // An intern entry whose text no longer hashes to its slot.
  std::uint32_t s = string_from_text(heap, "a text that is interned").handle();
  // Without this root the string would die and its intern entry would go with it, leaving no
  // mismatch to find.
  scoped_root_value_word(a, Value::heap(Tag::String, s));
  // Replaces the text in place without touching the intern table, so a lookup by the new text
  // misses the existing entry.
  heap.string_record(s) = StringRecord::owned("changed behind the table's back");
  std::string m = fatal_message([&] { gc_collect(a); });
  EXPECT_EQ(m.rfind("heap verify after collection ", 0), 0u) << m;
  EXPECT_NE(m.find("not found by its text"), std::string::npos) << m;
}

#if defined(__SANITIZE_ADDRESS__)
// A record reference kept across a stress collection points into the
// released buffer: AddressSanitizer reports it where it is read.
using GcStressDeathTest = GcStressTest;
TEST_F(GcStressDeathTest, ARecordReferenceKeptAcrossACollectionIsAUseAfterFree) {
  // This style runs the death test's statement in a freshly started process, not in a bare fork of
  // the current one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Value text = string_from_text(heap, "a text whose record is referenced");
  scoped_root_value_word(a, text);
  // The reference is bound before the stress point, which the fixture's period of 1 makes due.
  // Printing the size afterwards forces a read through it, and the pattern is matched against the
  // child's error output.
  EXPECT_DEATH(
      {
        StringRecord& r = heap.string_record(text.handle());
        QW_GC_STRESS_POINT(a);
        std::printf("%zu\n", r.bytes().size());
      },
      "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace kelvo
