#include "kelvo-safe/kelvo_vm/heap/heap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

TEST(HeapKinds, TablesAreComplete) {
  static_assert(kHeapKindCount == 75);
  EXPECT_TRUE(is_permutation_of_kinds(kQueuePosition));
  // Every object tag maps to a record kind; inline tags to none.
  int objects = 0;
  for (int t = 0; t < 256; ++t) {
    Tag tag = static_cast<Tag>(t);
    if (is_object_tag(tag)) {
      ++objects;
      if (tag != Tag::BuiltinProxyRevokerFunction) {
        EXPECT_NE(tag_info(tag).kind, HeapKind::None) << t;
      }
    }
  }
  EXPECT_EQ(objects, 44);
  EXPECT_EQ(kBuiltinStrings.size(), 260u);
}

TEST(HeapHandles, PositionLimits) {
  EXPECT_EQ(fatal_message([] { BaseIndex<StringRecord>::from_position(0xFFFFFFFFull); }),
            "assertion failed: index != u32::MAX");
  EXPECT_EQ(fatal_message([] { BaseIndex<StringRecord>::from_position(1ull << 32); }),
            "HeapString index out of bounds");
  EXPECT_EQ(BaseIndex<StringRecord>::from_position(0xFFFFFFFEull).raw(), 0xFFFFFFFFu);
}

TEST(HeapHandles, InvalidHandleMessages) {
  testing_support::seed_fixed_hash_keys();
  Heap heap;
  for (int i = 0; i < 7; ++i) heap.push(ArrayRecord{});
  EXPECT_EQ(fatal_message([&] { heap.get(BaseIndex<ArrayRecord>::from_raw(8)); }), "Invalid handle Array(7)");
  heap.get(BaseIndex<ArrayRecord>::from_raw(7));
  EXPECT_EQ(fatal_message([&] { heap.get(BaseIndex<StringIteratorRecord>::from_raw(1)); }),
            "StringIterator use-after-free");
  EXPECT_EQ(fatal_message([&] { heap.get(BaseIndex<TypedArrayRecord>::from_raw(2)); }), "Invalid handle VoidArray(1)");
  EXPECT_EQ(fatal_message([&] { heap.get(BaseIndex<RealmRecord>::from_raw(3)); }), "Invalid handle Realm(2)");
}

// The Numbers vector grows by reallocation: driven through the same steps
// as a MeterVec it has the same capacities and records after each one, and
// the meter gets back every byte it charged.
TEST(HeapVectors, PlainVectorFollowsMeterVec) {
  {
    PlainMeterVec<NumberHeapData> plain;
    MeterVec<NumberHeapData> reference;
    auto same = [&](const char* step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(plain.size(), reference.size());
      ASSERT_EQ(plain.capacity(), reference.capacity());
      for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i].value, reference[i].value) << i;
    };
    auto both = [&](auto step) {
      step(plain);
      step(reference);
    };
    same("empty");
    for (int i = 0; i < 5000; ++i) both([&](auto& v) { v.push_back(NumberHeapData{i + 0.5}); });
    same("pushes across growth");
    both([](auto& v) { v.emplace_back(NumberHeapData{-1.25}); });
    both([](auto& v) { v.reserve_exact(9000); });
    same("reserve_exact");
    both([](auto& v) { v.resize(9500, NumberHeapData{7}); });
    same("resize past the capacity");
    both([](auto& v) { v.truncate(300); });
    both([](auto& v) { v.shrink_to(100); });
    same("shrink_to below the size");
    both([](auto& v) { v.reallocate(); });
    same("reallocate");
    both([](auto& v) { v.pop_back(); });
    both([](auto& v) { v.assign_exact(3, NumberHeapData{2}); });
    same("assign_exact");
    both([](auto& v) { v.clear(); });
    both([](auto& v) { v.shrink_to(0); });
    same("emptied");
    both([](auto& v) { v.push_back(NumberHeapData{1}); });
    same("grown again");
    PlainMeterVec<NumberHeapData> moved = std::move(plain);
    EXPECT_EQ(plain.capacity(), 0u);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].value, 1);
    plain = std::move(moved);
    EXPECT_EQ(plain[0].value, 1);
  }
  std::int64_t metered = meter_counter(meter_current_slot());
  {
    PlainMeterVec<NumberHeapData> v;
    for (int i = 0; i < 100000; ++i) v.push_back(NumberHeapData{0.5});
    v.shrink_to(10);
    v.reallocate();
    v.truncate(0);
    v.shrink_to(0);
    v.push_back(NumberHeapData{1});
  }
  EXPECT_EQ(meter_counter(meter_current_slot()), metered);
}

