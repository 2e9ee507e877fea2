/*
 * Checks that property keys and strings are found again by the tables that hash or index them, and
 * that those tables grow and charge as expected. The fixture gives a test its own heap, which
 * already holds builtin strings and symbols, and the literal handles and counts below depend on
 * them. Calls that must stop run through fatal_message, which hands back the text of the stop for
 * comparison.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/name_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

class KeysTest : public ::testing::Test {
 protected:
  // Stands before heap because members are constructed in order of declaration: the heap interns
  // its builtin names while it is made, and the hash keys must be set by then.
  testing_support::SeededHashKeys seeded_;
  PropertyKey string_key(std::string_view t) { return PropertyKey::from_value_unchecked(string_from_text(heap, t)); }
  Heap heap;
};

TEST_F(KeysTest, KeySetGrowsAndIgnoresDuplicates) {
  PropertyKeySet set;
  std::vector<PropertyKey> keys = {PropertyKey::integer(1), PropertyKey::integer(-1), string_key("a"), string_key("long key text"),
                                   PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 4)), PropertyKey::private_name(2),
                                   string_key("b")};
  for (PropertyKey k : keys) set.insert(heap, k);
  // Seven distinct keys fit one group and the eighth, "c", takes a second. The repeated "a" comes
  // at that edge, where an insert that grew before looking for the key would change growth_left.
  EXPECT_EQ(set.table().group_count(), 1u);
  std::uint32_t room = set.table().growth_left();
  set.insert(heap, string_key("a"));
  EXPECT_EQ(set.table().count(), 7u);
  EXPECT_EQ(set.table().growth_left(), room);
  set.insert(heap, string_key("c"));
  EXPECT_EQ(set.table().group_count(), 2u);
  for (PropertyKey k : keys) EXPECT_TRUE(set.contains(heap, k));
  EXPECT_FALSE(set.contains(heap, PropertyKey::integer(2)));
  EXPECT_FALSE(set.contains(heap, PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 5))));
}

TEST_F(KeysTest, ReservedKeySetFindsEveryKeyAtEveryCount) {
  // Room reserved for n keys holds n keys without growing, and a probe for an
  // absent key ends, whether or not n keys fill a power of two of groups.
  for (std::uint32_t n : {1u, 7u, 16u, 17u, 24u, 100u, 1000u}) {
    PropertyKeySet set;
    set.reserve(n);
    std::size_t groups = set.table().group_count();
    EXPECT_EQ(groups & (groups - 1), 0u) << n;
    for (std::uint32_t i = 0; i < n; ++i) set.insert(heap, PropertyKey::integer(i));
    EXPECT_EQ(set.table().group_count(), groups) << n;
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_TRUE(set.contains(heap, PropertyKey::integer(i))) << n;
    EXPECT_FALSE(set.contains(heap, PropertyKey::integer(n))) << n;
  }
}

TEST_F(KeysTest, CacheIdsAndCompilerStrings) {
  PropertyKeyCacheIds ids;
  // Keys 3, 6 and so on up to 60 get ids 1 to 20, so 30 maps to 10. Ids start at 1 because find
  // answers 0 for an absent key such as 31.
  for (std::uint32_t i = 1; i <= 20; ++i) ids.insert(heap, PropertyKey::integer(i * 3), i);
  EXPECT_EQ(ids.find(heap, PropertyKey::integer(30)), 10u);
  EXPECT_EQ(ids.find(heap, PropertyKey::integer(31)), 0u);
  std::uint64_t before = heap.allocation_counter;
  Value s = string_from_text_parts(heap, "compiled constant");
  EXPECT_EQ(heap.allocation_counter - before, 4u);
  EXPECT_EQ(string_from_text(heap, "compiled constant"), s);
}

TEST_F(KeysTest, SymbolKeysHashByTheirPermanentId) {
  // Moving a symbol record (as the collector does) keeps its key hash.
  PropertyKey before = PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 4));
  std::uint64_t h = property_key_sip_hash(heap, before);
  // Handles count from one, so symbols[3] is the record of handle 4. The copy lands at handle 14
  // because the heap starts with 13 symbols; the two numbers must change together.
  heap.symbols.push_back(SymbolHeapData{heap.symbols[3].description, heap.symbols[3].id});
  PropertyKey moved = PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, 14));
  EXPECT_EQ(property_key_sip_hash(heap, moved), h);
}

TEST_F(KeysTest, PositionIndex) {
  std::vector<PropertyKey> keys;
  for (int i = 0; i < 50; ++i) keys.push_back(string_key("key number " + std::to_string(i)));
  PositionIndexCache cache;
  // The count bounds the answer: position 40 is found among the first 45 keys but not among the
  // first 35, even after the wider call. Asking with 50 must then reach position 49.
  EXPECT_EQ(key_array_find_position(heap, cache, 7, keys, 45, keys[40]), 40u);
  EXPECT_FALSE(key_array_find_position(heap, cache, 7, keys, 35, keys[40]));
  EXPECT_EQ(key_array_find_position(heap, cache, 7, keys, 50, keys[49]), 49u);
  EXPECT_EQ(key_array_find_position(heap, cache, 8, keys, 10, keys[3]), 3u);
  EXPECT_FALSE(key_array_find_position(heap, cache, 8, keys, 10, keys[30]));
  cache.borrowed = true;
  EXPECT_EQ(fatal_message([&] { key_array_find_position(heap, cache, 7, keys, 45, keys[1]); }),
            "already borrowed: BorrowMutError");
}

TEST_F(KeysTest, SourceCodePopNewest) {
  heap.push(SourceCodeRecord{});
  BaseIndex<SourceCodeRecord> second = heap.push(SourceCodeRecord{});
  EXPECT_EQ(fatal_message([&] { source_code_pop_newest(heap, BaseIndex<SourceCodeRecord>::from_raw(1)); }),
            "assertion failed: `(left == right)`: 2 != 1");
  Heap fresh;
  // The counter ends at 0, not at a wrapped huge number, and does so although the call stops on
  // the empty list: it is lowered before that check.
  fresh.allocation_counter = 5;
  EXPECT_EQ(fatal_message([&] { source_code_pop_newest(fresh, second); }), "assertion failed: !vec.is_empty()");
  EXPECT_EQ(fresh.allocation_counter, 0u);
  source_code_pop_newest(heap, second);
  EXPECT_EQ(heap.source_codes.size(), 1u);
}

TEST_F(KeysTest, NameList) {
  NameList list;
  EXPECT_FALSE(name_list_find(list, Value::small_string(*SmallString::from_text("x"))));
  Value a = Value::small_string(*SmallString::from_text("alpha"));
  Value b = string_from_text(heap, "a long binding name");
  list.entries.push_back(NameEntry{name_key_of(a), {}});
  list.entries.push_back(NameEntry{name_key_of(b), {}});
  EXPECT_EQ(name_list_find(list, b), 1u);
  // A heap string's key is its zero-based index in the upper 32 bits: handle 261 gives 260 << 32,
  // with a low byte of 0. A small string has 1 in that byte, which keeps the kinds apart.
  EXPECT_EQ(name_key_of(b), std::uint64_t(b.handle() - 1) << 32);
  EXPECT_EQ(name_key_of(a) & 0xFF, 1u);
  list.index.emplace();
  name_list_index_insert(*list.index, a, 0);
  name_list_index_insert(*list.index, b, 1);
  EXPECT_EQ(name_list_find(list, b), 1u);
  EXPECT_EQ(list.last_hit, 1u);
  EXPECT_EQ(name_list_find(list, b), 1u);  // answered from the last hit
  EXPECT_EQ(name_list_find(list, a), 0u);
  EXPECT_FALSE(name_list_find(list, Value::small_string(*SmallString::from_text("gamma"))));
}

TEST_F(KeysTest, EveryStringIsFoundAfterManyRehashes) {
  std::vector<Value> made;
  for (int i = 0; i < 3000; ++i) made.push_back(string_from_text(heap, "string number " + std::to_string(i)));
  // 260 builtin names and 3000 new strings. At seven a group, as in the key set above, 256 groups
  // would hold 1792 and 512 hold 3584.
  EXPECT_EQ(heap.intern.count(), 3260u);
  EXPECT_EQ(heap.intern.group_count(), 512u);
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t raw;
    ASSERT_EQ(heap.find_string("string number " + std::to_string(i), raw), made[static_cast<std::size_t>(i)].handle());
  }
  for (std::uint32_t h = 1; h <= 260; ++h) {
    std::uint64_t raw;
    ASSERT_EQ(heap.find_string(heap.string_record(h).bytes(), raw), h);
  }
}

TEST_F(KeysTest, InternTableGrowthAndMeteredRelease) {
  // 260 builtin names: the intern table grew by the rule to 64 groups.
  EXPECT_EQ(heap.intern.count(), 260u);
  EXPECT_EQ(heap.intern.group_count(), 64u);
  MeterSlotRef slot = meter_acquire_slot();
  ASSERT_NE(slot.slot(), 0u);
  Value first = string_from_text(heap, "interned twice");
  std::int64_t before;
  {
    MeterSlotScope scope(slot.slot());
    // Read inside the scope but compared after it closes, so whatever the second string charged
    // must have been given back by then. The text is already interned, so no new string has to
    // stay charged.
    before = meter_counter(slot.slot());
    Value second = string_from_owned(heap, std::string("interned twice"));
    EXPECT_EQ(second, first);
  }
  EXPECT_EQ(meter_counter(slot.slot()), before);
}

}  // namespace
}  // namespace kelvo
