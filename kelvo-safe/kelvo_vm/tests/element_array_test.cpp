#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using C = ElementArrayClass;

class ElementArrayTest : public ::testing::Test {
 protected:
  testing_support::SeededHashKeys seeded_;
  Heap heap;
  ElementStore& store = heap.elements;

  static std::vector<Value> ints(std::initializer_list<int> xs) {
    std::vector<Value> v;
    for (int x : xs) v.push_back(x < 0 ? Value() : Value::integer(x));
    return v;
  }
  ElementsVector make(C cls, std::vector<Value> values, std::optional<ElementDescriptorSet> d = std::nullopt) {
    auto r = elements_allocate_with_contents(store, cls, values, std::move(d));
    EXPECT_TRUE(r.ok());
    return ElementsVector{static_cast<std::uint32_t>(values.size()), r.value(), cls, true};
  }
  static ElementDescriptor read_only() { return ElementDescriptor{4, Value(), Value()}; }
  static ElementDescriptor getter() { return ElementDescriptor{12, Value::heap(Tag::BuiltinFunction, 1), Value()}; }
  static ElementDescriptorSet set_of(std::initializer_list<std::pair<std::uint32_t, ElementDescriptor>> entries) {
    ElementDescriptorSet s;
    for (auto& [i, d] : entries) s.insert(i, d);
    return s;
  }
  static PropertyKey key(int i) { return PropertyKey::integer(i); }
  std::vector<PropertyKey> keys_of(KeyArrayRef r, std::uint32_t n) {
    auto s = property_key_array_get(store, r.cls, r.index, n);
    return {s.begin(), s.end()};
  }
};

TEST(ElementArrayClassTest, ClassForLength) {
  const std::pair<std::uint64_t, C> table[] = {
      {0, C::Empty}, {1, C::E1}, {2, C::E1}, {3, C::E2}, {16, C::E4}, {17, C::E6}, {64, C::E6}, {65, C::E8},
      {4096, C::E12}, {4097, C::E16}, {65536, C::E16}, {65537, C::E24}, {16777216, C::E24}, {16777217, C::E32}};
  for (auto [n, c] : table) EXPECT_EQ(class_for_length(n), c) << n;
}

