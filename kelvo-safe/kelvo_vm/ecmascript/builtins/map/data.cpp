/*
 * Stores Map and Set entries as a hash table of positions into insertion-ordered vectors, reached
 * through a KeyedEntries view whose references write straight into the heap record. The map
 * functions normalise the key, then find hashes it and turns a table slot into a position. Append
 * does no lookup, so a caller must have found the key absent first, as map_set_key does. Iterators
 * and forEach walks remember a position, which deletion and clearing leave valid and which
 * compaction rewrites.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/map_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"

namespace kelvo {

namespace {

// Compaction starts at this append position, when at most half the words
// below it are live.
constexpr std::uint64_t kCompactFrom = 1024;

// Must run before the table is probed or inserted into. The view is passed by value, but
// needs_rehash is a reference, so clearing it here clears the record's flag.
void rebuild_if_flagged(Heap& heap, KeyedEntries e) {
  if (e.needs_rehash == 0) return;
  keyed_table_rebuild(heap, e.table, e.keys);
  e.needs_rehash = 0;
}

// The new index is the number of live entries before the old one. With live positions 0, 3 and 5,
// next_index 4 becomes 2, the entry that stood at 5, and next_index 6 becomes 3, the end.
template <class IteratorRecord>
void move_iterators(MeterVec<IteratorRecord>& iterators, Object collection, const MeterVec<std::uint32_t>& live) {
  for (IteratorRecord& it : iterators) {
    if (it.collection != collection) continue;
    it.next_index = static_cast<std::uint64_t>(std::lower_bound(live.begin(), live.end(), it.next_index) - live.begin());
  }
}

// Moves the live entries to the front in order, cuts the vectors to them,
// rebuilds the table at the size the growth rule gives for them and moves
// every iterator of the collection to the entry it would visit next.
void compact(Heap& heap, Object collection, KeyedEntries e) {
  // Old positions of the kept entries, ascending because the scan runs forward; the binary search
  // in move_iterators depends on that order.
  MeterVec<std::uint32_t> live;
  live.reserve_exact(e.table.count());
  std::size_t n = e.keys.size();
  for (std::size_t p = 0; p < n; ++p) {
    if (e.keys[p].is_empty()) continue;
    // The destination is never past p, so a forward copy cannot overwrite an entry that is still
    // to be read.
    std::size_t to = live.size();
    live.push_back(static_cast<std::uint32_t>(p));
    e.keys[to] = e.keys[p];
    if (e.values != nullptr) (*e.values)[to] = (*e.values)[p];
  }
  e.keys.truncate(live.size());
  e.keys.shrink_to(2 * live.size());
  if (e.values != nullptr) {
    e.values->truncate(live.size());
    e.values->shrink_to(2 * live.size());
  }
  // The old slots name positions from before the move, so the table is set up anew and filled from
  // the keys. The flag has to be raised, since rebuild_if_flagged does nothing without it.
  e.table.with_capacity(keyed_table_groups_for(live.size()));
  e.needs_rehash = 1;
  rebuild_if_flagged(heap, e);
  if (collection.tag() == Tag::Map) {
    move_iterators(heap.map_iterators, collection, live);
  } else {
    move_iterators(heap.set_iterators, collection, live);
  }
}

// Any tag but Map is taken for a Set, so callers must pass one of the two.
KeyedEntries entries_of(Heap& heap, Object collection) {
  return collection.tag() == Tag::Map ? map_entries(heap, collection) : set_entries(heap, collection);
}

}  // namespace

KeyedEntries map_entries(Heap& heap, Object map) {
  MapRecordRef r = heap.get(BaseIndex<MapRecord>::from_raw(map.handle()));
  return KeyedEntries{r.index, r.keys, &r.values, r.needs_rehash};
}

// A Set's value vector plays the part of the keys; the null values pointer makes the shared code
// skip the second vector.
KeyedEntries set_entries(Heap& heap, Object set) {
  SetRecordRef r = heap.get(BaseIndex<SetRecord>::from_raw(set.handle()));
  return KeyedEntries{r.map_data, r.values, nullptr, r.needs_rehash};
}

std::optional<std::uint32_t> keyed_entries_find(Heap& heap, KeyedEntries e, Value key) {
  rebuild_if_flagged(heap, e);
  // A table without groups has nothing to probe, so the key is absent.
  if (e.table.group_count() == 0) return std::nullopt;
  auto slot = keyed_table_find(heap, e.table, e.keys, keyed_value_hash(heap, key), key);
  if (!slot) return std::nullopt;
  return e.table.slot_at(*slot).position;
}

void keyed_entries_append(Heap& heap, Object collection, Value key, Value value) {
  KeyedEntries e = entries_of(heap, collection);
  std::uint64_t p = e.keys.size();
  // With 1500 positions, 750 live entries compact and 751 do not.
  if (p >= kCompactFrom && e.table.count() <= p / 2) {
    compact(heap, collection, e);
    // Compaction shortened the vectors, so the append position is read again; the old one would
    // point past the end.
    p = e.keys.size();
  }
  if (p >= 0xFFFFFFFFull) engine_fatal("assertion failed: a keyed entry position beyond 32 bits");
  rebuild_if_flagged(heap, e);
  if (e.table.growth_left() == 0) keyed_table_grow(heap, e.table, e.keys, 1);
  // p is the length before the push, so the slot names the place the key takes on the next line.
  keyed_table_insert(e.table, keyed_value_hash(heap, key), static_cast<std::uint32_t>(p));
  e.keys.push_back(key);
  if (e.values != nullptr) e.values->push_back(value);
}

bool keyed_entries_delete(Heap& heap, KeyedEntries e, Value key) {
  rebuild_if_flagged(heap, e);
  if (e.table.group_count() == 0) return false;
  auto slot = keyed_table_find(heap, e.table, e.keys, keyed_value_hash(heap, key), key);
  if (!slot) return false;
  // Read before the erase, while the slot still holds the position.
  std::uint32_t p = e.table.slot_at(*slot).position;
  keyed_table_erase(e.table, *slot);
  // The hole keeps later entries at their positions, so neither their table slots nor the
  // iterators need a change.
  e.keys[p] = Value();
  if (e.values != nullptr) (*e.values)[p] = Value();
  return true;
}

void keyed_entries_clear(KeyedEntries e) {
  keyed_table_clear(e.table);
  // Because the length stays, entries added after a clear land beyond each iterator's index and
  // are still visited. The holes remain until a later append compacts them.
  for (Value& k : e.keys) k = Value();
  if (e.values != nullptr) {
    for (Value& v : *e.values) v = Value();
  }
}

void keyed_entries_reserve(Heap& heap, KeyedEntries e, std::uint64_t n) {
  rebuild_if_flagged(heap, e);
  e.keys.reserve_for(e.keys.size() + n);
  if (e.values != nullptr) e.values->reserve_for(e.values->size() + n);
  // The table grows only when its free room is short of n.
  if (e.table.growth_left() < n) keyed_table_grow(heap, e.table, e.keys, n);
}

namespace {

// Skips holes and stores the index after the entry found. At the end next_index is left alone, so
// a later call would still find entries appended in the meantime.
template <class IteratorRecord>
std::optional<KeyedWalkStep> walk_next(Heap& heap, IteratorRecord& w) {
  KeyedEntries e = entries_of(heap, w.collection);
  std::uint64_t i = w.next_index;
  while (i < e.keys.size() && e.keys[i].is_empty()) ++i;
  if (i >= e.keys.size()) return std::nullopt;
  w.next_index = i + 1;
  return KeyedWalkStep{w.collection, static_cast<std::uint32_t>(i)};
}

}  // namespace

std::optional<KeyedWalkStep> keyed_walk_next(Heap& heap, Object walk) {
  if (walk.tag() == Tag::MapIterator) return walk_next(heap, heap.get(BaseIndex<MapIteratorRecord>::from_raw(walk.handle())));
  return walk_next(heap, heap.get(BaseIndex<SetIteratorRecord>::from_raw(walk.handle())));
}

Object heap_create_empty_map(Heap& heap) { return heap_create_map(heap, MapRecord{}); }

// An absent key and a key holding undefined give the same answer; map_has_key tells them apart.
Value map_get_entry_value(Heap& heap, Object map, Value key) {
  KeyedEntries e = map_entries(heap, map);
  auto p = keyed_entries_find(heap, e, keyed_key_normalise(key));
  return p ? (*e.values)[*p] : Value::undefined();
}

bool map_has_key(Heap& heap, Object map, Value key) {
  return keyed_entries_find(heap, map_entries(heap, map), keyed_key_normalise(key)).has_value();
}

void map_set_key(Heap& heap, Object map, Value key, Value value) {
  // Normalised once for both paths, because neither find nor append does it.
  key = keyed_key_normalise(key);
  heap.external_bytes += 24;
  KeyedEntries e = map_entries(heap, map);
  // A present key is overwritten in place and so keeps its spot in the insertion order.
  if (auto p = keyed_entries_find(heap, e, key)) {
    (*e.values)[*p] = value;
    return;
  }
  keyed_entries_append(heap, map, key, value);
}

bool map_delete_key(Heap& heap, Object map, Value key) {
  return keyed_entries_delete(heap, map_entries(heap, map), keyed_key_normalise(key));
}

void map_clear(Heap& heap, Object map) { keyed_entries_clear(map_entries(heap, map)); }

// The table counts live entries, whereas the vector length would include holes.
std::uint32_t map_size(Heap& heap, Object map) { return map_entries(heap, map).table.count(); }

}  // namespace kelvo
