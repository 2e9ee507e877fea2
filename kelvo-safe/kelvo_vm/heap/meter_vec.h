// The growable vector of the script heap.
//
// Capacities are observable (heap-size estimates, trimming after a sweep), so
// growth is deterministic: a push into a full vector grows it to
// max(2 x capacity, required, 4) elements; `reserve_exact` and `shrink_to`
// set the capacity exactly. Memory comes from the metered global allocator;
// a failed allocation stops the process there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"

namespace kelvo {

// A refused growth of a fallible vector operation.
struct AllocError {
  enum class Kind : std::uint8_t { CapacityOverflow, AllocatorFailed } kind = Kind::AllocatorFailed;
  std::size_t size = 0;
  std::size_t align = 0;
  friend bool operator==(const AllocError&, const AllocError&) = default;
};
// Empty on success.
using AllocStatus = std::optional<AllocError>;

// Test support: the n-th fallible growth from now on (1 = the next) reports
// an allocator failure; 0 injects nothing.
inline thread_local std::uint32_t meter_vec_growth_failure_countdown = 0;

// The growth rule of every heap vector.
inline std::size_t meter_vec_grown_capacity(std::size_t capacity, std::size_t required) {
  return std::max({2 * capacity, required, std::size_t(4)});
}

// A block of plain records resized to n elements of `size` bytes and
// alignment `align` (at most 16): allocated when `block` is null, else
// reallocated, which keeps its contents and may extend or remap it in place.
// A failure stops the process.
inline void* plain_block_resize(void* block, std::size_t old_count, std::size_t n, std::size_t size,
                                std::size_t align) {
  if (n > (std::numeric_limits<std::size_t>::max() >> 1) / size) fatal_allocation_failure(SIZE_MAX);
  void* fresh = block == nullptr ? meter_alloc(align, n * size) : meter_realloc(block, old_count * size, n * size);
  if (fresh == nullptr) fatal_allocation_failure(n * size);
  return fresh;
}

// How a block of plain records grows. FollowSlot: by reallocation while the
// block is charged to the current meter slot, else into a fresh block
// charged there, as std::vector's growth would be. InPlace: always by
// reallocation, the block staying charged to its own slot, so the process
// heap can extend or remap a large block without copying it or touching its
// pages again (the heap Numbers).
enum class PlainGrowth { FollowSlot, InPlace };

// The storage of a MeterVec of trivially copyable elements: std::vector's
// layout (three pointers), exact reservations and charges, but growth
// reallocates the block by the growth rule and block moves copy bytes.
// std::vector allocates, then relocates a trivially copyable type that is
// not trivial (a default member initialiser suffices) one element at a time.
template <class T, PlainGrowth G>
class PlainStore {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 16);

