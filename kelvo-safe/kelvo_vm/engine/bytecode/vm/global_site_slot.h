// The global object property a cached global site names (descriptor mode
// 0xFFFC): found through the heap's global binding memo, checked against
// the running realm and the global object's record. The site instructions
// and the interpreter loop's inline hits share it.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

inline constexpr std::uint32_t kSiteModeGlobalProperty = 0xFFFC;
// The descriptor bits the memo's site key stands for: position and mode.
inline constexpr std::uint64_t kSiteKeyMask = 0xFFFF'FFFF'FFFFull;

constexpr std::uint64_t global_site_key(std::uint32_t id) {
  return (std::uint64_t{kSiteModeGlobalProperty} << 32) | id;
}

// What a miss answers: a constant empty slot (both users test for empty
// before they use a slot), so a miss needs no test of its own.
inline constexpr Value kGlobalSiteNoSlot{};

// The slot of the value a 0xFFFC descriptor (id in bits 0-31, slot in bits
// 48-62) names, or the constant empty slot: the descriptor must carry the
// valid memo's key (one compare covers the mode, the id and validity), the
// memo must serve the running realm, and the global object's record must
// still hold the recorded shape and values array (one 64-bit compare). The
// shape word and the memo together stand for the key at the slot: the
// object model empties the memo whenever a private shape's keys move or
// lose one, and a shared shape's keys never change. The record's slot needs
// no bound: object records move or shrink only at collections, each of
// which empties the memo. The value's slot lies inside the values array at
// the address the memo keeps: every move of the class's flat buffer empties
// the memo (`elements_values_flat_change`).
[[gnu::always_inline]] inline const Value* global_site_slot(Agent& agent, std::uint64_t d) {
  Heap& heap = agent.heap;
  const Heap::GlobalBindingMemo& m = heap.global_binding_memo;
  if ((d & kSiteKeyMask) != m.site_key) return &kGlobalSiteNoSlot;
  MeterVec<ExecutionContext>& contexts = agent.execution_contexts;
  if (contexts.empty()) [[unlikely]] return &kGlobalSiteNoSlot;
  if (contexts.back().realm.raw() != m.realm && !m.any_realm) return &kGlobalSiteNoSlot;
  static_assert(sizeof(ObjectRecord) == sizeof(std::uint64_t));
  std::uint64_t record;
  std::memcpy(&record, &heap.objects.data()[m.object_slot], sizeof record);
  if (record != m.record) return &kGlobalSiteNoSlot;
  return m.values_at + static_cast<std::uint32_t>((d >> 48) & 0x7FFF);
}

// The data property's value a site descriptor names when it is a valid
// 0xFFFC descriptor; the empty value otherwise (another mode, a miss, an
// accessor).
[[gnu::always_inline]] inline Value global_site_cached_value(Agent& agent, std::uint64_t d) {
  return *global_site_slot(agent, d);
}

// Overwrites the plain-writable data property a valid 0xFFFC descriptor
// names; false (nothing written) for another mode, a miss, and a property
// the element store refuses.
// The store into a slot `global_site_slot` found holding a value (a
// storage slot, never the constant miss): false (nothing written) for a
// property the element store refuses.
[[gnu::always_inline]] inline bool global_site_store_at(Agent& agent, std::uint64_t d, const Value* slot, Value v) {
  const Heap::GlobalBindingMemo& m = agent.heap.global_binding_memo;
  if (!elements_store_check(*m.storage, m.values, static_cast<std::uint32_t>((d >> 48) & 0x7FFF))) return false;
  *const_cast<Value*>(slot) = v;
  return true;
}
[[gnu::always_inline]] inline bool global_site_cached_store(Agent& agent, std::uint64_t d, Value v) {
  const Value* slot = global_site_slot(agent, d);
  return !slot->is_empty() && global_site_store_at(agent, d, slot, v);
}

}  // namespace kelvo
