// Guards for the shortcuts that built-ins and the interpreter take while a
// realm's intrinsics are untouched: iterating an array without the iterator
// protocol and skipping the close of an array iterator. They read the
// running realm (no running context: "Agent is corrupted"), never run user
// code and never collect.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// Whether the array's Symbol.iterator, read without user code, is the
// running realm's %Array.prototype.values% and %ArrayIteratorPrototype%.next
// is intact. A getter, a proxy or no property answer false.
bool array_property_is_intrinsic(Agent& agent, BaseIndex<ArrayRecord> array);

// The array's handle when `value` is an Array, `method` is the running
// realm's %Array.prototype.values% and the iterator's next is intact;
// otherwise 0.
std::uint32_t array_iteration_is_intrinsic(Agent& agent, Value value, Value method);

// Whether %ArrayIteratorPrototype% may have a "return" method: false when
// it has none or its value is undefined or null; true for any other value
// and whenever the answer would need user code (a getter).
bool array_iterator_has_return(Agent& agent);

}  // namespace kelvo
