// Key lists that outlive a collection, and the plain key set.
//
// An operation that lists keys and then runs user code keeps them in a
// rooted key vector (kind 3 of the agent's rooted collections) or a rooted
// key set (kind 4); the collector marks and rewrites the heap-string and
// symbol keys in place. Where nothing can collect in between, an owned key
// vector and a plain key set serve instead.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

using KeyVector = MeterVec<PropertyKey>;

// One key of a rooted key vector.
struct ScopedPropertyKey {
  std::uint32_t position = 0;
  std::uint32_t index = 0;
};

// Keys from `next` up to `end`, the vector's length when the cursor was made.
struct KeyCursor {
  std::uint32_t next = 0;
  std::uint32_t end = 0;
  std::uint32_t position = 0;
};

// A position that names no key vector is "internal error: entered
// unreachable code".
void scoped_key_vec_push(Agent& agent, std::uint32_t position, PropertyKey key);
std::uint32_t scoped_key_vec_len(Agent& agent, std::uint32_t position);
bool scoped_key_vec_is_empty(Agent& agent, std::uint32_t position);
// "ScopedPropertyKey read after its collection was dropped" when the entry
// is gone, is no key vector or is shorter than the index.
PropertyKey scoped_key_vec_get(Agent& agent, std::uint32_t position, std::uint32_t index);
inline PropertyKey scoped_property_key_read(Agent& agent, ScopedPropertyKey k) {
  return scoped_key_vec_get(agent, k.position, k.index);
}
KeyCursor scoped_key_vec_iter(Agent& agent, std::uint32_t position);
// The keys of the cursor's range in a new owned vector.
KeyVector scoped_key_vec_collect(Agent& agent, const KeyCursor& cursor);
inline KeyVector scoped_key_vec_take(Agent& agent, std::uint32_t position) {
  return scoped_collection_take_key_vector(agent, position);
}

// The rooted key set: a position that names no key set is "internal error:
// entered unreachable code".
void scoped_key_set_insert(Agent& agent, std::uint32_t position, PropertyKey key);
bool scoped_key_set_contains(Agent& agent, std::uint32_t position, PropertyKey key);

// The identity of a key word: tag and handle for heap keys, tag and payload
// for inline ones (equal texts are equal words, heap strings being interned).
std::uint64_t property_key_identity(PropertyKey key);

// A key set that lives within one call, with fresh per-thread seeds.
class PlainKeySet {
 public:
  PlainKeySet();
  explicit PlainKeySet(std::size_t capacity);
  explicit PlainKeySet(std::span<const PropertyKey> keys);
  // True when the key was new.
  bool insert(PropertyKey key) { return set_.insert(property_key_identity(key)).second; }
  bool contains(PropertyKey key) const { return set_.count(property_key_identity(key)) != 0; }
  // True when the key was present.
  bool remove(PropertyKey key) { return set_.erase(property_key_identity(key)) != 0; }
  bool empty() const { return set_.empty(); }

 private:
  struct SeededHash {
    std::uint64_t seed;
    std::size_t operator()(std::uint64_t x) const;
  };
  std::unordered_set<std::uint64_t, SeededHash> set_;
};

}  // namespace kelvo
