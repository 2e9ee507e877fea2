// The global object property a cached global site names (descriptor mode
// 0xFFFC): found through the heap's global binding memo, checked against
// the running realm and the global object's shape word. The site
// instructions and the interpreter loop's inline hits share it.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

inline constexpr std::uint32_t kSiteModeGlobalProperty = 0xFFFC;

struct GlobalSlot {
  ElementArrayClass cls;
  std::uint32_t values;  // the global object's values array
  std::uint32_t slot;
  std::uint32_t environment;  // the memo's global environment
};

// The slot a 0xFFFC descriptor names (id in bits 0-31, slot in bits 48-62):
// the memo must be valid, carry the descriptor's id, serve the running
// realm, and the object must still have the recorded shape. The shape word
// and the memo together stand for the key at the slot: the object model
// empties the memo whenever a private shape's keys move or lose one, and a
// shared shape's keys never change.
[[gnu::always_inline]] inline std::optional<GlobalSlot> global_site_slot(Agent& agent, std::uint64_t d) {
  Heap& heap = agent.heap;
  const Heap::GlobalBindingMemo& m = heap.global_binding_memo;
  if (m.values_class == kNoElementArrayClass || m.id != static_cast<std::uint32_t>(d)) return std::nullopt;
  const std::size_t contexts = agent.execution_contexts.size();
  if (contexts == 0) return std::nullopt;
  if (!m.any_realm && m.realm != agent.execution_contexts[contexts - 1].realm.raw()) return std::nullopt;
  if (m.object.tag() != Tag::Object) return std::nullopt;
  const ObjectRecord& r = heap.get_inlined(BaseIndex<ObjectRecord>::from_raw(m.object.handle()));
  if (r.shape.bits() != m.shape.bits()) return std::nullopt;
  return GlobalSlot{static_cast<ElementArrayClass>(m.values_class), r.values,
                    static_cast<std::uint32_t>((d >> 48) & 0x7FFF), m.environment};
}

// The data property's value a site descriptor names when it is a valid
// 0xFFFC descriptor; the empty value otherwise (another mode, a miss, an
// accessor).
[[gnu::always_inline]] inline Value global_site_cached_value(Agent& agent, std::uint64_t d) {
  if (((d >> 32) & 0xFFFF) != kSiteModeGlobalProperty) return Value();
  std::optional<GlobalSlot> g = global_site_slot(agent, d);
  if (!g) return Value();
  return elements_try_get(agent.heap.elements, g->cls, g->values, g->slot);
}

// Overwrites the plain-writable data property a valid 0xFFFC descriptor
// names; false (nothing written) for another mode, a miss, and a property
// the element store refuses.
[[gnu::always_inline]] inline bool global_site_cached_store(Agent& agent, std::uint64_t d, Value v) {
  if (((d >> 32) & 0xFFFF) != kSiteModeGlobalProperty) return false;
  std::optional<GlobalSlot> g = global_site_slot(agent, d);
  return g && elements_try_store(agent.heap.elements, g->cls, g->values, g->slot, v);
}

}  // namespace kelvo
