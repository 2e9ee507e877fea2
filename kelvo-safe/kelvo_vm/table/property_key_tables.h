// Engine tables keyed by property keys.
//
// - `PropertyKeySet` (declared in property_key_table.h): a set of keys
//   hashed by SipHash-1-3 over the key's contents. A symbol key hashes its
//   record's permanent id, not its handle, so that the collector can rewrite
//   keys in place without a rehash.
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

// Position of `key` among the first `count` keys of a key array (identity:
// class byte in the top 8 bits, array index - 1 below).
// The index of a key array of `count` keys whose key at `position` is
// taken out (the later keys move down by one) follows in place.
void key_array_remove_position(Heap& heap, PositionIndexCache& cache, std::uint64_t array_identity, PropertyKey key,
                               std::uint32_t position, std::uint32_t count);

std::optional<std::uint32_t> key_array_find_position(Heap& heap, PositionIndexCache& cache, std::uint64_t array_identity,
                                                     std::span<const PropertyKey> keys, std::uint32_t count,
                                                     PropertyKey key);

}  // namespace kelvo
