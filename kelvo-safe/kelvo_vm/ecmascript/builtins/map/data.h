// Map records and the entry operations Map and Set share: lookup with the
// rebuild of a flagged table, insertion, deletion, clearing and the
// compaction of the entry vectors.
//
// Entries live in insertion order in the key vector (a Set's value vector)
// and, for a Map, the parallel value vector; a deleted entry leaves an empty
// word. When an append would go past position 1024 while at most half the
// words are live, the live entries move to the front first and every
// iterator over the collection is moved to the same entry, so that a
// collection used as a queue or a cache does not grow without bound.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// The columns of one Map or Set. `values` is null for a Set.
struct KeyedEntries {
  KeyedTable& table;
  MeterVec<Value>& keys;
  MeterVec<Value>* values;
  std::uint8_t& needs_rehash;
};

KeyedEntries map_entries(Heap& heap, Object map);
KeyedEntries set_entries(Heap& heap, Object set);

// The position of a normalised key, after rebuilding a flagged table.
std::optional<std::uint32_t> keyed_entries_find(Heap& heap, KeyedEntries e, Value key);
// Appends a key known to be absent (and its value for a Map), compacting
// first when the vectors are mostly holes. `collection` is the Map or Set,
// whose iterators follow the compaction.
void keyed_entries_append(Heap& heap, Object collection, Value key, Value value);
// Removes a normalised key: whether it was present.
bool keyed_entries_delete(Heap& heap, KeyedEntries e, Value key);
// Empties every entry; the vectors keep their length and the table its groups.
void keyed_entries_clear(KeyedEntries e);
// Reserves room for `n` more entries in the vectors and the table.
void keyed_entries_reserve(Heap& heap, KeyedEntries e, std::uint64_t n);

// A forEach walk: an iterator record over the collection (Map or Set
// iterator), so that a compaction during a callback moves it with the
// entries. Answers the collection and the next live position, advancing
// past it; none at the end.
struct KeyedWalkStep {
  Object collection;
  std::uint32_t position = 0;
};
std::optional<KeyedWalkStep> keyed_walk_next(Heap& heap, Object walk);

// A Map with an empty table and vectors (96 bytes counted).
Object heap_create_empty_map(Heap& heap);

// Map operations over normalised or raw keys (they normalise).
Value map_get_entry_value(Heap& heap, Object map, Value key);
bool map_has_key(Heap& heap, Object map, Value key);
// Replaces the value of a present key, else appends; 24 outside-record
// bytes are counted either way.
void map_set_key(Heap& heap, Object map, Value key, Value value);
bool map_delete_key(Heap& heap, Object map, Value key);
void map_clear(Heap& heap, Object map);
std::uint32_t map_size(Heap& heap, Object map);

}  // namespace kelvo
