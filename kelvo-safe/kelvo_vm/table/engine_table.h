// The engine's open-addressing hash table.
//
// Groups of 8 slots and one 64-bit control word (byte i for slot i: 0xFF
// EMPTY, 0x80 DELETED, 0x00-0x7F FULL holding hash >> 57). The group count is
// 0 or a power of two; probing visits groups g0, g0+1, g0+3, g0+6, ...
// Invariant: count + growth_left + DELETED bytes = 7 x groups, so every probe
// meets an EMPTY byte. The table never stores hashes: growth re-inserts each
// live slot under a hash the caller recomputes (`hash_of`), because some
// instances (the intern table) hash data held outside the table.
//
// `Traits` gives the slot type and its vacant form:
//   using Slot = ...; static Slot vacant(); static bool is_vacant(const Slot&);
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

inline constexpr std::uint64_t kCtrlEmpty = 0xFF;
inline constexpr std::uint64_t kCtrlDeleted = 0x80;
inline constexpr std::uint64_t kLsbs = 0x0101010101010101ull;
inline constexpr std::uint64_t kMsbs = 0x8080808080808080ull;

// Group count for a table of `count` entries that must take `additional` more.
inline std::uint64_t engine_table_new_group_count(std::uint64_t groups, std::uint64_t count, std::uint64_t additional) {
  std::uint64_t cap = 7 * groups;
  std::uint64_t required = count + additional;
  std::uint64_t target = required > cap / 2 ? std::max(required, cap + 1) : cap;
  if (target == 0) return 0;
  if (target <= 7) return 1;
  std::uint64_t need = (target + 6) / 7;
  std::uint64_t g = 1;
  while (g < need) g <<= 1;
  return g;
}

template <class Traits>
class EngineTable {
 public:
  using Slot = typename Traits::Slot;
  struct Group {
    Slot slots[8];
    std::uint64_t ctrl;
  };

  std::uint32_t count() const { return count_; }
  std::uint32_t growth_left() const { return growth_left_; }
  std::size_t group_count() const { return groups_.size(); }
  std::size_t group_capacity() const { return groups_.capacity(); }
  std::uint64_t control_word(std::size_t g) const { return groups_[g].ctrl; }
  Slot& slot_at(std::uint32_t pos) { return groups_[pos >> 3].slots[pos & 7]; }
  const Slot& slot_at(std::uint32_t pos) const { return groups_[pos >> 3].slots[pos & 7]; }

  // Position (group * 8 + slot) of the first live slot with this hash that
  // `eq` accepts.
  template <class Eq>
  std::optional<std::uint32_t> find(std::uint64_t hash, Eq&& eq) const {
    std::size_t n = groups_.size();
    if (n == 0) return std::nullopt;
    std::uint64_t tag = hash >> 57;
    std::size_t mask = n - 1;
    std::size_t g = hash & mask;
    for (std::size_t i = 0;;) {
      const Group& group = groups_[g];
      std::uint64_t x = group.ctrl ^ (tag * kLsbs);
      std::uint64_t candidates = (x - kLsbs) & ~x & kMsbs;
      while (candidates != 0) {
        unsigned byte = static_cast<unsigned>(__builtin_ctzll(candidates)) / 8;
        candidates &= candidates - 1;
        const Slot& s = group.slots[byte];
        if (!Traits::is_vacant(s) && eq(s)) return static_cast<std::uint32_t>(g * 8 + byte);
      }
      if ((group.ctrl & (group.ctrl << 1) & kMsbs) != 0) return std::nullopt;
      ++i;
      g = (g + i) & mask;
    }
  }

