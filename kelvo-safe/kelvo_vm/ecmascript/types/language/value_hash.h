// Keys of Map, Set and Map.groupBy: normalisation, the key hash and
// SameValueZero over key words.
//
// The hash is SipHash-1-3 under the heap's keys over a short byte encoding
// of the key. Strings, numbers and BigInts hash by content; objects hash by
// kind and handle, so a moved object key needs its table rebuilt; symbols
// hash by their permanent id, so a moved symbol does not. A heap string
// always contributes its raw text hash, whether its record has cached it
// or not.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Heap;

// A floating zero of either sign becomes the Integer 0 word; every other
// key is already in its one canonical form.
inline Value keyed_key_normalise(Value v) {
  if (v.tag() == Tag::SmallF64 && (v.bits() & 0x7FFFFFFFFFFFFF00ull) == 0) return Value::integer(0);
  return v;
}

// The bytes a key contributes to its hash.
struct KeyedHashState {
  std::string bytes;
};
void keyed_value_hash_write(Value key, const Heap& heap, KeyedHashState& state);
// The finished hash of one normalised key.
std::uint64_t keyed_value_hash(const Heap& heap, Value key);

// SameValueZero of two normalised keys: word first, then content for heap
// strings, numbers and BigInts.
bool keyed_value_equal(const Heap& heap, Value a, Value b);
// Two string words (heap or inline) by text.
bool keyed_string_equal(const Heap& heap, Value a, Value b);

}  // namespace kelvo
