#include <gtest/gtest.h>

#include <vector>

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

TEST(NodeArena, ReleasedRegionsGiveBackTheChunksOnlyTheyHeld) {
  // Three sibling bodies fill about two chunks each, in a region open
  // around them that keeps its own nodes: each release frees what no
  // unreleased region shares, and every node still owned stays readable.
  struct Small {
    std::uint64_t words[4];
  };
  constexpr int kPerBody = 2 * static_cast<int>(NodeArena::kChunkBytes / sizeof(Small));
  NodeArena arena;
  Link* kept = arena.make<Link>(nullptr, -1);
  NodeArena::Region outer = arena.begin_region();
  Link* outer_first = arena.make<Link>(nullptr, 100);
  std::vector<NodeArena::Region> bodies;
  std::vector<Small*> firsts, lasts;
  for (int b = 0; b < 3; ++b) {
    bodies.push_back(arena.begin_region());
    Small* first = nullptr;
    Small* last = nullptr;
    for (int i = 0; i < kPerBody; ++i) {
      last = arena.make<Small>();
      last->words[0] = static_cast<std::uint64_t>(b * 1000000 + i);
      if (first == nullptr) first = last;
    }
    firsts.push_back(first);
    lasts.push_back(last);
    arena.end_region(bodies.back());
    arena.make<Link>(outer_first, 200 + b);  // the outer body's nodes between them
  }
  arena.end_region(outer);
  const std::size_t all = arena.chunk_count();

  arena.release_region(outer);  // an enclosing region may go first
  arena.release_region(bodies[1]);
  const std::size_t after_one = arena.chunk_count();
  EXPECT_LT(after_one, all);
  EXPECT_GE(all - after_one, 1u);
  arena.release_region(bodies[1]);  // twice is once
  EXPECT_EQ(arena.chunk_count(), after_one);
  EXPECT_EQ(firsts[0]->words[0], 0u);
  EXPECT_EQ(lasts[2]->words[0], static_cast<std::uint64_t>(2000000 + kPerBody - 1));

  arena.release_region(bodies[0]);
  arena.release_region(bodies[2]);
  // Only the arena's own chunk is left.
  EXPECT_EQ(arena.chunk_count(), 1u);
  EXPECT_EQ(arena.bytes_reserved(), NodeArena::kChunkBytes);
  EXPECT_EQ(kept->value, -1);
  // The arena's own region and made-up regions are never released.
  arena.release_region(0);
  arena.release_region(99);
  EXPECT_EQ(arena.chunk_count(), 1u);
}

TEST(NodeArena, AnOpenRegionIsKeptAndALaterRegionStartsInAnEndedOnesRoom) {
  NodeArena arena;
  NodeArena::Region a = arena.begin_region();
  Link* in_a = arena.make<Link>(nullptr, 1);
  arena.release_region(a);  // still open: ignored
  arena.end_region(a);
  const std::size_t chunks = arena.chunk_count();
  // The next region takes the room a left, so a's chunk is freed only when
  // both are released.
  NodeArena::Region b = arena.begin_region();
  Link* in_b = arena.make<Link>(in_a, 2);
  arena.end_region(b);
  EXPECT_EQ(arena.chunk_count(), chunks);
  arena.release_region(a);
  EXPECT_EQ(arena.chunk_count(), chunks);
  EXPECT_EQ(in_b->next->value, 1);
  arena.release_region(b);
  EXPECT_EQ(arena.chunk_count(), chunks - 1);
  // Nodes made after every region ended go to the arena's own region.
  Link* root = arena.make<Link>(nullptr, 3);
  EXPECT_EQ(root->value, 3);
}

TEST(NodeArena, AReleasedRegionGivesBackTheRoomItTookInAKeptChunk) {
  NodeArena arena;
  // A region kept to the end (an arrow's body) leaves room in its chunk.
  NodeArena::Region kept = arena.begin_region();
  Link* in_kept = arena.make<Link>(nullptr, 1);
  arena.end_region(kept);
  // Bodies released as soon as they end take that room in turn: each
  // starts where the one before it did, and no chunk is added.
  const std::size_t chunks = arena.chunk_count();
  Link* first_node = nullptr;
  for (int body = 0; body < 50; ++body) {
    NodeArena::Region r = arena.begin_region();
    Link* node = arena.make<Link>(in_kept, 10 + body);
    for (int i = 0; i < 40; ++i) arena.make<Link>(node, i);
    arena.end_region(r);
    if (first_node == nullptr) first_node = node;
    EXPECT_EQ(node, first_node) << body;
    arena.release_region(r);
  }
  EXPECT_EQ(arena.chunk_count(), chunks);
  // A body that went on to a chunk of its own gives back its whole room;
  // one whose leftover another region took gives back nothing under it.
  NodeArena::Region big = arena.begin_region();
  Link* big_first = arena.make<Link>(nullptr, 2);
  for (int i = 0; i < 1000; ++i) arena.make<Link>(big_first, i);
  arena.end_region(big);
  NodeArena::Region after = arena.begin_region();
  Link* in_after = arena.make<Link>(nullptr, 3);
  arena.end_region(after);
  arena.release_region(big);
  NodeArena::Region next = arena.begin_region();
  EXPECT_EQ(arena.make<Link>(nullptr, 4), big_first);
  arena.end_region(next);
  EXPECT_EQ(in_after->value, 3);
  EXPECT_EQ(in_kept->value, 1);
}

TEST(NodeArena, TheArenasOwnNodesNeverTakeAnEndedBodysRoom) {
  // A script's top level: each function's own nodes in the arena's region,
  // after its body, which sits in a region given back once compiled. The
  // top level filling its chunk just as a body has ended must not move into
  // that body's room, which would keep the body's nodes as long as the
  // arena: the top level's chunks alone stay, filled.
  struct Small {
    std::uint64_t words[4];
  };
  constexpr std::size_t kFunctions = 1000, kTopPerFunction = 4, kBodyPerFunction = 64;
  NodeArena arena;
  std::vector<Small*> top;
  for (std::size_t f = 0; f < kFunctions; ++f) {
    NodeArena::Region body = arena.begin_region();
    for (std::size_t i = 0; i < kBodyPerFunction; ++i) arena.make<Small>();
    arena.end_region(body);
    for (std::size_t i = 0; i < kTopPerFunction; ++i) {
      Small* own = arena.make<Small>();
      own->words[0] = f * kTopPerFunction + i;
      top.push_back(own);
    }
    arena.release_region(body);
  }
  const std::size_t top_bytes = kFunctions * kTopPerFunction * sizeof(Small);
  EXPECT_LE(arena.bytes_reserved(), top_bytes + top_bytes / 16 + NodeArena::kChunkBytes);
  for (std::size_t k = 0; k < top.size(); ++k) EXPECT_EQ(top[k]->words[0], k);
}

}  // namespace kelvo::azu