TEST_F(ElementArrayTest, CreationLayoutsAndViews) {
  ElementsVector v = make(C::E2, ints({1, 2, 3}));
  EXPECT_EQ(store.values(C::E2).flat.size(), 4u);
  EXPECT_TRUE(store.values(C::E2).flat[3].is_empty());
  make(C::E1, {});
  EXPECT_EQ(store.values(C::E1).flat.size(), 2u);
  EXPECT_EQ(elements_get(store, v).size(), 3u);
  EXPECT_EQ(elements_get(store, ElementsVector{7, 1, C::Empty, true}).size(), 0u);
  EXPECT_EQ(make(C::E3, {}).index, 1u);
  EXPECT_EQ(make(C::E3, ints({9})).index, 2u);  // the 2nd E3 array is slots 8-15
  EXPECT_EQ(store.values(C::E3).flat[8], Value::integer(9));
  EXPECT_EQ(fatal_message([&] { elements_get(store, ElementsVector{5, 1, C::E2, true}); }),
            "range end index 5 out of range for slice of length 4");
  EXPECT_EQ(fatal_message([&] { elements_get(store, ElementsVector{1, 2, C::E2, true}); }),
            "Invalid ElementsVector: No item at index");
  EXPECT_EQ(fatal_message([&] { (void)elements_allocate_with_contents(store, C::E1, ints({1, 2, 3}), std::nullopt); }),
            "assertion failed: source.len() <= N");
  EXPECT_EQ(fatal_message([&] { (void)elements_allocate_with_contents(store, C::Empty, ints({1}), std::nullopt); }),
            "assertion failed: source.is_empty() && descriptors.is_none()");
  EXPECT_EQ(elements_allocate_with_contents(store, C::Empty, {}, std::nullopt).value(), 1u);
  // Separate layout: exactly as many slots as values until reserved.
  ElementsVector e24 = make(C::E24, ints({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(store.values(C::E24).separate[0].size(), 10u);
  EXPECT_EQ(fatal_message([&] { elements_get(store, ElementsVector{11, e24.index, C::E24, true}); }),
            "range end index 11 out of range for slice of length 10");
  EXPECT_FALSE(elements_storage_reserve(store, C::E24, e24.index, (1ull << 24) + 5));
  EXPECT_EQ(store.values(C::E24).separate[0].size(), 1u << 24);
  EXPECT_FALSE(elements_storage_reserve(store, C::E2, 1, 100));
  EXPECT_EQ(fatal_message([&] { (void)elements_storage_reserve(store, C::E24, 9, 1); }), "Invalid storage index");
}

// Every block and reservation is counted into the heap's allocation
// counter where it is made, whichever routine makes it.
TEST_F(ElementArrayTest, StorageIsCountedWhereItIsMade) {
  const std::uint64_t start = heap.allocation_counter;
  auto made = [&](auto&& make_it) {
    std::uint64_t before = heap.allocation_counter;
    make_it();
    return heap.allocation_counter - before;
  };
  EXPECT_EQ(made([&] { make(C::E2, ints({1, 2, 3})); }), 32u);
  EXPECT_EQ(made([&] { (void)elements_allocate_pair(store, Value::integer(1), Value()); }), 16u);
  ElementsVector big = make(C::E24, ints({1, 2, 3}));
  EXPECT_EQ(made([&] { EXPECT_FALSE(elements_storage_reserve(store, C::E24, big.index, 100)); }), 8u * (100 - 4));
  EXPECT_EQ(made([&] { (void)elements_clone_in_class(store, ElementsVector{100, big.index, C::E24, true}); }), 800u);
  ElementsVector full = make(C::E1, ints({1, 2}));
  EXPECT_EQ(made([&] { EXPECT_FALSE(elements_push(full, store, Value::integer(3), std::nullopt)); }), 32u);
  EXPECT_EQ(made([&] { (void)property_key_class_push(store.keys(C::E3), C::E3, std::vector<PropertyKey>{key(1)}); }),
            64u);
  EXPECT_GT(heap.allocation_counter, start);
  // A bare store counts on its own.
  ElementStore bare;
  (void)elements_allocate_pair(bare, Value(), Value());
  EXPECT_EQ(bare.own_made_bytes(), 16u);
}

// A data element beyond a large array's storage keeps its value in its
// descriptor entry; the storage reaching it takes the value back, whether
// one slot is added among many descriptors or many slots among few.
TEST_F(ElementArrayTest, ReserveTakesBackTheValuesOfElementsItReaches) {
  // One slot added to an array of many descriptors.
  ElementDescriptorSet many;
  for (std::uint32_t i = 0; i < 40; ++i) many.insert(i, read_only());
  many.insert(40, ElementDescriptor{0, Value::integer(41), Value()});
  many.insert(50, ElementDescriptor{0, Value::integer(51), Value()});
  ElementsVector v = make(C::E24, std::vector<Value>(40, Value::integer(7)), std::move(many));
  ASSERT_FALSE(elements_storage_reserve(store, C::E24, v.index, 41));
  EXPECT_EQ(elements_get(store, ElementsVector{41, v.index, C::E24, true})[40], Value::integer(41));
  const ElementDescriptorSet* set = elements_descriptor_set(store.values(C::E24), v.index);
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(set->find(40).has_value());
  EXPECT_EQ(set->find(50)->first, Value::integer(51));
  EXPECT_EQ(set->size(), 41u);
  // Many slots added to an array of few descriptors.
  ElementsVector w = make(C::E24, std::vector<Value>(40, Value::integer(7)),
                          set_of({{41, ElementDescriptor{4, Value::integer(42), Value()}},
                                  {60, ElementDescriptor{0, Value::integer(61), Value()}},
                                  {90, ElementDescriptor{0, Value::integer(91), Value()}}}));
  ASSERT_FALSE(elements_storage_reserve(store, C::E24, w.index, 61));
  std::span<const Value> slots = elements_get(store, ElementsVector{61, w.index, C::E24, true});
  EXPECT_EQ(slots[41], Value::integer(42));
  EXPECT_EQ(slots[60], Value::integer(61));
  set = elements_descriptor_set(store.values(C::E24), w.index);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->find(41)->kind, 4);
  EXPECT_TRUE(set->find(41)->first.is_empty());
  EXPECT_FALSE(set->find(60).has_value());
  EXPECT_EQ(set->find(90)->first, Value::integer(91));
}

TEST_F(ElementArrayTest, MovingToALargerClassKeepsTheOldArray) {
  ElementsVector v = make(C::E2, ints({1, 2, 3}));
  ElementsVector old = v;
  ASSERT_FALSE(elements_reallocate(store, v, 20));
  EXPECT_EQ(v.cls, C::E6);
  EXPECT_EQ(store.values(C::E6).flat.size(), 64u);
  EXPECT_EQ(std::vector<Value>(elements_get(store, v).begin(), elements_get(store, v).end()), ints({1, 2, 3}));
  EXPECT_EQ(elements_get(store, old)[2], Value::integer(3));
  ElementsVector same = v;
  ASSERT_FALSE(elements_reallocate(store, same, 64));
  EXPECT_EQ(same, v);
  // Appending to a full E1 array moves it to E2; the value lands at 2.
  ElementsVector p = make(C::E1, ints({1, 2}));
  ASSERT_FALSE(elements_push(p, store, Value::integer(3), std::nullopt));
  EXPECT_EQ(p.cls, C::E2);
  EXPECT_EQ(p.length, 3u);
  EXPECT_EQ(elements_get(store, p)[2], Value::integer(3));
  ElementsVector huge{0xFFFFFFFFu, 1, C::E32, true};
  EXPECT_EQ(fatal_message([&] { (void)elements_push(huge, store, kTrue, std::nullopt); }), "attempt to add with overflow");
}

// The in-place plain push (an empty array's first value, a flat array with
// room) against the general growth it stands for: a reallocation to the
// new length, then the store. Both give the same class, length and slots.
TEST_F(ElementArrayTest, PlainPushMatchesReallocateAndStore) {
  ElementsVector fast{0, 1, C::Empty, true};
  ElementsVector plain{0, 1, C::Empty, true};
  for (int i = 0; i < 40; ++i) {
    const Value v = i % 7 == 3 ? Value() : Value::integer(i);
    ASSERT_FALSE(elements_push(fast, store, v, std::nullopt));
    ASSERT_FALSE(elements_reallocate(store, plain, std::uint64_t(plain.length) + 1));
    plain.length += 1;
    elements_get_mut(store, plain)[plain.length - 1] = v;
    ASSERT_EQ(fast.cls, plain.cls) << i;
    ASSERT_EQ(fast.length, plain.length) << i;
    std::span<const Value> a = elements_get(store, fast), b = elements_get(store, plain);
    ASSERT_EQ(std::vector<Value>(a.begin(), a.end()), std::vector<Value>(b.begin(), b.end())) << i;
  }
  // The first value of an empty array fills a two-slot array whose second
  // slot is what the general append pads with.
  ElementsVector one{0, 1, C::Empty, true};
  ASSERT_FALSE(elements_push(one, store, Value::integer(5), std::nullopt));
  EXPECT_EQ(one.cls, C::E1);
  const std::uint64_t at = std::uint64_t(one.index - 1) * 2;
  EXPECT_EQ(store.values(C::E1).flat[at], Value::integer(5));
  EXPECT_TRUE(store.values(C::E1).flat[at + 1].is_empty());
}

TEST_F(ElementArrayTest, TrySetRefusalsAndTheStoreCheckCache) {
  ElementsVector v = make(C::E3, ints({0, -1, 2, 3, 4}), set_of({{1, getter()}, {3, read_only()}}));
  ValueClassStorage& s = store.values(C::E3);
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 5, 1, kTrue));  // accessor: empty slot
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 5, 3, kTrue));  // read-only
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 5, 5, kTrue));  // past the length
  // A refusal is not remembered as a pass: asked again, the check refuses.
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 5, 3, kTrue));
  EXPECT_TRUE(elements_try_set(store, C::E3, v.index, 5, 2, kTrue));
  // With the cache holding the element the lookup is skipped: a descriptor
  // slipped in behind the cache's back would not be seen.
  s.own_set(v.index)->insert(2, read_only());
  EXPECT_TRUE(elements_try_set(store, C::E3, v.index, 5, 2, kFalse));
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 5, 3, kTrue));
  // A mutable view empties the cache, so the refusal is found again.
  (void)elements_get_mut_with_descriptor_entry(store, v);
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 5, 2, kTrue));
  EXPECT_EQ(elements_get(store, v)[2], kFalse);
  // A hole of an array without descriptors.
  ElementsVector plain = make(C::E3, ints({-1, 1}));
  EXPECT_FALSE(elements_try_set(store, C::E3, plain.index, 2, 0, kTrue));
  EXPECT_TRUE(elements_try_set(store, C::E3, plain.index, 2, 1, kTrue));
}

