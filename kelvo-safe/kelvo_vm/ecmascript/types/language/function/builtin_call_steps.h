// The builtin call's steps in line, for the builtin call itself and for the
// interpreter's call of a builtin with its arguments in place, where one
// frame less counts on every call of a native function from script.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"

namespace kelvo {

// The two refusals of a builtin call, made out of line: the stack overflow
// error, and (in the callee's context) TypeError "Not a constructor".
enum class BuiltinCallRefusal : std::uint8_t { Depth, NotConstructor };
[[gnu::cold]] Completion<Value> builtin_call_refused(Agent& agent, BuiltinCallRefusal refusal);

// The steps with the callee's record `r` as the caller read it (no heap
// change since): the behaviour, its kind and realm come from it.
[[gnu::always_inline]] inline Completion<Value> builtin_call_steps_of(Agent& agent, FunctionValue f,
                                                                      const BuiltinFunctionRecord& r,
                                                                      Value this_value, ArgumentsList arguments,
                                                                      OptionalObject new_target) {
  if (call_depth_exceeded(agent)) [[unlikely]] return builtin_call_refused(agent, BuiltinCallRefusal::Depth);
  if (!agent_has_running_context(agent)) panic_agent_corrupted();
  void (*routine)() = r.behaviour;
  std::uint64_t kind = r.behaviour_kind;
  if (!routine) fatal_not_implemented("builtin function without a behaviour");
  BuiltinContextScope context(agent, f.value(), r.realm);
  if (kind != static_cast<std::uint64_t>(BehaviourKind::Plain)) {
    return reinterpret_cast<ConstructorBehaviour>(routine)(agent, this_value, arguments, new_target);
  }
  if (!new_target.is_none()) [[unlikely]] return builtin_call_refused(agent, BuiltinCallRefusal::NotConstructor);
  return reinterpret_cast<PlainBehaviour>(routine)(agent, this_value, arguments);
}

[[gnu::always_inline]] inline Completion<Value> builtin_call_steps(Agent& agent, FunctionValue f, Value this_value,
                                                                   ArgumentsList arguments,
                                                                   OptionalObject new_target) {
  return builtin_call_steps_of(agent, f, agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(f.handle())),
                               this_value, arguments, new_target);
}

}  // namespace kelvo
