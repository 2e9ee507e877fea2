#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_allocator/node_arena.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {

TEST(StringArena, BucketsGrowByArrivalOrder) {
  StringArena arena;
  EXPECT_EQ(arena.store(std::string()), "");
  EXPECT_EQ(arena.count(), 0u);
  EXPECT_EQ(arena.buckets_allocated(), 0);
  std::string_view first;
  for (int i = 0; i < 64; ++i) {
    auto v = arena.store(std::string("s") + std::to_string(i));
    if (i == 0) first = v;
  }
  EXPECT_EQ(arena.buckets_allocated(), 1);
  arena.store(std::string("65th"));
  EXPECT_EQ(arena.buckets_allocated(), 2);
  EXPECT_EQ(StringArena::bucket_capacity(1), 128u);
  EXPECT_EQ(arena.count(), 65u);
  EXPECT_EQ(first, "s0");  // earlier texts keep their address
  EXPECT_EQ(arena.total_bytes(), 10 * 2 + 54 * 3 + 4u);
}

TEST(StringArena, ExhaustionIsFatal) {
  kelvo::FatalBoundary boundary;
  StringArena arena;
  arena.set_count_for_test(StringArena::kCapacity);
  try {
    arena.store(std::string("x"));
    FAIL();
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "string arena exhausted");
  }
  arena.set_count_for_test(0);
}

struct Link {
  Link* next;
  int value;
};

TEST(NodeArena, DeepChainDropsWithoutRecursion) {
  auto arena = std::make_unique<NodeArena>();
  Link* head = nullptr;
  for (int i = 0; i < 1'000'000; ++i) head = arena->make<Link>(head, i);
  EXPECT_EQ(head->value, 999'999);
  EXPECT_GT(arena->chunk_count(), 1u);
  arena.reset();  // frees chunks only
}

TEST(NodeArena, ReservesAtMostAChunkBeyondItsNodes) {
  // Small nodes fill fixed chunks; a large list gets a chunk of its own and
  // the current chunk's room stays in use for the nodes after it.
  struct Small {
    std::uint64_t words[4];
  };
  NodeArena arena;
  std::size_t used = 0;
  for (int i = 0; i < 10'000; ++i) {
    arena.make<Small>();
    used += sizeof(Small);
  }
  const std::size_t chunks = arena.chunk_count();
  Small* list = arena.make_array<Small>(20'000);
  used += 20'000 * sizeof(Small);
  EXPECT_EQ(arena.chunk_count(), chunks + 1);
  arena.make<Small>();
  used += sizeof(Small);
  EXPECT_EQ(arena.chunk_count(), chunks + 1);  // the earlier chunk had room
  EXPECT_LE(arena.bytes_reserved(), used + NodeArena::kChunkBytes + 64 * arena.chunk_count());
  list[19'999].words[3] = 7;
  EXPECT_EQ(list[19'999].words[3], 7u);
}

}  // namespace kelvo::azu
