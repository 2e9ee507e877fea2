#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/run_arena.h"

namespace kelvo::azu {

namespace {

struct Small {
  std::uint64_t words[4];
};

// Makes `count` nodes in a run of their own, each holding its run's tag.
std::vector<Small*> fill_run(RunArena& arena, RunArena::Run& run, int count, std::uint64_t tag) {
  run = arena.begin_run();
  std::vector<Small*> made;
  for (int i = 0; i < count; ++i) {
    Small* s = arena.make<Small>();
    s->words[0] = tag;
    s->words[3] = static_cast<std::uint64_t>(i);
    made.push_back(s);
  }
  arena.end_run(run);
  return made;
}

}  // namespace

TEST(RunArena, RunsGiveBackInAnyOrderTheChunksOnlyTheyHeld) {
  // Runs of a few nodes share chunks, a long one spans several: giving them
  // back out of order frees each chunk once its last run goes, keeps the
  // nodes of the others readable and keeps the chunk being filled.
  constexpr int kPerChunk = static_cast<int>(RunArena::kChunkBytes / sizeof(Small));
  RunArena arena;
  std::vector<RunArena::Run> runs(40);
  std::vector<std::vector<Small*>> nodes;
  for (int r = 0; r < 40; ++r) {
    int count = r == 17 ? 3 * kPerChunk : 20;
    nodes.push_back(fill_run(arena, runs[r], count, static_cast<std::uint64_t>(r)));
  }
  const std::size_t all = arena.chunk_count();
  EXPECT_GE(all, 6u);
  // Every other run first: no chunk is held by them alone.
  for (int r = 0; r < 40; r += 2) arena.release_run(runs[r]);
  EXPECT_EQ(arena.chunk_count(), all);
  arena.release_run(runs[17]);  // frees the chunks the long run filled alone
  const std::size_t after_long = arena.chunk_count();
  EXPECT_LE(after_long + 2, all);
  arena.release_run(runs[17]);  // twice is once
  EXPECT_EQ(arena.chunk_count(), after_long);
  for (int r = 1; r < 40; r += 2) {
    if (r == 17) continue;
    for (Small* s : nodes[r]) ASSERT_EQ(s->words[0], static_cast<std::uint64_t>(r));
  }
  for (int r = 1; r < 40; r += 2) arena.release_run(runs[r]);
  // Only the chunk being filled is left, and a new run goes on in it.
  EXPECT_EQ(arena.chunk_count(), 1u);
  EXPECT_EQ(arena.bytes_reserved(), RunArena::kChunkBytes);
  RunArena::Run next = 0;
  std::vector<Small*> more = fill_run(arena, next, 4, 99);
  EXPECT_EQ(arena.chunk_count(), 1u);
  EXPECT_EQ(more.back()->words[0], 99u);
  arena.release_run(next);
  EXPECT_EQ(arena.chunk_count(), 1u);
  // Made-up runs and the empty run are left alone.
  arena.release_run(0);
  arena.release_run(1000);
  EXPECT_EQ(arena.chunk_count(), 1u);
}

TEST(RunArena, AnOpenRunIsKeptAndAnOversizedNodeTakesAChunkOfItsOwn) {
  RunArena arena;
  RunArena::Run a = 0;
  std::vector<Small*> first = fill_run(arena, a, 10, 1);
  RunArena::Run b = arena.begin_run();
  arena.release_run(b);  // open: kept
  auto* big = static_cast<std::uint8_t*>(arena.allocate(3 * RunArena::kChunkBytes, 8));
  big[3 * RunArena::kChunkBytes - 1] = 7;
  Small* after = arena.make<Small>();  // past the big node's chunk
  after->words[0] = 2;
  arena.end_run(b);
  EXPECT_EQ(arena.chunk_count(), 3u);
  EXPECT_GT(arena.bytes_reserved(), 3 * RunArena::kChunkBytes);
  EXPECT_EQ(big[3 * RunArena::kChunkBytes - 1], 7);
  arena.release_run(a);  // its chunk also counts b, open when it began there
  EXPECT_EQ(first.front()->words[0], 1u);
  EXPECT_EQ(arena.chunk_count(), 3u);
  arena.release_run(b);  // all but the chunk being filled go
  EXPECT_EQ(arena.chunk_count(), 1u);
  EXPECT_EQ(after->words[0], 2u);
}

}  // namespace kelvo::azu
