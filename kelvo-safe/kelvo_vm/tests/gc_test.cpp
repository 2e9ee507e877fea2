// The collector: its tables, the mark phase, the compacting sweep and the
// next threshold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::make_test_agent;
using testing_support::ObjectsTest;
using testing_support::TestHostHooks;

// The threshold a collection scheduled: while a stress mode collects at
// every safepoint (the stress build runs these tests so) it waits aside.
std::uint64_t scheduled_threshold(const Agent& a) {
  return agent_safepoint_stress(a) ? a.unstressed_collection_threshold : a.next_collection_threshold;
}

// --- Tables ----------------------------------------------------------------------

TEST(GcTables, EveryHeapTagAndRootKindNamesOneKind) {
  for (int t = 1; t < 128; ++t) {
    const TagInfo& info = tag_info(static_cast<Tag>(t));
    if (info.form != TagForm::Heap) continue;
    EXPECT_EQ(root_entry_heap_kind(static_cast<std::uint8_t>(t)), info.kind) << t;
    EXPECT_LT(static_cast<std::size_t>(info.kind), kHeapKindCount) << t;
  }
  for (int k = 128; k <= 142; ++k) {
    HeapKind kind = root_entry_heap_kind(static_cast<std::uint8_t>(k));
    EXPECT_NE(kind, HeapKind::None) << k;
    EXPECT_FALSE(is_element_class_kind(kind)) << k;
  }
  EXPECT_EQ(root_entry_heap_kind(0), HeapKind::None);
  EXPECT_EQ(root_entry_heap_kind(143), HeapKind::None);
  EXPECT_EQ(root_entry_heap_kind(8), HeapKind::None);  // inline integers have no record
}

// --- Shift tables and mark bits ---------------------------------------------------

// A bitmap buffer with the given live bits of one range starting at `first`.
std::vector<std::uint8_t> bits_at(std::uint64_t first, std::uint64_t n, const std::vector<std::uint64_t>& live) {
  std::vector<std::uint8_t> b((first + n + 7) / 8 + 1, 0);
  for (std::uint64_t s : live) b[(first + s) / 8] |= static_cast<std::uint8_t>(1u << ((first + s) % 8));
  return b;
}

