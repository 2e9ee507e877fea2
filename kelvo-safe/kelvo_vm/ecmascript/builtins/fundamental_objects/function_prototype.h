// Function.prototype.apply, bind, call, toString and [Symbol.hasInstance]
// (the behaviours are in the behaviour list).
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// A value of one of the seven function kinds, as bind takes its target;
// proxies are not accepted.
std::optional<FunctionValue> function_value_of(Value v);

}  // namespace kelvo
