// The internal methods that make arrays exotic: their own properties from
// the element storage, [[OwnPropertyKeys]], [[DefineOwnProperty]] in its
// full and no-user-code forms, and ArraySetLength. The object model's
// dispatchers call these for arrays.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/key_collections.h"

namespace kelvo {

// "length" (slot kArrayLengthSlot), an element (slot = index), else the
// backing object's own property.
OwnLookup array_get_own_property(Agent& agent, Object array, PropertyKey key, CacheHandle cache);
// The present elements ascending, "length", then the backing object's keys.
// Only the reserved storage is walked: every slot beyond it is a hole.
KeyVector array_own_property_keys(Agent& agent, Object array);

// [[DefineOwnProperty]] without user code. Cannot-answer: a "length" value
// that is no Number, or element storage that could not grow.
TryResult<bool> array_try_define_own_property(Agent& agent, Object array, PropertyKey key,
                                              const PropertyDescriptor& descriptor);
// The full form: a "length" value goes through ToNumber (twice, as the
// standard has it); RangeError "invalid array length" for a value that is
// no integer in 0 .. 2^32-1; RangeError "Out of memory: array storage could
// not grow" when an element cannot be stored.
Completion<bool> array_define_own_property(Agent& agent, Object array, PropertyKey key,
                                           const PropertyDescriptor& descriptor);
// ArraySetLength once the new length is known; shrinking stops above the
// last non-configurable element and answers false.
AllocResult<bool> array_set_length(Agent& agent, Object array, std::uint32_t new_length,
                                   const PropertyDescriptor& descriptor);
// CreateDataPropertyOrThrow on an array without user code: TypeError "Could
// not create property 'KEY'." when refused.
TryResult<bool> create_own_data_property_or_throw(Agent& agent, Object array, PropertyKey key, Value value);
// After element `index` of an array serving as a prototype (its backing
// object has its own shape) was defined: the key's cached prototype hits and
// absent entries below the array are dropped.
void array_invalidate_index_caches(Agent& agent, Object array, std::uint32_t index);

}  // namespace kelvo
