// Typed-array records and views: the push and initialisation, the view's
// offset, length and bounds over its buffer's current byte length, and the
// agent's four-slot view cache.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

// The byte length passed for a detached buffer.
inline constexpr std::uint64_t kDetachedByteLength = ~std::uint64_t(0);

// The element size in bytes of a typed-array kind; any other tag stops.
std::uint32_t typed_array_element_size(Tag tag);

// Appends a typed-array record of the element kind `tag` (20 bytes counted)
// with its fields unset (no buffer, AUTO lengths, offset 0) and answers its
// object; the creator initialises it right after.
Object heap_create_typed_array(Heap& heap, Tag tag);
// Sets the view once: its buffer and byte offset, and a fixed length in
// elements (byte length = length x element size) or none for a
// length-tracking view. The handle's view-cache slot is cleared first;
// values at or above a field's marker go to the heap's side tables.
void typed_array_initialize(Agent& agent, Object typed_array, Object buffer, std::uint64_t byte_offset,
                            std::optional<std::uint64_t> array_length);

// [[ViewedArrayBuffer]], [[ByteOffset]] and [[ArrayLength]] (none: AUTO).
Object typed_array_buffer(const Heap& heap, Object typed_array);
std::uint64_t typed_array_byte_offset(const Heap& heap, Object typed_array);
std::optional<std::uint64_t> typed_array_array_length(const Heap& heap, Object typed_array);
// The buffer's byte length, kDetachedByteLength when it is detached.
std::uint64_t array_buffer_byte_length(const Heap& heap, Object buffer);

// IsTypedArrayOutOfBounds over the buffer byte length `l`.
bool is_typed_array_out_of_bounds(const Heap& heap, Object typed_array, std::uint64_t l);
// TypedArrayLength over `l`; the view must be in bounds.
std::uint64_t typed_array_length(const Heap& heap, Object typed_array, std::uint64_t l);
// IsValidIntegerIndex.
bool is_valid_integer_index(const Heap& heap, Object typed_array, std::int64_t index);
// The same test for the kinds of element size S, by the names their members
// call it (another receiver's index is tested without the view cache).
template <std::uint32_t S>
bool typed_array_valid_index_of_size(Agent& agent, Object typed_array, std::int64_t index);

// The current length as an Integer, 0 when detached or out of bounds; no
// throw, no allocation, no user code.
Value typed_array_length_value(const Heap& heap, Object typed_array);

// ValidateTypedArray's witness: the typed array and its buffer's byte
// length read once (kDetachedByteLength: detached).
struct TypedArrayWitness {
  Object typed_array;
  std::uint64_t buffer_byte_length;
};
// TypeError "Expected this to be TypedArray" for a value that is no typed
// array, "TypedArray out of bounds" for one detached or out of bounds.
Completion<TypedArrayWitness> validate_typed_array(Agent& agent, Value value);
// TypedArrayCreateFromConstructor's check of a new object: valid, and at
// least `requested` elements long when a length was requested.
Completion<Object> typed_array_create_check(Agent& agent, Value created, bool length_requested, std::int64_t requested);

// A view in bounds: its byte offset, buffer and length in elements.
struct TypedArrayView {
  std::uint64_t byte_offset;
  Object buffer;
  std::uint64_t length;
};
// Computes the view (none when detached or out of bounds) and fills the
// handle's cache slot.
std::optional<TypedArrayView> typed_array_compute_view(Agent& agent, Object typed_array);
// The computation under the per-size names of the readers and writers: the
// element size comes from the kind's tag, so one function serves them all.
inline constexpr auto& typed_array_view_compute_1 = typed_array_compute_view;
inline constexpr auto& typed_array_view_compute_2 = typed_array_compute_view;
inline constexpr auto& typed_array_view_compute_4 = typed_array_compute_view;
inline constexpr auto& typed_array_view_compute_8 = typed_array_compute_view;
// Element `index` through the view cache (computing the view on a miss):
// the buffer and the element's byte position, none when the view is
// detached or out of bounds or the index at or past its length.
struct ElementPlace {
  Object buffer;
  std::uint64_t byte_position;
};
// One lookup per element size S (the typed array's kind must have that
// size); the 4- and 8-byte forms carry their own names.
template <std::uint32_t S>
std::optional<ElementPlace> typed_array_view_lookup(Agent& agent, Object typed_array, std::uint64_t index);
inline constexpr auto& typed_array_view_cached_twin = typed_array_view_lookup<4>;
inline constexpr auto& typed_array_view_cached = typed_array_view_lookup<8>;
inline constexpr auto& typed_array_is_valid_integer_index_1 = typed_array_valid_index_of_size<1>;
inline constexpr auto& typed_array_is_valid_integer_index_2 = typed_array_valid_index_of_size<2>;
inline constexpr auto& typed_array_is_valid_integer_index_4 = typed_array_valid_index_of_size<4>;
inline constexpr auto& typed_array_is_valid_integer_index_8 = typed_array_valid_index_of_size<8>;
// The lookup of the typed array's own element size.
std::optional<ElementPlace> typed_array_view_cached_any(Agent& agent, Object typed_array, std::uint64_t index);

}  // namespace kelvo
