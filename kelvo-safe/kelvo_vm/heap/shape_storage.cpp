/*
 * Stores object shapes and extends them, keeping a transitions entry for each pushed shape and a
 * hash index from prototypes to root shapes. A push appends the record and its transitions entry
 * together, so the slot found from a shape's handle also finds its transitions. Appending a key in
 * place secures the key storage first and raises the shape's count afterwards, so a refused
 * allocation leaves the shape's keys and count as they were.
 */
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

// The smallest class capacity above n.
std::uint64_t capacity_above(std::uint64_t n) {
  for (std::uint8_t c = 2; c < 12; ++c) {
    // The comparison is strict: a class holding exactly n keys has no room for one more and is
    // passed over.
    if (n < kElementArrayCapacity[c]) return kElementArrayCapacity[c];
  }
  return kElementArrayCapacity[12];
}

std::uint64_t proto_hash(const Heap& heap, Object prototype) { return proto_root_shape_hash(heap, prototype); }

}  // namespace

std::uint64_t proto_root_shape_hash(const Heap& heap, Object prototype) {
  return heap.transition_hasher.feed_u64(heap.transition_hasher.seed ^ 0x5a, prototype.value().bits());
}

BaseIndex<ObjectShape> heap_push_object_shape(Heap& heap, ObjectShape shape, ShapeWord parent) {
  heap.charge(60);
  BaseIndex<ObjectShape> h = heap.push(shape);
  heap.shape_transitions.push_back(ObjectShapeTransitions{PropertyKeyTable(), parent});
  std::size_t count = heap.object_shapes.size();
  if (count == 0 || count > 0xFFFFFFFFull) engine_fatal("Object Shapes list is not empty and fits in u32");
  // Bit 31 of a shape word is the not-extensible flag, so handles end at 0x7FFFFFFF, well before
  // the u32 limit checked above.
  if ((count & 0x80000000ull) != 0) panic_object_shape_count_overflowed();
  if (!shape.prototype.is_none() && shape.keys.cls == ElementArrayClass::Empty) {
    // The insert below does not look for duplicates, so a second root for one prototype has to be
    // caught here.
    if (heap_find_proto_root_shape(heap, shape.prototype)) engine_fatal("Re-set prototype root Object Shape");
    heap.proto_root_shapes.insert_growing(proto_hash(heap, shape.prototype),
                                          ProtoRootShapeSlot{shape.prototype, ShapeWord::of(h)},
                                          [&heap](const ProtoRootShapeSlot& s) { return proto_hash(heap, s.prototype); });
  }
  return h;
}

std::optional<ShapeWord> heap_find_proto_root_shape(Heap& heap, Object prototype) {
  auto pos = heap.proto_root_shapes.find(proto_hash(heap, prototype),
                                         [prototype](const ProtoRootShapeSlot& s) { return s.prototype == prototype; });
  if (!pos) return std::nullopt;
  return heap.proto_root_shapes.slot_at(*pos).shape;
}

AllocStatus shape_push_key_in_place(ShapeWord shape_word, Heap& heap, PropertyKey key) {
  // This runs before anything that can fail, so the flag and the counter stay raised even when an
  // error is returned.
  if (key.is_integer()) {
    heap.integer_key_flag = 1;
    ++heap.integer_key_additions;
  }
  ObjectShape& s = heap_shape(heap, shape_word);
  std::uint32_t n = s.key_count;
  if (n == 0xFFFFFFFFu) engine_fatal("Ridiculous amount of keys");
  // Kept for the comparison at the end, because values_class is overwritten before it.
  ElementArrayClass old_values = s.values_class;
  // True when the n keys fill the current class: its capacity is then n, which is below any
  // capacity above n. With one slot still free the key goes into the present array.
  if (kElementArrayCapacity[static_cast<std::uint8_t>(s.keys.cls)] < capacity_above(n)) {
    auto r = property_key_array_copy_and_push(heap.elements, s.keys.cls, s.keys.index, n, key);
    if (!r.ok()) return r.error();
    heap_shape(heap, shape_word).keys = r.value();
  } else {
    if (static_cast<std::uint8_t>(s.keys.cls) < 2) fatal_unreachable();
    // The reserve call takes a zero-based index, the accessor below the 1-based one.
    if (auto e = property_key_storage_reserve(heap.elements, s.keys.cls, s.keys.index - 1u, std::uint64_t(n) + 1)) return e;
    std::span<PropertyKey> slots = property_key_array_get_mut(heap.elements, s.keys.cls, s.keys.index);
    if (slots.size() <= n) {
      engine_fatal("index out of bounds: the len is " + std::to_string(slots.size()) + " but the index is " +
                   std::to_string(n));
    }
    slots[n] = key;
  }
  ObjectShape& t = heap_shape(heap, shape_word);
  t.key_count = n + 1;
  // Every object inheriting from the shape's owner may now find the key.
  heap.absent_keys_may_appear();
  t.values_class = class_for_length(std::uint64_t(n) + 1);
  // Only the global memo's own shape can have its cached slots moved.
  if (t.values_class != old_values && heap.global_binding_memo.shape.index() == shape_word.index()) {
    heap.global_binding_memo.forget();
  }
  return std::nullopt;
}

ShapeWord shape_find_transition(ShapeWord shape_word, Heap& heap, PropertyKey key) {
  std::uint32_t h = shape_word.index();
  std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, h);
  if (h == 0 || slot >= heap.shape_transitions.size()) fatal_assertion("shape handle names a transitions entry");
  const PropertyKeyTable& t = heap.shape_transitions[slot].transitions;
  if (t.table().group_count() == 0) return ShapeWord();
  // Built with from_bits because make stops on index 0, which here means that the key has no
  // child.
  return ShapeWord::from_bits(t.find(heap.transition_hasher, key).value_or(0));
}

Object heap_push_primitive_object(Heap& heap, Value primitive) {
  BaseIndex<PrimitiveObjectRecord> h = heap.push(PrimitiveObjectRecord{primitive, BackingSlot()});
  heap.charge(12);
  return Object::make(Tag::PrimitiveObject, h.raw());
}

}  // namespace kelvo
