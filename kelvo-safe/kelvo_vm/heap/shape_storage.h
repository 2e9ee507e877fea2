// The key-array operations of object shapes: appending a key to a shape in
// place and finding a shape's child for a key.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// Shape words carry a holder's flag in bit 31; the handle is the rest.
inline constexpr std::uint32_t kShapeFlagBit = 0x80000000u;

// Appends a shape record with its transitions entry; answers its handle.
std::uint32_t heap_push_object_shape(Heap& heap, ObjectShape shape, std::uint32_t parent);
// Adds a key to a shape that may change in place: written into the shared
// key array when the slot is free of other keys, else into a copy.
AllocStatus shape_push_key_in_place(std::uint32_t shape_word, Heap& heap, PropertyKey key);
// The child shape for the key, or 0.
std::uint32_t shape_find_transition(std::uint32_t shape_word, Heap& heap, PropertyKey key);

// A primitive wrapper object for a primitive of tags 3-11.
Object heap_push_primitive_object(Heap& heap, Value primitive);

}  // namespace kelvo
