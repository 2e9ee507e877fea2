// The keyed-collection table and the Map and Set records over it: key
// hashing and equality, growth, erasure, clearing, the rebuild after a
// collection, the keyed groups, the compaction of mostly empty vectors and
// the interpreter's fast entries.
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/keyed_group.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::ObjectsTest;

// Exercises a hash table that stores positions into a separate vector of keys, together with the
// Maps, Sets and keyed groups built on it. A deletion empties the key in the vector and erases the
// table slot, and both steps are needed; lookups go from hash to slot to position to key. Some
// tests drive the table by hand to reach exact fill states, others go through the Map and Set
// operations and watch the table and vector sizes. The later tests add iterators, collections that
// move keys, and weak entries.
class KeyedTableTest : public ObjectsTest {
 protected:
  // Makes a new heap record on each call, even for equal numbers, so two results can only compare
  // equal by their numeric value and not by their handles.
  Value heap_number(double d) { return Value::heap(Tag::Number, heap.push(NumberHeapData{d}).raw()); }
  // Takes raw bits so that a NaN with a chosen payload can be made.
  Value heap_number_bits(std::uint64_t bits) { return heap_number(std::bit_cast<double>(bits)); }
  Value object() { return obj(make()).value(); }
  Object new_map() { return heap_create_empty_map(heap); }
  // The reference points into the heap's data, so the tests fetch it anew at each use instead of
  // keeping it while the Map changes.
  KeyedTable& table_of(Object map) { return map_entries(heap, map).table; }
};

TEST_F(KeyedTableTest, KeysThatAreOneAndKeysThatAreTwo) {
  struct Case {
    const char* name;
    Value a, b;
    bool same;
  };
  Value text = string_from_text(heap, "ten bytes!");
  Value o = object();
  // The table expects normalised keys, so -0 goes through keyed_key_normalise before it is
  // compared. The pairs that must differ include equal contents in two objects, and 1 against 1n,
  // which differ in type alone.
  std::vector<Case> cases = {
      {"-0 and +0", keyed_key_normalise(kNegativeZero), Value::integer(0), true},
      {"a NaN with a payload and the canonical NaN", heap_number_bits(0x7FF8000000000001ull), kNaN, true},
      {"two heap numbers of 0.1 * 3", heap_number(0.1 * 3), heap_number(0.1 * 3), true},
      {"a heap string and the same text made again", text, string_from_owned(heap, std::string("ten ") + "bytes!"), true},
      {"an object and itself", o, o, true},
      {"two objects with equal contents", object(), object(), false},
      {"an inline and a heap string", string_from_text(heap, "short"), text, false},
      {"1 and 1n", Value::integer(1), Value::small_bigint(1), false},
      {"0.5 and 0.25", Value::small_f64(0.5), Value::small_f64(0.25), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyed_value_equal(heap, c.a, c.b), c.same);
    if (c.same) {
      // Equal hashes are required only of equal keys. Different keys may collide, so nothing is
      // checked for them.
      EXPECT_EQ(keyed_value_hash(heap, c.a), keyed_value_hash(heap, c.b));
    }
  }
  // -0 is stored and read back as +0.
  Object m = new_map();
  map_set_key(heap, m, kNegativeZero, Value::integer(7));
  EXPECT_EQ(map_entries(heap, m).keys[0], Value::integer(0));
  EXPECT_EQ(map_get_entry_value(heap, m, Value::integer(0)), Value::integer(7));
}

TEST_F(KeyedTableTest, AStringKeyHashesAlikeBeforeAndAfterItsRecordCachesItsHash) {
  Value s = string_from_text(heap, "a key long enough for a record");
  StringRecord& r = heap.string_record(s.handle());
  std::uint64_t cached = r.hash;
  // Clears the cached hash so that the insertion has to work without it.
  r.hash = kHashUnknown;
  Object m = new_map();
  map_set_key(heap, m, s, Value::integer(1));
  // Fills the cache in before the lookups, computing the hash if the record had none to begin
  // with. The entry placed without a cached hash must still be found, or a key would be lost once
  // its hash became known.
  heap.string_record(s.handle()).hash = cached == kHashUnknown ? heap.record_raw_hash(r) : cached;
  EXPECT_TRUE(map_has_key(heap, m, s));
  EXPECT_TRUE(map_delete_key(heap, m, s));
  EXPECT_EQ(map_size(heap, m), 0u);
}

