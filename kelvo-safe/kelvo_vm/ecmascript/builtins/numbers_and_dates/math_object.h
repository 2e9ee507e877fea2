// The Math functions (their behaviours are declared with the behaviour
// list). Each converts its arguments in the standard's order and then calls
// a primitive operation that takes Numbers only and runs no user code.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Heap;

// Math.hypot over converted Numbers: an infinity wins over NaN, the sum of
// squares is rescaled by the largest magnitude only when it overflows or
// underflows.
Value math_hypot_of(Heap& heap, const double* values, std::size_t count);
// Math.clz32 and Math.imul of Numbers.
Value math_clz32_of(const Heap& heap, Value x);
Value math_imul_of(const Heap& heap, Value x, Value y);
// Math.atan2(y, x) of doubles.
Value math_atan2_of(Heap& heap, double y, double x);

}  // namespace kelvo