  // Places an entry known to be new. Needs room: growth left > 0 or a DELETED
  // byte on the probe path.
  std::uint32_t insert_new(std::uint64_t hash, const Slot& slot) {
    std::size_t n = groups_.size();
    if (n == 0) engine_fatal("hash table insert without room");
    std::size_t mask = n - 1;
    std::size_t g = hash & mask;
    for (std::size_t i = 0;;) {
      Group& group = groups_[g];
      std::uint64_t free = group.ctrl & kMsbs;
      if (free != 0) {
        unsigned byte = static_cast<unsigned>(__builtin_ctzll(free)) / 8;
        std::uint64_t old = (group.ctrl >> (8 * byte)) & 0xFF;
        if (old == kCtrlEmpty) {
          if (growth_left_ == 0) engine_fatal("hash table insert without room");
          --growth_left_;
        }
        group.ctrl = (group.ctrl & ~(0xFFull << (8 * byte))) | ((hash >> 57) << (8 * byte));
        group.slots[byte] = slot;
        ++count_;
        return static_cast<std::uint32_t>(g * 8 + byte);
      }
      ++i;
      if (i > n) engine_fatal("hash table insert without room");
      g = (g + i) & mask;
    }
  }

  // Inserts a new entry, growing first when no room is left.
  template <class HashOf>
  std::uint32_t insert_growing(std::uint64_t hash, const Slot& slot, HashOf&& hash_of) {
    if (growth_left_ == 0) reserve_rehash(1, hash_of);
    return insert_new(hash, slot);
  }

  void erase(std::uint32_t pos) {
    Group& group = groups_[pos >> 3];
    unsigned byte = pos & 7;
    std::uint64_t old = (group.ctrl >> (8 * byte)) & 0xFF;
    if ((old & 0x80) != 0) engine_fatal("erased an empty bucket");
    group.slots[byte] = Traits::vacant();
    bool has_empty = (group.ctrl & (group.ctrl << 1) & kMsbs) != 0;
    std::uint64_t mark = has_empty ? kCtrlEmpty : kCtrlDeleted;
    group.ctrl = (group.ctrl & ~(0xFFull << (8 * byte))) | (mark << (8 * byte));
    if (has_empty) ++growth_left_;
    --count_;
  }

  // Replaces the groups by `groups` fresh ones (contents dropped). The count
  // is 0 or a power of two: probing masks the group index, and under any
  // other count some groups are never visited, so that a probe over the
  // full ones never meets an EMPTY byte.
  void with_capacity(std::uint64_t groups) {
    if (groups * 7 > 0xFFFFFFFFull) engine_fatal("hash table capacity overflow");
    if ((groups & (groups - 1)) != 0) engine_fatal("hash table group count is not a power of two");
    MeterVec<Group> fresh;
    Group empty;
    for (Slot& s : empty.slots) s = Traits::vacant();
    empty.ctrl = ~0ull;
    fresh.assign_exact(groups, empty);
    groups_ = std::move(fresh);
    count_ = 0;
    growth_left_ = static_cast<std::uint32_t>(groups * 7);
  }

  // Grows (or cleans at the same size) so that `additional` entries fit, and
  // re-inserts every live slot under hash_of(slot).
  template <class HashOf>
  void reserve_rehash(std::uint64_t additional, HashOf&& hash_of) {
    std::uint64_t new_groups = engine_table_new_group_count(groups_.size(), count_, additional);
    if (new_groups * 7 > 0xFFFFFFFFull) engine_fatal("hash table capacity overflow");
    MeterVec<Group> old = std::move(groups_);
    groups_ = MeterVec<Group>();
    with_capacity(new_groups);
    for (const Group& group : old) {
      for (const Slot& s : group.slots) {
        if (!Traits::is_vacant(s)) insert_new(hash_of(s), s);
      }
    }
  }

  template <class F>
  void for_each_live_mut(F&& f) {
    for (Group& group : groups_) {
      for (Slot& s : group.slots) {
        if (!Traits::is_vacant(s)) f(s);
      }
    }
  }

  template <class F>
  void for_each_live(F&& f) const {
    for (const Group& group : groups_) {
      for (const Slot& s : group.slots) {
        if (!Traits::is_vacant(s)) f(s);
      }
    }
  }

 private:
  MeterVec<Group> groups_;
  std::uint32_t count_ = 0;
  std::uint32_t growth_left_ = 0;
};

}  // namespace kelvo