TEST_F(KeyedTableTest, GroupCountsFollowTheGrowthRule) {
  Object m = new_map();
  for (int i = 1; i <= 15; ++i) {
    map_set_key(heap, m, Value::integer(i), Value::integer(i));
    // A group has eight slots but takes seven entries before the table grows. Seven keys fit in
    // one group, fourteen in two, and the fifteenth doubles the table to four.
    std::size_t expected = i <= 7 ? 1 : i <= 14 ? 2 : 4;
    EXPECT_EQ(table_of(m).group_count(), expected) << i << " keys";
  }
  // Replacing a value adds no entry.
  map_set_key(heap, m, Value::integer(3), Value::integer(30));
  EXPECT_EQ(map_size(heap, m), 15u);
  EXPECT_EQ(map_entries(heap, m).keys.size(), 15u);
}

TEST_F(KeyedTableTest, NoGrowthLeftAfterDeletionsRebuildsAtTheSameSize) {
  // Fourteen positions all probing from group 0: group 0 fills all eight
  // slots, so erasing there leaves deleted bytes and no growth back.
  MeterVec<Value> keys;
  for (int i = 0; i < 14; ++i) keys.push_back(Value::integer(i));
  KeyedTable t;
  t.with_capacity(2);
  // The hashes are made up and differ only in their top bits, so all start at the same group. They
  // have nothing to do with the keys' real hashes, which the rebuild has to compute from the
  // vector.
  for (std::uint32_t p = 0; p < 14; ++p) keyed_table_insert(t, std::uint64_t(p) << 57, p);
  EXPECT_EQ(t.growth_left(), 0u);
  for (std::uint32_t slot = 0; slot < 8; ++slot) {
    // The position is read from the slot before the slot is erased, and the key it points to is
    // emptied so that table and vector agree.
    keys[t.slot_at(slot).position] = Value();
    keyed_table_erase(t, slot);
  }
  EXPECT_EQ(t.growth_left(), 0u);
  // Of the fourteen entries, eight were in group 0 and are gone, which leaves the six that had
  // moved on to the second group.
  EXPECT_EQ(t.count(), 6u);
  keyed_table_grow(heap, t, keys, 1);  // 6 + 1 <= 14 / 2
  EXPECT_EQ(t.group_count(), 2u);
  // The rebuild drops the deleted marks, so the two groups offer 2 * 7 - 6 = 8 free entries again.
  EXPECT_EQ(t.growth_left(), 8u);
  for (std::uint32_t p = 0; p < 14; ++p) {
    if (keys[p].is_empty()) continue;
    // Searching by real hash succeeds only if the rebuild placed the survivors by their keys and
    // kept their positions.
    auto slot = keyed_table_find(heap, t, keys, keyed_value_hash(heap, keys[p]), keys[p]);
    ASSERT_TRUE(slot) << p;
    EXPECT_EQ(t.slot_at(*slot).position, p);
  }
}

TEST_F(KeyedTableTest, FatalStops) {
  KeyedTable t;
  t.with_capacity(1);
  EXPECT_EQ(fatal_message([&] { keyed_table_erase(t, 0); }), "erased an empty bucket");
  MeterVec<Value> keys;
  keys.push_back(Value::integer(1));
  keyed_table_insert(t, keyed_value_hash(heap, keys[0]), 0);
  // Empties the key but leaves its slot in the table, breaking the pairing of the two. A search
  // that meets such a slot stops the program instead of treating it as a miss.
  keys[0] = Value();
  EXPECT_EQ(fatal_message([&] { (void)keyed_table_find(heap, t, keys, keyed_value_hash(heap, Value::integer(1)), Value::integer(1)); }),
            "occupied entry is full");
  // The size is refused before any memory is requested.
  EXPECT_EQ(fatal_message([&] { t.with_capacity(std::uint64_t(1) << 30); }), "hash table capacity overflow");
}

TEST_F(KeyedTableTest, ClearKeepsTheGroupsAndTheVectorLength) {
  Object s = heap_create_set(heap, SetRecord{});
  for (int i = 0; i < 20; ++i) set_add_value(heap, s, Value::integer(i));
  std::size_t groups = set_entries(heap, s).table.group_count();
  set_clear(heap, s);
  KeyedEntries e = set_entries(heap, s);
  EXPECT_EQ(e.table.group_count(), groups);
  EXPECT_EQ(e.table.count(), 0u);
  // Twenty members need four groups, so after clearing all 4 * 7 = 28 entries are available, with
  // no deleted marks left behind.
  EXPECT_EQ(e.table.growth_left(), groups * 7);
  // The vector keeps its 20 emptied places, and the next member is appended as the 21st.
  ASSERT_EQ(e.keys.size(), 20u);
  for (Value v : e.keys) EXPECT_TRUE(v.is_empty());
  set_add_value(heap, s, Value::integer(3));
  EXPECT_EQ(set_entries(heap, s).keys.size(), 21u);
  EXPECT_TRUE(set_has_value(heap, s, Value::integer(3)));
  EXPECT_FALSE(set_has_value(heap, s, Value::integer(4)));
}

