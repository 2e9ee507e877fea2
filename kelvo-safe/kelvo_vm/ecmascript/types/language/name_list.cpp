/*
 * Finds the position of a name in a list, by a plain scan while the list has no index and
 * otherwise through a bit filter and a hash table. The table probes linearly, marks erased slots
 * instead of emptying them, and is rebuilt before used and erased slots together pass half its
 * size. NameEntries holds the entries in place while they are few and in one owned heap block
 * after that.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/name_list.h"

#include <new>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

// A low byte of zero marks a heap string with its index in the upper 32 bits, so index 4 becomes
// handle 5. Any other key is a small string, whose low byte is replaced by the tag.
Value name_key_string(std::uint64_t key) {
  if ((key & 0xFF) == 0) return Value::from_bits((((key >> 32) + 1) << 32) | static_cast<std::uint8_t>(Tag::String));
  return Value::from_bits((key & ~std::uint64_t(0xFF)) | static_cast<std::uint8_t>(Tag::SmallString));
}

// The top eight bits of the product give a filter bit from 0 to 255. Setting bit 63 keeps small
// strings apart from heap string indexes, which fit in 32 bits.
unsigned name_filter_bit(Value s) {
  std::uint64_t k = s.tag() == Tag::String ? std::uint64_t(s.handle() - 1u) : (s.payload() | (1ull << 63));
  return static_cast<unsigned>((k * 0x9E3779B97F4A7C15ull) >> 56);
}

namespace {

using Slot = NameListIndex::Slot;
using SlotState = NameListIndex::SlotState;

// The mask needs a table that is not empty and whose size is a power of two, as reserve_one makes
// it.
std::size_t slot_of(const NameListIndex& index, std::uint64_t key) {
  return static_cast<std::size_t>(index.hasher.feed_u64(index.hasher.seed, key)) & (index.slots.size() - 1);
}

// The slot holding `key`, or nullptr.
Slot* find_slot(NameListIndex& index, std::uint64_t key) {
  if (index.slots.empty()) return nullptr;
  std::size_t mask = index.slots.size() - 1;
  // An erased slot is passed over because the key may lie behind it, while an empty one ends the
  // search. The count n limits the walk to one round.
  for (std::size_t i = slot_of(index, key), n = 0; n <= mask; i = (i + 1) & mask, ++n) {
    Slot& s = index.slots[i];
    if (s.state == SlotState::Empty) return nullptr;
    if (s.state == SlotState::Used && s.key == key) return &s;
  }
  return nullptr;
}

// The key must not be in the table yet, and reserve_one must have made room. Reusing an erased
// slot leaves occupied as it is, since that slot was still counted.
void place(NameListIndex& index, std::uint64_t key, std::uint32_t position) {
  std::size_t mask = index.slots.size() - 1;
  std::size_t i = slot_of(index, key);
  while (index.slots[i].state == SlotState::Used) i = (i + 1) & mask;
  if (index.slots[i].state == SlotState::Empty) ++index.occupied;
  index.slots[i] = Slot{key, position, SlotState::Used};
  ++index.live;
}

// Keeps the load (live and erased slots) at or below one half.
void reserve_one(NameListIndex& index) {
  // With 16 slots the eighth occupied slot still fits (8 * 2 = 16), but the ninth causes a
  // rebuild. If all eight are live, the new size is 64, the first doubling of 16 to reach 9 * 4 =
  // 36.
  if (!index.slots.empty() && (index.occupied + 1) * 2 <= index.slots.size()) return;
  std::size_t size = 16;
  while (size < std::size_t(index.live + 1) * 4) size *= 2;
  std::vector<Slot> old = std::move(index.slots);
  index.slots.assign(size, Slot{});
  index.live = index.occupied = 0;
  // Only used slots move over, so a rebuild also clears out the erased ones.
  for (const Slot& s : old) {
    if (s.state == SlotState::Used) place(index, s.key, s.position);
  }
}

}  // namespace

void name_list_index_insert_key(NameListIndex& index, std::uint64_t key, std::uint32_t position) {
  // Filter bits are only ever added here and erasing leaves them set, so a clear bit proves
  // absence while a set bit proves nothing.
  unsigned bit = name_filter_bit(name_key_string(key));
  index.filter[bit / 64] |= std::uint64_t(1) << (bit % 64);
  if (Slot* s = find_slot(index, key)) {
    s->position = position;
    return;
  }
  reserve_one(index);
  place(index, key, position);
}

void name_list_index_insert(NameListIndex& index, Value s, std::uint32_t position) {
  name_list_index_insert_key(index, name_key_of(s), position);
}

void name_list_index_erase_key(NameListIndex& index, std::uint64_t key) {
  if (Slot* s = find_slot(index, key)) {
    // Emptying the slot would cut off keys placed behind it in the same probe run. It still counts
    // in occupied until it is reused or the table is rebuilt.
    s->state = SlotState::Erased;
    --index.live;
  }
}

void NameEntries::append(const NameEntry* from, std::size_t n) {
  // The source must not lie within these entries, because reserve may free their block before the
  // copy.
  reserve(size_ + n);
  std::copy(from, from + n, data() + size_);
  size_ = static_cast<std::uint32_t>(size_ + n);
}

// A block this object already owns is not freed here, so it must be released beforehand. The other
// object ends up empty and in place, and no longer owns the block.
void NameEntries::take(NameEntries& other) noexcept {
  size_ = other.size_;
  capacity_ = other.capacity_;
  if (other.allocated()) {
    block_ = other.block_;
  } else {
    std::copy(other.in_place_, other.in_place_ + other.size_, in_place_);
  }
  other.size_ = 0;
  other.capacity_ = kInline;
}

void NameEntries::grow_to(std::size_t n) {
  if (n > 0xFFFFFFFFu) engine_fatal("too many bindings");
  NameEntry* block = static_cast<NameEntry*>(::operator new(n * sizeof(NameEntry)));
  std::copy(data(), data() + size_, block);
  // Release comes after the copy, which reads the old block, and before block_ is overwritten,
  // since it frees through that pointer. It leaves size_ alone, so n must be at least size_.
  release();
  block_ = block;
  capacity_ = static_cast<std::uint32_t>(n);
}

void NameEntries::release() noexcept {
  if (allocated()) ::operator delete(block_, std::size_t(capacity_) * sizeof(NameEntry));
  capacity_ = kInline;
}

std::uint32_t name_list_position(NameList& list, Value s) {
  std::uint64_t key = name_key_of(s);
  if (list.index) {
    // The remembered position may be out of date, so it counts only if it is still in range and
    // its entry carries the same key.
    if (list.last_hit < list.entries.size() && list.entries[list.last_hit].key == key) return list.last_hit;
    unsigned bit = name_filter_bit(s);
    // A clear filter bit or a table without live keys settles an absent name without any probing.
    if ((list.index->filter[bit / 64] & (std::uint64_t(1) << (bit % 64))) == 0 || list.index->live == 0) {
      return kNameListAbsent;
    }
    Slot* slot = find_slot(*list.index, key);
    if (slot == nullptr) return kNameListAbsent;
    list.last_hit = slot->position;
    return slot->position;
  }
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (list.entries[i].key == key) return static_cast<std::uint32_t>(i);
  }
  return kNameListAbsent;
}

}  // namespace kelvo
