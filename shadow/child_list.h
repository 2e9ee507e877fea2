// A node's children in order. A short list is one flat array, searched
// slot by slot. A long one is cut into chunks of at most kChunk slots with an
// index from each child to its chunk, so that finding, inserting and erasing
// a child anywhere in it touches one chunk (plus, now and then, the chunk
// list) instead of the whole list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace shadow {

using Slot = std::uint32_t;

class ChildList {
 public:
  // Longest chunk; a flat list that outgrows it is cut into chunks, and a
  // chunked list that shrinks to a quarter of it is flat again.
  static constexpr std::size_t kChunk = 128;

  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Slot;
    using difference_type = std::ptrdiff_t;
    using pointer = const Slot*;
    using reference = const Slot&;

    const_iterator() = default;
    reference operator*() const { return list_->chunk(chunk_)[at_]; }
    const_iterator& operator++() {
      if (++at_ == list_->chunk(chunk_).size()) ++chunk_, at_ = 0;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() {
      if (at_ == 0) at_ = list_->chunk(--chunk_).size();
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    bool operator==(const const_iterator& other) const { return chunk_ == other.chunk_ && at_ == other.at_; }

   private:
    friend class ChildList;
    const_iterator(const ChildList* list, std::size_t chunk, std::size_t at) : list_(list), chunk_(chunk), at_(at) {}
    const ChildList* list_ = nullptr;
    std::size_t chunk_ = 0, at_ = 0;
  };
  using iterator = const_iterator;
  using reverse_iterator = std::reverse_iterator<const_iterator>;

  ChildList() noexcept;
  ChildList(std::initializer_list<Slot> slots);
  ChildList(const ChildList& other);
  ChildList& operator=(const ChildList& other);
  ChildList(ChildList&&) noexcept;
  ChildList& operator=(ChildList&&) noexcept;
  ~ChildList();

  std::size_t size() const { return size_ + flat_.size(); }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, chunk_count(), 0}; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  Slot front() const { return *begin(); }
  bool contains(Slot child) const;

  // Puts `child` before `before` (at the end when `before` is not in the list).
  void insert_before(Slot child, std::optional<Slot> before);
  void push_back(Slot child) { insert_before(child, std::nullopt); }
  // Takes one occurrence of `child` out; false when the list has none.
  bool erase(Slot child);
  void clear();
  // Every child in order, the list left empty.
  std::vector<Slot> take_all();

  // The list's chunks: a flat list is one, an empty list none.
  std::size_t chunk_count() const;
  std::span<const Slot> chunk(std::size_t index) const;

 private:
  struct Chunked;
  // Where a child is: its chunk and its place in it.
  struct Place {
    std::size_t chunk, at;
  };
  std::optional<Place> find(Slot child) const;
  void cut_into_chunks();
  void make_flat();
  void split_chunk(std::size_t index);
  void drop_chunk(std::size_t index);

  std::vector<Slot> flat_;             // a short list's slots
  std::unique_ptr<Chunked> chunked_;   // a long list's chunks and index
  std::size_t size_ = 0;               // the chunked slots
};

}  // namespace shadow
