// Property access of the function kinds: their backing objects and the
// no-user-code [[Get]] and [[GetPrototypeOf]].
//
// A function answers "length" and "name" from its record until something
// needs more; then it gets an ordinary object (its backing object) holding
// "length" then "name" (read-only, configurable) on the root shape of the
// kind's default prototype, and every property question goes there.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"

namespace kelvo {

// "length" of a promise-finally function: 1 for then-finally and
// catch-finally, 0 for the value thunk and the thrower.
inline std::uint8_t promise_finally_function_length(const PromiseFinallyFunctionRecord& r) {
  return r.kind == PromiseFinallyFunctionRecord::Kind::ThenFinally ||
                 r.kind == PromiseFinallyFunctionRecord::Kind::CatchFinally
             ? 1
             : 0;
}

// The backing-object creators: the function must have none yet.
BaseIndex<ObjectRecord> bound_function_create_backing_object(Agent& agent, BaseIndex<BoundFunctionRecord> f);
BaseIndex<ObjectRecord> builtin_function_create_backing_object(Agent& agent, BaseIndex<BuiltinFunctionRecord> f);
BaseIndex<ObjectRecord> ecmascript_function_create_backing_object(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f);
BaseIndex<ObjectRecord> builtin_promise_resolving_function_create_backing_object(
    Agent& agent, BaseIndex<PromiseResolvingFunctionRecord> f);
BaseIndex<ObjectRecord> builtin_promise_finally_function_create_backing_object(
    Agent& agent, BaseIndex<PromiseFinallyFunctionRecord> f);

// [[Get]] without user code: a value, absent, a getter or a proxy to ask, or
// cannot-answer.
TryResult<TryGetResult> function_try_get(Agent& agent, FunctionValue f, PropertyKey key);
// The [[Get]] answer of a lookup with the function as receiver: a getter is
// called, a proxy asked, a refusal redone in full.
Completion<Value> function_get_finish(Agent& agent, FunctionValue f, PropertyKey key,
                                      const TryResult<TryGetResult>& lookup);
// The full [[Get]].
Completion<Value> function_internal_get(Agent& agent, FunctionValue f, PropertyKey key, Value receiver);
// [[GetPrototypeOf]]: the backing object's prototype, else the kind's
// default.
Object function_try_get_prototype_of(Agent& agent, FunctionValue f);

}  // namespace kelvo
