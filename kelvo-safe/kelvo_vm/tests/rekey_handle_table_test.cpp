/*
 * Runs rekey_handle_table over small hash tables whose keys and values are handles, the way they
 * change when a heap record dies and later handles shift. A rule object tells the table how to
 * read, rewrite, hash and store a key. Each test builds a table, rekeys it, then compares its
 * contents or the place of a key, or expects the fatal message of a clash.
 */
#include "kelvo-safe/kelvo_vm/heap/rekey_handle_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// An entry: its key (a handle) and a value handle it holds.
struct Entry {
  // Zero marks a vacant slot, so a stored entry needs a nonzero key.
  std::uint64_t key = 0;
  std::uint64_t value = 0;
};
struct EntryTraits {
  using Slot = Entry;
  static constexpr Slot vacant() { return Entry{}; }
  static constexpr bool is_vacant(const Slot& s) { return s.key == 0; }
};
using Table = EngineTable<EntryTraits>;

// Insertion, lookup and rekeying must all use this same hash, or a lookup would probe from the
// wrong place.
std::uint64_t hash_of(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

// Handles at or above `dead` move down by one; `dropped` is removed.
struct ShiftRule {
  std::uint64_t dead = 0;
  // The default 0 drops nothing, as no live entry has key 0.
  std::uint64_t dropped = 0;
  // Strictly greater: with dead 2, 3 becomes 2 while 2 stays 2. A dead of 0 turns shifting off.
  std::uint64_t shift(std::uint64_t h) const { return dead != 0 && h > dead ? h - 1 : h; }
  std::uint64_t key(const Entry& e) const { return e.key; }
  // Changes the value in place but only returns the new key; storing it is left to set_key. An
  // empty result drops the entry.
  std::optional<std::uint64_t> rewrite(Entry& e) {
    if (e.key == dropped) return std::nullopt;
    e.value = shift(e.value);
    return shift(e.key);
  }
  std::uint64_t hash(std::uint64_t k) const { return hash_of(k); }
  void set_key(Entry& e, std::uint64_t k) const { e.key = k; }
  void collision(std::uint64_t k) const { engine_fatal("Failed to insert key " + std::to_string(k)); }
};

Table table_of(std::initializer_list<Entry> entries) {
  Table t;
  for (const Entry& e : entries) t.insert_growing(hash_of(e.key), e, [](const Entry& x) { return hash_of(x.key); });
  return t;
}

// Key -> value of every entry.
std::map<std::uint64_t, std::uint64_t> contents(const Table& t) {
  // A sorted map makes the comparison independent of slot order.
  std::map<std::uint64_t, std::uint64_t> out;
  t.for_each_live([&](const Entry& e) { out[e.key] = e.value; });
  return out;
}

std::optional<std::uint32_t> position(const Table& t, std::uint64_t key) {
  return t.find(hash_of(key), [&](const Entry& e) { return e.key == key; });
}

TEST(RekeyHandleTable, NothingMovedKeepsEveryPlaceAndRewritesValues) {
  Table t = table_of({{3, 20}, {4, 30}, {5, 1}});
  auto before = position(t, 4);
  // Keys 3 to 5 lie below 10 and stay, while the values 20 and 30 become 19 and 29.
  rekey_handle_table(t, ShiftRule{10, 0});
  EXPECT_EQ(contents(t), (std::map<std::uint64_t, std::uint64_t>{{3, 19}, {4, 29}, {5, 1}}));
  EXPECT_EQ(position(t, 4), before);
}

TEST(RekeyHandleTable, ConsecutiveMovedKeysAreAllFound) {
  // 4 -> 3 and 5 -> 4 over a dead 2; 10 -> 9 and 9 -> 8 over a dead 7.
  Table t = table_of({{5, 50}, {4, 40}, {1, 10}});
  // 5 becomes 4, a key another entry still holds until it moves to 3 itself.
  rekey_handle_table(t, ShiftRule{2, 0});
  EXPECT_EQ(contents(t), (std::map<std::uint64_t, std::uint64_t>{{1, 9}, {3, 39}, {4, 49}}));
  Table u = table_of({{10, 1}, {9, 2}});
  rekey_handle_table(u, ShiftRule{7, 0});
  EXPECT_EQ(contents(u), (std::map<std::uint64_t, std::uint64_t>{{8, 2}, {9, 1}}));
  // Contents are read by walking the slots, so only a lookup by hash shows that an entry sits
  // where probing finds it.
  for (std::uint64_t k : {8, 9}) EXPECT_TRUE(position(u, k)) << k;
}

TEST(RekeyHandleTable, ManyMovedKeysAndADrop) {
  // More than twenty pending pairs take the stable sort.
  Table t;
  for (std::uint64_t k = 2; k <= 60; ++k) {
    t.insert_growing(hash_of(k), Entry{k, k}, [](const Entry& x) { return hash_of(x.key); });
  }
  // All 59 keys exceed 1 and shift, less the dropped 30, which leaves 58 entries and no key 29.
  rekey_handle_table(t, ShiftRule{1, 30});
  std::map<std::uint64_t, std::uint64_t> want;
  for (std::uint64_t k = 2; k <= 60; ++k) {
    if (k != 30) want[k - 1] = k - 1;
  }
  EXPECT_EQ(contents(t), want);
  EXPECT_EQ(t.count(), 58u);
}

TEST(RekeyHandleTable, ANewKeyAlreadyPresentStops) {
  // A rule that moves 6 onto a 5 that stays is broken; the table says so.
  struct Clash : ShiftRule {
    // Hides the base rewrite, which is not virtual, so the rule must reach the table under its own
    // type.
    std::optional<std::uint64_t> rewrite(Entry& e) { return e.key == 6 ? 5 : e.key; }
  };
  Table t = table_of({{5, 1}, {6, 2}});
  EXPECT_EQ(fatal_message([&] { rekey_handle_table(t, Clash{}); }), "Failed to insert key 5");
}

}  // namespace
}  // namespace kelvo
