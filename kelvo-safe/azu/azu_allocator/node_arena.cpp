#include "kelvo-safe/azu/azu_allocator/node_arena.h"

#include <cstdlib>

namespace kelvo::azu {

namespace {

// A room smaller than this is not worth a region's start.
constexpr size_t kLeastRoom = 256;

}  // namespace

NodeArena::~NodeArena() {
  while (head_) {
    Chunk* next = head_->next;
    ::operator delete(static_cast<void*>(head_));
    head_ = next;
  }
}

NodeArena::Chunk* NodeArena::new_chunk(size_t bytes) {
  auto* c = static_cast<Chunk*>(::operator new(bytes));
  c->prev = nullptr;
  c->next = head_;
  c->bytes = bytes;
  c->users = 0;
  if (head_) head_->prev = c;
  head_ = c;
  ++chunks_;
  reserved_ += bytes;
  use_chunk(c);
  return c;
}

void NodeArena::use_chunk(Chunk* chunk, char* from, char* to) {
  ++chunk->users;
  // The arena's own region is never released: its chunks need no list.
  if (region_ == 0) return;
  RegionState& state = regions_[region_ - 1];
  links_.push_back(Link{chunk, state.first_link, from, to});
  state.first_link = static_cast<uint32_t>(links_.size() - 1);
}

void NodeArena::give_back_room(const RegionState& state, const Link& link) {
  if (link.from == nullptr) return;
  if (link.chunk != state.last_chunk) {
    // The region went on to another chunk: all of the room was its own.
    keep_room(Cursor{link.chunk, link.from, link.to});
    return;
  }
  // It ended here: its room comes back when what it left is still unused.
  for (Cursor& room : room_) {
    if (room.chunk == link.chunk && room.cur == state.last_cur && room.end == link.to) {
      room.cur = link.from;
      return;
    }
  }
}

void NodeArena::free_chunk(Chunk* chunk) {
  for (size_t i = 0; i < room_.size(); ++i) {
    if (room_[i].chunk == chunk) {
      room_.erase(room_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (chunk->prev) chunk->prev->next = chunk->next;
  else head_ = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  --chunks_;
  reserved_ -= chunk->bytes;
  ::operator delete(static_cast<void*>(chunk));
}

void NodeArena::keep_room(const Cursor& cursor) {
  if (cursor.chunk == nullptr || static_cast<size_t>(cursor.end - cursor.cur) < kLeastRoom) return;
  if (room_.size() < kRoomKept) {
    room_.push_back(cursor);
    return;
  }
  size_t least = 0;
  for (size_t i = 1; i < room_.size(); ++i) {
    if (room_[i].end - room_[i].cur < room_[least].end - room_[least].cur) least = i;
  }
  if (cursor.end - cursor.cur > room_[least].end - room_[least].cur) room_[least] = cursor;
}

NodeArena::Region NodeArena::begin_region() {
  open_.push_back({region_, Cursor{chunk_, cur_, end_}});
  regions_.push_back(RegionState{kNoLink, true, false, nullptr, nullptr});
  region_ = static_cast<Region>(regions_.size());
  chunk_ = nullptr;
  cur_ = end_ = nullptr;
  // A region starts in the room an ended one left, which no open region
  // makes nodes in.
  if (!room_.empty()) {
    Cursor room = room_.back();
    room_.pop_back();
    chunk_ = room.chunk;
    cur_ = room.cur;
    end_ = room.end;
    use_chunk(chunk_, cur_, end_);
  }
  return region_;
}

void NodeArena::end_region(Region region) {
  if (region == 0 || region != region_ || open_.empty()) return;
  keep_room(Cursor{chunk_, cur_, end_});
  regions_[region - 1].open = false;
  regions_[region - 1].last_chunk = chunk_;
  regions_[region - 1].last_cur = cur_;
  auto [outer, cursor] = open_.back();
  open_.pop_back();
  region_ = outer;
  chunk_ = cursor.chunk;
  cur_ = cursor.cur;
  end_ = cursor.end;
}

void NodeArena::release_region(Region region) {
  if (region == 0 || region > regions_.size()) return;
  RegionState& state = regions_[region - 1];
  if (state.open || state.released) return;
  state.released = true;
  for (uint32_t l = state.first_link; l != kNoLink; l = links_[l].next) {
    Chunk* c = links_[l].chunk;
    if (c->users > 1) give_back_room(state, links_[l]);
    if (--c->users == 0) free_chunk(c);
  }
}

void* NodeArena::allocate_slow(size_t size, size_t align) {
  size_t need = sizeof(Chunk) + size + align;
  // A node that fills most of a chunk gets one of its own, and the current
  // chunk's room stays in use.
  bool own = need > kChunkBytes / 4;
  // The arena's own region takes no room an ended region left: it is never
  // released, so the chunk would stay, with the ended region's nodes, as
  // long as the arena (a script's top level, filling up just as a function's
  // body had ended, kept each such body's chunk for the whole compile).
  if (!own && region_ != 0) {
    // The largest room an ended region left, when the node fits in it.
    size_t best = room_.size();
    for (size_t i = 0; i < room_.size(); ++i) {
      if (best == room_.size() || room_[i].end - room_[i].cur > room_[best].end - room_[best].cur) best = i;
    }
    if (best < room_.size() && static_cast<size_t>(room_[best].end - room_[best].cur) >= size + align) {
      Cursor room = room_[best];
      room_.erase(room_.begin() + static_cast<std::ptrdiff_t>(best));
      chunk_ = room.chunk;
      cur_ = room.cur;
      end_ = room.end;
      use_chunk(chunk_, cur_, end_);
      return allocate(size, align);
    }
  }
  size_t bytes = own ? need : kChunkBytes;
  Chunk* c = new_chunk(bytes);
  char* start = reinterpret_cast<char*>(c) + sizeof(Chunk);
  if (own) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(start) + (align - 1)) & ~(uintptr_t)(align - 1);
    return reinterpret_cast<void*>(p);
  }
  chunk_ = c;
  cur_ = start;
  end_ = reinterpret_cast<char*>(c) + bytes;
  return allocate(size, align);
}

}  // namespace kelvo::azu