TEST(ShiftTable, Lookups) {
  {
    auto b = bits_at(0, 6, {0, 2, 3});
    ShiftTable t = ShiftTable::build(b.data(), b.size(), 0, 6);
    EXPECT_EQ(t.dead(), 3u);
    EXPECT_EQ(t.shift(1), 1u);
    EXPECT_EQ(t.shift(3), 2u);
    EXPECT_EQ(t.shift(4), 3u);
    EXPECT_FALSE(t.is_live(2));
    EXPECT_TRUE(t.is_live(4));
    // Past the range's last word: lowered by the dead count.
    EXPECT_EQ(t.shift(70), 67u);
  }
  {
    auto b = bits_at(0, 65, {64});
    ShiftTable t = ShiftTable::build(b.data(), b.size(), 0, 65);
    EXPECT_EQ(t.dead(), 64u);
    EXPECT_EQ(t.shift(65), 1u);
    EXPECT_EQ(t.shift_zero_based(64), 0u);
  }
  {
    // Empty and all-live ranges own nothing and change no handle.
    auto b = bits_at(3, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ShiftTable all = ShiftTable::build(b.data(), b.size(), 3, 13);
    ShiftTable none = ShiftTable::build(b.data(), b.size(), 0, 0);
    for (const ShiftTable* t : {&all, &none}) {
      EXPECT_EQ(t->dead(), 0u);
      EXPECT_EQ(t->owned_bytes(), 0u);
      EXPECT_EQ(t->shift(7), 7u);
    }
  }
  {
    // A range whose last word is partial: the next kind's bits never count.
    auto b = bits_at(0, 80, {0, 1, 70, 71, 72});
    ShiftTable t = ShiftTable::build(b.data(), b.size(), 0, 70);
    EXPECT_EQ(t.dead(), 68u);
  }
}

TEST(ShiftTable, ReadsMarkBitsAcrossNineBytes) {
  std::vector<std::uint8_t> b(12, 0);
  // Bits 5..68 alternate starting with 1; bit 69 set as well.
  for (std::uint64_t p = 5; p < 69; p += 2) b[p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
  b[69 / 8] |= 1u << (69 % 8);
  EXPECT_EQ(read_mark_bits(b.data(), b.size(), 5, 0, 64), 0x5555555555555555ull);
  EXPECT_EQ(read_mark_bits(b.data(), b.size(), 5, 1, 64), 0xAAAAAAAAAAAAAAAAull);
  EXPECT_EQ(read_mark_bits(b.data(), b.size(), 5, 0, 3), 0b101u);
  EXPECT_EQ(read_mark_bits(b.data(), b.size(), 5, 0, 0), 0u);
  EXPECT_EQ(fatal_message([&] { read_mark_bits(b.data(), 8, 5, 0, 64); }), "assertion failed: mark bits read past the bitmap");
}

TEST(ShrinkRule, Cases) {
  struct Case {
    std::uint64_t capacity, length, item;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {1000, 100, 8, 125},
      {1500, 1000, 8, std::nullopt},
      {1024, 0, 8, 0},
      {171 + 400, 400, 24, std::nullopt},  // 171 spare (4,104 bytes) but not more than half the length
      {171 + 300, 300, 24, 375},
      {170 + 300, 300, 24, std::nullopt},  // 4,080 bytes
      {0, 0, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vec_shrink_capacity(c.capacity, c.length, c.item), c.expected) << c.capacity << "/" << c.length;
  }
  // The kinds that keep room: with no limit the block stays while the last
  // cycle (its length before the sweep) filled a quarter of it, else
  // shrinks to twice that; under a limit it keeps a quarter more than the
  // cycle used. Never under the plain rule's capacity; what the plain rule
  // keeps stays.
  struct KeepCase {
    std::uint64_t capacity, length, before, item;
    bool limited;
    std::optional<std::uint64_t> expected;
  } keep[] = {
      {131072, 16, 104452, 128, false, std::nullopt},  // a full cycle's block, nearly all garbage
      {131072, 16, 63131, 128, false, std::nullopt},   // a cycle that used under half of it
      {131072, 16, 32768, 128, false, std::nullopt},   // a quarter
      {131072, 16, 32767, 128, false, 65534},
      {131072, 16, 10, 128, false, 20},
      {131072, 16, 0, 128, false, 20},  // an empty cycle: the plain rule's capacity
      {4096, 512, 512, 8, false, 1024},
      {1000, 900, 100, 8, false, std::nullopt},  // the plain rule keeps it
      {0, 0, 0, 8, false, std::nullopt},
      {131072, 16, 104452, 128, true, 130565},
      {131072, 16, 63131, 128, true, 78913},
      {131072, 16, 0, 128, true, 20},
      {32768, 4, 30000, 16, true, std::nullopt},  // a quarter more is past the block
      {1000, 900, 100, 8, true, std::nullopt},
  };
  for (const KeepCase& c : keep) {
    EXPECT_EQ(vec_keep_room_capacity(c.capacity, c.length, c.before, c.item, c.limited), c.expected)
        << c.capacity << "/" << c.length << "/" << c.before;
  }
}

// --- Estimate and threshold --------------------------------------------------------

TEST(CollectionSchedule, Formulas) {
  // No limit: the allowance, raised to the measure (a host measure in
  // estimate bytes), without a cap.
  EXPECT_EQ(heap_collection_schedule(0, 1000, 2097152, false, 256).threshold, 2097152u);
  EXPECT_EQ(heap_collection_schedule(0, 6000000, 2097152, false, 256).threshold, 6000000u);
  EXPECT_EQ(heap_collection_schedule(0, 100000000, 2097152, false, 256).threshold, 100000000u);
  EXPECT_EQ(heap_collection_schedule(0, 100000000, 3200000, false, 256).threshold, 100000000u);
  EXPECT_EQ(heap_collection_schedule(0, 1000, 3200000, false, 256).threshold, 3200000u);
  EXPECT_EQ(heap_collection_schedule(0, 8000000, 2097152, true, 512).threshold, 4000000u);
  EXPECT_EQ(heap_collection_schedule(0, 8000000, 2097152, true, 512).growth_allowance, 4000000u);
  // A limit's share of the headroom still bounds a large allowance.
  EXPECT_EQ(heap_collection_schedule(100000000, 40000000, 2097152, false, 256).threshold, 15000000u);
  EXPECT_EQ(heap_collection_schedule(100000000, 40000000, 2097152, true, 256).threshold, 30000000u);
  // At or over the limit: no headroom.
  EXPECT_EQ(heap_collection_schedule(1000, 1000, 2097152, false, 256).threshold, 262144u);
  EXPECT_EQ(heap_collection_schedule(1000, 5000, 100000, false, 256).threshold, 100000u);
  EXPECT_EQ(heap_collection_schedule(1000, 1000, 2097152, true, 4096).threshold, 67108864u / 4096);
  // Under the limit: a quarter of the headroom, or half of it in estimate bytes.
  EXPECT_EQ(heap_collection_schedule(10000000, 2000000, 4194304, false, 256).threshold, 2000000u);
  EXPECT_EQ(heap_collection_schedule(10000000, 2000000, 4194304, true, 512).threshold, 2000000u);
  // A growing heap's boost scales what survived, past the allowance; under
  // a limit only up to a quarter of the headroom, so that an 8 MB heap keeps
  // its schedule, host measure or not.
  EXPECT_EQ(heap_collection_schedule(0, 6000000, 2097152, false, 256, 4).threshold, 24000000u);
  EXPECT_EQ(heap_collection_schedule(0, 1000, 2097152, false, 256, 4).threshold, 2097152u);
  EXPECT_EQ(heap_collection_schedule(0, 8000000, 2097152, true, 512, 2).threshold, 8000000u);
  EXPECT_EQ(heap_collection_schedule(1u << 30, 10000000, 2097152, false, 256, 2).threshold, 20000000u);
  EXPECT_EQ(heap_collection_schedule(100000000, 40000000, 2097152, false, 256, 4).threshold, 15000000u);
  EXPECT_EQ(heap_collection_schedule(100000000, 20000000, 2097152, false, 256, 4).threshold, 20000000u);
  EXPECT_EQ(heap_collection_schedule(8388608, 1000000, 2097152, false, 256, 4).threshold, 1847152u);
  EXPECT_EQ(heap_collection_schedule(8388608, 1000000, 2097152, true, 256, 4).threshold, 2097152u);
  // The paced allowance (what large blocks may add) follows the boosted
  // threshold, and under a limit never passes a quarter of the headroom
  // where the allowance itself is smaller.
  EXPECT_EQ(heap_collection_schedule(0, 6000000, 2097152, false, 256, 3).paced_allowance, 18000000u);
  EXPECT_EQ(heap_collection_schedule(0, 6000000, 2097152, false, 256, 3).growth_allowance, 6000000u);
  EXPECT_EQ(heap_collection_schedule(1u << 30, 10000000, 2097152, false, 256, 3).paced_allowance, 30000000u);
  EXPECT_EQ(heap_collection_schedule(100000000, 40000000, 2097152, false, 256, 3).paced_allowance, 40000000u);
  EXPECT_EQ(heap_collection_schedule(8388608, 1000000, 2097152, false, 256, 3).paced_allowance, 2097152u);
  EXPECT_EQ(heap_collection_schedule(8388608, 1000000, 2097152, false, 256, 3).threshold, 1847152u);
  EXPECT_EQ(heap_collection_schedule(8388608, 1000000, 2097152, true, 512, 3).threshold, 1847152u);
  EXPECT_EQ(heap_host_ratio(16000, 1000), 4096u);
  EXPECT_EQ(heap_host_ratio(1000, 1000), 256u);
  EXPECT_EQ(heap_host_ratio(500, 1000), 256u);
  EXPECT_EQ(heap_host_ratio(3, 0), 768u);  // an estimate of 0 divides by 1
  EXPECT_EQ(heap_host_ratio(3, 1), 768u);
}

class GcTest : public ObjectsTest {
 protected:
  ScopedIndex root(BaseIndex<ObjectRecord> o) { return scoped_root_object(a, obj(o)); }
  BaseIndex<ObjectRecord> rooted(ScopedIndex s) { return BaseIndex<ObjectRecord>::from_raw(scoped_object_get(a, s).handle()); }
  std::optional<Value> get(BaseIndex<ObjectRecord> o, const std::string& k) {
    return ordinary_small_get_own(heap, obj(o), key(k));
  }
  // A vector of `item`-byte records or values (its length and capacity
  // read by `length` and `capacity`) that a cycle filled with garbage: the
  // sweep keeps the block the cycle grew (the plain shrink rule would give
  // most of it back), `read_back` checks the kept entries, and the next
  // sweep, with no new entries, shrinks it to twice what is live.
  template <class Length, class Capacity, class ReadBack>
  void expect_room_kept_for_a_cycle(std::size_t item, Length length, Capacity capacity, ReadBack read_back) {
    const std::size_t before = length(), full = capacity();
    gc_collect(a);
    const std::size_t live = length();
    ASSERT_LT(4 * live, before);
    ASSERT_TRUE(vec_shrink_capacity(full, live, item).has_value());
    EXPECT_EQ(capacity(), full);
    read_back();
    gc_collect(a);
    EXPECT_EQ(length(), live);
    EXPECT_EQ(capacity(), 2 * live);
  }
  // 20,000 closure records made and dropped; every 5,000th is rooted.
  std::vector<ScopedIndex> make_function_records() {
    std::vector<ScopedIndex> kept;
    for (int i = 0; i < 20000; ++i) {
      ECMAScriptFunctionRecord r;
      r.realm = realm.realm;
      r.source_start = static_cast<std::uint32_t>(i);
      BaseIndex<ECMAScriptFunctionRecord> f = heap.push(std::move(r));
      if (i % 5000 == 0) kept.push_back(scoped_root_ecmascript_function(a, f.raw()));
    }
    return kept;
  }
  // The rooted records of make_function_records read back.
  void expect_function_records_read_back(const std::vector<ScopedIndex>& kept) {
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const std::uint32_t h = scoped_get_single(a, kept[k], 15);
      EXPECT_EQ(heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(h)).source_start, k * 5000) << k;
    }
  }
};

