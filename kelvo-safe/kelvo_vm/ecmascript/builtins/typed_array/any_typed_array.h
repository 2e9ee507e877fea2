// The object-model members of the eleven typed-array kinds: a canonical
// numeric key names an element (never a property of the backing object or
// the prototype); every other key is an ordinary property of the backing
// object.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The element index a key names: an Integer key, or a canonical numeric
// string (-1 for one that names no integer: "-0", "1.5", "NaN"); none for
// every other key.
std::optional<std::int64_t> typed_array_index_key(Heap& heap, PropertyKey key);

// [[GetOwnProperty]]: an element as {value, writable, enumerable,
// configurable} with the index as its slot, none for an invalid index;
// other keys from the backing object. One member per kind K, through the
// kind's element reader; the untemplated form dispatches on the tag (and
// is Int8Array's member).
template <Tag K>
OwnLookup typed_array_kind_get_own_property(Agent& agent, Object typed_array, PropertyKey key, CacheHandle cache);
inline constexpr auto& typed_array_get_own_property_b = typed_array_kind_get_own_property<Tag::Uint8Array>;
inline constexpr auto& typed_array_get_own_property_c = typed_array_kind_get_own_property<Tag::Uint8ClampedArray>;
inline constexpr auto& typed_array_get_own_property_d = typed_array_kind_get_own_property<Tag::Int16Array>;
inline constexpr auto& typed_array_get_own_property_e = typed_array_kind_get_own_property<Tag::Uint16Array>;
inline constexpr auto& typed_array_get_own_property_f = typed_array_kind_get_own_property<Tag::Int32Array>;
inline constexpr auto& uint32_array_get_own_property = typed_array_kind_get_own_property<Tag::Uint32Array>;
inline constexpr auto& bigint64_array_get_own_property = typed_array_kind_get_own_property<Tag::BigInt64Array>;
inline constexpr auto& biguint64_array_get_own_property = typed_array_kind_get_own_property<Tag::BigUint64Array>;
inline constexpr auto& float32_array_get_own_property = typed_array_kind_get_own_property<Tag::Float32Array>;
inline constexpr auto& float64_array_get_own_property = typed_array_kind_get_own_property<Tag::Float64Array>;
OwnLookup typed_array_get_own_property(Agent& agent, Object typed_array, PropertyKey key, CacheHandle cache);

// The element at `index`, undefined for an invalid index.
Value typed_array_element_or_undefined(Agent& agent, Object typed_array, std::int64_t index);

// [[Get]] without user code, one member per kind K: an element index (a
// canonical numeric key) gives the element, or not found for an invalid
// index, and never reaches the backing object or the prototypes; any other
// key takes the ordinary walk from the typed array (its backing object,
// then its prototype chain). The lookup cache is not used.
template <Tag K>
TryResult<TryGetResult> typed_array_kind_try_get(Agent& agent, Object typed_array, PropertyKey key, CacheHandle cache);
inline constexpr auto& int8_array_try_get = typed_array_kind_try_get<Tag::Int8Array>;
inline constexpr auto& uint8_array_try_get = typed_array_kind_try_get<Tag::Uint8Array>;
inline constexpr auto& uint8_clamped_array_try_get = typed_array_kind_try_get<Tag::Uint8ClampedArray>;
inline constexpr auto& int16_array_try_get = typed_array_kind_try_get<Tag::Int16Array>;
inline constexpr auto& uint16_array_try_get = typed_array_kind_try_get<Tag::Uint16Array>;
inline constexpr auto& int32_array_try_get = typed_array_kind_try_get<Tag::Int32Array>;
inline constexpr auto& uint32_array_try_get = typed_array_kind_try_get<Tag::Uint32Array>;
inline constexpr auto& bigint64_array_try_get = typed_array_kind_try_get<Tag::BigInt64Array>;
inline constexpr auto& biguint64_array_try_get = typed_array_kind_try_get<Tag::BigUint64Array>;
inline constexpr auto& float32_array_try_get = typed_array_kind_try_get<Tag::Float32Array>;
inline constexpr auto& float64_array_try_get = typed_array_kind_try_get<Tag::Float64Array>;
// The member of the typed array's kind.
TryResult<TryGetResult> any_typed_array_try_get(Agent& agent, Object typed_array, PropertyKey key, CacheHandle cache);
// Get(O, k) of the methods for an Integer key, without user code: found is
// the element, not found (an invalid index) is undefined. Any other key is
// unreachable.
TryGetResult typed_array_try_get(Agent& agent, Object typed_array, PropertyKey key);