// A MeterVec of trivially copyable records keeps its own block (grown by
// reallocation, moved by bytes); driven through the same steps as one of
// records that are not trivially copyable (kept in a std::vector) it has the
// same sizes, capacities and items after each, and the meter gets back
// every byte it charged.
struct CopiedWord {
  std::uint64_t word = 0;
  CopiedWord() = default;
  explicit CopiedWord(std::uint64_t w) : word(w) {}
  CopiedWord(const CopiedWord& other) : word(other.word) {}
  CopiedWord& operator=(const CopiedWord& other) {
    word = other.word;
    return *this;
  }
};
struct PlainWord {
  std::uint64_t word = 0;
  PlainWord() = default;
  explicit PlainWord(std::uint64_t w) : word(w) {}
};
static_assert(std::is_trivially_copyable_v<PlainWord> && !std::is_trivially_copyable_v<CopiedWord>);

TEST(HeapVectors, PlainRecordsFollowTheGeneralStore) {
  {
    MeterVec<PlainWord> plain, plain_other;
    MeterVec<CopiedWord> general, general_other;
    auto same = [&](const std::string& step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(plain.size(), general.size());
      ASSERT_EQ(plain.capacity(), general.capacity());
      ASSERT_EQ(plain_other.size(), general_other.size());
      ASSERT_EQ(plain_other.capacity(), general_other.capacity());
      for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i].word, general[i].word) << i;
      for (std::size_t i = 0; i < plain_other.size(); ++i) ASSERT_EQ(plain_other[i].word, general_other[i].word) << i;
    };
    auto both = [&](auto step) {
      step(plain, plain_other);
      step(general, general_other);
    };
    for (std::uint64_t i = 0; i < 3000; ++i) both([&](auto& v, auto&) { v.emplace_back(i); });
    same("pushes across growth");
    // Block moves of every short count (inline copies) and of a long run.
    std::uint64_t next = 10000;
    for (std::size_t count : {0u, 1u, 2u, 3u, 40u}) {
      both([&](auto& v, auto& o) {
        for (std::size_t k = 0; k < count; ++k) o.emplace_back(next + k);
        v.append_moved(o);
      });
      same("append_moved of " + std::to_string(count));
      both([&](auto& v, auto& o) { v.move_tail_to(v.size() - count, o); });
      same("move_tail_to of " + std::to_string(count));
      next += 100;
    }
    // A cut past the end moves nothing and empties the target.
    both([](auto& v, auto& o) {
      o.emplace_back(1);
      v.move_tail_to(v.size() + 5, o);
    });
    same("move_tail_to past the end");
    both([](auto& v, auto&) { ASSERT_FALSE(v.try_reserve_for(v.capacity() + 1).has_value()); });
    same("try_reserve_for");
    both([](auto& v, auto&) { ASSERT_TRUE(v.try_reserve_exact(SIZE_MAX / 4).has_value()); });
    both([](auto& v, auto&) { v.resize(7000, typename std::decay_t<decltype(v[0])>(7)); });
    same("resize past the capacity");
    both([](auto& v, auto&) {
      v.truncate(500);
      v.shrink_to(100);
    });
    same("shrink_to below the size");
    both([](auto& v, auto&) { v.reallocate(); });
    same("reallocate");
    both([](auto& v, auto&) { v.assign_exact(3, typename std::decay_t<decltype(v[0])>(2)); });
    same("assign_exact");
    MeterVec<PlainWord> moved = std::move(plain);
    EXPECT_EQ(plain.capacity(), 0u);
    ASSERT_EQ(moved.size(), 3u);
    plain = std::move(moved);
    plain.push_back(PlainWord(5));
    general.push_back(CopiedWord(5));
    same("moved back and grown");
  }
}

// Both stores charge the same bytes, and growth charges the grown block to
// the slot current at that time: a vector started under one slot and grown
// under another leaves nothing on the first. Freeing gives every byte back.
TEST(HeapVectors, GrowthChargesTheCurrentSlot) {
  MeterSlotRef started = meter_acquire_slot(), grown = meter_acquire_slot();
  ASSERT_NE(started.slot(), 0u);
  ASSERT_NE(grown.slot(), 0u);
  const std::int64_t started_before = meter_counter(started.slot()), grown_before = meter_counter(grown.slot());
  MeterVec<PlainWord> plain;
  MeterVec<CopiedWord> general;
  {
    MeterSlotScope in(started.slot());
    plain.emplace_back(1);
    general.emplace_back(1);
  }
  {
    MeterSlotScope in(grown.slot());
    for (std::uint64_t i = 0; i < 100; ++i) {
      plain.emplace_back(i);
      general.emplace_back(i);
    }
  }
  ASSERT_EQ(plain.capacity(), general.capacity());
  EXPECT_EQ(meter_counter(started.slot()), started_before);
  EXPECT_EQ(meter_counter(grown.slot()) - grown_before,
            2 * static_cast<std::int64_t>(plain.capacity() * sizeof(PlainWord) + 16));
  {
    MeterSlotScope in(grown.slot());
    plain.truncate(10);
    general.truncate(10);
    plain.shrink_to(20);
    general.shrink_to(20);
    plain.reallocate();
    general.reallocate();
  }
  EXPECT_EQ(meter_counter(grown.slot()) - grown_before, 2 * static_cast<std::int64_t>(20 * sizeof(PlainWord) + 16));
  plain = MeterVec<PlainWord>();
  general = MeterVec<CopiedWord>();
  EXPECT_EQ(meter_counter(grown.slot()), grown_before);
}