TEST_F(ElementArrayTest, StoresTakingTurnsKeepTheirPassesUntilAMutableView) {
  // Elements 0 and 2 alternate (the pattern of two globals): both passes
  // stay remembered, so a descriptor slipped in behind the cache's back is
  // missed for either; a mutable view forgets every pass.
  ElementsVector v = make(C::E3, ints({0, 1, 2, 3}), set_of({{3, read_only()}}));
  ValueClassStorage& s = store.values(C::E3);
  for (std::uint32_t e : {0u, 2u, 0u, 2u}) EXPECT_TRUE(elements_try_set(store, C::E3, v.index, 4, e, kTrue));
  s.own_set(v.index)->insert(0, read_only());
  s.own_set(v.index)->insert(2, read_only());
  EXPECT_TRUE(elements_try_set(store, C::E3, v.index, 4, 0, kFalse));
  EXPECT_TRUE(elements_try_set(store, C::E3, v.index, 4, 2, kFalse));
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 4, 3, kFalse));
  (void)elements_get_mut_with_descriptor_entry(store, v);
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 4, 0, kTrue));
  EXPECT_FALSE(elements_try_set(store, C::E3, v.index, 4, 2, kTrue));
  // Two elements sharing low bits (1 and 65) replace each other's pass.
  std::vector<Value> many;
  for (int i = 0; i < 70; ++i) many.push_back(Value::integer(i));
  ElementsVector w = make(C::E8, many, set_of({{5, read_only()}}));
  for (std::uint32_t e : {1u, 65u, 1u}) EXPECT_TRUE(elements_try_set(store, C::E8, w.index, 70, e, kTrue));
  EXPECT_FALSE(elements_try_set(store, C::E8, w.index, 70, 5, kTrue));
  EXPECT_EQ(elements_get(store, w)[65], kTrue);
  // Many elements taking turns (the globals of one script) keep their
  // passes side by side until the next mutable view forgets them all.
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t e = 6; e < 70; ++e) EXPECT_TRUE(elements_try_set(store, C::E8, w.index, 70, e, kTrue));
  }
  store.values(C::E8).own_set(w.index)->insert(40, read_only());
  EXPECT_TRUE(elements_try_set(store, C::E8, w.index, 70, 40, kFalse));
  (void)elements_get_mut_with_descriptor_entry(store, w);
  EXPECT_FALSE(elements_try_set(store, C::E8, w.index, 70, 40, kTrue));
  EXPECT_EQ(elements_get(store, w)[40], kFalse);
}