// --- Mark phase --------------------------------------------------------------------

TEST_F(GcTest, MarkReportOfATestRealm) {
  BaseIndex<ObjectRecord> kept[3] = {make(), make(), make()};
  BaseIndex<ObjectRecord> lost[2] = {make(), make()};
  put(kept[0], "a", Value::integer(1));
  put(kept[1], "a", Value::integer(2));
  put(kept[1], "b", Value::integer(3));
  put(kept[2], "c", Value::integer(4));
  put(lost[0], "zz", Value::integer(5));
  for (auto o : kept) root(o);
  std::size_t objects = heap.objects.size();
  std::string report = gc_mark_report(a);
  // The intrinsic block and its backing objects, then the three kept (the
  // last two objects pushed are the lost ones).
  EXPECT_NE(report.find("OrdinaryObject=1-" + std::to_string(objects - 2) + " "), std::string::npos) << report;
  EXPECT_NE(report.find("BuiltinFunction=1-" + std::to_string(heap.builtin_functions.size()) + " "), std::string::npos)
      << report;
  EXPECT_NE(report.find("PrimitiveObject=1-3 "), std::string::npos) << report;
  EXPECT_NE(report.find("Array=1 "), std::string::npos) << report;
  EXPECT_NE(report.find("Realm=1 "), std::string::npos) << report;
  EXPECT_NE(report.find("HeapString=1-260"), std::string::npos) << report;
  EXPECT_NE(report.find("Symbol=1-13"), std::string::npos) << report;
  // Shape 1, the realm's four shapes and the shapes of the kept objects.
  EXPECT_EQ(report.find("ObjectShape=1-" + std::to_string(heap.object_shapes.size())), std::string::npos) << report;
  EXPECT_NE(report.find("ObjectShape=1-"), std::string::npos) << report;
  // Nothing was swept.
  EXPECT_EQ(heap.objects.size(), objects);
}

TEST_F(GcTest, TransitionChildrenAreWeakAndTheirKeysStrong) {
  BaseIndex<ObjectRecord> parent = make();
  put(parent, "p", Value::integer(0));
  ShapeWord parent_shape = shape(parent);
  for (const char* k : {"child one key", "child two key", "child 3 key!"}) {
    BaseIndex<ObjectRecord> c = make();
    put(c, "p", Value::integer(0));
    put(c, k, Value::integer(1));
  }
  root(parent);
  std::uint32_t children_first = parent_shape.index() + 1;
  std::string report = gc_mark_report(a);
  std::string shapes = report.substr(report.find("ObjectShape="));
  shapes = shapes.substr(0, shapes.find(' '));
  EXPECT_EQ(shapes.find(std::to_string(children_first)), std::string::npos) << shapes;
  // The three long keys are heap strings past the builtin ones: all marked.
  std::size_t strings = heap.strings.size();
  EXPECT_NE(report.find("HeapString=1-" + std::to_string(strings)), std::string::npos) << report;
  gc_collect(a);
  EXPECT_EQ(shape_find_transition(shape(rooted(ScopedIndex{0})), heap, key("child one key")), ShapeWord());
  EXPECT_EQ(heap.strings.size(), strings);
}

TEST(GcMark, WithoutRealmOrRootTheWellKnownSymbolsSurvive) {
  auto agent = make_test_agent();
  Heap& heap = agent->heap;
  heap.create_symbol(Value());
  ASSERT_EQ(heap.symbols.size(), 14u);
  gc_collect(*agent);
  EXPECT_EQ(heap.symbols.size(), 13u);
  EXPECT_EQ(heap.strings.size(), 260u);
  EXPECT_EQ(heap.object_shapes.size(), 1u);
}

TEST(GcMark, FatalStops) {
  using testing_support::fatal_message;
  {
    // A handle past its vector stops before setting any bit.
    auto agent = make_test_agent();
    Heap& heap = agent->heap;
    for (int i = 0; i < 7; ++i) heap_push_object_record(heap);
    BaseIndex<ErrorRecord> e = heap.push(ErrorRecord{});
    heap.get(e).backing = BaseIndex<ObjectRecord>::from_raw(8);
    scoped_root_tag27(*agent, e.raw());
    EXPECT_EQ(fatal_message([&] { gc_collect(*agent); }), "Invalid handle OrdinaryObject(7)");
  }
  {
    auto agent = make_test_agent();
    agent->scoped_roots.push(RootEntry{19, 0});
    EXPECT_EQ(fatal_message([&] { gc_collect(*agent); }), "not yet implemented");
  }
  {
    auto agent = make_test_agent();
    agent->heap.caches.push_back(PropertyLookupCacheRecord{});  // no holders column entry
    scoped_root_property_lookup_cache(*agent, 1);
    EXPECT_EQ(fatal_message([&] { gc_collect(*agent); }), "Invalid handle PropertyLookupCache(0)");
  }
  {
    auto agent = make_test_agent();
    agent->scoped_roots.flag.acquire_exclusive();
    EXPECT_EQ(fatal_message([&] { gc_collect(*agent); }), "already mutably borrowed: BorrowError");
    agent->scoped_roots.flag.release_exclusive();
  }
  {
    auto agent = make_test_agent();
    NoGcGuard guard(agent->heap);
    EXPECT_EQ(fatal_message([&] { gc_collect(*agent); }), "garbage collection inside a no-collection region");
  }
}

