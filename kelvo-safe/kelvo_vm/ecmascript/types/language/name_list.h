// Lookup of a string key in a name list (environment bindings and other
// keyed lists of the engine).
//
// Entries begin with the 8-byte `NameKey` of a string value (heap string: low
// 32 bits 0, high 32 bits handle - 1; small string: low byte 1, then its seven
// payload bytes); the other 12 bytes belong to the list's owner. An optional
// hash index answers repeated lookups, with a 256-bit filter whose clear bits
// prove absence (bits are never cleared). The index hashes with a randomly
// keyed hasher, so a script cannot choose names that collide.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

namespace kelvo {

struct NameEntry {
  std::uint64_t key;
  std::uint32_t owner[3];
};

// Open addressing over a power-of-two slot vector, linear probing; erased
// slots stay as tombstones until the next growth.
struct NameListIndex {
  enum class SlotState : std::uint8_t { Empty, Used, Erased };
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t position = 0;
    SlotState state = SlotState::Empty;
  };
  KeyedHasher hasher;
  std::vector<Slot> slots;
  std::uint32_t live = 0;
  std::uint32_t occupied = 0;  // live + erased
  std::array<std::uint64_t, 4> filter{};
};

// A list's index, kept apart since most lists never get one (it is five
// times the size of the rest of the list): an owning pointer that copies
// its index along, read like an optional.
class NameListIndexSlot {
 public:
  NameListIndexSlot() = default;
  NameListIndexSlot(const NameListIndexSlot& other)
      : index_(other.index_ ? std::make_unique<NameListIndex>(*other.index_) : nullptr) {}
  NameListIndexSlot& operator=(const NameListIndexSlot& other) {
    if (this != &other) index_ = other.index_ ? std::make_unique<NameListIndex>(*other.index_) : nullptr;
    return *this;
  }
  NameListIndexSlot(NameListIndexSlot&&) noexcept = default;
  NameListIndexSlot& operator=(NameListIndexSlot&&) noexcept = default;
  NameListIndexSlot& operator=(NameListIndex&& index) {
    index_ = std::make_unique<NameListIndex>(std::move(index));
    return *this;
  }
  NameListIndexSlot& operator=(std::nullopt_t) {
    index_.reset();
    return *this;
  }
  friend void swap(NameListIndexSlot& a, NameListIndexSlot& b) noexcept { a.index_.swap(b.index_); }
  bool has_value() const { return index_ != nullptr; }
  explicit operator bool() const { return index_ != nullptr; }
  NameListIndex& operator*() const { return *index_; }
  NameListIndex* operator->() const { return index_.get(); }
  void reset() { index_.reset(); }
  NameListIndex& emplace() {
    index_ = std::make_unique<NameListIndex>();
    return *index_;
  }

 private:
  std::unique_ptr<NameListIndex> index_;
};

// The entries of a name list: room for `kInline` entries inside the list
// itself (a call's environment holds a few bindings, so making one costs
// no allocation of its own), a block of the metered allocator past that.
// The list holds no pointer into itself, so moving it is a copy of bytes;
// a pointer to an entry lasts until the list grows or moves (a collection
// moves environments, as a push onto their vector does).
class NameEntries {
 public:
  static constexpr std::uint32_t kInline = 4;

