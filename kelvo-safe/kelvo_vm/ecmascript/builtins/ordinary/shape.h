// Object shapes and the shape tree.
//
// Three sorts of shape, told apart by their fields:
// - root: key class Empty; one per prototype, shared by objects without keys;
// - tree: key class not Empty and a parent; shared by the objects that took
//   the same transitions, never changed;
// - private: key class not Empty (EmptyIntrinsic without keys) and no
//   parent; owned by one object (a prototype, an object made in one step)
//   and changed in place.
// Objects receive a private shape once they become a prototype while script
// runs, so that changes to prototypes never multiply shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

enum class ShapeSort : std::uint8_t { Root, Tree, Private };

ShapeSort shape_sort(Heap& heap, ShapeWord shape);
inline bool shape_is_private(Heap& heap, ShapeWord shape) { return shape_sort(heap, shape) == ShapeSort::Private; }
// Whether `shape` is a tree shape whose every key is a name (a string key,
// not an integer, symbol or private name), so that its key list is the own
// key order of its objects; a true answer is remembered per shape.
bool shape_note_named_tree(Heap& heap, ShapeWord shape);
inline bool shape_is_named_tree(Heap& heap, ShapeWord shape) {
  const Heap::NameShapeMemo& m = heap.name_shape_memo;
  if (m.epoch == heap.collection_epoch && m.shapes[shape.index() % m.shapes.size()] == shape && !shape.is_none()) {
    return true;
  }
  return shape_note_named_tree(heap, shape);
}
// The key list of an object on a named tree shape whose values carry no
// descriptor set (every property an enumerable data property): its own keys
// in order. None for any other object.
inline std::optional<std::span<const PropertyKey>> shape_plain_name_keys(Heap& heap, const ObjectRecord& r) {
  if (!shape_is_named_tree(heap, r.shape)) return std::nullopt;
  const ObjectShape& s = heap_shape(heap, r.shape);
  if (static_cast<std::uint8_t>(s.values_class) >= 2 &&
      descriptor_has_bit(heap.elements.values(s.values_class), r.values)) {
    return std::nullopt;
  }
  return property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
}
ElementArrayClass shape_values_class(Heap& heap, ShapeWord shape);
// The transitions record beside a shape.
ObjectShapeTransitions& shape_transitions_of(Heap& heap, ShapeWord shape);

// The word after adding a key the shape does not have; the flag of `shape`
// is carried over. A private shape changes in place and keeps its word.
AllocResult<ShapeWord> shape_add_key(Heap& heap, ShapeWord shape, PropertyKey key);
// Records parent --key--> child.
void shape_insert_transition(Heap& heap, ShapeWord parent, PropertyKey key, ShapeWord child);
// The root shape of a prototype (none: shape 1). While a context runs, a
// prototype without a root is made private first.
ShapeWord shape_root_for_prototype(Agent& agent, Object prototype);
// The ancestor of a tree shape with n keys (n = 0: its prototype's root).
ShapeWord shape_ancestor_with_count(Agent& agent, ShapeWord shape, std::uint32_t n);

// Gives the object a private copy of its shape (nothing when it has one).
AllocStatus ordinary_make_shape_private(Heap& heap, BaseIndex<ObjectRecord> object);
// Moves the object to the shape with the same keys under a new prototype.
void ordinary_set_prototype_shape(Agent& agent, BaseIndex<ObjectRecord> object, Object prototype);

}  // namespace kelvo
