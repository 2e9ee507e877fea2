// The instanceof operator, OrdinaryHasInstance and the builtin
// Function.prototype[Symbol.hasInstance].
#pragma once

#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// V instanceof target. The running realm's own Symbol.hasInstance builtin
// is recognised by its behaviour and answered without a call.
Completion<bool> instanceof_operator(Agent& agent, Value v, Value target);
// The same without script code or a collection: an answer only when the
// target's Symbol.hasInstance and "prototype" come from the lookup caches
// (the builtin of the running realm, not a bound function) and the
// prototype chain of V is walked by the no-script forms; none otherwise.
std::optional<bool> instanceof_fast_path(Agent& agent, Value v, Value target);
// OrdinaryHasInstance(F, O): false for an F that is not callable.
Completion<bool> ordinary_has_instance(Agent& agent, Value f, Value o);
// The same for an F known to be callable (a function or a callable proxy).
Completion<bool> ordinary_has_instance_of_function(Agent& agent, CallableValue f, Value o);
// The behaviour of Function.prototype[Symbol.hasInstance].
Completion<Value> function_prototype_has_instance(Agent& agent, Value this_value, ArgumentsList args);

}  // namespace kelvo
