/*
 * Implements the WeakMap and WeakSet operations on hash tables whose keys are hashed and compared
 * by their value word. The caller keeps a hasher beside each table and must pass the same pair
 * every time. The first insertion into a table without groups draws the hash state; lookups and
 * removals answer early for such a table, before any state exists.
 */
#include "kelvo-safe/kelvo_vm/heap/weak_collections.h"

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

WeakKey WeakKey::of(Value v) {
  if (!can_hold(v)) engine_fatal("a weak key must be an object or a symbol");
  return WeakKey(v.bits());
}

// Only valid while the table is empty: entries filed under the previous state could no longer be
// found.
void weak_table_seed(KeyedHasher& hasher) { hasher = KeyedHasher::fresh(); }

void weak_entries_set(WeakEntryTable& t, KeyedHasher& hasher, WeakKey key, Value value) {
  // Tests groups, not entries: a table emptied by deletions keeps its groups and therefore its
  // hash state.
  if (t.group_count() == 0) weak_table_seed(hasher);
  std::uint64_t h = weak_key_hash(hasher, key);
  if (auto pos = t.find(h, [key](const WeakEntry& e) { return e.key == key; })) {
    t.slot_at(*pos).value = value;
    return;
  }
  // insert_growing does not check for an equal key, so the search above is what keeps keys unique.
  t.insert_growing(h, WeakEntry{key, value}, [&hasher](const WeakEntry& e) { return weak_key_hash(hasher, e.key); });
}

std::optional<Value> weak_entries_get(const WeakEntryTable& t, const KeyedHasher& hasher, WeakKey key) {
  if (t.group_count() == 0) return std::nullopt;
  auto pos = t.find(weak_key_hash(hasher, key), [key](const WeakEntry& e) { return e.key == key; });
  if (!pos) return std::nullopt;
  return t.slot_at(*pos).value;
}

bool weak_entries_delete(WeakEntryTable& t, const KeyedHasher& hasher, WeakKey key) {
  if (t.group_count() == 0) return false;
  auto pos = t.find(weak_key_hash(hasher, key), [key](const WeakEntry& e) { return e.key == key; });
  if (!pos) return false;
  t.erase(*pos);
  return true;
}

void weak_members_add(WeakKeySet& t, KeyedHasher& hasher, WeakKey key) {
  if (t.group_count() == 0) weak_table_seed(hasher);
  std::uint64_t h = weak_key_hash(hasher, key);
  if (t.find(h, [key](WeakKey k) { return k == key; })) return;
  t.insert_growing(h, key, [&hasher](WeakKey k) { return weak_key_hash(hasher, k); });
}

bool weak_members_has(const WeakKeySet& t, const KeyedHasher& hasher, WeakKey key) {
  if (t.group_count() == 0) return false;
  return t.find(weak_key_hash(hasher, key), [key](WeakKey k) { return k == key; }).has_value();
}

bool weak_members_delete(WeakKeySet& t, const KeyedHasher& hasher, WeakKey key) {
  if (t.group_count() == 0) return false;
  auto pos = t.find(weak_key_hash(hasher, key), [key](WeakKey k) { return k == key; });
  if (!pos) return false;
  t.erase(*pos);
  return true;
}

}  // namespace kelvo
