// The functions of a promise's finally steps: then-finally and
// catch-finally, which run the on-finally callback and chain a value thunk
// or a thrower onto the promise it resolves to.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// Appends the record (24 bytes charged) and answers the function value.
FunctionValue heap_push_promise_finally_function(Heap& heap, PromiseFinallyFunctionRecord record);
// The same for a function of the running realm (`object_made_in_running_realm`).
FunctionValue push_promise_finally_function(Agent& agent, PromiseFinallyFunctionRecord record);

// [[Call]] by the record's kind; the caller ran the call-depth guard.
Completion<Value> promise_finally_function_call(Agent& agent, FunctionValue f, ArgumentsList arguments);

}  // namespace kelvo
