// Function.prototype.apply, bind, call, toString and [Symbol.hasInstance]
// (the behaviours are in the behaviour list), and CreateListFromArrayLike.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// A value of one of the seven function kinds; proxies are not accepted.
std::optional<FunctionValue> function_value_of(Value v);

// CreateListFromArrayLike: TypeError "Not an object" for a non-object, the
// RangeError of an over-long call for a length above 65,535 (before any
// element is read); a dense array's elements are read directly. The list is
// a pooled vector the caller gives back to `agent.value_vector_pool`.
Completion<MeterVec<Value>> create_list_from_array_like(Agent& agent, Value array_like);

}  // namespace kelvo
