// Bound functions: a target with a fixed this value and leading arguments.
#pragma once

#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// BoundFunctionCreate: length 0 and no name (bind sets both); the prototype
// is the target's, and a backing object is made only when that is not
// %Function.prototype% of the running realm.
FunctionValue bound_function_create(Agent& agent, FunctionValue target, Value bound_this,
                                    std::span<const Value> bound_arguments);

// [[Call]]: the target called with the bound this and the bound arguments
// before the call's; the given this value is ignored.
Completion<Value> bound_function_call(Agent& agent, BaseIndex<BoundFunctionRecord> f, ArgumentsList arguments);
// [[Construct]]: a new target that is the bound function itself becomes
// the target.
Completion<Value> bound_function_construct(Agent& agent, BaseIndex<BoundFunctionRecord> f, ArgumentsList arguments,
                                           Object new_target);

}  // namespace kelvo
