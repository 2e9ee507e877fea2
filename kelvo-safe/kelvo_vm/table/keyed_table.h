// The table of Map, Set and the keyed groups: an EngineTable of entry
// positions. It stores no key: a slot names a position in the owner's key
// vector (a Set's value vector), and every comparison reads the key there.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

class Heap;
struct KeyedGroups;

struct KeyedSlot {
  std::uint32_t occupied = 0;
  std::uint32_t position = 0;
};
struct KeyedSlotTraits {
  using Slot = KeyedSlot;
  static constexpr Slot vacant() { return KeyedSlot{}; }
  static constexpr bool is_vacant(const Slot& s) { return s.occupied == 0; }
};
using KeyedTable = EngineTable<KeyedSlotTraits>;

// Whether a moved key of this tag may leave a Map's or Set's table stale
// (the collector raises the record's flag; symbols hash by their id, so the
// rebuild then finds the same slots for them).
inline bool keyed_hashes_by_handle(Tag t) {
  return t == Tag::Symbol || (static_cast<std::uint8_t>(t) >= 12 && tag_info(t).form == TagForm::Heap);
}

// The slot (group x 8 + slot) whose position holds a key equal to `key`
// (normalised) under `hash`. An occupied slot naming an empty key word is a
// fatal stop.
std::optional<std::uint32_t> keyed_table_find(const Heap& heap, const KeyedTable& table, const MeterVec<Value>& keys,
                                              std::uint64_t hash, Value key);
// Places `position` in the first free slot of the hash's probe sequence; the
// caller grows first when no growth is left.
void keyed_table_insert(KeyedTable& table, std::uint64_t hash, std::uint32_t position);
void keyed_table_erase(KeyedTable& table, std::uint32_t slot);
// Frees every slot; the group count stays.
void keyed_table_clear(KeyedTable& table);
// Makes room for `additional` more entries by the growth rule (rebuilding
// in place when at most half would be used), re-inserting every slot under
// the hash of its key.
void keyed_table_grow(const Heap& heap, KeyedTable& table, const MeterVec<Value>& keys, std::uint64_t additional);
// The table cleared and refilled from every present key, in order.
void keyed_table_rebuild(const Heap& heap, KeyedTable& table, const MeterVec<Value>& keys);
// The group count whose capacity first holds `entries` (0 for none).
std::uint64_t keyed_table_groups_for(std::uint64_t entries);

// Keyed groups: the hash their lookups use (Map.groupBy: the key hash;
// Object.groupBy: the property-key hash).
std::uint64_t keyed_group_key_hash(Heap& heap, const KeyedGroups& groups, Value key);
// Indexes group `position` under its key's hash, growing when needed. A
// position already indexed is a fatal stop.
void keyed_group_table_insert(Heap& heap, KeyedGroups& groups, std::uint32_t position);
// Looks a normalised key up among the groups (rebuilding a flagged table
// first): its group position, or none.
std::optional<std::uint32_t> keyed_group_find(Heap& heap, KeyedGroups& groups, Value key);

}  // namespace kelvo
