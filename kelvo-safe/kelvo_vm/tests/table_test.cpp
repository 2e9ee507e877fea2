#include "kelvo-safe/kelvo_vm/table/engine_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

struct U32Traits {
  using Slot = std::uint32_t;
  static constexpr Slot vacant() { return 0; }
  static constexpr bool is_vacant(Slot s) { return s == 0; }
};
using Table = EngineTable<U32Traits>;

// A test hash of slot value v: its control byte from v, its start group from
// a scrambled low part.
std::uint64_t hash_of(std::uint32_t v) { return (std::uint64_t(v) << 57) | (std::uint64_t(v) * 0x9E3779B9ull & 0xFFFFFF); }

TEST(EngineTable, GrowthRule) {
  Table t;
  auto h = [](std::uint32_t v) { return hash_of(v); };
  EXPECT_FALSE(t.find(1, [](std::uint32_t) { return true; }));
  for (std::uint32_t v = 1; v <= 7; ++v) t.insert_growing(hash_of(v), v, h);
  EXPECT_EQ(t.group_count(), 1u);
  EXPECT_EQ(t.growth_left(), 0u);
  t.insert_growing(hash_of(8), 8, h);
  EXPECT_EQ(t.group_count(), 2u);
  for (std::uint32_t v = 9; v <= 15; ++v) t.insert_growing(hash_of(v), v, h);
  EXPECT_EQ(t.group_count(), 4u);
  for (std::uint32_t v = 1; v <= 15; ++v) {
    EXPECT_TRUE(t.find(hash_of(v), [v](std::uint32_t s) { return s == v; })) << v;
  }
  EXPECT_EQ(t.count(), 15u);
  EXPECT_EQ(engine_table_new_group_count(8, 56, 1), 16u);
  EXPECT_EQ(engine_table_new_group_count(0, 0, 0), 0u);
}

TEST(EngineTable, EraseReturnsEmptyWhileTheGroupHasOne) {
  Table t;
  t.with_capacity(1);
  for (std::uint32_t v = 1; v <= 7; ++v) t.insert_new(hash_of(v), v);
  // The group still has one EMPTY byte: erasing returns the slot to EMPTY.
  auto pos = *t.find(hash_of(3), [](std::uint32_t s) { return s == 3; });
  t.erase(pos);
  EXPECT_EQ(t.growth_left(), 1u);
  EXPECT_EQ(fatal_message([&] { t.erase(pos); }), "erased an empty bucket");
  t.insert_new(hash_of(3), 3);
  // Seven entries per group at most: the eighth byte stays EMPTY.
  EXPECT_EQ(fatal_message([&] { t.insert_new(hash_of(17), 17); }), "hash table insert without room");
}

TEST(EngineTable, DeletedBytesAndSameSizeClean) {
  Table t;
  t.with_capacity(2);
  auto h = [](std::uint32_t v) { return hash_of(v) & ~1ull; };  // every key starts in group 0
  for (std::uint32_t v = 1; v <= 14; ++v) t.insert_new(h(v), v);
  EXPECT_EQ(t.growth_left(), 0u);
  EXPECT_EQ(t.control_word(0) & kMsbs, 0u);  // group 0 full: no EMPTY byte
  // Erasing in a group without an EMPTY byte leaves DELETED and no room.
  for (std::uint32_t v = 1; v <= 8; ++v) t.erase(*t.find(h(v), [v](std::uint32_t s) { return s == v; }));
  EXPECT_EQ(t.control_word(0), 0x8080808080808080ull);
  EXPECT_EQ(t.growth_left(), 0u);
  // Keys that probed past group 0 are still found.
  EXPECT_TRUE(t.find(h(12), [](std::uint32_t s) { return s == 12; }));
  // 6 entries, below half of the 14 slots: rebuilt at the same size.
  t.insert_growing(h(20), 20, h);
  EXPECT_EQ(t.group_count(), 2u);
  EXPECT_EQ(t.count(), 7u);
  for (std::size_t g = 0; g < t.group_count(); ++g) {
    std::uint64_t c = t.control_word(g);
    for (int b = 0; b < 8; ++b) EXPECT_NE((c >> (8 * b)) & 0xFF, kCtrlDeleted);
  }
  for (std::uint32_t v : {9u, 10u, 11u, 12u, 13u, 14u, 20u}) {
    EXPECT_TRUE(t.find(h(v), [v](std::uint32_t s) { return s == v; })) << v;
  }
}

