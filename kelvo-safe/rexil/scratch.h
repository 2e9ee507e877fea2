// A growable stack of trivially copyable records whose first N live inside the
// owner, so that the matcher of a small pattern allocates nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::rexil {

template <class T, std::size_t N>
class ScratchVec {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ScratchVec() = default;
  explicit ScratchVec(std::size_t count) { resize(count); }
  ScratchVec(const ScratchVec&) = delete;
  ScratchVec& operator=(const ScratchVec&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& at(std::size_t i) {
    if (i >= size_) [[unlikely]] out_of_bounds(i);
    return data_[i];
  }
  T& back() { return data_[size_ - 1]; }

  void push_back(const T& v) {
    if (size_ == capacity_) [[unlikely]] grow(size_ + 1);
    data_[size_++] = v;
  }
  void pop_back() { --size_; }
  // New records are value-initialised, as a vector's are.
  void resize(std::size_t count) {
    if (count > capacity_) grow(count);
    for (std::size_t i = size_; i < count; ++i) data_[i] = T{};
    size_ = count;
  }

 private:
  // Kept out of line, so that the callers' fast paths stay small enough to
  // be inlined.
  [[noreturn, gnu::cold, gnu::noinline]] void out_of_bounds(std::size_t i) const {
    kelvo::fatal("index out of bounds: the len is " + std::to_string(size_) + " but the index is " + std::to_string(i));
  }
  [[gnu::noinline]] void grow(std::size_t need) {
    std::size_t cap = capacity_ * 2;
    if (cap < need) cap = need;
    std::unique_ptr<T[]> bigger(new T[cap]);
    std::memcpy(static_cast<void*>(bigger.get()), data_, size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = cap;
  }

  // Raw storage, so that making the owner does not initialise N records;
  // resize and push_back write each record before it is read.
  alignas(T) unsigned char inline_[N * sizeof(T)];
  std::unique_ptr<T[]> heap_;
  T* data_ = reinterpret_cast<T*>(inline_);
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace kelvo::rexil