TEST_F(ElementArrayTest, TryStoreIsBoundedByTheClassNotALength) {
  // Array of 5 in E3: slot 6 lies inside the capacity but holds no value.
  ElementsVector v = make(C::E3, ints({0, -1, 2, 3, 4}), set_of({{1, getter()}, {3, read_only()}}));
  EXPECT_FALSE(elements_try_store(store, C::E3, v.index, 1, kTrue));  // accessor: empty slot
  EXPECT_FALSE(elements_try_store(store, C::E3, v.index, 3, kTrue));  // read-only
  EXPECT_FALSE(elements_try_store(store, C::E3, v.index, 8, kTrue));  // past the capacity
  EXPECT_FALSE(elements_try_store(store, C::E3, v.index + 1, 0, kTrue));  // outside the storage
  EXPECT_TRUE(elements_try_store(store, C::E3, v.index, 2, kTrue));
  EXPECT_EQ(elements_get(store, v)[2], kTrue);
  // The store remembered its pass (a descriptor slipped in behind the
  // cache's back goes unseen); the refusals did not.
  store.values(C::E3).own_set(v.index)->insert(2, read_only());
  EXPECT_TRUE(elements_try_store(store, C::E3, v.index, 2, kFalse));
  EXPECT_EQ(elements_get(store, v)[2], kFalse);
  EXPECT_FALSE(elements_try_store(store, C::E3, v.index, 3, kTrue));
  // Storageless classes and the two largest classes always decline.
  for (C c : {C::Empty, C::EmptyIntrinsic, C::E24, C::E32}) {
    EXPECT_FALSE(elements_try_store(store, c, 1, 0, kTrue)) << static_cast<int>(c);
  }
}

TEST_F(ElementArrayTest, KeptDescriptorsAreSharedThenUnshared) {
  ElementDescriptorSet kept = set_of({{0, read_only()}, {1, read_only()}, {2, getter()}});
  ElementsVector a = make(C::E2, ints({1, 2, -1}));
  ElementsVector b = make(C::E2, ints({1, 2, -1}));
  ValueClassStorage& s = store.values(C::E2);
  elements_share_kept_descriptors(s, a.index, kept);
  elements_share_kept_descriptors(s, b.index, kept);
  EXPECT_EQ(elements_get_with_descriptors(store, a.index, C::E2, 3).descriptors, s.kept_descriptors.get());
  // Try-set reads the shared set without making the array private.
  EXPECT_FALSE(elements_try_set(store, C::E2, a.index, 3, 0, kTrue));
  EXPECT_TRUE(descriptor_shares_bit(s, a.index));
  ElementsMutView m = elements_get_mut_with_descriptor_entry(store, a);
  ASSERT_TRUE(m.entry.is_occupied());
  EXPECT_FALSE(descriptor_shares_bit(s, a.index));
  EXPECT_TRUE(descriptor_has_bit(s, a.index));
  m.entry.set()->remove(0);
  EXPECT_TRUE(elements_try_set(store, C::E2, a.index, 3, 0, kTrue));
  EXPECT_FALSE(elements_try_set(store, C::E2, b.index, 3, 0, kTrue));
  // Moving a sharing array gives the new one a private copy.
  ASSERT_FALSE(elements_reallocate(store, b, 10));
  EXPECT_EQ(store.values(C::E4).own_set(b.index)->size(), 3u);
  EXPECT_TRUE(descriptor_shares_bit(s, 2));
  // A sharing bit without a kept set is a broken invariant.
  ValueClassStorage& e3 = store.values(C::E3);
  ElementsVector c = make(C::E3, ints({1}));
  BitmapBit bit = descriptor_bitmap_word(e3, c.index);
  bit.word.has |= bit.mask;
  bit.word.shares |= bit.mask;
  EXPECT_EQ(fatal_message([&] { (void)elements_get_mut_with_descriptor_entry(store, c); }),
            "a storage shares the descriptors that are kept");
}

