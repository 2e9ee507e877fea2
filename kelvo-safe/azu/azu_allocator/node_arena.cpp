#include "kelvo-safe/azu/azu_allocator/node_arena.h"

#include <cstdlib>

namespace kelvo::azu {

NodeArena::~NodeArena() {
  while (head_) {
    Chunk* next = head_->next;
    ::operator delete(static_cast<void*>(head_));
    head_ = next;
  }
}

void* NodeArena::allocate_slow(size_t size, size_t align) {
  size_t need = sizeof(Chunk) + size + align;
  // A node that fills most of a chunk gets one of its own, and the current
  // chunk's room stays in use.
  bool own = need > kChunkBytes / 4;
  size_t chunk = own ? need : kChunkBytes;
  auto* c = static_cast<Chunk*>(::operator new(chunk));
  c->next = head_;
  head_ = c;
  ++chunks_;
  reserved_ += chunk;
  char* start = reinterpret_cast<char*>(c) + sizeof(Chunk);
  if (own) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(start) + (align - 1)) & ~(uintptr_t)(align - 1);
    return reinterpret_cast<void*>(p);
  }
  cur_ = start;
  end_ = reinterpret_cast<char*>(c) + chunk;
  return allocate(size, align);
}

}  // namespace kelvo::azu