TEST(GcMark, EphemeronChainLooksAtEachEntryOnce) {
  auto agent = make_test_agent();
  Heap& heap = agent->heap;
  constexpr std::uint32_t kLinks = 100000;
  std::vector<BaseIndex<ObjectRecord>> keys;
  for (std::uint32_t i = 0; i <= kLinks; ++i) keys.push_back(heap_push_object_record(heap));
  heap_push_object_record(heap);  // never reached
  scoped_root_ordinary_object(*agent, keys[0].raw());
  GcRun run(*agent);
  GcMarkPhase mark(run);
  mark.set_up();
  mark.push_roots();
  // Entry i: key k(i+1), value k(i+2) (parked in reverse, so a rescan of
  // the whole list after each drain would be quadratic).
  for (std::uint32_t i = kLinks; i-- > 1;) {
    mark.park_ephemeron(Object::make(Tag::Object, keys[i].raw()), Object::make(Tag::Object, keys[i + 1].raw()));
  }
  mark.park_ephemeron(Object::make(Tag::Object, keys[0].raw()), Object::make(Tag::Object, keys[1].raw()));
  mark.drain();
  EXPECT_EQ(run.queues.ephemerons.looks, kLinks);
  EXPECT_TRUE(run.queues.ephemerons.empty());
  EXPECT_TRUE(run.bitmap.is_marked(HeapKind::OrdinaryObjects, keys[kLinks].raw()));
  EXPECT_FALSE(run.bitmap.is_marked(HeapKind::OrdinaryObjects, kLinks + 2));
}

// --- End to end ----------------------------------------------------------------------

TEST_F(GcTest, RootedObjectsReadBackAfterCompaction) {
  BaseIndex<ObjectRecord> garbage = make();
  put(garbage, "g", string_from_text(heap, "a much longer dropped text"));
  BaseIndex<ObjectRecord> p = make();
  put(p, "inherited", Value::integer(7));
  BaseIndex<ObjectRecord> o = make(obj(p));
  Value text = string_from_text(heap, "a kept text of twenty");
  put(o, "x", Value::integer(1));
  put(o, "y", text);
  put(o, "z", Value::integer(3));
  make();  // dropped
  ScopedIndex so = root(o);
  RootWord gp = global_root_value(a, obj(p));
  std::size_t objects = heap.objects.size(), strings = heap.strings.size();
  heap.allocation_counter = 12345;
  heap.external_bytes = 99;
  gc_collect(a);
  EXPECT_EQ(heap.objects.size(), objects - 2);
  EXPECT_EQ(heap.strings.size(), strings - 1);
  BaseIndex<ObjectRecord> o2 = rooted(so);
  EXPECT_NE(o2.raw(), o.raw());
  EXPECT_EQ(get(o2, "x"), Value::integer(1));
  EXPECT_EQ(string_bytes(heap, *get(o2, "y")), "a kept text of twenty");
  EXPECT_EQ(get(o2, "z"), Value::integer(3));
  PropertyStorageRef keys = shape_keys(heap, o2);
  ASSERT_EQ(keys.keys.size(), 3u);
  EXPECT_EQ(keys.keys[0], key("x"));
  EXPECT_EQ(keys.keys[2], key("z"));
  Object proto2 = ordinary_shape_prototype(heap, o2);
  EXPECT_EQ(proto2.handle(), global_take_value(a, gp).handle());
  EXPECT_EQ(ordinary_small_get_own(heap, proto2, key("inherited")), Value::integer(7));
  EXPECT_EQ(heap.allocation_counter, 0u);
  EXPECT_EQ(heap.external_bytes, 0u);
  // The interned text is found again; the dropped one makes a new record.
  EXPECT_EQ(string_from_text(heap, "a kept text of twenty"), *get(o2, "y"));
  std::size_t after = heap.strings.size();
  string_from_text(heap, "a much longer dropped text");
  EXPECT_EQ(heap.strings.size(), after + 1);

  // A second collection moves nothing and still resets and reschedules.
  std::size_t shapes = heap.object_shapes.size();
  heap.allocation_counter = 777;
  a.next_collection_threshold = 1;
  std::uint64_t epoch = heap.collection_epoch;
  std::uint32_t slot2 = heap.slot_of(HeapKind::OrdinaryObjects, o2.raw());
  // The global binding memo is emptied: global sites read the record it
  // names unbounded.
  heap.global_binding_memo.values_class = 1;
  heap.global_binding_memo.site_key = 0;
  gc_collect(a);
  EXPECT_EQ(heap.global_binding_memo.values_class, kNoElementArrayClass);
  EXPECT_EQ(heap.global_binding_memo.site_key, Heap::GlobalBindingMemo::kNoSiteKey);
  EXPECT_EQ(heap.slot_of(HeapKind::OrdinaryObjects, rooted(so).raw()), slot2);
  EXPECT_EQ(heap.object_shapes.size(), shapes);
  EXPECT_EQ(heap.allocation_counter, 0u);
  EXPECT_EQ(heap.collection_epoch, epoch + 1);
  EXPECT_EQ(scheduled_threshold(a), std::max<std::uint64_t>(heap.growth_allowance, 2097152));
}

// Numbers made and dropped by the thousand (a numeric loop's temporaries):
// the kept ones read back by value, and the sweep keeps the block the cycle
// grew instead of giving it back to regrow it; once no new Numbers come,
// the next sweep shrinks it to twice what is live.
TEST_F(GcTest, NumbersKeepRoomForACycleLikeTheLast) {
  BaseIndex<ObjectRecord> o = make();
  for (int i = 0; i < 20000; ++i) {
    Value v = number_from_f64(heap, i + 0.1);
    ASSERT_EQ(v.tag(), Tag::Number) << i;
    if (i % 5000 == 0) put(o, "n" + std::to_string(i), v);
  }
  ScopedIndex so = root(o);
  const std::size_t before = heap.numbers.size(), capacity = heap.numbers.capacity();
  gc_collect(a);
  const std::size_t live = heap.numbers.size();
  ASSERT_LT(live, before);
  ASSERT_TRUE(vec_shrink_capacity(capacity, live, sizeof(NumberHeapData)).has_value());
  EXPECT_EQ(heap.numbers.capacity(), capacity);
  for (int i = 0; i < 20000; i += 5000) {
    std::optional<Value> v = get(rooted(so), "n" + std::to_string(i));
    ASSERT_TRUE(v.has_value()) << i;
    EXPECT_EQ(number_to_f64(heap, *v), i + 0.1) << i;
  }
  gc_collect(a);
  EXPECT_EQ(heap.numbers.size(), live);
  EXPECT_EQ(heap.numbers.capacity(), 2 * live);
  EXPECT_EQ(number_to_f64(heap, *get(rooted(so), "n15000")), 15000.1);
}

