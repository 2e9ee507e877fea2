// The data of the weak collections: weak keys, the WeakMap entry table and
// the WeakSet member table.
//
// A weak key is an object (tags 12 and up) or a symbol, stored as its value
// word (tag in the low byte, the 1-based handle in the upper half); tag 5
// stands for no key. Both tables hash a key by its word, so a key whose
// record moved must leave and re-enter its table (the collector does this).
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

class WeakKey {
 public:
  static constexpr std::uint8_t kEmptyTag = 5;
  constexpr WeakKey() = default;
  static constexpr WeakKey empty() { return WeakKey(kEmptyTag); }
  static constexpr WeakKey from_bits(std::uint64_t bits) { return WeakKey(bits); }
  // Whether a value can be held weakly (an object or a symbol).
  static bool can_hold(Value v) {
    auto t = static_cast<std::uint8_t>(v.tag());
    return v.tag() == Tag::Symbol || (t >= 12 && tag_info(v.tag()).form == TagForm::Heap);
  }
  // The key of a value that `can_hold`; any other value is a fatal stop.
  static WeakKey of(Value v);
  constexpr bool is_empty() const { return (bits_ & 0xFF) == kEmptyTag; }
  // Vacant table slots hold word 0.
  constexpr bool is_vacant() const { return bits_ == 0; }
  Tag tag() const { return static_cast<Tag>(bits_ & 0xFF); }
  constexpr std::uint32_t handle() const { return static_cast<std::uint32_t>(bits_ >> 32); }
  Value value() const { return Value::from_bits(bits_); }
  constexpr std::uint64_t bits() const { return bits_; }
  // The same kind with another handle.
  constexpr WeakKey with_handle(std::uint32_t h) const { return WeakKey((bits_ & 0xFFFFFFFFull) | (std::uint64_t(h) << 32)); }
  friend constexpr bool operator==(WeakKey a, WeakKey b) { return a.bits_ == b.bits_; }

 private:
  constexpr explicit WeakKey(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 0;
};

struct WeakEntry {
  WeakKey key;
  Value value;
};
struct WeakEntryTraits {
  using Slot = WeakEntry;
  static constexpr Slot vacant() { return WeakEntry{}; }
  static constexpr bool is_vacant(const Slot& s) { return s.key.is_vacant(); }
};
using WeakEntryTable = EngineTable<WeakEntryTraits>;

struct WeakKeyTraits {
  using Slot = WeakKey;
  static constexpr Slot vacant() { return WeakKey(); }
  static constexpr bool is_vacant(const Slot& s) { return s.is_vacant(); }
};
using WeakKeySet = EngineTable<WeakKeyTraits>;

inline std::uint64_t weak_key_hash(const KeyedHasher& h, WeakKey k) { return h.feed_u64(h.seed, k.bits()); }

// --- Data-level operations (the builtins' methods build on these) -----------------

// A table's hash state is drawn when its first entry arrives.
void weak_table_seed(KeyedHasher& hasher);

// WeakMap entries: insert or replace, lookup, removal.
void weak_entries_set(WeakEntryTable& t, KeyedHasher& hasher, WeakKey key, Value value);
std::optional<Value> weak_entries_get(const WeakEntryTable& t, const KeyedHasher& hasher, WeakKey key);
bool weak_entries_delete(WeakEntryTable& t, const KeyedHasher& hasher, WeakKey key);

// WeakSet members.
void weak_members_add(WeakKeySet& t, KeyedHasher& hasher, WeakKey key);
bool weak_members_has(const WeakKeySet& t, const KeyedHasher& hasher, WeakKey key);
bool weak_members_delete(WeakKeySet& t, const KeyedHasher& hasher, WeakKey key);

}  // namespace kelvo