  // The room in place is left unwritten.
  NameEntries() noexcept {}
  NameEntries(const NameEntries& other) { append(other.data(), other.size()); }
  NameEntries(NameEntries&& other) noexcept { take(other); }
  NameEntries& operator=(const NameEntries& other) {
    if (this != &other) {
      clear();
      append(other.data(), other.size());
    }
    return *this;
  }
  NameEntries& operator=(NameEntries&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~NameEntries() {
    if (allocated()) release();
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  // Whether the entries live in a block of their own.
  bool allocated() const { return capacity_ > kInline; }
  NameEntry* data() { return allocated() ? block_ : in_place_; }
  const NameEntry* data() const { return allocated() ? block_ : in_place_; }
  NameEntry& operator[](std::size_t i) { return data()[i]; }
  const NameEntry& operator[](std::size_t i) const { return data()[i]; }
  NameEntry* begin() { return data(); }
  NameEntry* end() { return data() + size_; }
  const NameEntry* begin() const { return data(); }
  const NameEntry* end() const { return data() + size_; }

  // Capacity at least n (a block of exactly n past the room in place).
  void reserve(std::size_t n) {
    if (n > capacity_) grow_to(n);
  }
  void push_back(const NameEntry& entry) {
    if (size_ == capacity_) [[unlikely]] grow_to(std::max<std::size_t>(2 * std::size_t(capacity_), size_ + 1));
    data()[size_++] = entry;
  }
  void pop_back() { --size_; }
  // Lengthens by n entries the caller writes next; answers the first.
  NameEntry* extend(std::size_t n) {
    reserve(size_ + n);
    NameEntry* first = data() + size_;
    size_ = static_cast<std::uint32_t>(size_ + n);
    return first;
  }
  void clear() { size_ = 0; }
  // Exchanges two lists: their bytes (the lists hold no pointer into
  // themselves), with no allocation or release.
  friend void swap(NameEntries& a, NameEntries& b) noexcept {
    unsigned char held[sizeof a.in_place_];
    std::memcpy(held, a.in_place_, sizeof held);
    std::memcpy(a.in_place_, b.in_place_, sizeof held);
    std::memcpy(b.in_place_, held, sizeof held);
    std::swap(a.size_, b.size_);
    std::swap(a.capacity_, b.capacity_);
  }
  // Makes an empty list whose entries live in place hold the first n of
  // `room`'s entries (n at most kInline): the whole room is copied, in one
  // step of fixed size.
  void fill_in_place(const NameEntry* room, std::uint32_t n) {
    std::memcpy(in_place_, room, sizeof in_place_);
    size_ = n;
  }

 private:
  void append(const NameEntry* from, std::size_t n);
  void take(NameEntries& other) noexcept;
  void grow_to(std::size_t n);
  void release() noexcept;

  union {
    NameEntry in_place_[kInline];
    NameEntry* block_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
};

struct NameList {
  NameEntries entries;
  NameListIndexSlot index;
  std::uint32_t last_hit = 0;
  friend void swap(NameList& a, NameList& b) noexcept {
    swap(a.entries, b.entries);
    swap(a.index, b.index);
    std::swap(a.last_hit, b.last_hit);
  }
};

// In line: every binding a call makes computes its key.
inline std::uint64_t name_key_of(Value s) {
  if (s.tag() == Tag::String) return std::uint64_t(s.handle() - 1u) << 32;
  return 1 | (s.payload() << 8);
}
// The string value a stored key names (heap string handle = index + 1).
Value name_key_string(std::uint64_t key);
// The filter bit of a string key.
unsigned name_filter_bit(Value string);
// Records key -> position in the index, replacing the key's earlier position.
void name_list_index_insert(NameListIndex& index, Value string, std::uint32_t position);
void name_list_index_insert_key(NameListIndex& index, std::uint64_t key, std::uint32_t position);
// Removes a key from the index (absent keys are ignored).
void name_list_index_erase_key(NameListIndex& index, std::uint64_t key);
// The position of a name in the list, or kNameListAbsent. The search is
// out of line and answers in one register; the optional form is made in
// line at each caller (an optional returned from a call is written out and
// read back whole, which stalls on every binding a call makes).
inline constexpr std::uint32_t kNameListAbsent = 0xFFFFFFFFu;
std::uint32_t name_list_position(NameList& list, Value string);
inline std::optional<std::uint32_t> name_list_find(NameList& list, Value string) {
  const std::uint32_t at = name_list_position(list, string);
  if (at == kNameListAbsent) return std::nullopt;
  return at;
}

}  // namespace kelvo