TEST_F(GcTest, ShapesAndKeysAfterTheirUsersDie) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "k", Value::integer(1));
  {
    BaseIndex<ObjectRecord> c = make();
    put(c, "k", Value::integer(1));
    put(c, "only child", Value::integer(2));
  }
  // A symbol created before a dying one, used as a transition key.
  heap.create_symbol(Value());
  Value sym = heap.create_symbol(Value());
  BaseIndex<ObjectRecord> s = make();
  put(s, "k", Value::integer(1));
  ASSERT_FALSE(property_storage_define(a, s, obj(s), PropertyKey::from_value_unchecked(sym), Value::integer(9), ElementDescriptor{}));
  ScopedIndex ro = root(o), rs = root(s);
  std::uint32_t sym_slot = heap.slot_of(HeapKind::Symbols, sym.handle());
  gc_collect(a);
  BaseIndex<ObjectRecord> s2 = rooted(rs);
  Value sym2 = Value::heap(Tag::Symbol, heap.handle_of(HeapKind::Symbols, sym_slot - 1));
  EXPECT_EQ(ordinary_small_get_own(heap, obj(s2), PropertyKey::from_value_unchecked(sym2)), Value::integer(9));
  // The symbol-keyed child of "k" is found under the moved symbol.
  ShapeWord parent2 = shape(rooted(ro));
  EXPECT_EQ(shape_find_transition(parent2, heap, PropertyKey::from_value_unchecked(sym2)).index(), shape(s2).index());
  EXPECT_EQ(shape_find_transition(parent2, heap, key("only child")), ShapeWord());
  // Its only other child died: one entry left, and the key makes a new shape.
  EXPECT_EQ(shape_transitions_of(heap, parent2).transitions.table().count(), 1u);
  std::size_t shapes = heap.object_shapes.size();
  BaseIndex<ObjectRecord> again = make();
  put(again, "k", Value::integer(1));
  put(again, "only child", Value::integer(2));
  EXPECT_EQ(heap.object_shapes.size(), shapes + 1);
}

TEST_F(GcTest, NonExtensibleBitSurvivesTheShift) {
  make();  // a dead object and shape before it
  BaseIndex<ObjectRecord> o = make();
  heap.get(o).shape = heap.get(o).shape.with_flag(true);
  ScopedIndex r = root(o);
  gc_collect(a);
  EXPECT_TRUE(shape(rooted(r)).not_extensible());
}

TEST_F(GcTest, LookupCachesAndHeapTables) {
  BaseIndex<ObjectRecord> o = make();
  put(o, "held", Value::integer(1));
  CacheHandle unheld = property_lookup_cache_for_key(a, key("nobody holds this"));
  CacheHandle held = property_lookup_cache_for_key(a, key("held"));
  ScopedIndex rc = scoped_root_property_lookup_cache(a, held.raw());
  ScopedIndex ro = root(o);
  heap.cache_front[5].key = key("held");
  heap.cache_front[5].cache = held;
  ASSERT_LT(unheld.raw(), held.raw());
  gc_collect(a);
  EXPECT_EQ(heap.caches.size(), 1u);
  std::uint32_t first = heap.handle_of(HeapKind::PropertyLookupCaches, 0);
  EXPECT_EQ(scoped_get_single(a, rc, 142), first);
  EXPECT_EQ(property_lookup_cache_find(heap, key("held")).raw(), first);
  EXPECT_TRUE(property_lookup_cache_find(heap, key("nobody holds this")).is_none());
  EXPECT_TRUE(heap.cache_front[5].cache.is_none());
  rooted(ro);
}

// A key whose cache died gets one fresh cache, found again past the front
// cache: the dead entry is gone from the key table, not left in front of
// the new one.
TEST_F(GcTest, SweptKeyGetsOneFreshCache) {
  (void)property_lookup_cache_for_key(a, key("swept"));
  gc_collect(a);
  ASSERT_TRUE(property_lookup_cache_find(heap, key("swept")).is_none());
  CacheHandle fresh = property_lookup_cache_for_key(a, key("swept"));
  heap.cache_front.fill(Heap::FrontCacheSlot{});
  EXPECT_EQ(property_lookup_cache_find(heap, key("swept")), fresh);
  EXPECT_EQ(property_lookup_cache_for_key(a, key("swept")), fresh);
}

// The caches of the engine's protocol reads survive collections unheld,
// with their entries for live shapes.
TEST_F(GcTest, AgentHeldCachesSurviveCollections) {
  BaseIndex<ObjectRecord> o = make();
  ScopedIndex ro = root(o);
  for (PropertyKey k : kAgentHeldCacheKeys) {
    property_lookup_cache_insert_absent(a, property_lookup_cache_for_key(a, k), heap.get(rooted(ro)).shape);
  }
  gc_collect(a);
  gc_collect(a);
  for (PropertyKey k : kAgentHeldCacheKeys) {
    CacheHandle c = property_lookup_cache_find(heap, k);
    ASSERT_FALSE(c.is_none()) << k.bits();
    CacheEntryRef e = property_lookup_cache_probe(heap, c, heap.get(rooted(ro)).shape);
    ASSERT_TRUE(e.found()) << k.bits();
    EXPECT_NE(heap.get(e.record()).flags[e.entry] & PropertyLookupCacheRecord::kAbsent, 0) << k.bits();
  }
}

TEST_F(GcTest, PrototypeRootMapDropsDeadRootShapes) {
  BaseIndex<ObjectRecord> p = make();
  BaseIndex<ObjectRecord> o = make(obj(p));
  ScopedIndex rp = root(p);
  ASSERT_TRUE(heap_find_proto_root_shape(heap, obj(p)));
  (void)o;
  gc_collect(a);
  // The object that used p's root shape died, and so did the shape; the
  // prototype stays.
  EXPECT_FALSE(heap_find_proto_root_shape(heap, obj(rooted(rp))));
  BaseIndex<ObjectRecord> again = make(obj(rooted(rp)));
  ScopedIndex ra = root(again);
  gc_collect(a);
  auto root_shape = heap_find_proto_root_shape(heap, obj(rooted(rp)));
  ASSERT_TRUE(root_shape);
  EXPECT_EQ(*root_shape, shape(rooted(ra)));
}

// The small value arrays of objects made and dropped by the thousand keep
// room for a cycle like the last one over a sweep, and give it back once
// no new ones come, as the Numbers do; the kept arrays read back.
TEST_F(GcTest, ElementArraysKeepRoomForACycleLikeTheLast) {
  gc_collect(a);
  ValueClassStorage& s = heap.elements.values(ElementArrayClass::E1);
  std::vector<ScopedIndex> kept;
  for (int i = 0; i < 20000; ++i) {
    Value pair[] = {Value::integer(i), Value::integer(-i)};
    const std::uint32_t at = elements_class_push(s, ElementArrayClass::E1, pair, std::nullopt).value();
    if (i % 5000 == 0) {
      BaseIndex<ArrayRecord> h = heap.push(ArrayRecord{ElementsVector{2, at, ElementArrayClass::E1, true}, {}});
      kept.push_back(scoped_root_array(a, h.raw()));
    }
  }
  expect_room_kept_for_a_cycle(
      sizeof(Value), [&] { return s.flat.size(); }, [&] { return s.flat.capacity(); },
      [&] {
        for (std::size_t k = 0; k < kept.size(); ++k) {
          const ElementsVector e = heap.get(BaseIndex<ArrayRecord>::from_raw(scoped_array_get(a, kept[k]))).elements;
          EXPECT_EQ(elements_get(heap.elements, e)[1], Value::integer(-static_cast<int>(k) * 5000)) << k;
        }
      });
}

