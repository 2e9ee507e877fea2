/*
 * Moves objects between shapes as they gain keys or change prototype. Adding a key follows a
 * recorded transition when there is one and otherwise makes a child shape, so objects that gain
 * the same keys in the same order end on one shape; a private shape is edited in place instead.
 * Each shape has a transitions record at the same slot of a parallel table, and the parent link
 * there tells tree from private. The memos kept on the heap are stamped with the collection epoch
 * and count for nothing once it has moved on.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"

namespace kelvo {

ObjectShapeTransitions& shape_transitions_of(Heap& heap, ShapeWord shape) {
  std::uint32_t h = shape.handle().raw();
  std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, h);
  if (slot >= heap.shape_transitions.size()) heap.fatal_handle(HeapKind::ObjectShapes, h);
  return heap.shape_transitions[slot];
}

// The key class is tested first because a root has no parent either and would otherwise read as
// private. A private shape without keys carries EmptyIntrinsic, which gets it past this test.
ShapeSort shape_sort(Heap& heap, ShapeWord shape) {
  const ObjectShape& s = heap_shape(heap, shape);
  if (s.keys.cls == ElementArrayClass::Empty) return ShapeSort::Root;
  return shape_transitions_of(heap, shape).parent.is_none() ? ShapeSort::Private : ShapeSort::Tree;
}

bool shape_note_named_tree(Heap& heap, ShapeWord shape) {
  if (shape.is_none() || shape_sort(heap, shape) != ShapeSort::Tree) return false;
  const ObjectShape& s = heap_shape(heap, shape);
  if (s.key_count == 0) return false;
  for (PropertyKey k : property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count)) {
    if (k.is_private_name() || (k.tag_byte() != static_cast<std::uint8_t>(Tag::String) &&
                                k.tag_byte() != static_cast<std::uint8_t>(Tag::SmallString))) {
      return false;
    }
  }
  Heap::NameShapeMemo& m = heap.name_shape_memo;
  // One epoch covers the whole array, so stale words are cleared before the stamp is renewed;
  // otherwise they would pass as current.
  if (m.epoch != heap.collection_epoch) {
    m.shapes.fill(ShapeWord());
    m.epoch = heap.collection_epoch;
  }
  m.shapes[shape.index() % m.shapes.size()] = shape;
  return true;
}

ElementArrayClass shape_values_class(Heap& heap, ShapeWord shape) { return heap_shape(heap, shape).values_class; }

void shape_insert_transition(Heap& heap, ShapeWord parent, PropertyKey key, ShapeWord child) {
  PropertyKeyTable& t = shape_transitions_of(heap, parent).transitions;
  if (t.table().group_count() != 0 && t.find(heap.transition_hasher, key)) {
    fatal_unreachable("Attempted to overwrite an existing Object Shape transition");
  }
  t.insert(heap.transition_hasher, key, child.index());
}

AllocResult<ShapeWord> shape_add_key(Heap& heap, ShapeWord w, PropertyKey key) {
  if (shape_sort(heap, w) == ShapeSort::Private) {
    if (auto e = shape_push_key_in_place(w, heap, key)) return *e;
    return w;
  }
  // The cache holds words without the flag, so a flagged parent skips it and has the flag put on
  // the child it finds. Entries are picked by the low three bits: shapes 1 and 9 share entry 0,
  // and the later one replaces the earlier.
  bool flagged = w.not_extensible();
  Heap::TransitionCache& tc = heap.transition_cache;
  Heap::TransitionCacheEntry& slot = tc.entries[(w.index() - 1u) & 7u];
  if (!flagged && tc.epoch == heap.collection_epoch && slot.key == key && slot.parent == w) return slot.child;
  ShapeWord found = shape_find_transition(w, heap, key);
  if (!found.is_none()) {
    if (flagged) return found.with_flag(true);
    if (tc.epoch != heap.collection_epoch) {
      tc.entries.fill(Heap::TransitionCacheEntry{});
      tc.epoch = heap.collection_epoch;
    }
    slot = Heap::TransitionCacheEntry{key, w, found};
    return found;
  }
  const ObjectShape parent = heap_shape(heap, w);
  std::uint32_t n = parent.key_count;
  std::uint64_t capacity = kElementArrayCapacity[static_cast<std::uint8_t>(parent.keys.cls)];
  bool separate = parent.keys.cls == ElementArrayClass::E24 || parent.keys.cls == ElementArrayClass::E32;
  if (separate && n < capacity) {
    if (auto e = property_key_storage_reserve(heap.elements, parent.keys.cls, parent.keys.index - 1u, std::uint64_t(n) + 1)) {
      return *e;
    }
  }
  KeyArrayRef keys;
  bool shared = false;
  // Parent and child can share one key array, since each reads just its own first key_count keys.
  // With keys a, b and a free slot 2, adding c writes slot 2 and shares; adding d to the same
  // parent later finds slot 2 taken and copies the array.
  if (n < capacity) {
    std::span<PropertyKey> slots = property_key_array_get_mut(heap.elements, parent.keys.cls, parent.keys.index);
    if (n < slots.size() && slots[n] == kFillerKey) {
      slots[n] = key;
      keys = parent.keys;
      shared = true;
    }
  }
  if (!shared) {
    auto r = property_key_array_copy_and_push(heap.elements, parent.keys.cls, parent.keys.index, n, key);
    if (!r.ok()) return r.error();
    keys = r.value();
  }
  if (n == 0xFFFFFFFFu) engine_fatal("Unreasonable object size");
  if (key.is_integer()) {
    heap.integer_key_flag = 1;
    ++heap.integer_key_additions;
  }
  ObjectShape child{parent.prototype, n + 1, keys, class_for_length(std::uint64_t(n) + 1)};
  // The tree is linked by unflagged words, so extensible and non-extensible objects share the
  // child; the flag goes back on the returned word alone.
  ShapeWord c = ShapeWord::of(heap_push_object_shape(heap, child, w.with_flag(false)));
  shape_insert_transition(heap, w.with_flag(false), key, c);
  return c.with_flag(flagged);
}

ShapeWord shape_root_for_prototype(Agent& agent, Object p) {
  Heap& heap = agent.heap;
  if (p.is_none()) return ShapeWord::make(1);
  bool plain = p.tag() == Tag::Object;
  // The memo compares a bare handle, so it serves the Object tag alone; an object of another kind
  // could have the same handle.
  if (plain && heap.plain_root_memo.index == p.handle() && heap.plain_root_memo.epoch == heap.collection_epoch) {
    return heap.plain_root_memo.shape;
  }
  if (auto found = heap_find_proto_root_shape(heap, p)) {
    if (plain) heap.plain_root_memo = Heap::PlainRootMemo{p.handle(), *found, heap.collection_epoch};
    return *found;
  }
  if (agent_has_running_context(agent) && p.tag() != Tag::Proxy && p.tag() != Tag::Module) {
    BaseIndex<ObjectRecord> backing = object_get_or_create_backing_object(agent, p);
    if (ordinary_make_shape_private(heap, backing)) engine_fatal("Should perform GC here");
  }
  return ShapeWord::of(heap_push_object_shape(heap, ObjectShape{p, 0, KeyArrayRef{}, ElementArrayClass::Empty}, ShapeWord()));
}

ShapeWord shape_ancestor_with_count(Agent& agent, ShapeWord shape, std::uint32_t n) {
  Heap& heap = agent.heap;
  if (n == 0) return shape_root_for_prototype(agent, heap_shape(heap, shape).prototype);
  // A tree step adds one key, so the count drops by one per parent: from keys a, b, c with n = 1
  // the walk passes a, b and stops at a. Running out of parents first is fatal.
  ShapeWord s = shape.with_flag(false);
  for (;;) {
    std::uint32_t count = heap_shape(heap, s).key_count;
    if (count == n) return s;
    ShapeWord parent = shape_transitions_of(heap, s).parent;
    if (count < n || parent.is_none()) fatal_unreachable();
    s = parent;
  }
}

AllocStatus ordinary_make_shape_private(Heap& heap, BaseIndex<ObjectRecord> object) {
  ShapeWord w = heap.get(object).shape;
  if (shape_is_private(heap, w)) return std::nullopt;
  const ObjectShape s = heap_shape(heap, w);
  auto copy = property_key_array_copy_with_capacity(heap.elements, s.key_count, s.keys.cls, s.keys.index, s.key_count);
  if (!copy.ok()) return copy.error();
  KeyArrayRef keys = copy.value();
  // Left as Empty, the new shape would read as a root and be taken for a shared one.
  if (keys.cls == ElementArrayClass::Empty) keys.cls = ElementArrayClass::EmptyIntrinsic;
  ShapeWord fresh = ShapeWord::of(
      heap_push_object_shape(heap, ObjectShape{s.prototype, s.key_count, keys, class_for_length(s.key_count)}, ShapeWord()));
  heap.object_values_moving(heap.slot_of(HeapKind::OrdinaryObjects, object.raw()));
  heap.get(object).shape = fresh.with_flag(w.not_extensible());
  return std::nullopt;
}

void ordinary_set_prototype_shape(Agent& agent, BaseIndex<ObjectRecord> object, Object p) {
  Heap& heap = agent.heap;
  ShapeWord w = heap.get(object).shape;
  const ObjectShape old = heap_shape(heap, w);
  if (old.prototype == p) return;
  ++heap.prototype_change_counter;
  heap.absent_keys_may_appear();
  if (shape_is_private(heap, w)) {
    // The word stays the same here, so the raised counter is the sign that what it stands for has
    // changed.
    heap_shape(heap, w).prototype = p;
    ++heap.layout_change_counter;
    return;
  }
  ShapeWord s = shape_root_for_prototype(agent, p);
  std::uint32_t n = old.key_count;
  std::span<const PropertyKey> keys = property_key_array_get(heap.elements, old.keys.cls, old.keys.index, n);
  std::uint32_t i = 0;
  for (; i < n; ++i) {
    ShapeWord next = shape_find_transition(s, heap, keys[i]);
    if (next.is_none()) break;
    s = next;
  }
  if (i < n) {
    heap.object_shapes.reserve_for(heap.object_shapes.size() + (n - i));
    heap.shape_transitions.reserve_for(heap.shape_transitions.size() + (n - i));
  }
  // The missing shapes reuse the old key array, each reading a longer prefix of it. If the new
  // root has only the transition a and the keys are a, b, c, i stops at 1 and shapes of two and
  // three keys are made.
  for (; i < n; ++i) {
    PropertyKey k = property_key_array_get(heap.elements, old.keys.cls, old.keys.index, n)[i];
    ShapeWord child = ShapeWord::of(
        heap_push_object_shape(heap, ObjectShape{p, i + 1, old.keys, class_for_length(std::uint64_t(i) + 1)}, s));
    shape_insert_transition(heap, s, k, child);
    s = child;
  }
  heap.object_values_moving(heap.slot_of(HeapKind::OrdinaryObjects, object.raw()));
  heap.get(object).shape = s;
}

}  // namespace kelvo
