// Property keys from values and texts, and the hashes of weak keys.
#pragma once

#include <optional>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// The Integer key of a canonical integer key text ("0", or "-"? [1-9][0-9]*
// within +-(2^53 - 1)), else no key (tag 9).
PropertyKey canonical_index_from_string(std::string_view text);
// The key of a primitive without allocating or running code; no key (tag 9)
// when the general ToPropertyKey path is needed.
PropertyKey value_to_property_key(Heap& heap, Value v);
// The key as a Value: strings and symbols unchanged, integers as decimal text.
Value property_key_into_value(Heap& heap, PropertyKey key);
// The key of a text that outlives the heap (kept by reference).
PropertyKey property_key_from_text(Heap& heap, std::string_view text);
// Hash of a weak key (symbol or object) under a table's keyed hasher.
std::uint64_t value_hash(const KeyedHasher& hasher, std::uint8_t kind, std::uint32_t payload);

}  // namespace kelvo