TEST(EngineTable, ProbeSequenceIsTriangular) {
  // 16 groups; fill groups 0, 1, 3, 6 completely so a key hashing to group 0
  // lands in group 10.
  Table t;
  t.with_capacity(16);
  std::uint32_t next = 1;
  for (std::uint64_t g : {0u, 1u, 3u, 6u}) {
    for (int i = 0; i < 8; ++i) t.insert_new((std::uint64_t(1) << 57) | g, next++);
  }
  std::uint32_t pos = t.insert_new(std::uint64_t(2) << 57, 999);
  EXPECT_EQ(pos / 8, 10u);
}

TEST(EngineTable, CapacityOverflowAndGroupCountsOtherThanPowersOfTwo) {
  Table t;
  EXPECT_EQ(fatal_message([&] { t.with_capacity(613566757); }), "hash table capacity overflow");
  // Probing masks the group index: three groups would leave one unvisited.
  for (std::uint64_t groups : {3u, 6u, 100u}) {
    EXPECT_EQ(fatal_message([&] { t.with_capacity(groups); }), "hash table group count is not a power of two");
  }
}

// The polynomial definition, evaluated naively.
std::uint64_t naive_hash(std::uint64_t k, std::uint64_t acc, const std::string& s) {
  unsigned __int128 r = acc % kHashPrime;
  for (unsigned char c : s) r = (r * k + (c + 1)) % kHashPrime;
  return static_cast<std::uint64_t>(r);
}

TEST(StringHasher, MatchesPolynomialAndConcatenationRule) {
  StringHasher h(0x123456789ABCDEFull % kHashPrime, 42);
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 31u, 32u, 33u, 64u, 100u}) {
    std::string s = text.substr(0, n);
    EXPECT_EQ(h.hash_bytes(0, s), naive_hash(h.base(), 0, s)) << n;
    EXPECT_EQ(h.hash_bytes(12345, s), naive_hash(h.base(), 12345, s)) << n;
  }
  for (std::size_t split : {0u, 3u, 8u, 13u, 32u, 40u, 100u}) {
    std::string x = text.substr(0, split), y = text.substr(split);
    std::uint64_t joined = add_mod_p(mul_mod_p(h.hash_bytes(0, x), h.power(y.size())), h.hash_bytes(0, y));
    EXPECT_EQ(joined, h.hash_bytes(0, text)) << split;
    EXPECT_EQ(h.hash_bytes(h.hash_bytes(0, x), y), h.hash_bytes(0, text)) << split;
  }
  EXPECT_EQ(h.hash_bytes(kHashPrime + 5, ""), 5u);
  EXPECT_EQ(h.power(0), 1u);
  EXPECT_EQ(h.power(5), h.power_small_or_computed(5));
}

TEST(StringHasher, UnseededThreadStops) {
  std::string message;
  std::thread([&] { message = fatal_message([] { StringHasher h; }); }).join();
  EXPECT_EQ(message, "the hash keys of this thread are not seeded");
}

TEST(StringHasher, SeededDerivationIsReproducible) {
  testing_support::seed_fixed_hash_keys();
  StringHasher a;
  StringHasher b;  // k0 was incremented: another base
  testing_support::seed_fixed_hash_keys();
  StringHasher c;
  EXPECT_EQ(a.base(), c.base());
  EXPECT_NE(a.base(), b.base());
  EXPECT_GE(a.base(), 2u);
  EXPECT_LE(a.base(), kHashPrime - 2);
  KeyedHasher k = KeyedHasher::fresh();
  EXPECT_EQ(k.multiplier & 1, 1u);
}

TEST(SipHash13, MatchesPythonBytesHash) {
  // Python hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 its key is
  // zero. Values of hash(bytes(range(n))) recorded from python3.
  std::string msg;
  for (int i = 0; i < 16; ++i) msg.push_back(static_cast<char>(i));
  EXPECT_EQ(siphash13(0, 0, msg.substr(0, 8)), 0xead411e67ebe2eeaull);
  EXPECT_EQ(siphash13(0, 0, msg.substr(0, 15)), 0xf30eb725bb91c9eaull);
}

}  // namespace
}  // namespace kelvo