// A Map used as a queue: one live entry at a time for a million cycles.
TEST_F(KeyedTableTest, ChurnKeepsTheVectorsSmallAndIteratorsOnTheirEntries) {
  Object m = new_map();
  for (int i = 0; i < 10; ++i) map_set_key(heap, m, Value::integer(1000000 + i), Value::integer(i));
  Object it = heap_create_map_iterator(heap, m, IterationKind::Keys);
  // Five steps take the iterator past 1000000 to 1000004, so its next key is 1000005.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(map_iterator_step(a, it));
  map_delete_key(heap, m, Value::integer(1000006));
  std::size_t longest = 0;
  // The temporary keys stay below 1000000 and so do not meet the lasting ones. Without compaction
  // the vector would end up about a million entries long.
  for (int i = 0; i < 1000000; ++i) {
    map_set_key(heap, m, Value::integer(i), Value::integer(i));
    map_delete_key(heap, m, Value::integer(i));
    // The peak is recorded on each cycle, since the length at the end could be small by chance.
    longest = std::max(longest, map_entries(heap, m).keys.size());
  }
  EXPECT_LT(longest, 2048u);
  EXPECT_LT(map_entries(heap, m).keys.capacity(), 4096u);
  EXPECT_EQ(map_size(heap, m), 9u);
  map_set_key(heap, m, Value::integer(-1), Value::integer(-1));
  std::vector<std::int64_t> rest;
  while (auto k = map_iterator_step(a, it)) rest.push_back(k->int_payload());
  // Compaction moves the entries while the iterator is part way through. It must neither repeat
  // nor skip one: 1000006 was deleted ahead of it, and -1 was added last.
  EXPECT_EQ(rest, (std::vector<std::int64_t>{1000005, 1000007, 1000008, 1000009, -1}));
  // The values are checked as well, since keys and values have to move together.
  for (int i = 0; i < 10; ++i) {
    if (i == 6) continue;
    EXPECT_EQ(map_get_entry_value(heap, m, Value::integer(1000000 + i)), Value::integer(i)) << i;
  }
}

TEST_F(KeyedTableTest, GroupsWithMovedObjectKeysAreFoundAfterACollection) {
  (void)object();  // dies, so the keys below move down
  RootWord k1 = scoped_root_value_word(a, object());
  RootWord k2 = scoped_root_value_word(a, object());
  auto fresh = std::make_unique<KeyedGroups>();
  // The groups are handed to the agent so that the collector can reach their keys and update them
  // when objects move.
  std::uint32_t position = scoped_collection_push_keyed_groups(a, std::move(fresh));
  // Looks the groups up by position on each use, so no reference is held across the collection.
  auto groups = [&]() -> KeyedGroups& {
    return *std::get<std::unique_ptr<KeyedGroups>>(a.scoped_collections.at_mut(position));
  };
  Value before = scoped_value_get(a, k1);
  keyed_group_add(heap, groups(), before, Value::integer(1));
  keyed_group_add(heap, groups(), scoped_value_get(a, k2), Value::integer(2));
  keyed_group_add(heap, groups(), string_from_text(heap, "a text key of length"), Value::integer(3));
  gc_collect(a);
  // Confirms that the object really moved; otherwise the rest would pass without testing anything.
  ASSERT_NE(scoped_value_get(a, k1), before);
  // The collection only marks the table as out of date. The next add rebuilds it before searching,
  // which is why the flag is clear further down.
  EXPECT_EQ(groups().needs_rehash, 1);
  keyed_group_add(heap, groups(), scoped_value_get(a, k1), Value::integer(4));
  keyed_group_add(heap, groups(), string_from_text(heap, "a text key of length"), Value::integer(5));
  EXPECT_EQ(groups().needs_rehash, 0);
  // Still three keys: the moved object and the newly made copy of the text joined their old
  // groups, adding 4 to the first and 5 to the third.
  ASSERT_EQ(groups().keys.size(), 3u);
  EXPECT_EQ(groups().groups[0].size(), 2u);
  EXPECT_EQ(groups().groups[2].size(), 2u);
  (void)scoped_collection_take_keyed_groups(a, position);
}

