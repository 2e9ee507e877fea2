// Engine tables keyed by property keys.
//
// - `PropertyKeySet`: a set of keys hashed by SipHash-1-3 over the key's
//   contents. A symbol key hashes its record's permanent id, not its handle,
//   so that the collector can rewrite keys in place without a rehash.
// - `PropertyKeyTable`: key -> 32-bit value (shape transitions, position
//   indexes), hashed by one folded multiplication of the encoded key; the
//   collector rebuilds these when handles move.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"

namespace kelvo {

struct KeySetTraits {
  using Slot = PropertyKey;
  static constexpr Slot vacant() { return PropertyKey::no_key(); }
  static constexpr bool is_vacant(const Slot& s) { return s.is_no_key(); }
};

// SipHash of a key's contents under the heap's keys.
std::uint64_t property_key_sip_hash(Heap& heap, PropertyKey key);
class PropertyKeySet {
 public:
  bool contains(Heap& heap, PropertyKey key) const;
  // Does nothing when the key is present.
  void insert(Heap& heap, PropertyKey key);
  // Empties the set and allocates n groups.
  void grow(std::uint64_t groups) { table_.with_capacity(groups); }
  const EngineTable<KeySetTraits>& table() const { return table_; }
  // Every key, rewritten in place by the collector (hashes do not depend
  // on handles, so the set is not rehashed).
  template <class F>
  void for_each_key_mut(F&& f) {
    table_.for_each_live_mut(f);
  }

 private:
  EngineTable<KeySetTraits> table_;
};

// Position of `key` among the first `count` keys of a key array (identity:
// class byte in the top 8 bits, array index - 1 below).
std::optional<std::uint32_t> key_array_find_position(Heap& heap, PositionIndexCache& cache, std::uint64_t array_identity,
                                                     std::span<const PropertyKey> keys, std::uint32_t count,
                                                     PropertyKey key);

// Undoes the creation of the newest source-code record.
void source_code_pop_newest(Heap& heap, BaseIndex<SourceCodeRecord> handle);

}  // namespace kelvo