TEST_F(ElementArrayTest, BitmapGrowthAndDescriptorSetForms) {
  ValueClassStorage& s = store.values(C::E1);
  descriptor_bitmap_word(s, 1);
  EXPECT_EQ(s.bitmap.size(), 1u);
  descriptor_bitmap_word(s, 65);
  EXPECT_EQ(s.bitmap.size(), 2u);
  descriptor_bitmap_word(s, 200);
  EXPECT_EQ(s.bitmap.size(), 4u);
  EXPECT_EQ(s.bitmap.capacity(), 4u);
  BitmapBit b70 = descriptor_bitmap_word(s, 70);
  EXPECT_EQ(&b70.word, &s.bitmap[1]);
  EXPECT_EQ(b70.mask, 1ull << 5);

  ElementDescriptorSet set;
  for (std::uint32_t i = 0; i < 8; ++i) set.insert(i, ElementDescriptor{static_cast<std::uint8_t>(i), Value(), Value()});
  EXPECT_FALSE(set.is_table());
  EXPECT_EQ(set.insert(3, read_only())->kind, 3);
  EXPECT_EQ(set.size(), 8u);
  set.insert(8, getter());
  EXPECT_TRUE(set.is_table());
  EXPECT_EQ(set.size(), 9u);
  EXPECT_EQ(set.find(3)->kind, 4);
  EXPECT_EQ(set.find(8), getter());
  EXPECT_FALSE(set.find(9));
  set.insert(3, getter());
  EXPECT_EQ(set.size(), 9u);
  EXPECT_EQ(set.clone().find(3), getter());
  // A has-bit without a map entry reads as no descriptors.
  ElementsVector v = make(C::E1, ints({1}));
  BitmapBit bit = descriptor_bitmap_word(s, v.index);
  bit.word.has |= bit.mask;
  EXPECT_EQ(elements_get_with_descriptors(store, v.index, C::E1, 1).descriptors, nullptr);
}