// Closures made and dropped on every call keep their records' room for a
// cycle like the last one over a sweep, and give it back once no new ones
// come, as the Numbers do; the kept records read back.
TEST_F(GcTest, FunctionRecordsKeepRoomForACycleLikeTheLast) {
  gc_collect(a);
  const std::vector<ScopedIndex> kept = make_function_records();
  expect_room_kept_for_a_cycle(
      sizeof(ECMAScriptFunctionRecord), [&] { return heap.ecmascript_functions.size(); },
      [&] { return heap.ecmascript_functions.capacity(); },
      [&] { expect_function_records_read_back(kept); });
}

// Near a heap limit (the live heap past an eighth of it) the kept room is
// a quarter more than the last cycle used, and the next sweep gives it
// back as well.
TEST_F(GcTest, NearALimitTheRoomKeptIsAQuarterMoreThanTheCycle) {
  gc_collect(a);
  const std::vector<ScopedIndex> kept = make_function_records();
  const std::size_t before = heap.ecmascript_functions.size(), full = heap.ecmascript_functions.capacity();
  a.heap_limit = 4 * a.retained_bytes;
  gc_collect(a);
  const std::size_t live = heap.ecmascript_functions.size();
  ASSERT_LT(4 * live, before);
  ASSERT_EQ(a.termination_state, TerminationState::Running);
  EXPECT_EQ(heap.ecmascript_functions.capacity(), std::min(full, before + before / 4));
  expect_function_records_read_back(kept);
  gc_collect(a);
  EXPECT_EQ(heap.ecmascript_functions.capacity(), live + live / 4);
  a.heap_limit = 0;
}

TEST_F(GcTest, ElementArraysCompactAndFollowTheirHolders) {
  // Realm creation leaves garbage arrays of its own: collect them first, so
  // only this test's arrays move.
  gc_collect(a);
  ValueClassStorage& s = heap.elements.values(ElementArrayClass::E1);
  std::size_t before = element_class_array_count(heap.elements, ElementArrayClass::E1, false);
  Value v0[] = {Value::integer(10), Value::integer(11)};
  Value v2[] = {Value::integer(30), Value::integer(31)};
  std::uint32_t i0 = elements_class_push(s, ElementArrayClass::E1, v0, std::nullopt).value();
  std::uint32_t i1 = elements_class_push(s, ElementArrayClass::E1, v0, std::nullopt).value();
  ElementDescriptorSet set;
  set.insert(1, ElementDescriptor{4, Value(), Value()});
  std::uint32_t i2 = elements_class_push(s, ElementArrayClass::E1, v2, std::move(set)).value();
  ASSERT_EQ(i2, i1 + 1);
  BaseIndex<ArrayRecord> h0 = heap.push(ArrayRecord{ElementsVector{2, i0, ElementArrayClass::E1, true}, {}});
  BaseIndex<ArrayRecord> h2 = heap.push(ArrayRecord{ElementsVector{2, i2, ElementArrayClass::E1, true}, {}});
  ScopedIndex r0 = scoped_root_array(a, h0.raw()), r2 = scoped_root_array(a, h2.raw());
  gc_collect(a);
  ElementsVector e2 = heap.get(BaseIndex<ArrayRecord>::from_raw(scoped_array_get(a, r2))).elements;
  ElementsVector e0 = heap.get(BaseIndex<ArrayRecord>::from_raw(scoped_array_get(a, r0))).elements;
  EXPECT_EQ(e2.index, i1);
  EXPECT_EQ(e0.index, i0);
  EXPECT_EQ(element_class_array_count(heap.elements, ElementArrayClass::E1, false), before + 2);
  EXPECT_EQ(s.flat.size(), 2 * (before + 2));
  std::span<const Value> read = elements_get(heap.elements, e2);
  EXPECT_EQ(read[0], Value::integer(30));
  // The descriptor set followed its array.
  const ElementDescriptorSet* moved = elements_descriptor_set(s, e2.index);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->find(1)->kind, 4);
  EXPECT_EQ(elements_descriptor_set(s, e0.index), nullptr);
}

TEST_F(GcTest, SeparateArraysDescriptorSetsAndTheKeptSet) {
  // E24 keeps each array in a vector of its own.
  ValueClassStorage& big = heap.elements.values(ElementArrayClass::E24);
  Value one[] = {Value::integer(1)};
  std::uint32_t first = elements_class_push(big, ElementArrayClass::E24, one, std::nullopt).value();
  std::uint32_t second = elements_class_push(big, ElementArrayClass::E24, one, std::nullopt).value();
  BaseIndex<ArrayRecord> h = heap.push(ArrayRecord{ElementsVector{1, second, ElementArrayClass::E24, true}, {}});
  ScopedIndex r = scoped_root_array(a, h.raw());
  ASSERT_EQ(big.separate.size(), 2u);
  (void)first;

  // E2: after the realm's live arrays (its garbage collected first), arrays
  // base+1 to base+7, of which 5 and 7 carry sets and survive as base+3 and
  // base+4; 2 shares the kept set and dies, so the kept set is released.
  gc_collect(a);
  ValueClassStorage& s = heap.elements.values(ElementArrayClass::E2);
  const std::uint32_t base = static_cast<std::uint32_t>(element_class_array_count(heap.elements, ElementArrayClass::E2, false));
  const std::size_t realm_sets = s.descriptors.count();
  ASSERT_FALSE(s.kept_descriptors);
  std::vector<ScopedIndex> roots;
  for (std::uint32_t i = 1; i <= 7; ++i) {
    std::optional<ElementDescriptorSet> set;
    if (i == 5 || i == 7) {
      set.emplace();
      set->insert(0, ElementDescriptor{static_cast<std::uint8_t>(i), Value(), Value()});
    }
    ASSERT_EQ(elements_class_push(s, ElementArrayClass::E2, one, std::move(set)).value(), base + i);
    if (i == 2) {
      ElementDescriptorSet kept;
      kept.insert(0, ElementDescriptor{4, Value(), Value()});
      elements_share_kept_descriptors(s, base + 2, kept);
    }
    if (i == 1 || i == 4 || i == 5 || i == 7) {
      roots.push_back(
          scoped_root_array(a, heap.push(ArrayRecord{ElementsVector{1, base + i, ElementArrayClass::E2, true}, {}}).raw()));
    }
  }
  ASSERT_TRUE(s.kept_descriptors);
  gc_collect(a);
  EXPECT_EQ(big.separate.size(), 1u);
  EXPECT_EQ(heap.get(BaseIndex<ArrayRecord>::from_raw(scoped_array_get(a, r))).elements.index, 1u);
  auto index_of = [&](std::size_t k) { return heap.get(BaseIndex<ArrayRecord>::from_raw(scoped_array_get(a, roots[k]))).elements.index; };
  EXPECT_EQ(index_of(0), base + 1);
  EXPECT_EQ(index_of(1), base + 2);
  EXPECT_EQ(index_of(2), base + 3);
  EXPECT_EQ(index_of(3), base + 4);
  EXPECT_EQ(elements_descriptor_set(s, base + 3)->find(0)->kind, 5);
  EXPECT_EQ(elements_descriptor_set(s, base + 4)->find(0)->kind, 7);
  EXPECT_EQ(elements_descriptor_set(s, base + 1), nullptr);
  EXPECT_FALSE(s.kept_descriptors);
  EXPECT_EQ(s.descriptors.count(), realm_sets + 2);
}

