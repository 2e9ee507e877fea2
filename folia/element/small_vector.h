// A vector of trivially copyable values that keeps up to N of them in place
// and moves to the heap past that: the lists most elements hold one or two
// entries of (render items, the elements made from one parse node) then cost
// no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace folia {

// `cap_` tells where the values are: equal to N means in `inline_`, above N means in a heap block
// this object owns. Growth always yields a capacity above N, so the two cases cannot mix. Pointers
// and iterators into the vector end when it grows.
template <typename T, std::uint32_t N>
class SmallVector {
  // Needed because elements are moved with memcpy and memmove and dropped without a destructor
  // call.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(N > 0);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  SmallVector() = default;
  SmallVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  template <typename It>
  SmallVector(It first, It last) {
    assign(first, last);
  }
  SmallVector(const SmallVector& other) { assign(other.begin(), other.end()); }
  // Cannot throw: it takes over a heap block or copies at most N values in place.
  SmallVector(SmallVector&& other) noexcept { take(other); }
  ~SmallVector() { release(); }

  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    // A self-move would free the heap block in release() and then lose the values in take().
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  SmallVector& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }

  // The range is walked twice, once to count and once to copy, so its iterators must be
  // multi-pass. It must not lie in this vector, whose old block may be freed before the copy.
  template <typename It>
  void assign(It first, It last) {
    const std::size_t n = static_cast<std::size_t>(std::distance(first, last));
    // With the size at zero, a growing reserve() copies none of the old values.
    size_ = 0;
    reserve(n);
    std::copy(first, last, data());
    size_ = static_cast<std::uint32_t>(n);
  }

  T* data() { return cap_ > N ? heap_ : reinterpret_cast<T*>(inline_); }
  const T* data() const { return cap_ > N ? heap_ : reinterpret_cast<const T*>(inline_); }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("SmallVector::at");
    return data()[i];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("SmallVector::at");
    return data()[i];
  }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  // The vector must not be empty: with size 0 the index would wrap around.
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  void clear() { size_ = 0; }
  // Grows to at least double: with N = 2, a third value asks for 3 and gets max(3, 4) = 4, a fifth
  // gets max(5, 8) = 8. A request within the capacity changes nothing, so this never shrinks the
  // vector.
  void reserve(std::size_t n) {
    if (n <= cap_) return;
    std::size_t grown = std::max<std::size_t>(n, std::size_t{cap_} * 2);
    T* fresh = static_cast<T*>(::operator new(grown * sizeof(T)));
    // Copied before `heap_` is set, since that pointer shares its bytes with the inline values,
    // and before the old block is released.
    if (size_) std::memcpy(fresh, data(), size_ * sizeof(T));
    release();
    heap_ = fresh;
    cap_ = static_cast<std::uint32_t>(grown);
  }
  void push_back(const T& value) {
    if (size_ == cap_) {
      const T copy = value;  // the value may live in this vector
      reserve(std::size_t{size_} + 1);
      data()[size_++] = copy;
      return;
    }
    data()[size_++] = value;
  }
  iterator insert(const_iterator pos, const T& value) {
    // Turned into an index first, because growing would leave `pos` pointing into the old storage.
    const std::size_t at_index = static_cast<std::size_t>(pos - begin());
    // Copied because the shift below could overwrite a value that lives in this vector.
    const T copy = value;
    if (size_ == cap_) reserve(std::size_t{size_} + 1);
    T* d = data();
    std::memmove(d + at_index + 1, d + at_index, (size_ - at_index) * sizeof(T));
    d[at_index] = copy;
    ++size_;
    return d + at_index;
  }
  // The values of [first, last), which must not lie in this vector.
  template <typename It>
  iterator insert(const_iterator pos, It first, It last) {
    const std::size_t at_index = static_cast<std::size_t>(pos - begin());
    const std::size_t n = static_cast<std::size_t>(std::distance(first, last));
    if (n == 0) return begin() + at_index;
    reserve(std::size_t{size_} + n);
    T* d = data();
    std::memmove(d + at_index + n, d + at_index, (size_ - at_index) * sizeof(T));
    std::copy(first, last, d + at_index);
    size_ += static_cast<std::uint32_t>(n);
    return d + at_index;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  // Closes the gap: erasing indexes 1 and 2 of four values moves the last one to index 1 and
  // leaves two. The capacity stays, and an empty range removes nothing.
  iterator erase(const_iterator first, const_iterator last) {
    T* d = data();
    const std::size_t from = static_cast<std::size_t>(first - d);
    const std::size_t to = static_cast<std::size_t>(last - d);
    std::memmove(d + from, d + to, (size_ - to) * sizeof(T));
    size_ -= static_cast<std::uint32_t>(to - from);
    return d + from;
  }

  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const SmallVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Frees the block with the byte count it was allocated with. `size_` is left alone, as reserve()
  // still needs it.
  void release() {
    if (cap_ > N) ::operator delete(heap_, std::size_t{cap_} * sizeof(T));
    cap_ = N;
  }
  // Takes the other's values, leaving it empty and in place.
  void take(SmallVector& other) {
    // This vector must own no heap block at this point: it is either new or just released.
    size_ = other.size_;
    cap_ = other.cap_;
    if (other.cap_ > N) {
      heap_ = other.heap_;
      // Keeps the other's destructor from freeing the block that now belongs here.
      other.cap_ = N;
    } else {
      std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    }
    other.size_ = 0;
  }

  union {
    alignas(T) unsigned char inline_[N * sizeof(T)];
    T* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = N;
};

}  // namespace folia
