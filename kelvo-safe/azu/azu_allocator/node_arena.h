// Bump allocator for syntax-tree nodes. Every node kind is trivially
// destructible, so dropping a tree frees whole chunks and never recurses,
// however deep the tree is.
//
// Nodes can be made in regions (a function body's): a region's nodes sit in
// chunks it shares only with regions begun or ended beside it, and releasing
// a region frees every chunk whose regions are all released, so a compile can
// give back a function's subtree once its code is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kelvo-safe/azu/azu_allocator/bump_arena.h"
#include "kelvo-safe/azu/azu_allocator/string_arena.h"

namespace kelvo::azu {

class NodeArena : public BumpArena<NodeArena> {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena();

  // Every chunk but an oversized node's own is this large: a tree leaves at
  // most a few chunks' room unused, whatever its size.
  static constexpr size_t kChunkBytes = 8 * 1024;

  // The chunks held now (released ones are gone).
  size_t chunk_count() const { return chunks_; }
  size_t bytes_reserved() const { return reserved_; }

  // 0 is the arena's own region, released only with the arena.
  using Region = uint32_t;
  // Nodes are made in a new region until its end_region.
  Region begin_region();
  // Back to the region that was current at begin_region; `region` is the
  // innermost one open.
  void end_region(Region region);
  // The region's nodes are never read again: the chunks that held only
  // released regions' nodes are freed. Released once; an open region or the
  // arena's own is kept.
  void release_region(Region region);

  // Where the next node goes.
  struct Mark {
    const char* cur;
    const void* chunk;
    Region region;
    size_t regions;
    size_t chunks;
  };
  Mark mark() const { return Mark{cur_, chunk_, region_, regions_.size(), chunks_}; }
  // Takes back the room of the nodes made since `mark`, which are never
  // read again, when they all went to its chunk's room in its region (no
  // region began since and no chunk was added); true when it did.
  bool rewind(const Mark& m) {
    if (m.chunk != chunk_ || m.region != region_ || m.regions != regions_.size() || m.chunks != chunks_ ||
        m.cur == nullptr || m.cur > cur_) {
      return false;
    }
    cur_ = const_cast<char*>(m.cur);
    return true;
  }

 private:
  struct Chunk {
    Chunk* prev;
    Chunk* next;
    size_t bytes;
    size_t users;  // the regions that made nodes in it and are not released
  };
  // Where nodes are being made: a chunk and its free room.
  struct Cursor {
    Chunk* chunk = nullptr;
    char* cur = nullptr;
    char* end = nullptr;
  };
  // One chunk of a region's list of chunks, and the room of it the region
  // took from an ended one (null: a chunk of its own).
  struct Link {
    Chunk* chunk;
    uint32_t next;
    char* from;
    char* to;
  };
  struct RegionState {
    uint32_t first_link;
    bool open;
    bool released;
    // Where its nodes ended, once ended.
    Chunk* last_chunk;
    char* last_cur;
  };
  static constexpr uint32_t kNoLink = 0xFFFFFFFFu;
  // Chunks with room left by ended regions, for the next regions to start in.
  static constexpr size_t kRoomKept = 8;

  friend class BumpArena<NodeArena>;
  void* allocate_slow(size_t size, size_t align);
  Chunk* new_chunk(size_t bytes);
  void use_chunk(Chunk* chunk, char* from = nullptr, char* to = nullptr);
  // The room a released region took in a chunk others keep, back for the
  // next regions.
  void give_back_room(const RegionState& state, const Link& link);
  void free_chunk(Chunk* chunk);
  void keep_room(const Cursor& cursor);

  Chunk* head_ = nullptr;
  Chunk* chunk_ = nullptr;
  Region region_ = 0;
  size_t chunks_ = 0;
  size_t reserved_ = 0;
  std::vector<RegionState> regions_;
  std::vector<Link> links_;
  // The cursors of the open regions below the current one.
  std::vector<std::pair<Region, Cursor>> open_;
  std::vector<Cursor> room_;
};

// What the caller of the parser owns and keeps alive as long as the tree.
struct AllocationContext {
  StringArena strings;
  NodeArena nodes;
};

}  // namespace kelvo::azu
