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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

struct NameList {
  std::vector<NameEntry> entries;
  NameListIndexSlot index;
  std::uint32_t last_hit = 0;
};

std::uint64_t name_key_of(Value string);
// The string value a stored key names (heap string handle = index + 1).
Value name_key_string(std::uint64_t key);
// The filter bit of a string key.
unsigned name_filter_bit(Value string);
// Records key -> position in the index, replacing the key's earlier position.
void name_list_index_insert(NameListIndex& index, Value string, std::uint32_t position);
void name_list_index_insert_key(NameListIndex& index, std::uint64_t key, std::uint32_t position);
// Removes a key from the index (absent keys are ignored).
void name_list_index_erase_key(NameListIndex& index, std::uint64_t key);
std::optional<std::uint32_t> name_list_find(NameList& list, Value string);

}  // namespace kelvo
