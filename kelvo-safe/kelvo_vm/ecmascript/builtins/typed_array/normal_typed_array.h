// Element access of typed arrays: the general element read and write, and
// the cached load and store the interpreter's indexed access tries first.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The element stored little-endian at `p` as the kind's script value (the
// Float64 and BigInt kinds may allocate a heap number or BigInt).
Value typed_array_element_from_bytes(Heap& heap, Tag kind, const std::uint8_t* p);
// Stores a converted value (a Number; a BigInt for the 64-bit integer
// kinds; anything else is a fatal stop) at `p` with the kind's conversion.
void typed_array_element_to_bytes(Heap& heap, Tag kind, std::uint8_t* p, Value numeric);

// The element at `index` as a Number or BigInt, none when `index` is not a
// valid integer index (negative, at or past the length, detached or out of
// bounds).
std::optional<Value> typed_array_get_element(Agent& agent, Object typed_array, std::int64_t index);
// The element through the view cache without allocating more than a heap
// number into spare room (the BigInt kinds take the general read); an
// arguments object answers an own index property holding plain data.
// None: not handled here (an index outside the view, an accessor, any other
// kind); the caller takes the general path.
std::optional<Value> typed_array_cached_element_load(Agent& agent, Object object, std::uint64_t index);
// Stores `value` through the view cache when it is an Integer or a float
// that the element type takes without conversion steps; false: not handled.
bool typed_array_cached_element_store(Agent& agent, Object object, std::uint64_t index, Value value);
// Writes an already converted value (a Number, a BigInt for the 64-bit
// integer kinds) with the element type's conversion, after looking the view
// up again: nothing is written when the index is no longer valid.
void typed_array_set_element(Agent& agent, Object typed_array, std::int64_t index, Value numeric);

// `count` elements of kind `source` at `from` written as kind `target` at
// `to`, both of one content type, with one conversion loop per pair of
// kinds; the two ranges must not overlap.
void typed_array_convert_elements(Tag source, Tag target, const std::uint8_t* from, std::uint8_t* to,
                                  std::uint64_t count);

// Copies `count` elements of `source` from its element 0 into `target` from
// element `target_offset`, converting between element types of one content
// type; both views must hold the elements (the caller checked them). Views
// over one buffer copy through a snapshot, whose allocation error is
// returned before anything is written.
Completion<void> set_typed_array_from_typed_array(Agent& agent, Object target, std::uint64_t target_offset,
                                                  Object source, std::uint64_t count);

}  // namespace kelvo
