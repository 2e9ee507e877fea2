// A vector of the script heap that takes one pointer in its owner: its size
// and capacity lead its block, so an empty one allocates nothing and takes
// 8 bytes where a MeterVec takes 24. For tables that are filled once and
// then mostly read (an executable's tables, of which a script holds
// hundreds and most are empty or short). Growth follows the MeterVec rule;
// memory comes from the metered allocator; elements are trivially copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

template <class T>
class CompactVec {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8);

  struct Head {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static constexpr std::size_t kHead = sizeof(Head);

 public:
  // The bytes a block of n elements takes (0 for none).
  static constexpr std::uint64_t block_bytes(std::size_t n) { return n == 0 ? 0 : kHead + n * sizeof(T); }

  CompactVec() = default;
  // Takes the items of a MeterVec, exactly sized.
  explicit CompactVec(MeterVec<T>&& items) {
    if (!items.empty()) {
      reserve_exact(items.size());
      std::memcpy(static_cast<void*>(data()), items.data(), items.size() * sizeof(T));
      head()->size = static_cast<std::uint32_t>(items.size());
    }
    MeterVec<T> emptied = std::move(items);
  }
  CompactVec(CompactVec&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CompactVec& operator=(CompactVec&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  CompactVec(const CompactVec&) = delete;
  CompactVec& operator=(const CompactVec&) = delete;
  ~CompactVec() { release(); }

  std::size_t size() const { return block_ == nullptr ? 0 : head()->size; }
  std::size_t capacity() const { return block_ == nullptr ? 0 : head()->capacity; }
  bool empty() const { return size() == 0; }
  T* data() { return block_ == nullptr ? nullptr : items(); }
  const T* data() const { return block_ == nullptr ? nullptr : items(); }
  T& operator[](std::size_t i) { return items()[i]; }
  const T& operator[](std::size_t i) const { return items()[i]; }
  T& back() { return items()[size() - 1]; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }

  // Capacity exactly n when it is below n.
  void reserve_exact(std::size_t n) {
    if (n > capacity()) set_capacity(n);
  }
  void reserve(std::size_t n) { reserve_exact(n); }
  void push_back(const T& item) { emplace_back(item); }
  template <class... A>
  T& emplace_back(A&&... args) {
    const std::size_t n = size();
    if (n == capacity()) set_capacity(meter_vec_grown_capacity(n, n + 1));
    T* made = new (items() + n) T(std::forward<A>(args)...);
    ++head()->size;
    return *made;
  }
  void clear() {
    if (block_ != nullptr) head()->size = 0;
  }

 private:
  Head* head() const { return static_cast<Head*>(block_); }
  T* items() const { return reinterpret_cast<T*>(static_cast<std::byte*>(block_) + kHead); }
  void set_capacity(std::size_t n) {
    if (n > 0xFFFFFFFFu) fatal_allocation_failure(SIZE_MAX);
    const std::size_t count = size();
    block_ = plain_block_resize(block_, block_ == nullptr ? 0 : kHead + capacity() * sizeof(T), kHead + n * sizeof(T),
                                1, 8);
    head()->size = static_cast<std::uint32_t>(count);
    head()->capacity = static_cast<std::uint32_t>(n);
  }
  void release() {
    if (block_ != nullptr) meter_dealloc(block_, kHead + capacity() * sizeof(T), 8);
    block_ = nullptr;
  }

  void* block_ = nullptr;
};

}  // namespace kelvo
