// A promise's resolve and reject functions (CreateResolvingFunctions and
// their [[Call]]), the full resolve steps and PromiseResolve.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// A fresh resolve / reject pair for `promise`: once either has run, both
// do nothing.
std::pair<FunctionValue, FunctionValue> create_resolving_functions(Agent& agent, std::uint32_t promise);

// [[Call]] of a resolving function: the resolve steps or RejectPromise with
// the first argument; answers undefined.
Completion<Value> promise_resolving_function_call(Agent& agent, FunctionValue f, ArgumentsList arguments);

// The resolve steps of a promise's resolve function with the full [[Get]]
// of "then". Nothing happens for a settled promise, nor, with `check`, for
// one already marked resolved; otherwise it is marked resolved and then
// rejected (itself, a throwing "then"), fulfilled (no callable "then") or
// handed to a resolve-thenable job.
void promise_resolve_function_call(Agent& agent, std::uint32_t promise, Value resolution, bool check);

// PromiseResolve(%Promise% of the current realm, x): a Promise whose
// "constructor" is that %Promise% as it is, else a new promise resolved
// with x. A throwing "constructor" read is returned.
Completion<Value> promise_resolve(Agent& agent, Value x);
// PromiseResolve when it runs no script code and so never collects: x
// itself for a Promise whose "constructor" is a data property holding that
// %Promise%, a new promise fulfilled with x when x is not an object;
// nothing otherwise (the full form then answers).
std::optional<Value> promise_resolve_without_user_code(Agent& agent, Value x);
// Whether PromiseResolve(%Promise%, p) of a promise p made now in the
// running realm is known to answer p without user code (its "constructor"
// read is remembered as %Promise%).
bool promise_fresh_resolves_to_itself(Agent& agent);

}  // namespace kelvo
