/*
 * Finds and stores entry positions by key, for entry lists that hold the keys themselves. A lookup
 * hashes the key, then compares candidates against the entry list, so the table and list must stay
 * in step. Whatever keyed_same_value calls equal should hash alike under one hasher state.
 */
#include "kelvo-safe/kelvo_vm/heap/keyed_positions.h"

#include <bit>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

double number_of(const Heap& heap, Value v) {
  if (v.tag() == Tag::Number) return heap.get(BaseIndex<NumberHeapData>::from_raw(v.handle())).value;
  return 0;
}

}  // namespace

std::uint64_t keyed_value_hash(const Heap& heap, const KeyedHasher& hasher, Value v) {
  switch (v.tag()) {
    case Tag::String:
      return hasher.feed_u64(hasher.seed, heap.record_raw_hash(heap.get(BaseIndex<StringRecord>::from_raw(v.handle()))));
    case Tag::Number: {
      double d = number_of(heap, v);
      if (d == 0) d = 0;  // -0 and +0 are one key
      return hasher.feed_u64(hasher.seed ^ 7, std::bit_cast<std::uint64_t>(d));
    }
    case Tag::BigInt: {
      const numerus::SignedBigInt& b = heap.get(BaseIndex<BigIntHeapData>::from_raw(v.handle())).value;
      std::uint64_t h = hasher.feed_u64(hasher.seed ^ 10, b.magnitude.size());
      // Only the length and first word are hashed, so 5 and -5 collide; keyed_same_value tells
      // them apart.
      return hasher.feed_u64(h, b.magnitude.size() == 0 ? 0 : b.magnitude[0]);
    }
    default:
      return hasher.feed_u64(hasher.seed, v.bits());
  }
}

bool keyed_same_value(const Heap& heap, Value a, Value b) {
  if (a.bits() == b.bits()) return true;
  if (a.tag() != b.tag()) return false;
  if (a.tag() == Tag::Number) {
    double x = number_of(heap, a), y = number_of(heap, b);
    // The second test makes NaN equal to NaN, which == alone would deny.
    return x == y || (x != x && y != y);
  }
  if (a.tag() == Tag::BigInt) {
    return heap.get(BaseIndex<BigIntHeapData>::from_raw(a.handle())).value ==
           heap.get(BaseIndex<BigIntHeapData>::from_raw(b.handle())).value;
  }
  // Other tags match only by identical words, already ruled out above.
  return false;
}

std::optional<std::uint32_t> keyed_positions_find(const Heap& heap, const KeyedPositions& index,
                                                  const MeterVec<Value>& entries, Value key) {
  if (index.table.group_count() == 0) return std::nullopt;
  auto pos = index.table.find(keyed_value_hash(heap, index.hasher, key), [&](std::uint32_t p) {
    // The bound check keeps a position past the list's end from being read.
    return p - 1 < entries.size() && keyed_same_value(heap, entries[p - 1], key);
  });
  if (!pos) return std::nullopt;
  return index.table.slot_at(*pos) - 1;
}

void keyed_positions_insert(const Heap& heap, KeyedPositions& index, const MeterVec<Value>& entries,
                            std::uint32_t position) {
  // The hash state is drawn only while the table has no groups; changing it later would strand the
  // stored positions.
  if (index.table.group_count() == 0) index.hasher = KeyedHasher::fresh();
  auto hash_of = [&](std::uint32_t p) { return keyed_value_hash(heap, index.hasher, entries[p - 1]); };
  // The entry must already be in the list, as its hash is read from there. Position 0 is stored as
  // 1, since 0 marks a vacant slot.
  index.table.insert_growing(hash_of(position + 1), position + 1, hash_of);
}

void keyed_positions_rebuild(const Heap& heap, KeyedPositions& index, const MeterVec<Value>& entries) {
  index = KeyedPositions();
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    // Deleted entries are skipped but still counted: with the second of three deleted, slots 1 and
    // 3 are stored.
    if (entries[i].tag() != Tag::Empty) keyed_positions_insert(heap, index, entries, i);
  }
}

}  // namespace kelvo
