// Removing a property from ordinary storage.
//
// A tree shape is left for the shape with the same keys minus the removed
// one (found by replaying the later keys from the ancestor before it, or
// built on one shared key array); a private shape changes in place, and
// every cache entry that could name a moved slot is cleared.
#include <algorithm>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/delete.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

namespace {

// The key count from which a delete gives a tree-shaped object its own shape.
constexpr std::uint32_t kPrivateDeleteKeyCount = 32;

[[noreturn, gnu::cold]] void fatal_needs_gc() { engine_fatal("Should perform GC here"); }

template <class T>
T expect_alloc(AllocResult<T> r) {
  if (!r.ok()) fatal_needs_gc();
  return r.value();
}

// The tree shape with the keys of `w` but the one at p.
ShapeWord tree_shape_without(Agent& agent, ShapeWord w, std::uint32_t p) {
  Heap& heap = agent.heap;
  const ObjectShape old = heap_shape(heap, w);
  std::uint32_t n = old.key_count;
  if (n == 1) return shape_root_for_prototype(agent, old.prototype);
  ShapeWord at = shape_ancestor_with_count(agent, w, p);
  std::span<const PropertyKey> keys = property_key_array_get(heap.elements, old.keys.cls, old.keys.index, n);
  std::uint32_t i = p + 1;
  for (; i < n; ++i) {
    ShapeWord next = shape_find_transition(at, heap, keys[i]);
    if (next.is_none()) break;
    at = next;
  }
  if (i == n) return at;
  KeyArrayRef fresh = expect_alloc(property_key_array_copy_without(heap.elements, old.keys.cls, old.keys.index, n, p));
  for (std::uint32_t c = heap_shape(heap, at).key_count + 1; c <= n - 1; ++c) {
    ShapeWord child = ShapeWord::of(heap_push_object_shape(
        heap, ObjectShape{old.prototype, c, fresh, class_for_length(c)}, at));
    PropertyKey k = property_key_array_get(heap.elements, fresh.cls, fresh.index, c)[c - 1];
    shape_insert_transition(heap, at, k, child);
    at = child;
  }
  return at;
}

}  // namespace

std::vector<std::pair<std::uint32_t, ElementDescriptor>> descriptor_set_shift_down(ElementDescriptorSet& set,
                                                                                    std::uint32_t p) {
  std::vector<std::pair<std::uint32_t, ElementDescriptor>> above;
  set.for_each([&](std::uint32_t slot, const ElementDescriptor& d) {
    if (slot > p) above.emplace_back(slot, d);
  });
  for (const auto& [slot, d] : above) set.remove(slot);
  return above;
}

namespace {

// Removes the key at position p of the object's key list.
bool ordinary_delete_at(Agent& agent, Object asked, BaseIndex<ObjectRecord> record, std::uint32_t p) {
  Heap& heap = agent.heap;
  {
    // The attributes of the key at p: a key with no descriptor entry is a
    // configurable data property.
    const ObjectShape& shape = heap_shape(heap, heap.get(record).shape);
    ElementsView view =
        elements_get_with_descriptors(heap.elements, heap.get(record).values, shape.values_class, shape.key_count);
    if (p >= view.slots.size()) engine_fatal("A key position beyond the object's values");
    if (view.descriptors) {
      if (std::optional<ElementDescriptor> ed = view.descriptors->find(p); ed && !descriptor_is_configurable(ed->kind)) {
        return false;
      }
    }
  }
  ++heap.property_change_counter;
  // A large object on a tree shape leaves the tree: replaying its later keys
  // would make a chain of new shapes on every delete, while a private shape
  // drops the key in place.
  if (heap_shape(heap, heap.get(record).shape).key_count >= kPrivateDeleteKeyCount &&
      !shape_is_private(heap, heap.get(record).shape)) {
    if (ordinary_make_shape_private(heap, record)) fatal_needs_gc();
  }
  ObjectRecord r = heap.get(record);
  ShapeWord w = r.shape;
  const ObjectShape old = heap_shape(heap, w);
  std::uint32_t n = old.key_count;
  ElementArrayClass old_class = old.values_class;
  ElementArrayClass new_class = class_for_length(n - 1);
  ShapeWord next = w;
  if (shape_is_private(heap, w)) {
    // The keys of this private shape move: cached global slots name their
    // keys by position, so the memo goes when the shape is the one it
    // recorded (a private shape has one owner; other shapes keep theirs).
    if (heap.global_binding_memo.shape.index() == w.index()) heap.global_binding_memo.forget();
    std::uint64_t identity = (std::uint64_t(static_cast<std::uint8_t>(old.keys.cls)) << 56) | (old.keys.index - 1u);
    std::span<PropertyKey> keys = property_key_array_get_mut(heap.elements, old.keys.cls, old.keys.index);
    key_array_remove_position(heap, heap.position_index, identity, keys[p], p, n);
    std::copy(keys.begin() + p + 1, keys.begin() + n, keys.begin() + p);
    keys[n - 1] = kFillerKey;
    ObjectShape& s = heap_shape(heap, w);
    s.key_count = n - 1;
    s.values_class = new_class;
  } else {
    Heap::DeleteTransitionMemo& memo = heap.delete_transition_memo[(w.index() - 1u) & 3u];
    if (memo.epoch == heap.collection_epoch && memo.from == w && memo.position == p) {
      next = memo.to;
    } else {
      next = tree_shape_without(agent, w, p).with_flag(w.not_extensible());
      memo = Heap::DeleteTransitionMemo{heap.collection_epoch, w, p, next};
    }
  }
  std::uint32_t values = r.values;
  if (new_class == old_class) {
    ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, ElementsVector{n, values, old_class, true});
    std::copy(view.slots.begin() + p + 1, view.slots.begin() + n, view.slots.begin() + p);
    view.slots[n - 1] = Value();
    if (view.entry.is_occupied()) {
      ElementDescriptorSet* set = view.entry.set();
      set->remove(p);
      if (set->size() == 0) {
        view.entry.remove();
      } else {
        for (const auto& [slot, d] : descriptor_set_shift_down(*set, p)) set->insert(slot - 1, d);
      }
    }
  } else {
    values = expect_alloc(elements_realloc_without(heap.elements, old_class, values, new_class, n, p));
  }
  if (next.index() == 0) engine_fatal("ObjectShape index is a non-zero u31");
  // Its slots moved (past the deleted one) or left for another class.
  heap.object_values_moving(heap.slot_of(HeapKind::OrdinaryObjects, record.raw()));
  heap.get(record) = ObjectRecord{next, values};
  if (next == w) {
    ++heap.layout_change_counter;
    if (p < 8192) property_lookup_caches_clear_moved_slots(heap, w, asked, p, false);
  }
  return true;
}

}  // namespace

bool ordinary_delete_property(Agent& agent, Object asked, BaseIndex<ObjectRecord> record, PropertyKey key) {
  KeyPosition kp = shape_find_key(agent.heap, record, key);
  if (!kp.found) return true;
  return ordinary_delete_at(agent, asked, record, kp.position);
}

}  // namespace kelvo
