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
  size_t chunk = next_size_;
  while (chunk < need) chunk *= 2;
  if (next_size_ < 1024 * 1024) next_size_ *= 2;
  auto* c = static_cast<Chunk*>(::operator new(chunk));
  c->next = head_;
  head_ = c;
  ++chunks_;
  reserved_ += chunk;
  cur_ = reinterpret_cast<char*>(c) + sizeof(Chunk);
  end_ = reinterpret_cast<char*>(c) + chunk;
  return allocate(size, align);
}

}  // namespace kelvo::azu