// Arrays sharing a class's second kept set keep it across a collection that
// moves them past dead arrays, while the first kept set, shared only by the
// dead, is released; a copy given to one sharer leaves the other sharing.
TEST_F(GcTest, SecondKeptSetFollowsItsSharers) {
  gc_collect(a);
  Heap& heap = a.heap;
  ValueClassStorage& s = heap.elements.values(ElementArrayClass::E2);
  const std::uint32_t base = static_cast<std::uint32_t>(element_class_array_count(heap.elements, ElementArrayClass::E2, false));
  ASSERT_FALSE(s.kept_descriptors);
  ASSERT_FALSE(s.second_kept_descriptors);
  ElementDescriptorSet first_set, second_set;
  first_set.insert(0, ElementDescriptor{4, Value(), Value()});
  second_set.insert(0, ElementDescriptor{2, Value(), Value()});
  Value one[] = {Value::integer(1)};
  // 1 and 3 share the first set and die; 2 and 4 share the second and live.
  std::vector<ScopedIndex> roots;
  for (std::uint32_t i = 1; i <= 4; ++i) {
    ASSERT_EQ(elements_class_push(s, ElementArrayClass::E2, one, std::nullopt).value(), base + i);
    const bool second = i % 2 == 0;
    elements_share_kept_descriptors(s, base + i, second ? second_set : first_set, second);
    if (second) {
      roots.push_back(
          scoped_root_array(a, heap.push(ArrayRecord{ElementsVector{1, base + i, ElementArrayClass::E2, true}, {}}).raw()));
    }
  }
  ASSERT_EQ(elements_descriptor_set(s, base + 1)->find(0)->kind, 4);
  ASSERT_EQ(elements_descriptor_set(s, base + 2), s.second_kept_descriptors.get());
  gc_collect(a);
  EXPECT_FALSE(s.kept_descriptors);
  ASSERT_TRUE(s.second_kept_descriptors);
  for (std::uint32_t i = 1; i <= 2; ++i) {
    const ElementDescriptorSet* set = elements_descriptor_set(s, base + i);
    EXPECT_EQ(set, s.second_kept_descriptors.get()) << "survivor " << i;
  }
  elements_unshare_descriptors(s, base + 1);
  const ElementDescriptorSet* own = elements_descriptor_set(s, base + 1);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, s.second_kept_descriptors.get());
  EXPECT_EQ(own->find(0)->kind, 2);
  EXPECT_EQ(elements_descriptor_set(s, base + 2), s.second_kept_descriptors.get());
  EXPECT_EQ(heap_verify(a), std::vector<std::string>{});
}

TEST_F(GcTest, PendingFillIsRewritten) {
  make();  // dies, so the receiver moves
  BaseIndex<ObjectRecord> o = make();
  ScopedIndex r = root(o);
  CacheHandle c = property_lookup_cache_for_key(a, key("pending key"));
  heap.pending_fill = Heap::PendingCacheFill{obj(o), key("pending key"), c, shape(o)};
  gc_collect(a);
  EXPECT_EQ(heap.pending_fill.receiver, obj(rooted(r)).value());
  EXPECT_EQ(heap.pending_fill.cache.raw(), heap.handle_of(HeapKind::PropertyLookupCaches, 0));
  EXPECT_EQ(string_bytes(heap, heap.pending_fill.key.as_value()), "pending key");
  EXPECT_EQ(heap.pending_fill.shape, shape(rooted(r)));
  heap.pending_fill = Heap::PendingCacheFill{};
}

TEST_F(GcTest, StrongHandleToADeadRecordIsCaughtInCheckedBuilds) {
  if (!kGcCheckedBuild) GTEST_SKIP() << "checked builds only";
  BaseIndex<ObjectRecord> dead = make();
  make();
  GcRun run(a);
  GcMarkPhase mark(run);
  mark.set_up();
  mark.push_roots();
  mark.drain();
  run.shifts.emplace(run.bitmap, a.heap.handle_base, a.heap.handle_base);
  RetargetVisitor rv(run);
  Object o = obj(dead);
  EXPECT_EQ(fatal_message([&] { rv.object(o); }), "strong handle to a dead record: OrdinaryObject(" +
                                                      std::to_string(a.heap.slot_of(HeapKind::OrdinaryObjects, dead.raw())) + ")");
}

// --- Limits ------------------------------------------------------------------------

TEST(GcLimits, FreshStringsCountInTheAllocationCheck) {
  auto agent = make_test_agent();
  agent->heap_limit = 2u << 20;
  std::string text(1024, 'x');
  for (int i = 0; i < 1536; ++i) {
    text[0] = static_cast<char>('a' + i % 26);
    text[1] = static_cast<char>('a' + i / 26 % 26);
    text[2] = static_cast<char>('a' + i / 676);
    string_from_wtf8_bytes(agent->heap, text);
  }
  EXPECT_GE(agent->heap.external_bytes, 1536u * 1024);
  agent->next_collection_threshold = 12345;
  std::optional<Value> refused = agent_check_allocation(*agent, 1u << 20);
  // Either refused or a collection asked for; never passed unnoticed.
  EXPECT_TRUE(refused.has_value() || agent->next_collection_threshold == 0);
  gc_collect(*agent);
  EXPECT_EQ(agent->heap.external_bytes, 0u);
  EXPECT_FALSE(agent_check_allocation(*agent, 1u << 20).has_value());
}

