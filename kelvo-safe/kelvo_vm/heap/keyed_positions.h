// The position index of a Set's members and a Map's keys: a hash
// table of 1-based positions into the entry list, with its own hash state.
//
// Strings, numbers and BigInts hash by content, so their records may move
// without touching the index; objects and symbols hash by their word, so a
// moved one leaves the index stale. The collector then raises the
// collection's `needs_rehash`, and the index must be rebuilt from the
// entries before the next lookup.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

class Heap;

struct KeyedPositionTraits {
  using Slot = std::uint32_t;
  static constexpr Slot vacant() { return 0; }
  static constexpr bool is_vacant(Slot s) { return s == 0; }
};

struct KeyedPositions {
  EngineTable<KeyedPositionTraits> table;
  KeyedHasher hasher;
};

// Whether a moved key of this tag leaves the index stale.
inline bool keyed_hashes_by_handle(Tag t) {
  return t == Tag::Symbol || (static_cast<std::uint8_t>(t) >= 12 && tag_info(t).form == TagForm::Heap);
}

// The hash of an entry word under the index's state, and SameValueZero on
// entry words as far as the index needs it (strings are interned, so equal
// heap strings are one record).
std::uint64_t keyed_value_hash(const Heap& heap, const KeyedHasher& hasher, Value v);
bool keyed_same_value(const Heap& heap, Value a, Value b);

// The 0-based position of `key` in `entries`, found through the index.
std::optional<std::uint32_t> keyed_positions_find(const Heap& heap, const KeyedPositions& index,
                                                  const MeterVec<Value>& entries, Value key);
// Indexes entry `position` (0-based) of `entries`.
void keyed_positions_insert(const Heap& heap, KeyedPositions& index, const MeterVec<Value>& entries,
                            std::uint32_t position);
// A fresh index over every present (non-empty) entry, as a collection
// builds it when the collector flagged its old one.
void keyed_positions_rebuild(const Heap& heap, KeyedPositions& index, const MeterVec<Value>& entries);

}  // namespace kelvo
