// Array records: creation with its capacity classes and heap-limit test,
// CreateArrayFromList, the template objects of tagged templates, and the
// element storage reads every array method shares.
//
// Elements are dense up to the reserved storage of the array's capacity
// class. The two largest classes reserve on demand: a length beyond the
// reserved storage leaves the rest holes without reserving them.
#pragma once

#include <cstdint>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

inline constexpr std::uint64_t kArrayLengthLimit = 1ull << 32;
// Growth beyond this many slots runs the heap-limit test first.
inline constexpr std::uint64_t kArrayUncheckedGrowth = 4096;

// Appends the record (16 bytes charged) and answers the Array.
Object heap_push_array(Heap& heap, ArrayRecord record);

// ArrayCreate(length) with `capacity` slots reserved: RangeError "invalid
// array length" for 2^32 or more; a prototype other than the running realm's
// %Array.prototype% gets a backing object at once.
Completion<Value> array_create(Agent& agent, std::uint64_t length, std::uint64_t capacity,
                               Object prototype = Object::none());
// CreateArrayFromList: never fails. Over the heap limit the run is ended at
// the next limits check and an empty array is answered.
Value create_array_from_list(Agent& agent, std::span<const Value> values);
// CreateArrayFromList of the keys as values (names: no integer key needs
// its string made).
Value create_array_from_names(Agent& agent, std::span<const PropertyKey> names);
// The template object of one tagged template site: the frozen array of the
// cooked strings with its frozen "raw" array, both of kind-5 elements.
Value create_template_object(Agent& agent, std::span<const Value> cooked, std::span<const Value> raw);

// LengthOfArrayLike: an Array's length, else ToLength of its "length"
// property (the no-user-code read first).
Completion<std::uint64_t> length_of_array_like(Agent& agent, Object object);

// The element storage of an array as far as it is reserved (never more
// than its length): every slot beyond it is a hole.
struct ArrayElements {
  ElementsVector vector;
  std::span<const Value> slots;
  const ElementDescriptorSet* descriptors = nullptr;
};
ArrayElements array_elements(Heap& heap, Object array);
// The slots reserved for an element vector (its class's width, or the
// separate storage's length for the two largest classes).
std::uint64_t array_reserved_slots(Heap& heap, const ElementsVector& v);

}  // namespace kelvo
