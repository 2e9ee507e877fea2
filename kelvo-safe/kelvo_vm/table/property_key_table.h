// The property-key table: key -> 32-bit value (shape transitions, position
// indexes), hashed by one folded multiplication of the encoded key. Kept free
// of the heap so that heap records can hold one.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

// The padding is a named, zeroed field, so that copies of a slot carry no
// stray stack bytes (the collector's census scans table blocks for handles).
struct KeyValueSlot {
  PropertyKey key;
  std::uint32_t value;
  std::uint32_t padding = 0;
};
static_assert(sizeof(KeyValueSlot) == 16);
struct KeyValueTraits {
  using Slot = KeyValueSlot;
  // A fresh group's slots are all bytes 0x09 (key tag 9).
  static constexpr Slot vacant() { return KeyValueSlot{PropertyKey::from_bits(0x0909090909090909ull), 0x09090909u}; }
  static constexpr bool is_vacant(const Slot& s) { return s.key.is_no_key(); }
};

// The single keyed fold of the encoded key.
std::uint64_t property_key_fold_hash(const KeyedHasher& hasher, PropertyKey key);

class PropertyKeyTable {
 public:
  std::optional<std::uint32_t> find(const KeyedHasher& hasher, PropertyKey key) const;
  // Inserts a key known to be absent.
  void insert(const KeyedHasher& hasher, PropertyKey key, std::uint32_t value);
  // Removes `key`, answering its value (none when it was absent).
  std::optional<std::uint32_t> erase(const KeyedHasher& hasher, PropertyKey key);
  const EngineTable<KeyValueTraits>& table() const { return table_; }
  // Every entry, for the collector's rewrite of keys and values.
  template <class F>
  void for_each_live_mut(F&& f) {
    table_.for_each_live_mut(f);
  }

 private:
  EngineTable<KeyValueTraits> table_;
};

class Heap;

// SipHash of a key's contents under the heap's keys.
std::uint64_t property_key_sip_hash(Heap& heap, PropertyKey key);

// A set of keys hashed by SipHash of their contents.
struct KeySetTraits {
  using Slot = PropertyKey;
  static constexpr Slot vacant() { return PropertyKey::no_key(); }
  static constexpr bool is_vacant(const Slot& s) { return s.is_no_key(); }
};

class PropertyKeySet {
 public:
  bool contains(Heap& heap, PropertyKey key) const;
  // Does nothing when the key is present.
  void insert(Heap& heap, PropertyKey key);
  // Does nothing when the key is absent.
  void erase(Heap& heap, PropertyKey key);
  // Empties the set and makes room for `entries` keys.
  void reserve(std::uint64_t entries) { table_.with_capacity(engine_table_new_group_count(0, 0, entries)); }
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

// Property lookup cache ids by key (0: the key has no cache yet), hashed by
// SipHash of the key's contents.
class PropertyKeyCacheIds {
 public:
  std::uint32_t find(Heap& heap, PropertyKey key) const;
  // Inserts a key known to be absent.
  void insert(Heap& heap, PropertyKey key, std::uint32_t cache_id);
  // The key of a cache id, by a scan of every entry (for listings only).
  std::optional<PropertyKey> key_of(std::uint32_t cache_id) const;
  // Every entry, for the collector (keys are rewritten in place: heap
  // strings hash by their text, symbols by their permanent id).
  template <class F>
  void for_each_live_mut(F&& f) {
    table_.for_each_live_mut(f);
  }
  // Every entry rewritten by `f`; an entry it leaves with cache id 0 (its
  // cache died) is removed, so that the key's next cache is inserted anew
  // rather than behind a dead entry that `find` would keep answering.
  template <class F>
  void sweep_mut(F&& f) {
    std::uint32_t n = static_cast<std::uint32_t>(table_.group_count() * 8);
    for (std::uint32_t pos = 0; pos < n; ++pos) {
      KeyValueSlot& s = table_.slot_at(pos);
      if (KeyValueTraits::is_vacant(s)) continue;
      f(s);
      if (s.value == 0) table_.erase(pos);
    }
  }

 private:
  EngineTable<KeyValueTraits> table_;
};

// The heap's cache of position indexes of long key arrays. A key taken out
// of the array moves every later key down by one; rather than lowering every
// later entry at once, the entry's value is kept in `removed` (sorted), and
// a stored value v stands for position v - (the number of removed values
// below v). Every stored and removed value stays below `indexed_length +
// removed.size()`, so a key indexed later takes its position plus that
// count. The table is renumbered and `removed` emptied once it grows past a
// share of the indexed length, so that a delete costs O(1) amortised.
struct PositionIndexEntry {
  PropertyKeyTable table;
  std::uint32_t indexed_length = 0;
  std::vector<std::uint32_t> removed;
};
struct PositionIndexCache {
  std::unordered_map<std::uint64_t, PositionIndexEntry> entries;
  bool borrowed = false;
  // The entry last looked up, by identity: a map's entries stay where they
  // are until erased, so only `erase` and `clear` forget it.
  std::uint64_t last_identity = ~0ull;
  PositionIndexEntry* last = nullptr;

  PositionIndexEntry& entry_for(std::uint64_t identity) {
    if (last != nullptr && last_identity == identity) return *last;
    PositionIndexEntry& e = entries[identity];
    last_identity = identity;
    last = &e;
    return e;
  }
  void erase(std::uint64_t identity) {
    if (last_identity == identity) last = nullptr;
    entries.erase(identity);
  }
  void clear() {
    last = nullptr;
    entries.clear();
  }
};

}  // namespace kelvo
