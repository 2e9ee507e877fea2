/*
 * Maintains hash indexes over separate key arrays: a slot holds only a position, and hashing or
 * comparing it reads the key there. The caller must therefore keep array and table in step. Plain
 * tables hash by value, while keyed groups choose their hash by kind and rebuild their index on
 * the next lookup once needs_rehash is set.
 */
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"

namespace kelvo {

namespace {

// An empty value marks a position without a key, so a slot still pointing at one is a fatal stop.
Value key_at(const MeterVec<Value>& keys, std::uint32_t position) {
  if (position >= keys.size() || keys[position].is_empty()) engine_fatal("occupied entry is full");
  return keys[position];
}

}  // namespace

// Answers the table slot, which is what erase takes and which growth can change, not the key's
// position.
std::optional<std::uint32_t> keyed_table_find(const Heap& heap, const KeyedTable& table, const MeterVec<Value>& keys,
                                              std::uint64_t hash, Value key) {
  return table.find(hash, [&](const KeyedSlot& s) {
    Value k = key_at(keys, s.position);
    return k == key || keyed_value_equal(heap, k, key);
  });
}

// Neither grows nor looks for an equal key; the caller does both beforehand.
void keyed_table_insert(KeyedTable& table, std::uint64_t hash, std::uint32_t position) {
  table.insert_new(hash, KeyedSlot{1, position});
}

void keyed_table_erase(KeyedTable& table, std::uint32_t slot) { table.erase(slot); }

void keyed_table_clear(KeyedTable& table) {
  // Full growth room means no live and no DELETED slots, so nothing needs replacing. With 2
  // groups, 14 left skips the work and 13 left triggers it.
  if (table.growth_left() != table.group_count() * 7) table.with_capacity(table.group_count());
}

void keyed_table_grow(const Heap& heap, KeyedTable& table, const MeterVec<Value>& keys, std::uint64_t additional) {
  // The size may stay the same: 2 groups with 5 live entries and many DELETED bytes are rehashed
  // into 2 groups, while 14 live entries plus 1 lead to 4.
  table.reserve_rehash(additional, [&](const KeyedSlot& s) { return keyed_value_hash(heap, key_at(keys, s.position)); });
}

void keyed_table_rebuild(const Heap& heap, KeyedTable& table, const MeterVec<Value>& keys) {
  keyed_table_clear(table);
  if (keys.size() > 0xFFFFFFFFull) engine_fatal("assertion failed: a keyed position beyond 32 bits");
  for (std::uint32_t p = 0; p < keys.size(); ++p) {
    // Holes are skipped but still counted, so the remaining keys keep their positions.
    if (keys[p].is_empty()) continue;
    if (table.growth_left() == 0) keyed_table_grow(heap, table, keys, 1);
    keyed_table_insert(table, keyed_value_hash(heap, keys[p]), p);
  }
}

// For example, 0 entries give 0 groups, 7 give 1, 8 give 2 and 15 give 4.
std::uint64_t keyed_table_groups_for(std::uint64_t entries) { return engine_table_new_group_count(0, 0, entries); }

std::uint64_t keyed_group_key_hash(Heap& heap, const KeyedGroups& groups, Value key) {
  if (groups.hash_kind == KeyedGroups::kPropertyKeyHash) {
    return property_key_sip_hash(heap, PropertyKey::from_value_unchecked(key));
  }
  return keyed_value_hash(heap, key);
}

void keyed_group_table_insert(Heap& heap, KeyedGroups& groups, std::uint32_t position) {
  Value key = key_at(groups.keys, position);
  std::uint64_t hash = keyed_group_key_hash(heap, groups, key);
  // Compares positions, not keys, so it catches only the same position being indexed again.
  bool twice = groups.table
                   .find(hash, [&](const KeyedSlot& s) { return s.position == position; })
                   .has_value();
  if (twice) engine_fatal("assertion failed: a keyed group indexed twice");
  auto hash_of = [&](const KeyedSlot& s) { return keyed_group_key_hash(heap, groups, key_at(groups.keys, s.position)); };
  // Rehashes with the group's own hash kind; keyed_table_grow would file property keys under their
  // value hash.
  if (groups.table.growth_left() == 0) groups.table.reserve_rehash(1, hash_of);
  keyed_table_insert(groups.table, hash, position);
}

std::optional<std::uint32_t> keyed_group_find(Heap& heap, KeyedGroups& groups, Value key) {
  if (groups.needs_rehash != 0) {
    // Drops the slots filed under old hashes before each position is inserted again.
    keyed_table_clear(groups.table);
    groups.needs_rehash = 0;
    for (std::uint32_t p = 0; p < groups.keys.size(); ++p) keyed_group_table_insert(heap, groups, p);
  }
  bool by_word = groups.hash_kind == KeyedGroups::kPropertyKeyHash;
  auto slot = groups.table.find(keyed_group_key_hash(heap, groups, key), [&](const KeyedSlot& s) {
    Value k = key_at(groups.keys, s.position);
    // Property keys match by word alone; other keys may also match by value.
    return k == key || (!by_word && keyed_value_equal(heap, k, key));
  });
  if (!slot) return std::nullopt;
  return groups.table.slot_at(*slot).position;
}

}  // namespace kelvo
