// The Number constructor and its predicates (the behaviours are declared
// with the behaviour list). The predicates convert nothing: a value that is
// not a Number answers false. The interpreter's fast calls use the same
// tests.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Heap;

bool number_is_finite(const Heap& heap, Value v);
bool number_is_integer(const Heap& heap, Value v);
bool number_is_nan(const Heap& heap, Value v);
bool number_is_safe_integer(const Heap& heap, Value v);

}  // namespace kelvo
