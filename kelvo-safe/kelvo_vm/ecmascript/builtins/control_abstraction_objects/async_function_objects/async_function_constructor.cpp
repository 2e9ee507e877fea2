// The AsyncFunction constructor: an async function from source text (no
// "prototype" property).
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_constructor.h"

namespace kelvo::behaviours {

Completion<Value> AsyncFunction_constructor(Agent& agent, Value, ArgumentsList args, OptionalObject new_target) {
  return function_constructor_from_arguments(agent, args, new_target, DynamicFunctionKind::Async);
}

}  // namespace kelvo::behaviours
