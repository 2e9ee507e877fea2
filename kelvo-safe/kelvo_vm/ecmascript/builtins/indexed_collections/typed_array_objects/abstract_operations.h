// Typed-array allocation and initialisation: from a length, over an
// ArrayBuffer, from an array-like or a list of values, and creation through
// a constructor with its check.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

// %T.prototype% of a typed-array kind.
PrototypeIntrinsicId typed_array_prototype_id(Tag kind);

// A fixed-length ArrayBuffer of `byte_length` zero bytes; the allocation's
// errors are thrown.
Completion<Object> allocate_fixed_array_buffer(Agent& agent, std::uint64_t byte_length);
// A typed-array record of `kind` without a view yet, with the prototype
// `proto` (none: the kind's default).
Object allocate_typed_array_record(Agent& agent, Tag kind, Object proto);
// AllocateTypedArray with a length: the prototype from `new_target` (user
// code may run), then a fresh buffer of length elements.
Completion<Object> allocate_typed_array(Agent& agent, Tag kind, Object new_target, std::uint64_t length);
// The ArrayBuffer road of the constructors: byteOffset and length (either
// may be undefined) converted by ToIndex and checked against the buffer.
Completion<Object> initialize_typed_array_from_array_buffer(Agent& agent, Tag kind, Object proto, Object buffer,
                                                            Value byte_offset, Value length);
// The array-like and list roads: the typed array rooted at `typed_array`
// gets a buffer of the source's length, then each element through Set,
// one budget step per element.
Completion<void> initialize_typed_array_from_array_like(Agent& agent, ScopedIndex typed_array, Object array_like);
Completion<void> initialize_typed_array_from_list(Agent& agent, ScopedIndex typed_array, std::uint32_t list);

// TypedArrayCreateFromConstructor(constructor, « length »).
Completion<Object> typed_array_create_with_length(Agent& agent, FunctionValue constructor, std::int64_t length);

// The running realm's constructor of a typed-array kind.
FunctionValue typed_array_default_constructor(Agent& agent, Tag kind);
// TypedArraySpeciesCreate(exemplar, « count »): the created typed array,
// checked, of the exemplar's content type ("TypedArray species did not
// match exemplar"). May run user code: the caller roots what it holds.
Completion<Object> typed_array_species_create(Agent& agent, Object exemplar, std::uint64_t count);
// The buffer form (subarray): « buffer, begin_byte_offset[, new_length] »;
// a result of the other content type is "can't convert BigInt to number".
Completion<Object> typed_array_species_create_from_buffer(Agent& agent, Object exemplar, Object buffer,
                                                          std::uint64_t begin_byte_offset,
                                                          std::optional<std::uint64_t> new_length);
// Whether SpeciesConstructor(exemplar, default) is known to answer the
// default without running user code (an accessor or a proxy on the way
// answers false); the lookups' TypeErrors are thrown.
Completion<bool> typed_array_species_is_default(Agent& agent, Object exemplar);

// A typed array of the source's kind with `count` elements copied as raw
// bytes from the source's current view (elements it no longer holds are
// zero) into a fresh fixed-length buffer.
Completion<Object> typed_array_same_type_copy(Agent& agent, Object source, std::uint64_t count);
// A typed array of `kind` over a new fixed-length buffer that takes over a
// filled block; the length is its byte length / size.
Object typed_array_adopt_block(Agent& agent, Tag kind, DataBlock block);

// The byte length a fixed-length view stores; none for a length-tracking
// view. A length kept in the side table without its entry is fatal.
std::optional<std::uint64_t> typed_array_stored_byte_length(const Heap& heap, Object typed_array);
// What the map and filter kernels hold across their callbacks: O, the
// callback, thisArg and O's buffer rooted (in the caller's RootScope), and
// O's byte offset and stored byte length, which never change.
struct TypedArrayCallbackRoots {
  ScopedIndex typed_array;
  RootWord callback;
  RootWord this_arg;
  ScopedIndex buffer;
  Tag kind;
  std::uint32_t size;
  std::uint64_t byte_offset;
  std::optional<std::uint64_t> stored_byte_length;

  // The address of element k in the buffer as it is now: none when the
  // buffer is detached, the view out of bounds, or k at or past the view's
  // end. The address holds until the next allocation or user code.
  const std::uint8_t* element_address(Agent& agent, std::uint64_t k) const;
  // The callback with thisArg and (element, k, O), one step charged.
  Completion<Value> call(Agent& agent, Value element, std::uint64_t k) const;
};
TypedArrayCallbackRoots typed_array_root_for_callbacks(Agent& agent, Object typed_array, CallableValue callback,
                                                       Value this_arg);
// The body of %TypedArray%.prototype.map after its checks: A from species
// creation with len elements, then for each k < len the callback with
// (element k or undefined, k, O) and thisArg, its result stored by Set(A, k).
// Every thrown value ends it; the elements stored so far stay in A.
Completion<Object> typed_array_map_elements(Agent& agent, Object typed_array, CallableValue callback, Value this_arg,
                                            std::uint64_t len);

// LengthOfArrayLike without user code: an Array's length from its record,
// otherwise "length" through the try [[Get]] and ToIntegerOrInfinity of a
// primitive, clamped to 0 .. 2^53 - 1. Cannot answer when a getter, a proxy
// or an object value would need user code; a thrown conversion is thrown.
TryResult<std::uint64_t> try_length_of_array_like(Agent& agent, Object object);
// The object as a typed array, none for every other kind.
std::optional<Object> typed_array_try_from_object(Object object);
// The element copy of %TypedArray%.prototype.set into `target` from its
// element `target_offset` (the caller checked lengths and content types).
Completion<void> set_typed_array_from_typed_array_dispatch(Agent& agent, Object target, std::uint64_t target_offset,
                                                           Object source, std::uint64_t source_length);

}  // namespace kelvo
