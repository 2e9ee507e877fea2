#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

namespace {

ObjectShape& shape_of(Heap& heap, std::uint32_t word) {
  return heap.get(BaseIndex<ObjectShape>::from_raw(word & ~kShapeFlagBit));
}

// The smallest class capacity above n.
std::uint64_t capacity_above(std::uint64_t n) {
  for (std::uint8_t c = 2; c < 12; ++c) {
    if (n < kElementArrayCapacity[c]) return kElementArrayCapacity[c];
  }
  return kElementArrayCapacity[12];
}

}  // namespace

std::uint32_t heap_push_object_shape(Heap& heap, ObjectShape shape, std::uint32_t parent) {
  if (heap.object_shapes.size() >= 0x7FFFFFFFu) panic_object_shape_count_overflowed();
  BaseIndex<ObjectShape> h = heap.push(shape);
  heap.shape_transitions.push_back(ObjectShapeTransitions{PropertyKeyTable(), parent});
  return h.raw();
}

AllocStatus shape_push_key_in_place(std::uint32_t shape_word, Heap& heap, PropertyKey key) {
  if (key.is_integer()) heap.integer_key_flag = 1;
  ObjectShape& s = shape_of(heap, shape_word);
  std::uint32_t n = s.key_count;
  if (n == 0xFFFFFFFFu) engine_fatal("Ridiculous amount of keys");
  ElementArrayClass old_values = s.values_class;
  if (kElementArrayCapacity[static_cast<std::uint8_t>(s.key_class)] < capacity_above(n)) {
    auto r = property_key_array_copy_and_push(heap.elements, s.key_class, s.keys, n, key);
    if (!r.ok()) return r.error();
    ObjectShape& t = shape_of(heap, shape_word);
    t.key_class = r.value().cls;
    t.keys = r.value().index;
  } else {
    if (static_cast<std::uint8_t>(s.key_class) < 2) fatal_unreachable();
    if (auto e = property_key_storage_reserve(heap.elements, s.key_class, s.keys - 1u, std::uint64_t(n) + 1)) return e;
    std::span<PropertyKey> slots = property_key_array_get_mut(heap.elements, s.key_class, s.keys);
    if (slots.size() <= n) {
      engine_fatal("index out of bounds: the len is " + std::to_string(slots.size()) + " but the index is " +
                   std::to_string(n));
    }
    slots[n] = key;
  }
  ObjectShape& t = shape_of(heap, shape_word);
  t.key_count = n + 1;
  t.values_class = class_for_length(std::uint64_t(n) + 1);
  if (t.values_class != old_values) heap.global_binding_memo.values_class = kNoElementArrayClass;
  return std::nullopt;
}

std::uint32_t shape_find_transition(std::uint32_t shape_word, Heap& heap, PropertyKey key) {
  std::uint32_t h = shape_word & ~kShapeFlagBit;
  if (h == 0 || h - 1u >= heap.shape_transitions.size()) fatal_assertion("shape handle names a transitions entry");
  const PropertyKeyTable& t = heap.shape_transitions[h - 1u].transitions;
  if (t.table().group_count() == 0) return 0;
  return t.find(heap.transition_hasher, key).value_or(0);
}

Object heap_push_primitive_object(Heap& heap, Value primitive) {
  BaseIndex<PrimitiveObjectRecord> h = heap.push(PrimitiveObjectRecord{primitive, Object::none()});
  heap.charge(12);
  return Object::make(Tag::PrimitiveObject, h.raw());
}

}  // namespace kelvo
