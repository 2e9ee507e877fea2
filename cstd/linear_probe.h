// Open addressing with linear probing over a run of slots that its owner
// keeps and grows: finding an entry (or the empty slot where it would go),
// placing an entry known to be absent, and erasing one by backward shift, so
// that no tombstones are left and no probe stops early.
#pragma once

#include <cstdint>

namespace cstd {

// A view of `room` slots (a power of two) starting at `slots`. `IsEmpty(slot)`
// tells an empty slot; `Hash(slot)` gives the hash of the entry a full slot
// holds, whose low bits are its home slot. An erased slot is written with a
// value-initialised `Slot`, which must be empty. The owner keeps the table
// from filling up (a probe for an absent entry ends at an empty slot).
template <class Slot, class IsEmpty, class Hash>
class LinearProbe {
 public:
  LinearProbe(Slot* slots, std::uint32_t room, IsEmpty is_empty = {}, Hash hash = {})
      : slots_(slots), mask_(room - 1), is_empty_(is_empty), hash_(hash) {}

  Slot& operator[](std::uint32_t at) const { return slots_[at]; }

  // The first slot from the home of `hash` that is empty or holds an entry
  // `matches` accepts.
  template <class Matches>
  std::uint32_t find(std::uint64_t hash, Matches&& matches) const {
    for (std::uint32_t i = static_cast<std::uint32_t>(hash) & mask_;; i = (i + 1) & mask_) {
      if (is_empty_(slots_[i]) || matches(slots_[i])) return i;
    }
  }

  // Puts `entry`, known to be absent, into the first empty slot from its home.
  void place(const Slot& entry) const {
    std::uint32_t i = home(entry);
    while (!is_empty_(slots_[i])) i = (i + 1) & mask_;
    slots_[i] = entry;
  }

  // Empties the full slot `at`: each later entry of its run whose home lies
  // cyclically at or before the hole moves into it, and the hole moves on.
  void erase(std::uint32_t at) const {
    std::uint32_t hole = at;
    for (std::uint32_t i = (hole + 1) & mask_; !is_empty_(slots_[i]); i = (i + 1) & mask_) {
      if (((i - home(slots_[i])) & mask_) >= ((i - hole) & mask_)) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
  }

 private:
  std::uint32_t home(const Slot& entry) const { return static_cast<std::uint32_t>(hash_(entry)) & mask_; }

  Slot* slots_;
  std::uint32_t mask_;
  [[no_unique_address]] IsEmpty is_empty_;
  [[no_unique_address]] Hash hash_;
};

}  // namespace cstd