TEST_F(KeyedTableTest, FastEntriesMatchTheBehavioursAndDeclineOtherReceivers) {
  Value m = new_map().value();
  Value s = heap_create_set(heap, SetRecord{}).value();
  Value key = heap_number(0.1 * 3);
  Value args[2] = {key, Value::integer(9)};
  // Going by the calls here, ids 39, 40 and 41 are get, has and set on a Map, while 42 and 43 are
  // has and add on a Set. Setting returns the Map itself, so calls can be chained.
  EXPECT_EQ(builtin_fast_path_call(41, a, m, args), m);
  EXPECT_EQ(builtin_fast_path_call(39, a, m, std::span<const Value>(args, 1)), Value::integer(9));
  EXPECT_EQ(builtin_fast_path_call(40, a, m, std::span<const Value>()), kFalse);  // has(undefined)
  // A second heap record of the same number: the full built-in must find by value what the fast
  // entry stored.
  Value again[1] = {heap_number(0.1 * 3)};
  EXPECT_EQ(behaviours::Map_prototype_get(a, m, again).value(), Value::integer(9));
  // A missing argument counts as undefined, so this adds undefined as a member, which both ways of
  // asking then find.
  EXPECT_EQ(builtin_fast_path_call(43, a, s, std::span<const Value>()), s);  // add(undefined)
  Value undefined_arg[1] = {Value::undefined()};
  EXPECT_EQ(behaviours::Set_prototype_has(a, s, undefined_arg).value(), kTrue);
  EXPECT_EQ(builtin_fast_path_call(42, a, s, std::span<const Value>(undefined_arg, 1)), kTrue);
  Value weak = Value::heap(Tag::WeakMap, heap.push(WeakMapRecord{}).raw());
  // A WeakMap and a plain object are both declined with an empty result, even though the arguments
  // would fit.
  for (std::uint8_t id = 39; id <= 43; ++id) {
    EXPECT_FALSE(builtin_fast_path_call(id, a, weak, args)) << int(id);
    EXPECT_FALSE(builtin_fast_path_call(id, a, object(), args)) << int(id);
  }
}

TEST_F(KeyedTableTest, AWeakMapEntryGoesWithItsKeyAndTakesItsValue) {
  RootWord map = scoped_root_value_word(
      a, ordinary_create_from_constructor(a, PrototypeIntrinsicId::WeakMapPrototype, Object::none()).value());
  RootWord kept = scoped_root_value_word(a, object());
  // Taken after the Map and the kept key exist, so only the temporary key and its value can raise
  // the count.
  std::size_t before = heap.objects.size();
  {
    RootScope scope(a);
    RootWord key = scoped_root_value_word(a, object());
    Value args[2] = {scoped_value_get(a, key), object()};  // the value is reachable through the entry only
    ASSERT_FALSE(behaviours::WeakMap_prototype_set(a, scoped_value_get(a, map), args).is_throw());
    Value kept_args[2] = {scoped_value_get(a, kept), Value::integer(1)};
    ASSERT_FALSE(behaviours::WeakMap_prototype_set(a, scoped_value_get(a, map), kept_args).is_throw());
    gc_collect(a);
    // The key is rooted and keeps its entry, and the entry keeps the value: two objects more than
    // before.
    EXPECT_EQ(heap.objects.size(), before + 2);  // the live key keeps its value
  }
  // Leaving the scope dropped the only root of the key. With the key gone its entry goes too, and
  // the value was reachable through that entry alone.
  gc_collect(a);
  EXPECT_EQ(heap.objects.size(), before);
  // Reads the handle from the root after the collections, so that it refers to the record where it
  // is now.
  WeakMapRecord& r = heap.get(BaseIndex<WeakMapRecord>::from_raw(scoped_value_get(a, map).handle()));
  EXPECT_EQ(r.entries.count(), 1u);
  Value probe[1] = {scoped_value_get(a, kept)};
  // The entry whose key is still rooted must survive both collections and still be found by that
  // key.
  EXPECT_EQ(behaviours::WeakMap_prototype_get(a, scoped_value_get(a, map), probe).value(), Value::integer(1));
}

}  // namespace
}  // namespace kelvo