// [[Set]] without user code, one member per kind K. An element index with
// the typed array itself as receiver converts a primitive value (its
// TypeErrors thrown) and writes it while the index is still valid, true
// either way; an object value cannot be answered (its conversion may run
// user code) and nothing is converted. With another receiver an invalid
// index is true with nothing done, a valid one sets on the receiver. Any
// other key takes the ordinary walk and OrdinarySet from the typed array.
template <Tag K>
TryResult<SetOutcome> typed_array_kind_try_set(Agent& agent, Object typed_array, PropertyKey key, Value value,
                                               Value receiver, CacheHandle cache);
inline constexpr auto& typed_array_set_element_int8 = typed_array_kind_try_set<Tag::Int8Array>;
inline constexpr auto& typed_array_set_element_uint8 = typed_array_kind_try_set<Tag::Uint8Array>;
inline constexpr auto& typed_array_set_element_uint8_clamped = typed_array_kind_try_set<Tag::Uint8ClampedArray>;
inline constexpr auto& typed_array_set_element_int16 = typed_array_kind_try_set<Tag::Int16Array>;
inline constexpr auto& typed_array_set_element_uint16 = typed_array_kind_try_set<Tag::Uint16Array>;
inline constexpr auto& typed_array_set_element_int32 = typed_array_kind_try_set<Tag::Int32Array>;
inline constexpr auto& typed_array_set_element_uint32 = typed_array_kind_try_set<Tag::Uint32Array>;
inline constexpr auto& typed_array_set_element_bigint64 = typed_array_kind_try_set<Tag::BigInt64Array>;
inline constexpr auto& typed_array_set_element_biguint64 = typed_array_kind_try_set<Tag::BigUint64Array>;
inline constexpr auto& typed_array_set_element_float32 = typed_array_kind_try_set<Tag::Float32Array>;
inline constexpr auto& typed_array_set_element_float64 = typed_array_kind_try_set<Tag::Float64Array>;
// The member of the typed array's kind.
TryResult<SetOutcome> any_typed_array_try_set(Agent& agent, Object typed_array, PropertyKey key, Value value,
                                              Value receiver, CacheHandle cache);

// The value an element store converts: ToNumber for the Number kinds,
// ToBigInt for the 64-bit integer kinds. The full form may run user code:
// the typed array is rooted across it and `typed_array` is updated. The try
// form answers cannot-answer for an object value.
Completion<Value> typed_array_convert_value(Agent& agent, Object& typed_array, Value value);
TryResult<Value> typed_array_try_convert_value(Agent& agent, Tag kind, Value value);

// [[DefineOwnProperty]] at an element index: false for an invalid index or
// a descriptor that is not a writable, enumerable, configurable data
// property; otherwise the value (when given) is converted and written while
// the index is still valid, and the answer is true.
TryResult<bool> typed_array_try_define_element(Agent& agent, Object typed_array, std::int64_t index,
                                               const PropertyDescriptor& descriptor);
Completion<bool> typed_array_define_element(Agent& agent, Object typed_array, std::int64_t index,
                                            const PropertyDescriptor& descriptor);

// [[Set]] at an element index with the typed array itself as receiver: the
// value converted, then written while the index is still valid; true
// whether or not anything was written.
TryResult<bool> typed_array_try_set_element(Agent& agent, Object typed_array, std::int64_t index, Value value);
Completion<bool> typed_array_set_element_full(Agent& agent, Object typed_array, std::int64_t index, Value value);

// [[OwnPropertyKeys]]: the element indices ascending, then the backing
// object's keys. The list is metered as it grows: past the heap limit the
// allocation error is thrown.
TryResult<KeyVector> typed_array_own_property_keys(Agent& agent, Object typed_array);

// A property read that found `getter` for a typed-array receiver: when the
// getter is %TypedArray%.prototype's "length" getter, its answer without
// the call (the interpreter reads `length` this way); none otherwise.
std::optional<Value> typed_array_length_through_getter(Agent& agent, Value receiver, Value getter);

// Reverses the first n elements of a validated typed array in place, as
// raw bits (NaN payloads and -0 kept). n beyond the current view or a
// detached buffer is a broken invariant.
void typed_array_reverse_in_place(Tag kind, Object typed_array, Agent& agent, std::uint64_t n);

}  // namespace kelvo
