// The services several Array builtins share: IsArray, ArraySpeciesCreate,
// the present-element read of the callback methods, the dense write of the
// methods that fill their own fresh array, the guarded string buffer of
// join, FlattenIntoArray and the element-range copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The largest index an array-like method reaches (2^53 - 1 exclusive).
inline constexpr std::uint64_t kMaxSafeLength = (1ull << 53) - 1;

// IsArray: an Array, or a proxy whose target chain ends in one (a revoked
// proxy on the way is TypeError "Proxy target is missing").
Completion<bool> is_array(Agent& agent, Value v);

// ArraySpeciesCreate(O, length): a plain Array when O is not an array or
// its species is undefined (RangeError "invalid array length" above
// 2^32 - 1); another realm's %Array% as constructor counts as undefined; a
// species that is no constructor is TypeError "Not a constructor".
// `made_plain`, when given, is set when the result is such a plain Array
// made here (no user code has seen it).
Completion<Value> array_species_create(Agent& agent, Object object, std::uint64_t length,
                                       bool* made_plain = nullptr);

// HasProperty then Get of index k (O rooted by the caller): none when
// absent. An Array's present slot is answered without any lookup.
Completion<std::optional<Value>> object_get_if_present(Agent& agent, Object object, std::uint64_t k);
// The value in slot k of an Array's storage, read without any property
// access; the empty word for a hole, an index beyond the storage or another
// kind of object. In line: the callback loops and JSON.stringify ask it for
// every element.
[[gnu::always_inline]] inline Value array_slot_or_empty(Heap& heap, Object object, std::uint64_t k) {
  if (object.tag() != Tag::Array) return Value();
  // Only the reserved storage is read (its one slot, without the element
  // entries): a longer length is holes beyond it.
  const ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(object.handle())).elements;
  if (k >= v.length) return Value();
  return elements_try_get(heap.elements, v.cls, v.index, static_cast<std::uint32_t>(k));
}
// That answer as an optional: none where the slot is empty
// (object_get_if_present then answers).
[[gnu::always_inline]] inline std::optional<Value> array_present_slot(Heap& heap, Object object, std::uint64_t k) {
  const Value slot = array_slot_or_empty(heap, object, k);
  if (slot.is_empty()) return std::nullopt;
  return slot;
}

// The generic loops' step over the holes beyond an Array's reserved storage,
// where HasProperty is false and unobservable (an Array whose prototypes are
// the running realm's %Array.prototype% and %Object.prototype% without index
// properties): the least index from k up to `end` that may be present (end
// when none), and the greatest from k down that may be present (-1 when
// none). Anything else answers k itself.
std::uint64_t array_next_maybe_present(Agent& agent, Object object, std::uint64_t k, std::uint64_t end);
std::int64_t array_previous_maybe_present(Agent& agent, Object object, std::int64_t k);

// Stores the value at index k of an Array in the fast state (no element
// descriptors, writable length, extensible): inside the storage, or as an
// append at k = length (length at most 2^32 - 3). False: nothing written,
// the caller defines the property.
bool array_try_write_dense(Agent& agent, Object array, std::uint64_t k, Value value);

// The this value as an Array whose direct paths may store values and holes
// into its slots below the length as [[Set]] and [[Delete]] would: no
// element descriptors, every slot reserved, and either no holes or no index
// property on the prototype chain and an extensible array. None otherwise
// (and while a test forces the direct paths off).
std::optional<Object> array_storage_for_writes(Agent& agent, Value this_value);

// Room for `additional` more elements of an Array, for a direct path that
// then writes them into the storage: the heap-limit test first when that is
// more than the growth allowed unchecked; a storage that cannot grow is the
// RangeError of its failure.
std::optional<Value> array_reserve_checked(Agent& agent, Object array, std::uint32_t additional);

// The length a result buffer must stay below (with the agent's test offset).
inline constexpr std::uint64_t kStringBufferLimit = 1ull << 30;
// Appends a string's bytes to a result buffer. Each time the buffer enters
// another 4096-byte step the new length is tested: 2^30 bytes or more is
// RangeError "Invalid string length", else the heap limit is tested.
Completion<void> string_buffer_push_checked(Agent& agent, std::string& buffer, Value string);
// The same test for a buffer that is to grow from `old_length` to
// `new_length` bytes (both counted with the agent's test offset).
std::optional<Value> string_buffer_check_growth(Agent& agent, std::uint64_t old_length, std::uint64_t new_length);

// FlattenIntoArray(target, source, sourceLen, start, depth [, mapper,
// thisArg]) over rooted target and source: the next target index. A
// mapper comes only with depth 1.
struct FlattenMapper {
  Value function;
  Value this_arg;
};
Completion<std::uint64_t> flatten_into_array(Agent& agent, ScopedIndex target, ScopedIndex source,
                                             std::uint64_t source_length, std::uint64_t start, double depth,
                                             std::optional<FlattenMapper> mapper = std::nullopt);

// Copies the element words of [from, to) of the source Array's storage to
// the first slots of the destination's (which has at least to - from
// slots). Values only: the source has no element descriptors.
void array_copy_element_range(Agent& agent, Object source, Object destination, std::uint32_t from, std::uint32_t to);

}  // namespace kelvo
