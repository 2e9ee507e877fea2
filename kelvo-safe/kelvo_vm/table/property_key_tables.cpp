/*
 * Property keys are hashed here in two ways: SipHash over a key's contents for the sets and cache
 * ids, and one folded multiplication of the encoded key for the key-to-value tables. The members
 * pair a hash with a key comparison and leave probing and growth to the engine table. The position
 * functions keep an index per key array on top of the folded kind: a look-up extends it on demand,
 * a removal adjusts or drops it, and both read stored values through the same sorted list of
 * removed values.
 */
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kelvo {

std::uint64_t property_key_sip_hash(Heap& heap, PropertyKey key) {
  // Integers and heap strings put in eight bytes, symbols nine and private names five, so 16 is
  // enough; small strings go through their own buffer.
  char buf[16];
  std::size_t n = 0;
  auto put64 = [&](std::uint64_t v) {
    std::memcpy(buf + n, &v, 8);
    n += 8;
  };
  switch (key.tag_byte()) {
    case 8:
      put64(static_cast<std::uint64_t>(key.integer_value()));
      break;
    case 4:
      // Always the raw text hash (cached, or computed), so that one string
      // hashes alike whether its record has cached it or not.
      put64(heap.record_raw_hash(heap.string_record(key.handle())));
      break;
    case 5: {
      SmallString s = key.as_value().small_string_value();
      std::string bytes(s.text());
      bytes.push_back(static_cast<char>(0xFE));
      return siphash13(heap.sip_k0, heap.sip_k1, bytes);
    }
    case 6:
      buf[n++] = 6;
      put64(heap.get(BaseIndex<SymbolHeapData>::from_raw(key.handle())).id);
      break;
    default: {
      buf[n++] = static_cast<char>(PropertyKey::kPrivateNameTag);
      std::uint32_t h = key.handle();
      std::memcpy(buf + n, &h, 4);
      n += 4;
    }
  }
  return siphash13(heap.sip_k0, heap.sip_k1, std::string_view(buf, n));
}

void PropertyKeySet::erase(Heap& heap, PropertyKey key) {
  if (auto pos = table_.find(property_key_sip_hash(heap, key), [key](PropertyKey k) { return k == key; })) {
    table_.erase(*pos);
  }
}

std::uint64_t property_key_fold_hash(const KeyedHasher& hasher, PropertyKey key) {
  std::uint64_t tag = key.tag_byte();
  std::uint64_t e;
  if (tag == 4 || tag == 6) {
    // The tag takes the top byte and the handle less one the bits below: heap string handle 1
    // gives 0x0400000000000000. The hash follows the handle, so a moved key no longer hashes to
    // its slot.
    e = (key.handle() - 1u) | (tag << 56);
  } else if (tag == PropertyKey::kPrivateNameTag) {
    e = key.handle() | (tag << 56);
  } else {
    e = ((key.bits() >> 8) & 0xFFFFFFFFFFFFFFull) | (tag << 56);
  }
  return fold_multiply(e ^ hasher.seed, hasher.multiplier);
}

bool PropertyKeySet::contains(Heap& heap, PropertyKey key) const {
  return table_.find(property_key_sip_hash(heap, key), [key](PropertyKey k) { return k == key; }).has_value();
}

void PropertyKeySet::insert(Heap& heap, PropertyKey key) {
  std::uint64_t h = property_key_sip_hash(heap, key);
  // The growing insert does not look for an equal key, so the check must come first; the hash is
  // computed once for both.
  if (table_.find(h, [key](PropertyKey k) { return k == key; })) return;
  table_.insert_growing(h, key, [&heap](PropertyKey k) { return property_key_sip_hash(heap, k); });
}

std::optional<std::uint32_t> PropertyKeyTable::find(const KeyedHasher& hasher, PropertyKey key) const {
  auto pos = table_.find(property_key_fold_hash(hasher, key), [key](const KeyValueSlot& s) { return s.key == key; });
  if (!pos) return std::nullopt;
  return table_.slot_at(*pos).value;
}

void PropertyKeyTable::insert(const KeyedHasher& hasher, PropertyKey key, std::uint32_t value) {
  // Growth hashes the old slots again with this hasher, so a table needs the same one in every
  // call.
  table_.insert_growing(property_key_fold_hash(hasher, key), KeyValueSlot{key, value},
                        [&hasher](const KeyValueSlot& s) { return property_key_fold_hash(hasher, s.key); });
}

std::optional<std::uint32_t> PropertyKeyTable::erase(const KeyedHasher& hasher, PropertyKey key) {
  auto pos = table_.find(property_key_fold_hash(hasher, key), [key](const KeyValueSlot& s) { return s.key == key; });
  if (!pos) return std::nullopt;
  // Read before the erase, which gives the slot up.
  std::uint32_t value = table_.slot_at(*pos).value;
  table_.erase(*pos);
  return value;
}

std::uint32_t PropertyKeyCacheIds::find(Heap& heap, PropertyKey key) const {
  auto pos = table_.find(property_key_sip_hash(heap, key), [key](const KeyValueSlot& s) { return s.key == key; });
  return pos ? table_.slot_at(*pos).value : 0;
}

std::optional<PropertyKey> PropertyKeyCacheIds::key_of(std::uint32_t cache_id) const {
  std::optional<PropertyKey> found;
  table_.for_each_live([&](const KeyValueSlot& s) {
    // The scan does not stop at a match, so the last entry visited wins if two share an id.
    if (s.value == cache_id) found = s.key;
  });
  return found;
}

void PropertyKeyCacheIds::insert(Heap& heap, PropertyKey key, std::uint32_t cache_id) {
  table_.insert_growing(property_key_sip_hash(heap, key), KeyValueSlot{key, cache_id},
                        [&heap](const KeyValueSlot& s) { return property_key_sip_hash(heap, s.key); });
}

namespace {

// The position a stored value stands for.
std::uint32_t position_of_stored(const PositionIndexEntry& entry, std::uint32_t stored) {
  // The bound counts the removed values strictly below the stored one: with 2 and 5 removed, a
  // stored 7 stands for 5 and a stored 4 for 3.
  const auto below = std::lower_bound(entry.removed.begin(), entry.removed.end(), stored);
  return stored - static_cast<std::uint32_t>(below - entry.removed.begin());
}

// Stores every entry's position as its value again and forgets the removed
// values.
void renumber(PositionIndexEntry& entry) {
  // Must run before the clear, since each position is worked out from the removed values. Keys
  // stay as they are, so no slot has to move.
  entry.table.for_each_live_mut([&entry](KeyValueSlot& s) { s.value = position_of_stored(entry, s.value); });
  entry.removed.clear();
}

}  // namespace

void key_array_remove_position(Heap& heap, PositionIndexCache& cache, std::uint64_t array_identity, PropertyKey key,
                               std::uint32_t position, std::uint32_t count) {
  auto it = cache.entries.find(array_identity);
  if (it == cache.entries.end()) return;
  PositionIndexEntry& entry = it->second;
  if (cache.borrowed || entry.indexed_length > count) {
    // Goes through the cache's own erase so that its remembered last entry is forgotten too. The
    // entry reference is dead after this, hence the immediate return.
    cache.erase(array_identity);
    return;
  }
  // Keys past the indexed prefix were never stored; a later look-up indexes them where they then
  // stand.
  if (position >= entry.indexed_length) return;
  // An index that does not hold the key at that position is dropped (the
  // next look-up builds it again).
  std::optional<std::uint32_t> stored = entry.table.erase(heap.position_index_hasher, key);
  if (!stored || position_of_stored(entry, *stored) != position) {
    cache.erase(array_identity);
    return;
  }
  // Say a, b, c, d store 0 to 3. Taking out b records 1, so c's 2 reads as position 1; taking out
  // c then records 2, and d's 3 reads as 1. The next key indexed, at position 2, is stored as 4.
  entry.removed.insert(std::lower_bound(entry.removed.begin(), entry.removed.end(), *stored), *stored);
  --entry.indexed_length;
  // With 1600 keys indexed the 101st removed value triggers the renumbering; with 512 or fewer it
  // is the 33rd.
  if (entry.removed.size() > std::max<std::size_t>(32, entry.indexed_length / 16)) renumber(entry);
}

std::optional<std::uint32_t> key_array_find_position(Heap& heap, PositionIndexCache& cache, std::uint64_t array_identity,
                                                     std::span<const PropertyKey> keys, std::uint32_t count,
                                                     PropertyKey key) {
  // Short arrays are scanned and leave the cache untouched, even when an index from a longer time
  // exists.
  if (count < 32) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (keys[i] == key) return i;
    }
    return std::nullopt;
  }
  if (cache.borrowed) engine_fatal("already borrowed: BorrowMutError");
  cache.borrowed = true;
  PositionIndexEntry& entry = cache.entry_for(array_identity);
  const KeyedHasher& hasher = heap.position_index_hasher;
  const auto shift = static_cast<std::uint32_t>(entry.removed.size());
  // Only keys added since the last look-up are indexed. A repeated key keeps its first position,
  // as in the scan above, and is never inserted twice.
  for (std::uint32_t i = entry.indexed_length; i < count; ++i) {
    if (!entry.table.find(hasher, keys[i])) entry.table.insert(hasher, keys[i], i + shift);
  }
  if (count > entry.indexed_length) entry.indexed_length = count;
  std::optional<std::uint32_t> found = entry.table.find(hasher, key);
  if (found && shift != 0) found = position_of_stored(entry, *found);
  cache.borrowed = false;
  // The index may cover more keys than the caller's count, so a position at or past the count is
  // answered as absent.
  if (found && *found < count) return found;
  return std::nullopt;
}

}  // namespace kelvo
