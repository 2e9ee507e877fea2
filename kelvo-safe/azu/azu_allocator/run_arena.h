// Bump allocator for nodes made in runs that are given back one by one, in
// any order (the names bodies a compile makes as its parse meets them and
// drops as it compiles them). Runs never nest: a run's nodes lie in a span
// of consecutive chunks, each of which counts the runs with nodes in it
// and is freed once they are all given back. A run costs twelve bytes of
// bookkeeping, against a region's of the node arena, which may nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/bump_arena.h"

namespace kelvo::azu {

class RunArena : public BumpArena<RunArena> {
 public:
  RunArena() = default;
  RunArena(const RunArena&) = delete;
  RunArena& operator=(const RunArena&) = delete;
  ~RunArena();

  using Run = std::uint32_t;
  // Nodes are made in the new run until its end_run.
  Run begin_run();
  void end_run(Run run);
  // The run's nodes are never read again: the chunks that held only given
  // back runs' nodes are freed (the chunk being filled stays). Given back
  // once; an open run is kept.
  void release_run(Run run);

  static constexpr std::size_t kChunkBytes = 8 * 1024;
  // The chunks held now (freed ones are gone) and their bytes.
  std::size_t chunk_count() const { return chunks_held_; }
  std::size_t bytes_reserved() const { return reserved_; }

 private:
  struct Chunk {
    std::size_t bytes;
    // The runs with nodes in it that are not given back.
    std::uint32_t runs;
  };
  struct RunState {
    // The run's chunks, by number: first to last (none while first > last).
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t open;
    std::uint8_t released;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  friend class BumpArena<RunArena>;
  void* allocate_slow(std::size_t size, std::size_t align);
  // The chunk being filled counts the open run, once.
  void count_in_current();
  void free_chunk(std::uint32_t number);

  std::vector<Chunk*> chunks_;  // by number; null once freed
  std::vector<RunState> runs_;
  std::uint32_t current_ = kNone;  // the chunk being filled
  Run open_ = 0;                   // 0: none
  std::size_t chunks_held_ = 0;
  std::size_t reserved_ = 0;
};

}  // namespace kelvo::azu
