// CreateDynamicFunction and the Function constructor.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

enum class DynamicFunctionKind : std::uint8_t { Normal = 0, Generator = 1, Async = 2, AsyncGenerator = 3 };

// Builds "PREFIX anonymous(P1,P2\n) {\nBODY\n}" from the argument strings,
// parses it as one script and accepts it only when it is exactly one
// function declaration of the kind; the function is made in the running
// realm's global environment, named "anonymous", with its prototype from
// `new_target`.
Completion<Value> function_constructor_create_dynamic(Agent& agent, Object new_target, DynamicFunctionKind kind,
                                                      ArgumentsList parameters, Value body);
// The steps the function constructors share: the last argument is the body
// (none: empty), the others the parameters, and a plain call takes the
// active function as the new target.
Completion<Value> function_constructor_from_arguments(Agent& agent, ArgumentsList args, OptionalObject new_target,
                                                      DynamicFunctionKind kind);

}  // namespace kelvo
