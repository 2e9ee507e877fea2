// A side table keyed by a record's handle: the 64-bit values that do not fit
// a record's 32-bit field (the field then holds its kind's marker). Keys are
// 1-based handles of one kind, held weakly: the collector rebuilds the table
// under the shifted handles and leaves out entries of records that died.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

struct HandleSideEntry {
  std::uint32_t handle = 0;  // 0: vacant
  std::uint64_t value = 0;
};
struct HandleSideTraits {
  using Slot = HandleSideEntry;
  static constexpr Slot vacant() { return HandleSideEntry{}; }
  static constexpr bool is_vacant(const Slot& s) { return s.handle == 0; }
};

class HandleSideTable {
 public:
  std::uint32_t count() const { return table_.count(); }
  void set(std::uint32_t handle, std::uint64_t value);
  std::optional<std::uint64_t> get(std::uint32_t handle) const;
  // Rebuilt under a fresh hash state: `shift(handle)` answers the new handle,
  // 0 for a record that died.
  template <class Shift>
  void rebuild(Shift&& shift) {
    if (table_.count() == 0) return;
    HandleSideTable fresh;
    table_.for_each_live([&](const HandleSideEntry& e) {
      if (std::uint32_t to = shift(e.handle); to != 0) fresh.set(to, e.value);
    });
    *this = std::move(fresh);
  }
  const EngineTable<HandleSideTraits>& table() const { return table_; }

 private:
  std::uint64_t hash(std::uint32_t handle) const { return hasher_.feed_u64(hasher_.seed, handle); }
  EngineTable<HandleSideTraits> table_;
  KeyedHasher hasher_;
};

}  // namespace kelvo
