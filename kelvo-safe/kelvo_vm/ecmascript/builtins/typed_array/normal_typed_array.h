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

// The element readers, one per element type (Uint8Array and
// Uint8ClampedArray share one): the element at `index` of the typed array
// of kind K (its handle without the tag) through the view cache, none when
// the index is not valid now (top bit set, detached, out of bounds, at or
// past the length). Only the Float64 and BigInt kinds may allocate.
template <Tag K>
std::optional<Value> typed_array_read_element(BaseIndex<TypedArrayRecord> typed_array, Agent& agent,
                                              std::uint64_t index);
inline constexpr auto& int8_array_get_element = typed_array_read_element<Tag::Int8Array>;
inline constexpr auto& uint8_array_get_element = typed_array_read_element<Tag::Uint8Array>;
inline constexpr auto& int16_array_get_element = typed_array_read_element<Tag::Int16Array>;
inline constexpr auto& uint16_array_get_element = typed_array_read_element<Tag::Uint16Array>;
inline constexpr auto& int32_array_get_element = typed_array_read_element<Tag::Int32Array>;
inline constexpr auto& float32_array_get_element = typed_array_read_element<Tag::Float32Array>;
inline constexpr auto& float64_array_get_element = typed_array_read_element<Tag::Float64Array>;
inline constexpr auto& bigint64_array_get_element = typed_array_read_element<Tag::BigInt64Array>;
inline constexpr auto& biguint64_array_get_element = typed_array_read_element<Tag::BigUint64Array>;

// The element writers of the Number kinds: stores an already converted
// Number at `index` with the kind's conversion, looking the view up again;
// an index that is not valid now writes nothing and reports nothing.
template <Tag K>
void typed_array_write_element(BaseIndex<TypedArrayRecord> typed_array, Agent& agent, std::uint64_t index,
                               Value number);
inline constexpr auto& int8_array_set_element = typed_array_write_element<Tag::Int8Array>;
inline constexpr auto& uint8_array_set_element = typed_array_write_element<Tag::Uint8Array>;
inline constexpr auto& uint8_clamped_array_set_element = typed_array_write_element<Tag::Uint8ClampedArray>;
inline constexpr auto& int16_array_set_element = typed_array_write_element<Tag::Int16Array>;
inline constexpr auto& uint16_array_set_element = typed_array_write_element<Tag::Uint16Array>;
inline constexpr auto& float32_array_set_element = typed_array_write_element<Tag::Float32Array>;
inline constexpr auto& float64_array_set_element = typed_array_write_element<Tag::Float64Array>;

// The 64-bit BigInt writers, one level lower: the low 64 bits of a BigInt
// at `byte_index` of `buffer`, little-endian unless `little_endian` says
// false (absent: little-endian, as every typed-array element). Nothing is
// stored when the buffer is detached or the eight bytes do not fit. Both
// kinds store the same bits.
template <Tag K>
void typed_array_write_bigint(Agent& agent, Object buffer, std::uint64_t byte_index, Value bigint,
                              std::optional<bool> little_endian = std::nullopt);
inline constexpr auto& bigint64_array_set_element = typed_array_write_bigint<Tag::BigInt64Array>;
inline constexpr auto& biguint64_array_set_element = typed_array_write_bigint<Tag::BigUint64Array>;

// The element at `index` as a Number or BigInt through the kind's reader,
// none when `index` is not a valid integer index now (top bit set, at or
// past the length, detached or out of bounds).
std::optional<Value> typed_array_get_element(Agent& agent, Object typed_array, std::uint64_t index);
// The element of a typed array as typed_array_get_element reads it; an
// arguments object answers an own index property holding plain data.
// None: not handled here (an index outside the view, an accessor, any other
// kind); the caller takes the general path.
std::optional<Value> typed_array_cached_element_load(Agent& agent, Object object, std::uint64_t index);
// Stores `value` through the view cache when it is an Integer or a float
// that the element type takes without conversion steps; false: not handled.
bool typed_array_cached_element_store(Agent& agent, Object object, std::uint64_t index, Value value);
// Writes an already converted value (a Number, a BigInt for the 64-bit
// integer kinds) through the kind's writer, after looking the view up
// again: nothing is written when the index is no longer valid.
void typed_array_set_element(Agent& agent, Object typed_array, std::uint64_t index, Value numeric);

// `count` elements of kind `source` at `from` written as kind `target` at
// `to`, both of one content type, with one conversion loop per pair of
// kinds; the two ranges must not overlap.
void typed_array_convert_elements(Tag source, Tag target, const std::uint8_t* from, std::uint8_t* to,
                                  std::uint64_t count);

// Copies `count` elements of `source` from its element 0 into `target` from
// element `target_offset`, converting between element types of one content
// type; both views must hold the elements (the caller checked them). Views
// of one kind over one buffer move their bytes overlap-safe; views of two
// kinds over one buffer copy through a snapshot, whose allocation error is
// returned before anything is written.
Completion<void> set_typed_array_from_typed_array(Agent& agent, Object target, std::uint64_t target_offset,
                                                  Object source, std::uint64_t count);

}  // namespace kelvo
