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
// Get(O, k) of the methods for an Integer key, without user code: found is
// the element, not found (an invalid index) is undefined. Any other key is
// unreachable.
TryGetResult typed_array_try_get(Agent& agent, Object typed_array, PropertyKey key);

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