TEST(GcLimits, ThresholdAndOutOfMemoryAfterACollection) {
  TestHostHooks host;
  auto agent = make_test_agent(&host);
  gc_collect(*agent);
  std::uint64_t estimate = agent->retained_bytes;
  EXPECT_GT(estimate, 0u);
  EXPECT_FALSE(agent->host_measure);
  EXPECT_EQ(scheduled_threshold(*agent), 2097152u);
  host.usage = 16 * estimate;
  gc_collect(*agent);
  EXPECT_TRUE(agent->host_measure);
  EXPECT_EQ(agent->ratio, 4096u);
  host.usage = std::nullopt;
  gc_collect(*agent);
  EXPECT_FALSE(agent->host_measure);
  EXPECT_EQ(agent->ratio, 4096u);  // kept
  agent->heap_limit = estimate;
  gc_collect(*agent);
  EXPECT_EQ(scheduled_threshold(*agent), 262144u);
  EXPECT_EQ(agent->termination_state, TerminationState::Running);  // at the limit, not over it
  agent->heap_limit = estimate - 1;
  gc_collect(*agent);
  EXPECT_EQ(agent->termination_state, TerminationState::OutOfMemory);
  EXPECT_EQ(agent->step_countdown, 1u);
  agent->termination_state = TerminationState::Interrupted;
  agent->step_countdown = 50;
  gc_collect(*agent);
  EXPECT_EQ(agent->termination_state, TerminationState::Interrupted);
  EXPECT_EQ(agent->step_countdown, 1u);
}

TEST(GcLimits, EstimateCountsFixedBytesAndOwnedStorage) {
  auto agent = make_test_agent();
  Heap& heap = agent->heap;
  std::uint64_t base = heap_size_estimate(*agent);
  heap_push_object_record(heap);
  EXPECT_EQ(heap_size_estimate(*agent), base + 8);
  heap.push(ObjectShape{});
  heap.shape_transitions.push_back(ObjectShapeTransitions{});
  EXPECT_EQ(heap_size_estimate(*agent), base + 8 + 20 + 40);
  heap.push(NumberHeapData{2.5});
  EXPECT_EQ(heap_size_estimate(*agent), base + 8 + 60 + 8);
  std::uint64_t before = heap_size_estimate(*agent);
  Value s = string_from_wtf8_bytes(heap, std::string(100, 'q'));
  const StringRecord& r = heap.string_record(s.handle());
  EXPECT_EQ(heap_size_estimate(*agent), before + 64 + estimate_extra(r));
  // Element arrays count 8 bytes per flat slot.
  before = heap_size_estimate(*agent);
  Value v[] = {Value::integer(1)};
  (void)elements_class_push(heap.elements.values(ElementArrayClass::E3), ElementArrayClass::E3, v, std::nullopt);
  EXPECT_EQ(heap_size_estimate(*agent), before + 8 * 8);
}

TEST(GcLimits, GrowthAllowanceFromLiveSlots) {
  auto agent = make_test_agent();
  Heap& heap = agent->heap;
  // 260 strings, 13 symbols and shape 1 are always live.
  std::uint32_t base = 260 + 13 + 1;
  for (std::uint32_t target : {131072u, 200000u}) {
    while (heap.numbers.size() + base < target) {
      scoped_root_value(*agent, 7, heap.push(NumberHeapData{1.5}).raw());
    }
    gc_collect(*agent);
    EXPECT_EQ(heap.growth_allowance, target == 131072u ? 2097152u : 3200000u);
  }
}

TEST(GcLimits, ThresholdGrowsWithTheLiveHeapUnderTheLimit) {
  auto agent = make_test_agent();
  Heap& heap = agent->heap;
  // About 6 MB of live strings: the next collection waits for twice as
  // much while the heap grows, three times once it does not.
  std::string text(1000, 'k');
  for (int i = 0; i < 6000; ++i) {
    text[0] = static_cast<char>('a' + i % 26);
    text[1] = static_cast<char>('a' + i / 26 % 26);
    text[2] = static_cast<char>('a' + i / 676);
    scoped_root_value_word(*agent, string_from_wtf8_bytes(heap, text));
  }
  gc_collect(*agent);
  const std::uint64_t live = agent->retained_bytes;
  EXPECT_GT(live, 6000000u);
  // All of it survived: a growing heap waits for twice as much.
  EXPECT_EQ(agent->growth_boost, 2u);
  EXPECT_EQ(scheduled_threshold(*agent), 2 * live);
  // A collection with nothing allocated since finds the heap no longer
  // growing. The stress mode keeps the threshold aside and collects at every
  // safepoint; leaving it gives the threshold back.
  const bool was = agent_safepoint_stress(*agent);
  agent_set_collect_every_safepoint(*agent, true);
  EXPECT_EQ(agent->next_collection_threshold, 0u);
  gc_collect(*agent);
  EXPECT_EQ(agent->next_collection_threshold, 0u);
  EXPECT_EQ(agent->unstressed_collection_threshold, 3 * live);
  agent_set_collect_every_safepoint(*agent, false);
  if (!was) {
    EXPECT_EQ(agent->next_collection_threshold, 3 * live);
  }
  // Under a limit the threshold is a quarter of the headroom when that is
  // smaller, and a live heap over the limit is out of memory.
  agent->heap_limit = live + 4000000;
  gc_collect(*agent);
  EXPECT_EQ(scheduled_threshold(*agent), 1000000u);
  EXPECT_EQ(agent->termination_state, TerminationState::Running);
  agent->heap_limit = live - 1;
  gc_collect(*agent);
  EXPECT_EQ(agent->termination_state, TerminationState::OutOfMemory);
}

// --- Memory ------------------------------------------------------------------------

TEST(GcMemory, DroppingEverythingReturnsTheMeterToItsBaseline) {
  MeterSlotRef slot = meter_acquire_slot();
  ASSERT_NE(slot.slot(), 0u);
  auto agent = make_test_agent();
  Heap& heap = agent->heap;
  // One round first, so that the vectors and tables reach their sizes; the
  // second must give back everything it took.
  auto round = [&] {
    for (int i = 0; i < 200; ++i) {
      string_from_wtf8_bytes(heap, "a string long enough to own its text " + std::to_string(i));
      BaseIndex<ObjectRecord> o = heap_push_object_record(heap);
      (void)o;
    }
    ValueClassStorage& s = heap.elements.values(ElementArrayClass::E2);
    ElementDescriptorSet set;
    set.insert(0, ElementDescriptor{4, Value(), Value()});
    Value vs[] = {Value::integer(1)};
    (void)elements_class_push(s, ElementArrayClass::E2, vs, std::move(set));
    heap.push(BigIntHeapData{numerus::bigint_shift_left(numerus::signed_bigint_from_i64(1), 200)});
    gc_collect(*agent);
  };
  MeterSlotScope scope(slot.slot());
  round();
  std::int64_t baseline = meter_counter(slot.slot());
  round();
  EXPECT_EQ(heap.objects.size(), 0u);
  EXPECT_EQ(heap.bigints.size(), 0u);
  EXPECT_EQ(meter_counter(slot.slot()), baseline);
}

}  // namespace
}  // namespace kelvo
