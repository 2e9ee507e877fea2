// The call spine: Call, Construct, Invoke and IsConstructor over every
// callable kind, the call-depth guard, and the builtin call with its
// execution context.
//
// Argument lists are the caller's borrowed, writable words; they are not
// rooted. A path that may run script code before it is done with them holds
// them with `with_scoped` (arguments_list.h). Every call through
// `call_function` and `call_function_checked` cuts the scoped-roots stack
// back to its height at entry.
#pragma once

#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"

namespace kelvo {

// The most execution contexts a further call may find on the stack.
inline constexpr std::size_t kMaxExecutionContexts = 3500;

// RangeError "Maximum call stack size exceeded" when more than 3500
// contexts are on the stack or the native stack is used beyond its
// allowance; none otherwise.
std::optional<Value> call_depth_guard(Agent& agent);
// Whether call_depth_guard throws. In line, as in every builtin call.
inline bool call_depth_exceeded(Agent& agent) {
  return agent.execution_contexts.size() > kMaxExecutionContexts || agent_native_stack_exhausted(agent);
}

// IsCallable: the function kinds, and a proxy whose target chain ends in
// one (a revoked proxy on the way counts as callable, so that calling it
// reports the missing target).
bool function_is_callable(Agent& agent, Value v);
// IsConstructor over the function kinds (bound functions answer for their
// target at any depth).
bool function_is_constructor(Agent& agent, FunctionValue f);

// Call(F, thisArgument, arguments) for any value: TypeError "not a
// function" for a value that is not callable. Makes no step charge.
Completion<Value> call_function(Agent& agent, Value f, Value this_value, ArgumentsList arguments);
// Call for a value known to be callable (a function, or a proxy that
// value_to_callable accepted): charges one step first.
Completion<Value> call_function_checked(Agent& agent, CallableValue f, Value this_value, ArgumentsList arguments);
// Construct(F, arguments, newTarget) for a constructor (the caller tested
// IsConstructor); the new target defaults to F.
Completion<Value> construct_value(Agent& agent, FunctionValue f, ArgumentsList arguments,
                                  OptionalObject new_target = Object::none());
// Invoke(V, P, arguments): GetV(V, P), then Call with V as this.
Completion<Value> invoke_method(Agent& agent, Value v, PropertyKey key, ArgumentsList arguments);

// Runs a builtin function's behaviour in its own execution context (the
// callee, its record's realm): a plain behaviour refuses a new target with
// TypeError "Not a constructor".
Completion<Value> builtin_function_call(Agent& agent, FunctionValue f, Value this_value, ArgumentsList arguments,
                                        OptionalObject new_target);

// Pushes an execution context for a builtin callee and pops it on every
// exit, a fatal stop's unwinding included.
class BuiltinContextScope {
 public:
  BuiltinContextScope(Agent& agent, Value function, BaseIndex<RealmRecord> realm) : agent_(agent) {
    agent.execution_contexts.emplace_back(realm).function = function;
  }
  ~BuiltinContextScope() { agent_.execution_contexts.pop_back(); }
  BuiltinContextScope(const BuiltinContextScope&) = delete;
  BuiltinContextScope& operator=(const BuiltinContextScope&) = delete;

 private:
  Agent& agent_;
};

}  // namespace kelvo
