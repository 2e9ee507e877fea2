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

}  // namespace kelvo::azu
