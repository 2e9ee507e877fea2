/*
 * Stores and looks up 64-bit values by record handle in a keyed hash table, where setting a handle
 * again replaces its value.
 */
#include "kelvo-safe/kelvo_vm/heap/handle_side_table.h"

namespace kelvo {

void HandleSideTable::set(std::uint32_t handle, std::uint64_t value) {
  // The hash state may change only while the table has no groups; entries placed under another
  // seed would not be found.
  if (table_.group_count() == 0) hasher_ = KeyedHasher::fresh();
  std::uint64_t h = hash(handle);
  if (auto pos = table_.find(h, [handle](const HandleSideEntry& e) { return e.handle == handle; })) {
    table_.slot_at(*pos).value = value;
    return;
  }
  table_.insert_growing(h, HandleSideEntry{handle, value}, [this](const HandleSideEntry& e) { return hash(e.handle); });
}

std::optional<std::uint64_t> HandleSideTable::get(std::uint32_t handle) const {
  if (table_.group_count() == 0) return std::nullopt;
  auto pos = table_.find(hash(handle), [handle](const HandleSideEntry& e) { return e.handle == handle; });
  if (!pos) return std::nullopt;
  return table_.slot_at(*pos).value;
}

}  // namespace kelvo
