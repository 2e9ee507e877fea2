// Bump allocator for syntax-tree nodes. Every node kind is trivially
// destructible, so dropping a tree frees whole chunks and never recurses,
// however deep the tree is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "kelvo-safe/azu/azu_allocator/string_arena.h"

namespace kelvo::azu {

class NodeArena {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena();

  void* allocate(size_t size, size_t align) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + (align - 1)) & ~(uintptr_t)(align - 1);
    if (p + size > reinterpret_cast<uintptr_t>(end_)) return allocate_slow(size, align);
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  template <class T>
  T* make_array(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    if (n == 0) return nullptr;
    T* p = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    for (size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }

  // Every chunk but an oversized node's own is this large: a tree leaves at
  // most one chunk's room unused, whatever its size.
  static constexpr size_t kChunkBytes = 64 * 1024;

  size_t chunk_count() const { return chunks_; }
  size_t bytes_reserved() const { return reserved_; }

 private:
  void* allocate_slow(size_t size, size_t align);
  struct Chunk {
    Chunk* next;
  };
  Chunk* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t chunks_ = 0;
  size_t reserved_ = 0;
};

// What the caller of the parser owns and keeps alive as long as the tree.
struct AllocationContext {
  StringArena strings;
  NodeArena nodes;
};

}  // namespace kelvo::azu