// The Numbers' vector changes capacity by reallocation whichever slot is
// current: grown and shrunk under another slot, its block stays charged to
// the slot it was made under.
TEST(HeapVectors, InPlaceGrowthKeepsTheBlocksSlot) {
  MeterSlotRef started = meter_acquire_slot(), other = meter_acquire_slot();
  const std::int64_t started_before = meter_counter(started.slot()), other_before = meter_counter(other.slot());
  PlainMeterVec<PlainWord> v;
  {
    MeterSlotScope in(started.slot());
    v.emplace_back(1);
  }
  auto charged = [&](std::size_t capacity) { return static_cast<std::int64_t>(capacity * sizeof(PlainWord) + 16); };
  {
    MeterSlotScope in(other.slot());
    for (std::uint64_t i = 0; i < 100; ++i) v.emplace_back(i);
    EXPECT_EQ(meter_counter(started.slot()) - started_before, charged(v.capacity()));
    v.truncate(10);
    v.shrink_to(20);
    ASSERT_EQ(v.capacity(), 20u);
    EXPECT_EQ(meter_counter(started.slot()) - started_before, charged(20));
    EXPECT_EQ(meter_counter(other.slot()), other_before);
    for (std::uint64_t i = 0; i < 10; ++i) ASSERT_EQ(v[i].word, i == 0 ? 1 : i - 1) << i;
  }
  v = PlainMeterVec<PlainWord>();
  EXPECT_EQ(meter_counter(started.slot()), started_before);
}

// The block moves a resumed generator's stacks take at every entry and
// yield: order kept, owning items moved (not copied), growth past the
// reserved room, the source left empty with its buffer.
TEST(HeapVectors, BlockMovesKeepOrderAndOwnership) {
  MeterVec<std::unique_ptr<int>> to;
  to.push_back(std::make_unique<int>(0));
  MeterVec<std::unique_ptr<int>> from;
  for (int i = 1; i <= 40; ++i) from.push_back(std::make_unique<int>(i));
  const std::size_t kept = from.capacity();
  to.append_moved(from);
  EXPECT_TRUE(from.empty());
  EXPECT_EQ(from.capacity(), kept);
  ASSERT_EQ(to.size(), 41u);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(*to[static_cast<std::size_t>(i)], i);

  MeterVec<std::unique_ptr<int>> tail;
  tail.push_back(std::make_unique<int>(-1));  // replaced, not kept
  to.move_tail_to(38, tail);
  ASSERT_EQ(to.size(), 38u);
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(*tail[0], 38);
  EXPECT_EQ(*tail[2], 40);
  // A cut at or past the end moves nothing and still empties the target.
  to.move_tail_to(38, tail);
  EXPECT_TRUE(tail.empty());
  EXPECT_EQ(to.size(), 38u);
  MeterVec<std::unique_ptr<int>> none;
  to.append_moved(none);
  EXPECT_EQ(to.size(), 38u);
}

TEST(HeapCreation, BuiltinStringsAndWellKnownSymbols) {
  testing_support::seed_fixed_hash_keys();
  Heap heap;
  EXPECT_EQ(heap.strings.size(), 260u);
  EXPECT_EQ(heap.string_record(kStrToString).bytes(), "toString");
  EXPECT_EQ(heap.string_record(kStrUndefined).bytes(), "undefined");
  EXPECT_EQ(heap.string_record(1).kind(), StringRecord::Text::Static);
  ASSERT_EQ(heap.symbols.size(), 13u);
  EXPECT_EQ(heap.symbols[12].description, Value::heap(Tag::String, kStrSymbolUnscopables));
  std::uint64_t raw;
  EXPECT_EQ(heap.find_string("Symbol.iterator", raw), kStrSymbolIterator);
  EXPECT_FALSE(heap.find_string("not a builtin", raw));
  EXPECT_EQ(raw, heap.hasher.hash_bytes(0, "not a builtin"));
}

}  // namespace
}  // namespace kelvo