TEST_F(ElementArrayTest, InjectedAllocationFailuresLeaveStorageUnchanged) {
  ValueClassStorage& s = store.values(C::E2);
  make(C::E2, ints({1}));
  std::size_t flat = s.flat.size();
  meter_vec_growth_failure_countdown = 1;
  auto r = elements_allocate_with_contents(store, C::E2, ints({1, 2, 3, 4}), set_of({{0, read_only()}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, AllocError::Kind::AllocatorFailed);
  EXPECT_EQ(s.flat.size(), flat);
  EXPECT_EQ(s.descriptors.count(), 0u);
  // Growth of the flat vector.
  while (s.flat.size() < s.flat.capacity()) make(C::E2, {});
  flat = s.flat.size();
  meter_vec_growth_failure_countdown = 1;
  ElementsVector v{4, 1, C::E2, true};
  ElementsVector before = v;
  EXPECT_TRUE(elements_push(v, store, kTrue, std::nullopt));  // E2 full: the move to E3 fails
  meter_vec_growth_failure_countdown = 0;
  EXPECT_EQ(v, before);
  EXPECT_EQ(s.flat.size(), flat);
  meter_vec_growth_failure_countdown = 1;
  EXPECT_FALSE(elements_allocate_with_contents(store, C::E2, {}, std::nullopt).ok());
  EXPECT_EQ(s.flat.size(), flat);
  meter_vec_growth_failure_countdown = 0;
}

TEST_F(ElementArrayTest, CopiesWithinAClass) {
  ElementsVector v = make(C::E2, ints({1, 2, 3}));
  store.values(C::E2).flat[3] = Value::integer(99);
  ElementsVector c = elements_clone_in_class(store, v);
  EXPECT_EQ(c.index, 2u);
  EXPECT_EQ(store.values(C::E2).flat[7], Value::integer(99));
  ElementsVector e32 = make(C::E32, ints({5, 6}));
  EXPECT_EQ(elements_get(store, elements_clone_in_class(store, e32))[1], Value::integer(6));
}

// The global binding memo keeps an address inside its values class's flat
// buffer: every route that appends to the class empties it exactly when the
// buffer moves, and growth of another class leaves it. A buffer may grow in
// place; grown under a meter slot other than its own it takes a fresh block,
// so each route runs under the other of two slots to see the buffer move.
TEST_F(ElementArrayTest, AMoveOfTheMemoisedFlatBufferForgetsTheMemo) {
  const MeterSlotRef slots[2] = {meter_acquire_slot(), meter_acquire_slot()};
  GlobalBindingMemo& m = heap.global_binding_memo;
  auto arm = [&](C cls) {
    m.storage = &store.values(cls);
    store.values(cls).address_memo = &m;
    m.values_class = static_cast<std::uint8_t>(cls);
    m.site_key = 0;
  };
  ElementsVector e2 = make(C::E2, ints({1, 2, 3}));
  ElementsVector e3 = make(C::E3, ints({1, 2, 3, 4, 5}));
  const std::pair<const char*, std::function<void()>> routes[] = {
      {"push", [&] { make(C::E2, ints({7})); }},
      {"clone", [&] { (void)elements_clone_in_class(store, e2); }},
      {"without", [&] { ASSERT_TRUE(elements_realloc_without(store, C::E3, e3.index, C::E2, 5, 0).ok()); }},
      {"pair", [&] { ASSERT_TRUE(elements_allocate_pair(store, Value::integer(1), Value::integer(2)).ok()); }},
  };
  for (const auto& [name, grow] : routes) {
    const C cls = std::string_view(name) == "pair" ? C::E1 : C::E2;
    arm(cls);
    const Value* buffer = store.values(cls).flat.data();
    int moves = 0;
    for (int i = 0; i < 5000 && moves < 2; ++i) {
      {
        const bool first = buffer == nullptr || meter_block_slot(buffer) != slots[0].slot();
        MeterSlotScope other(slots[first ? 0 : 1].slot());
        grow();
      }
      const bool moved = store.values(cls).flat.data() != buffer;
      EXPECT_EQ(m.site_key, moved ? GlobalBindingMemo::kNoSiteKey : 0u) << name << " " << i;
      if (moved) {
        ++moves;
        buffer = store.values(cls).flat.data();
        arm(cls);
      }
    }
    EXPECT_EQ(moves, 2) << name;
  }
  arm(C::E6);
  for (int i = 0; i < 40; ++i) make(C::E2, ints({7}));
  EXPECT_EQ(m.site_key, 0u);
  EXPECT_EQ(m.values_class, static_cast<std::uint8_t>(C::E6));
}

TEST_F(ElementArrayTest, ValuesMoveWithoutOneRenumbersDescriptors) {
  ElementsVector v = make(C::E2, ints({10, 11, 12}), set_of({{0, read_only()}, {1, getter()}, {2, read_only()}}));
  auto r = elements_realloc_without(store, C::E2, v.index, C::E1, 3, 1);
  ASSERT_TRUE(r.ok());
  ElementsView moved = elements_get_with_descriptors(store, r.value(), C::E1, 2);
  EXPECT_EQ(std::vector<Value>(moved.slots.begin(), moved.slots.end()), ints({10, 12}));
  ASSERT_NE(moved.descriptors, nullptr);
  EXPECT_EQ(moved.descriptors->size(), 2u);
  EXPECT_EQ(moved.descriptors->find(0), read_only());
  EXPECT_EQ(moved.descriptors->find(1), read_only());
  EXPECT_EQ(elements_get_with_descriptors(store, v.index, C::E2, 3).descriptors->size(), 3u);
  // Only the removed element had a descriptor: an empty set, bit set.
  ElementsVector w = make(C::E2, ints({1, 2, 3}), set_of({{1, getter()}}));
  auto r2 = elements_realloc_without(store, C::E2, w.index, C::E1, 3, 1);
  EXPECT_TRUE(descriptor_has_bit(store.values(C::E1), r2.value()));
  EXPECT_EQ(store.values(C::E1).own_set(r2.value())->size(), 0u);
  EXPECT_EQ(elements_realloc_without(store, C::E4, 77, C::Empty, 9, 9).value(), 1u);
  EXPECT_EQ(fatal_message([&] { (void)elements_realloc_without(store, C::E2, 1, C::E2, 3, 0); }),
            "Should not request realloc with same capacity");
  EXPECT_EQ(fatal_message([&] { (void)elements_realloc_without(store, C::E2, 1, C::E1, 3, 3); }),
            "assertion failed: (removal_index as usize) < source_length");
  EXPECT_EQ(fatal_message([&] { (void)elements_realloc_without(store, C::Empty, 1, C::E1, 3, 0); }),
            "internal error: entered unreachable code");
}

TEST_F(ElementArrayTest, KeyArraysGrowInPlaceThenCopy) {
  // a: a new E1 array [a, filler].
  KeyArrayRef ka{C::E1, property_key_class_push(store.keys(C::E1), C::E1, std::vector<PropertyKey>{key(1)}).value()};
  EXPECT_EQ(keys_of(ka, 2), (std::vector<PropertyKey>{key(1), kFillerKey}));
  // b fills the free slot in place.
  std::span<PropertyKey> slots = property_key_array_get_mut(store, ka.cls, ka.index);
  ASSERT_EQ(slots[1], kFillerKey);
  slots[1] = key(2);
  // c does not fit E1: copied into E2 [a, b, c, filler].
  auto kc = property_key_array_copy_and_push(store, ka.cls, ka.index, 2, key(3));
  ASSERT_TRUE(kc.ok());
  EXPECT_EQ(kc.value().cls, C::E2);
  EXPECT_EQ(keys_of(kc.value(), 4), (std::vector<PropertyKey>{key(1), key(2), key(3), kFillerKey}));
  // A sibling of the 2-key shape that adds another key gets its own copy;
  // the parent still reads its prefix.
  auto sib = property_key_array_copy_and_push(store, ka.cls, ka.index, 1, key(7));
  EXPECT_EQ(keys_of(sib.value(), 2), (std::vector<PropertyKey>{key(1), key(7)}));
  EXPECT_EQ(keys_of(ka, 2), (std::vector<PropertyKey>{key(1), key(2)}));
  EXPECT_EQ(property_key_array_copy_with_capacity(store, 0, kc.value().cls, kc.value().index, 0).value(),
            (KeyArrayRef{C::Empty, 1}));
  // A 3-key E3 array copied with capacity 3 goes into E2.
  KeyArrayRef k3{C::E3, property_key_class_push(store.keys(C::E3), C::E3, std::vector<PropertyKey>{key(1), key(2), key(3)}).value()};
  auto small = property_key_array_copy_with_capacity(store, 3, k3.cls, k3.index, 3);
  EXPECT_EQ(small.value().cls, C::E2);
  EXPECT_EQ(keys_of(small.value(), 4), (std::vector<PropertyKey>{key(1), key(2), key(3), kFillerKey}));
  // E24 key arrays are reserved up to 2^24 slots of filler.
  KeyArrayRef big{C::E24, property_key_class_push(store.keys(C::E24), C::E24, std::vector<PropertyKey>{key(1)}).value()};
  ASSERT_FALSE(property_key_storage_reserve(store, C::E24, big.index - 1, (1ull << 24) + 1));
  auto all = property_key_array_get_mut(store, big.cls, big.index);
  EXPECT_EQ(all.size(), 1u << 24);
  EXPECT_EQ(all.back(), kFillerKey);
  EXPECT_EQ(fatal_message([&] { (void)property_key_array_copy_and_push(store, C::E1, 1, 0xFFFFFFFFu, key(0)); }),
            "Ridiculous amount of keys");
  EXPECT_EQ(fatal_message([&] { property_key_array_get(store, C::E1, 99, 1); }),
            "Invalid PropertyKeyIndex: No item at index");
}

TEST_F(ElementArrayTest, KeyArraysCopyWithout) {
  auto push = [&](C cls, std::vector<PropertyKey> ks) {
    return KeyArrayRef{cls, property_key_class_push(store.keys(cls), cls, ks).value()};
  };
  EXPECT_EQ(property_key_array_copy_without(store, C::E1, 1, 1, 0).value(), (KeyArrayRef{C::Empty, 1}));
  KeyArrayRef three = push(C::E2, {key(0), key(1), key(2)});
  auto r = property_key_array_copy_without(store, C::E2, three.index, 3, 0);
  EXPECT_EQ(r.value().cls, C::E1);
  EXPECT_EQ(keys_of(r.value(), 2), (std::vector<PropertyKey>{key(1), key(2)}));
  EXPECT_EQ(keys_of(three, 3), (std::vector<PropertyKey>{key(0), key(1), key(2)}));
  KeyArrayRef five = push(C::E3, {key(0), key(1), key(2), key(3), key(4)});
  auto r5 = property_key_array_copy_without(store, C::E3, five.index, 5, 4);
  EXPECT_EQ(r5.value().cls, C::E2);
  EXPECT_EQ(keys_of(r5.value(), 4), (std::vector<PropertyKey>{key(0), key(1), key(2), key(3)}));
  // Same class: the whole block is copied, keys beyond the length kept.
  KeyArrayRef seven = push(C::E3, {key(0), key(1), key(2), key(3), key(4), key(5), key(6)});
  auto r6 = property_key_array_copy_without(store, C::E3, seven.index, 6, 0);
  EXPECT_EQ(r6.value().cls, C::E3);
  EXPECT_EQ(keys_of(r6.value(), 8), (std::vector<PropertyKey>{key(1), key(2), key(3), key(4), key(5), kFillerKey,
                                                                key(6), kFillerKey}));
  KeyArrayRef four = push(C::E2, {key(0), key(1), key(2), key(3)});
  auto r4b = property_key_array_copy_without(store, C::E2, four.index, 4, 1);
  EXPECT_EQ(keys_of(r4b.value(), 4), (std::vector<PropertyKey>{key(0), key(2), key(3), kFillerKey}));
  EXPECT_EQ(fatal_message([&] { (void)property_key_array_copy_without(store, C::E3, five.index, 5, 5); }),
            "assertion failed: removal_index < source_length");
}

TEST_F(ElementArrayTest, ShapesExtendInPlace) {
  // A shape of 2 keys in E1 moves to a new E2 array on its third key.
  KeyArrayRef k{C::E1, property_key_class_push(store.keys(C::E1), C::E1, std::vector<PropertyKey>{key(1), key(2)}).value()};
  ShapeWord shape = ShapeWord::of(heap_push_object_shape(heap, ObjectShape{Object(), 2, k, C::E1}, ShapeWord()));
  // Another private shape's growth leaves the global memo, which names
  // only the keys of the shape it recorded.
  KeyArrayRef other_keys{C::E1,
                         property_key_class_push(store.keys(C::E1), C::E1, std::vector<PropertyKey>{key(1), key(2)}).value()};
  ShapeWord other = ShapeWord::of(heap_push_object_shape(heap, ObjectShape{Object(), 2, other_keys, C::E1}, ShapeWord()));
  heap.global_binding_memo.shape = shape;
  heap.global_binding_memo.values_class = static_cast<std::uint8_t>(C::E1);
  heap.global_binding_memo.site_key = 0;
  ASSERT_FALSE(shape_push_key_in_place(other, heap, key(3)));
  EXPECT_EQ(heap.get(other.handle()).values_class, C::E2);
  EXPECT_EQ(heap.global_binding_memo.site_key, 0u);
  heap.integer_key_flag = 0;
  Value name = heap.create_symbol(Value());
  ASSERT_FALSE(shape_push_key_in_place(shape.with_flag(true), heap, PropertyKey::from_value_unchecked(name)));
  const ObjectShape& s = heap.get(shape.handle());
  EXPECT_EQ(s.key_count, 3u);
  EXPECT_EQ(s.keys.cls, C::E2);
  EXPECT_EQ(s.values_class, C::E2);
  EXPECT_EQ(heap.global_binding_memo.values_class, kNoElementArrayClass);
  EXPECT_EQ(heap.global_binding_memo.site_key, Heap::GlobalBindingMemo::kNoSiteKey);
  EXPECT_EQ(heap.integer_key_flag, 0);
  // The fourth key fits E2 in place; an integer key sets the flag.
  KeyArrayRef keys_before = s.keys;
  ASSERT_FALSE(shape_push_key_in_place(shape, heap, key(4)));
  EXPECT_EQ(s.keys, keys_before);
  EXPECT_EQ(heap.integer_key_flag, 1);
  EXPECT_EQ(keys_of(s.keys, 4),
            (std::vector<PropertyKey>{key(1), key(2), PropertyKey::from_value_unchecked(name), key(4)}));
  EXPECT_TRUE(shape_find_transition(shape, heap, key(9)).is_none());
  heap.shape_transitions[shape.index() - 1].transitions.insert(heap.transition_hasher, key(9), 77);
  EXPECT_EQ(shape_find_transition(shape.with_flag(true), heap, key(9)).bits(), 77u);
  EXPECT_TRUE(shape_find_transition(shape, heap, key(8)).is_none());
}

TEST_F(ElementArrayTest, PrimitiveWrapperRecords) {
  std::uint64_t counter = heap.allocation_counter;
  Object o = heap_push_primitive_object(heap, Value::integer(3));
  EXPECT_EQ(o.tag(), Tag::PrimitiveObject);
  EXPECT_EQ(heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(o.handle())).value, Value::integer(3));
  EXPECT_EQ(heap.allocation_counter - counter, 12u);
}

}  // namespace
}  // namespace kelvo
