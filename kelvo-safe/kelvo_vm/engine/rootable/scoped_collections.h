// The agent's stack of rooted collections.
//
// An operation that gathers an unbounded number of values or keys hands the
// whole collection to this stack and keeps a 32-bit position; the collector
// marks and rewrites the values and keys where they lie. The pushing
// operation takes the collection back on every exit path.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <variant>

#include "kelvo-safe/kelvo_vm/engine/rootable/borrow_flag.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/keyed_table.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

class Agent;

// Arguments of a builtin call: the values from `cursor` on are still live.
struct ScopedArgumentsList {
  MeterVec<Value> values;
  std::uint32_t cursor = 0;
};

// Groups of Map.groupBy / Object.groupBy: keys, one value vector per key, the
// table of group positions by key hash, which hash its lookups use, and
// whether the table must be rebuilt under that hash before the next lookup
// (the collector raises it when an object key moved).
struct KeyedGroups {
  static constexpr std::uint8_t kValueHash = 0;
  static constexpr std::uint8_t kPropertyKeyHash = 1;
  MeterVec<Value> keys;
  MeterVec<MeterVec<Value>> groups;
  KeyedTable table;
  std::uint8_t hash_kind = kValueHash;
  std::uint8_t needs_rehash = 0;
};

enum class ScopedCollectionKind : std::uint8_t {
  Empty = 0, ArgumentsList = 1, ValueVector = 2, KeyVector = 3, KeySet = 4, KeyedGroups = 5,
};

// One entry: the variant index is the kind.
using ScopedCollection = std::variant<std::monostate, ScopedArgumentsList, MeterVec<Value>, MeterVec<PropertyKey>,
                                      PropertyKeySet, std::unique_ptr<KeyedGroups>>;

inline ScopedCollectionKind scoped_collection_kind(const ScopedCollection& c) {
  return static_cast<ScopedCollectionKind>(c.index());
}

class ScopedCollections {
 public:
  BorrowFlag flag;

  std::size_t height() const { return entries_.size(); }
  // The height in bytes (entries times the entry size), as inline frames
  // save it: the entry count of the byte length would cost a division by
  // the entry size on every call.
  std::uint64_t bytes() const {
    return static_cast<std::uint64_t>(reinterpret_cast<const char*>(std::to_address(entries_.end())) -
                                      reinterpret_cast<const char*>(entries_.data()));
  }
  bool above_bytes(std::uint64_t b) const { return bytes() > b; }
  std::uint64_t noted_bytes() {
    SharedBorrow sb(flag);
    return bytes();
  }
  // cut_to the height of a byte length `bytes()` gave.
  void cut_to_bytes(std::uint64_t b) { cut_to(static_cast<std::size_t>(b / sizeof(ScopedCollection))); }
  std::size_t capacity() const { return entries_.capacity(); }
  std::size_t noted_height() {
    SharedBorrow b(flag);
    return entries_.size();
  }
  std::uint32_t push(ScopedCollection entry);
  // Moves the entry out and empties the slot (trimming at the top). The
  // caller checks the kind.
  ScopedCollection take(std::uint32_t position);
  // The entry of a value-vector operation: position and kind checked.
  MeterVec<Value>& value_vector_at(std::uint32_t position);
  void cut_to(std::size_t height);
  const ScopedCollection& at(std::size_t i) const { return entries_[i]; }
  ScopedCollection& at_mut(std::size_t i) { return entries_[i]; }

 private:
  MeterVec<ScopedCollection> entries_;
};

// Pushes (each answers the position).
std::uint32_t scoped_collection_push(Agent& agent, MeterVec<Value> values);
std::uint32_t scoped_root_property_key(Agent& agent, MeterVec<PropertyKey> keys);
std::uint32_t scoped_collection_push_key_set(Agent& agent, PropertyKeySet keys);
std::uint32_t scoped_collection_push_keyed_groups(Agent& agent, std::unique_ptr<KeyedGroups> groups);
std::uint32_t scoped_collection_push_arguments(Agent& agent, MeterVec<Value> values);
// Takes (a different kind is "internal error: entered unreachable code").
MeterVec<Value> scoped_collection_take(Agent& agent, std::uint32_t position);
MeterVec<PropertyKey> scoped_collection_take_key_vector(Agent& agent, std::uint32_t position);
PropertyKeySet scoped_collection_take_key_set(Agent& agent, std::uint32_t position);
std::unique_ptr<KeyedGroups> scoped_collection_take_keyed_groups(Agent& agent, std::uint32_t position);
MeterVec<Value> scoped_collection_take_arguments(Agent& agent, std::uint32_t position);
// The next argument of a kind-1 entry (undefined past the end).
Value scoped_arguments_next(Agent& agent, std::uint32_t position);

// Value vectors (kind 2).
void value_vec_push(Agent& agent, std::uint32_t position, Value v);
void value_vec_pop(Agent& agent, std::uint32_t position);
std::optional<Value> value_vec_last(Agent& agent, std::uint32_t position);
std::uint32_t value_vec_len(Agent& agent, std::uint32_t position);
std::optional<Value> value_vec_get(Agent& agent, std::uint32_t position, std::uint32_t index);
// A cursor over a value vector; `end` is the length when it was made.
struct ValueVecIter {
  std::uint32_t position;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
  // The next value, or none at the end (or when the vector has shrunk).
  std::optional<Value> advance(Agent& agent);
};
ValueVecIter value_vec_iter(Agent& agent, std::uint32_t position);

}  // namespace kelvo