 public:
  PlainStore() = default;
  PlainStore(PlainStore&& other) noexcept
      : begin_(std::exchange(other.begin_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        cap_(std::exchange(other.cap_, nullptr)) {}
  PlainStore& operator=(PlainStore&& other) noexcept {
    if (this != &other) {
      release();
      begin_ = std::exchange(other.begin_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
      cap_ = std::exchange(other.cap_, nullptr);
    }
    return *this;
  }
  PlainStore(const PlainStore&) = delete;
  PlainStore& operator=(const PlainStore&) = delete;
  ~PlainStore() { release(); }

  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  std::size_t capacity() const { return static_cast<std::size_t>(cap_ - begin_); }
  bool empty() const { return end_ == begin_; }
  bool full() const { return end_ == cap_; }
  std::size_t max_size() const { return (std::numeric_limits<std::size_t>::max() >> 1) / sizeof(T); }
  T& operator[](std::size_t i) { return begin_[i]; }
  const T& operator[](std::size_t i) const { return begin_[i]; }
  T* data() { return begin_; }
  const T* data() const { return begin_; }
  T& back() { return end_[-1]; }
  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }

  // Capacity exactly n when it is below n.
  void reserve(std::size_t n) {
    if (n > capacity()) set_capacity(n);
  }
  // Capacity exactly n (above 0, at least the size) by the growth rule.
  // Always inlined: reserve, inlined where a generator's stacks move,
  // stays one body.
  [[gnu::always_inline]] void set_capacity(std::size_t n) {
    const std::size_t count = size();
    if (G == PlainGrowth::InPlace || begin_ == nullptr || meter_block_slot(begin_) == meter_current_slot()) {
      begin_ = static_cast<T*>(plain_block_resize(begin_, capacity(), n, sizeof(T), alignof(T)));
    } else {
      T* fresh = static_cast<T*>(plain_block_resize(nullptr, 0, n, sizeof(T), alignof(T)));
      if (count != 0) std::memcpy(static_cast<void*>(fresh), begin_, count * sizeof(T));
      release();
      begin_ = fresh;
    }
    end_ = begin_ + count;
    cap_ = begin_ + n;
  }
  void push_back(const T& item) { emplace_back(item); }
  template <class... A>
  [[gnu::always_inline]] T& emplace_back(A&&... args) {
    if (end_ == cap_) [[unlikely]] reserve(meter_vec_grown_capacity(capacity(), size() + 1));
    T* made = new (end_) T(std::forward<A>(args)...);
    ++end_;
    return *made;
  }
  // Copies n items into the room past the end, which the caller reserved:
  // one or two inline (a generator's usual stack part), more by memcpy.
  [[gnu::always_inline]] void append_reserved(const T* from, std::size_t n) {
    if (n <= 2) {
      if (n != 0) end_[0] = from[0];
      if (n == 2) end_[1] = from[1];
    } else {
      std::memcpy(static_cast<void*>(end_), from, n * sizeof(T));
    }
    end_ += n;
  }
  // Lengthens by n items into the room past the end, which the caller
  // reserved; answers the first of them, for the caller to write.
  [[gnu::always_inline]] T* extend_reserved(std::size_t n) {
    T* first = end_;
    end_ += n;
    return first;
  }
  void erase(T* first, T* last) {
    if (last != end_) std::memmove(static_cast<void*>(first), last, static_cast<std::size_t>(end_ - last) * sizeof(T));
    end_ -= last - first;
  }
  void pop_back() { --end_; }
  void clear() { end_ = begin_; }
  void resize(std::size_t n, const T& fill) {
    reserve(n);
    if (n > size()) std::fill(end_, begin_ + n, fill);
    end_ = begin_ + n;
  }
  void assign(std::size_t n, const T& fill) {
    clear();
    resize(n, fill);
  }
  void swap(PlainStore& other) noexcept {
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(cap_, other.cap_);
  }

 private:
  void release() {
    if (begin_ != nullptr) meter_dealloc(begin_, capacity() * sizeof(T), alignof(T));
    begin_ = end_ = cap_ = nullptr;
  }
  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* cap_ = nullptr;
};

template <class T, PlainGrowth G = PlainGrowth::FollowSlot>
class MeterVec {
  static constexpr bool kPlain = std::is_trivially_copyable_v<T> && alignof(T) <= 16;
  static_assert(kPlain || G == PlainGrowth::FollowSlot, "only plain records grow in place");
  using Store = std::conditional_t<kPlain, PlainStore<T, G>, std::vector<T>>;

 public:
  MeterVec() = default;
  MeterVec(MeterVec&&) noexcept = default;
  MeterVec& operator=(MeterVec&&) noexcept = default;
  MeterVec(const MeterVec&) = delete;
  MeterVec& operator=(const MeterVec&) = delete;

  std::size_t size() const { return items_.size(); }
  std::size_t capacity() const { return items_.capacity(); }
  bool empty() const { return items_.empty(); }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  T& back() { return items_.back(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // Makes room for `required` elements by the growth rule.
  void reserve_for(std::size_t required) {
    if (required <= items_.capacity()) return;
    items_.reserve(meter_vec_grown_capacity(items_.capacity(), required));
  }
  // The fallible forms: the same capacities, the refusal returned and the
  // vector left unchanged.
  AllocStatus try_reserve_for(std::size_t required) {
    if (required <= items_.capacity()) return std::nullopt;
    return try_grow_to(meter_vec_grown_capacity(items_.capacity(), required));
  }
  AllocStatus try_reserve_exact(std::size_t n) {
    if (n <= items_.capacity()) return std::nullopt;
    return try_grow_to(n);
  }
  void reserve_exact(std::size_t n) {
    if (n > items_.capacity()) items_.reserve(n);
  }
  // A push with room to spare stays inline; only growth calls out.
  void push_back(T item) {
    if (full()) [[unlikely]] grow_for_one();
    assume_room();
    items_.push_back(std::move(item));
  }
  // Appends an element made in place from `args`; answers it.
  template <class... A>
  [[gnu::always_inline]] T& emplace_back(A&&... args) {
    if (full()) [[unlikely]] grow_for_one();
    assume_room();
    return items_.emplace_back(std::forward<A>(args)...);
  }
  void truncate(std::size_t n) {
    if (n < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(n), items_.end());
  }
  void pop_back() { items_.pop_back(); }
  // Appends within the capacity (after a successful try_reserve).
  void push_back_reserved(T item) { items_.push_back(std::move(item)); }
  // Appends where the caller has just tested that there is room: said to
  // the compiler, so the push carries no second test.
  [[gnu::always_inline]] void push_back_in_room(T item) {
    assume_room();
    items_.push_back(std::move(item));
  }
  // Copies `n` items onto the end where the caller has just tested that
  // there is room for them (plain items only).
  [[gnu::always_inline]] void append_in_room(const T* from, std::size_t n)
    requires kPlain
  {
    items_.append_reserved(from, n);
  }
  // Lengthens by `n` items where the caller has just tested that there is
  // room; answers the first of them, which the caller then writes (plain
  // items only).
  [[gnu::always_inline]] T* extend_in_room(std::size_t n)
    requires kPlain
  {
    return items_.extend_reserved(n);
  }
  // Moves every item of `from` onto the end as one block (one reservation
  // by the growth rule); `from` keeps its buffer, empty. Inline: a resumed
  // generator's stacks move with it at every entry and yield, where the call
  // would cost more than the few entries moved.
  [[gnu::always_inline]] void append_moved(MeterVec& from) {
    if (from.items_.empty()) return;
    reserve_for(items_.size() + from.items_.size());
    if constexpr (kPlain) {
      items_.append_reserved(from.items_.data(), from.items_.size());
    } else {
      // Moved one by one into the reserved room: the range insert's general
      // steps cost more than the one or two entries a generator usually moves.
      for (T& item : from.items_) {
        assume_room();
        items_.push_back(std::move(item));
      }
    }
    from.items_.clear();
  }
  // Replaces the items of `to` by the items from position `at` on, moved
  // as one block, and truncates this vector to `at`.
  [[gnu::always_inline]] void move_tail_to(std::size_t at, MeterVec& to) {
    to.items_.clear();
    if (items_.size() <= at) return;
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(at);
    to.reserve_for(static_cast<std::size_t>(items_.end() - from));
    if constexpr (kPlain) {
      to.items_.append_reserved(from, static_cast<std::size_t>(items_.end() - from));
    } else {
      for (auto it = from; it != items_.end(); ++it) {
        to.assume_room();
        to.items_.push_back(std::move(*it));
      }
    }
    items_.erase(from, items_.end());
  }
  void resize(std::size_t n, const T& fill) {
    reserve_for(n);
    items_.resize(n, fill);
  }
  void clear() { items_.clear(); }
  // Shrinks the capacity to max(n, size).
  void shrink_to(std::size_t n) {
    n = std::max(n, items_.size());
    if (n >= items_.capacity()) return;
    // An in-place vector shrinks by reallocation too; the others, as
    // std::vector would, into a fresh block (0 frees the block).
    if constexpr (G == PlainGrowth::InPlace) {
      if (n != 0) {
        items_.set_capacity(n);
        return;
      }
    }
    Store fresh;
    fresh.reserve(n);
    move_all_into(fresh);
    items_.swap(fresh);
  }
  // Moves the items to a fresh buffer of the same capacity and releases the
  // old one, filled with 0xDB first when the items are plain bytes: the
  // collector's stress mode does this after every sweep, so a pointer or
  // reference kept into the old buffer reads freed memory.
  void reallocate() {
    if (items_.capacity() == 0) return;
    Store fresh;
    fresh.reserve(items_.capacity());
    move_all_into(fresh);
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memset(static_cast<void*>(items_.data()), 0xDB, items_.size() * sizeof(T));
    }
    items_.swap(fresh);
  }
  // Replaces the contents by n copies of `fill` with capacity exactly n.
  void assign_exact(std::size_t n, const T& fill) {
    Store fresh;
    fresh.reserve(n);
    fresh.assign(n, fill);
    items_.swap(fresh);
  }

 private:
  [[gnu::noinline]] void grow_for_one() { reserve_for(items_.size() + 1); }
  // Moves every item into `fresh`, which has room for them.
  void move_all_into(Store& fresh) {
    if constexpr (kPlain) {
      fresh.append_reserved(items_.data(), items_.size());
    } else {
      for (T& item : items_) fresh.push_back(std::move(item));
    }
  }
  // Past the growth test there is room for one more: said to the compiler,
  // so that a push carries no second, inlined reallocation path (whose
  // register saves would otherwise land on the fast path too).
  // The test is the store's own (its end against its capacity end): as a
  // size against a capacity, the compiler kept the push's second test.
  void assume_room() const {
    if (full()) __builtin_unreachable();
  }
  bool full() const {
    if constexpr (kPlain) {
      return items_.full();
    } else {
      return items_.size() == items_.capacity();
    }
  }
  AllocStatus try_grow_to(std::size_t n) {
    if (n > items_.max_size() || n > (std::numeric_limits<std::size_t>::max() >> 1) / sizeof(T)) {
      return AllocError{AllocError::Kind::CapacityOverflow, 0, 0};
    }
    if (meter_vec_growth_failure_countdown != 0 && --meter_vec_growth_failure_countdown == 0) {
      return AllocError{AllocError::Kind::AllocatorFailed, n * sizeof(T), alignof(T)};
    }
    items_.reserve(n);
    return std::nullopt;
  }
  Store items_;
};

// A heap vector of plain records whose block always changes capacity by
// reallocation (the heap Numbers).
template <class T>
using PlainMeterVec = MeterVec<T, PlainGrowth::InPlace>;

}  // namespace kelvo
