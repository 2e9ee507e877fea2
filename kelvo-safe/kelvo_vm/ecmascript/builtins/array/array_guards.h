// The tests that let array builtins work directly on an Array's element
// storage, and the few storage changes they make. A false answer of a test
// only sends the caller down the general path; a true answer promises the
// storage-level path gives the same result. No test runs user code,
// allocates or throws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The array's length.
std::uint32_t array_length(Agent& agent, Object array);

// May values be defined at indices up to the length directly in the storage
// (default attributes, an append growing the length by one)? No element
// descriptors, a writable length and an extensible array whose own named
// keys are not a private shape.
bool array_is_fast_writable(Agent& agent, Object array);
// May [[Set]] of a hole or of index length be done directly? As
// array_is_fast_writable, and no object on the prototype chain (the running
// realm's %Array.prototype% and %Object.prototype%) has an index property.
bool array_is_fast_settable(Agent& agent, Object array);
// The length of an array that array_is_fast_settable accepts; none for the
// others.
std::optional<std::uint32_t> array_fast_settable_length(Agent& agent, Object array);
// The prototype half of array_is_fast_settable: the array's prototype is
// the running realm's %Array.prototype%, and neither it nor
// %Object.prototype% (the end of the chain) has an index property.
bool array_prototypes_have_no_index_properties(Agent& agent, Object array);
// Is every index below the length an own element readable without the
// prototype chain (a value, or an accessor with a getter)?
bool array_is_dense(Agent& agent, Object array);
// The same for the indices from..to-1 alone (to at most the length), for an
// array without element descriptors: a copy of that range reads no other.
bool array_range_is_dense(Agent& agent, Object array, std::uint64_t from, std::uint64_t to);
bool array_has_no_element_descriptors(Agent& agent, Object array);
// Whether no element descriptor holds a getter or a setter function.
bool array_has_no_accessor_elements(Agent& agent, Object array);
// Whether every hole reads undefined without user code: each has an element
// descriptor (an accessor without functions, given no accessor elements), or
// no prototype on the chain has an index property.
bool array_holes_read_undefined(Agent& agent, Object array);
// The Map constructor's test of an array's slots from `cursor` to `end`:
// every slot holds an Array of length exactly 2, without descriptors, with
// both elements present. The cursor stops at the first slot that fails.
bool map_entries_are_plain_pairs(Heap& heap, const Value*& cursor, const Value* end);
// The WeakSet constructor's bulk insert from a dense, descriptor-free array:
// every element is checked first, and the error for the first that cannot
// be held weakly is answered with nothing added.
Completion<void> weak_set_add_array_values(Agent& agent, Object weak_set, Object array);

// A script function's "prototype" read without user code (its own property,
// through its backing object when it has one), with `cache` as the lookup
// cache to use and fill. The construct path asks it for the new object's
// prototype.
TryResult<TryGetResult> ecmascript_function_try_get_prototype(Agent& agent, Object function, CacheHandle cache);

// Appends a value with default attributes at index length (the storage moves
// to the next class when full).
AllocStatus array_push_value(Agent& agent, Object array, Value value);
// [[Set]] of a hole at `i` (below the length, inside the reserved storage)
// in place, where it defines a plain element: the array is fast settable
// (array_is_fast_settable; the prototypes memo answers while it holds).
// False, nothing changed, for every other slot or array.
bool array_store_hole_if_fast_settable(Agent& agent, Object array, std::uint32_t i, Value value);
// The same store where the caller has read the array's element vector `v`
// (its elements column as it stands): the usual flat array without a
// backing object is answered from `v` alone, every other through the test
// above.
bool array_store_hole_given_elements(Agent& agent, Object array, ElementsVector v, std::uint32_t i, Value value);
// Whether [[Get]] of index `i`, a hole or past the length, reads undefined
// without a lookup: the array has no backing object or element descriptors
// and its prototypes no index properties. False when the general read must
// answer.
bool array_hole_reads_undefined(Agent& agent, Object array, std::uint32_t i);
// The largest length push makes on the direct path.
inline constexpr std::uint64_t kLargestDirectPushLength = 0xFFFFFFFEull;
// push's direct path for one value: the value appended when the array is
// fast settable (array_fast_settable_length) and its new length, set in
// `new_length`, stays within kLargestDirectPushLength; the storage's status.
// None, nothing changed, otherwise.
std::optional<AllocStatus> array_push_if_fast_settable(Agent& agent, Object array, Value value,
                                                       std::uint32_t& new_length);
// Room for at least length + additional elements; length and slots in use
// stay as they are.
AllocStatus array_reserve(Agent& agent, Object array, std::uint32_t additional);
// Sets the length within the reserved room (the caller then fills every slot
// between the old and the new length); a length beyond it is a fatal stop.
void array_set_length_in_capacity(Agent& agent, Object array, std::uint32_t new_length);

// The Array constructor's length test: SameValueZero of the 32-bit length
// and the Number argument; false for any other value.
bool array_length_same_value_zero(Agent& agent, std::uint32_t length, Value argument);
// ArrayCreate(length) on the running realm's %Array.prototype%: RangeError
// "invalid array length" above 2^32 - 1.
Completion<Value> array_create_default(Agent& agent, std::uint64_t length);

// CreateListFromArrayLike: TypeError "Not an object" for a non-object, the
// RangeError of an over-long call for a length above 65,535 (for an array-like
// after its "length" was read, before any element). An Array without accessor
// elements whose holes read undefined is copied directly; everything else is
// read index by index (one step charged each) into a rooted list. The list is
// a pooled vector the caller gives back to `agent.value_vector_pool`.
Completion<MeterVec<Value>> create_list_from_array_like(Agent& agent, Value array_like);

}  // namespace kelvo
