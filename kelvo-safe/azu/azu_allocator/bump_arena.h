// The bump allocation the syntax-tree arenas share: a node goes at the
// cursor, aligned, while it fits in the room left; otherwise the arena's own
// allocate_slow(size, align) finds it room (a new chunk or a kept room) and
// moves the cursor there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace kelvo::azu {

template <class Arena>
class BumpArena {
 public:
  void* allocate(std::size_t size, std::size_t align) {
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur_) + (align - 1)) & ~static_cast<std::uintptr_t>(align - 1);
    if (p + size > reinterpret_cast<std::uintptr_t>(end_)) return static_cast<Arena*>(this)->allocate_slow(size, align);
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  template <class T>
  T* make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    if (n == 0) return nullptr;
    T* p = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }

 protected:
  BumpArena() = default;
  ~BumpArena() = default;

  // The room left in the chunk being filled.
  char* cur_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace kelvo::azu
