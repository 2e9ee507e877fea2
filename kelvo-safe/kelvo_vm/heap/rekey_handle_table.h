// Re-keying a hash table placed by handles after compaction moved them.
//
// Every entry keeps its place while its value is rewritten; the entries
// whose key changed (or that are dropped) are then taken out and put back
// under their new key in ascending order of old key. Compaction never
// raises a handle, so no entry is put onto a key that one still waiting
// holds. A table in which nothing moved is only rewritten in place.
//
// The rule gives, for a slot of the table:
//   std::uint64_t key(const Slot&)             its key word;
//   std::optional<std::uint64_t> rewrite(Slot&) rewrites the handles of its
//       value (never its key) and answers the new key, or none to drop it;
//   std::uint64_t hash(std::uint64_t key)      the table's hash of a key;
//   void set_key(Slot&, std::uint64_t key);
//   void collision(std::uint64_t key)          a new key already present
//       (no user of the procedure accepts one: it stops the program).
// Keys are ordered as words; a user whose keys carry a tag in the low bits
// and the handle above keeps each tag's handles in ascending order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

struct RekeyPending {
  std::uint64_t old_key = 0;
  std::optional<std::uint64_t> new_key;  // none: the entry is dropped
};

inline bool rekey_pending_before(const RekeyPending& a, const RekeyPending& b) {
  if (a.old_key != b.old_key) return a.old_key < b.old_key;
  // A drop sorts after every re-insertion of the same old key.
  if (!a.new_key || !b.new_key) return a.new_key.has_value() && !b.new_key.has_value();
  return *a.new_key < *b.new_key;
}

// Sorts the pending pairs: by insertion when there are few, else stably.
inline void rekey_sort_pending(MeterVec<RekeyPending>& pending) {
  if (pending.size() < 2) return;
  if (pending.size() >= 21) {
    std::stable_sort(pending.begin(), pending.end(), rekey_pending_before);
    return;
  }
  for (std::size_t i = 1; i < pending.size(); ++i) {
    RekeyPending item = pending[i];
    std::size_t j = i;
    for (; j > 0 && rekey_pending_before(item, pending[j - 1]); --j) pending[j] = pending[j - 1];
    pending[j] = item;
  }
}

template <class Traits, class Rule>
void rekey_handle_table(EngineTable<Traits>& table, Rule&& rule) {
  using Slot = typename Traits::Slot;
  MeterVec<RekeyPending> pending;
  table.for_each_live_mut([&](Slot& s) {
    std::uint64_t old_key = rule.key(s);
    std::optional<std::uint64_t> new_key = rule.rewrite(s);
    if (!new_key || *new_key != old_key) pending.push_back(RekeyPending{old_key, new_key});
  });
  rekey_sort_pending(pending);
  auto hash_of = [&](const Slot& s) { return rule.hash(rule.key(s)); };
  for (const RekeyPending& p : pending) {
    std::optional<std::uint32_t> pos =
        table.find(rule.hash(p.old_key), [&](const Slot& s) { return rule.key(s) == p.old_key; });
    if (!pos) engine_fatal("a re-keyed table lost an entry under its old key");
    Slot moved = table.slot_at(*pos);
    table.erase(*pos);
    if (!p.new_key) continue;
    if (table.find(rule.hash(*p.new_key), [&](const Slot& s) { return rule.key(s) == *p.new_key; })) {
      rule.collision(*p.new_key);
    }
    rule.set_key(moved, *p.new_key);
    table.insert_growing(rule.hash(*p.new_key), moved, hash_of);
  }
}

}  // namespace kelvo
