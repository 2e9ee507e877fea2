// The heap-level operations of object shapes: pushing a shape with its
// transitions entry (and registering a prototype's root), appending a key to
// a shape in place, and finding a shape's child for a key.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// The shape a word names.
inline ObjectShape& heap_shape(Heap& heap, ShapeWord word) { return heap.get(word.handle()); }

// Appends a shape record with its transitions entry and charges 60 bytes; a
// shape with a prototype and key class Empty is registered as that
// prototype's root. Answers its handle.
BaseIndex<ObjectShape> heap_push_object_shape(Heap& heap, ObjectShape shape, ShapeWord parent);
// The registered root shape of a prototype, if any.
std::optional<ShapeWord> heap_find_proto_root_shape(Heap& heap, Object prototype);
// The root-shape map's hash of a prototype (by handle: the collector
// rebuilds the map after prototypes move).
std::uint64_t proto_root_shape_hash(const Heap& heap, Object prototype);
// Adds a key to a shape that may change in place: written into the shared
// key array when the slot is free of other keys, else into a copy.
AllocStatus shape_push_key_in_place(ShapeWord shape, Heap& heap, PropertyKey key);
// The child shape for the key (its word without flag), or none.
ShapeWord shape_find_transition(ShapeWord shape, Heap& heap, PropertyKey key);

// Whether a remembered chain still describes its objects (see Heap::ChainMemo).
inline bool chain_memo_holds(Heap& heap, const Heap::ChainMemo& m) {
  if (m.length == 0 || m.epoch != heap.collection_epoch || m.property_change_counter != heap.property_change_counter ||
      m.layout_change_counter != heap.layout_change_counter) {
    return false;
  }
  for (std::uint32_t i = 0; i < m.length; ++i) {
    const ShapeWord w = heap.get(BaseIndex<ObjectRecord>::from_raw(m.objects[i])).shape;
    if (w != m.shapes[i] || heap_shape(heap, w).key_count != m.key_counts[i]) return false;
  }
  return true;
}
// An empty chain taken at the heap's present counters.
inline Heap::ChainMemo chain_memo_begin(const Heap& heap) {
  Heap::ChainMemo m;
  m.epoch = heap.collection_epoch;
  m.property_change_counter = heap.property_change_counter;
  m.layout_change_counter = heap.layout_change_counter;
  return m;
}
// Appends a plain object (by handle) with its shape word and key count;
// false when the chain is full.
inline bool chain_memo_append(Heap& heap, Heap::ChainMemo& m, std::uint32_t object) {
  if (m.length == m.objects.size()) return false;
  const ShapeWord w = heap.get(BaseIndex<ObjectRecord>::from_raw(object)).shape;
  m.objects[m.length] = object;
  m.shapes[m.length] = w;
  m.key_counts[m.length] = heap_shape(heap, w).key_count;
  ++m.length;
  return true;
}

// A primitive wrapper object for a primitive of tags 3-11.
Object heap_push_primitive_object(Heap& heap, Value primitive);

}  // namespace kelvo
