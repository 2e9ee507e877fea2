// Abstract operations over values: ToBoolean and IsStrictlyEqual.
//
// Objects need no conversion here (every object is truthy and strictly equal
// only to itself), so both are complete over the value word and the heap.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Heap;

bool to_boolean(Heap& heap, Value v);
bool is_strictly_equal(Heap& heap, Value x, Value y);

}  // namespace kelvo
