/*
 * Runs a function's compiled body in the VM and turns the outcome into a completion, a returned
 * value or a Thrown one.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/evaluate_body_stand_in.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

Completion<Value> ordinary_call_evaluate_body(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f,
                                              ArgumentsList arguments) {
  const ECMAScriptFunctionRecord& r = agent.heap.get(f);
  // Index 0 means that no executable is attached.
  if (r.executable == 0) engine_fatal("ECMAScript functions are created with their compiled code");
  switch (r.function_kind) {
    case ECMAScriptFunctionKind::Normal:
    case ECMAScriptFunctionKind::ClassConstructor:
    case ECMAScriptFunctionKind::Arrow:
      break;
    default:
      fatal_not_implemented("generator and async function bodies");
  }
  RootScope scope(agent);
  // Rooted because the VM takes a scoped index and the body may allocate while it runs.
  ScopedIndex executable = scoped_root_heap_record(agent, r.executable);
  ExecutionOutcome outcome = vm_execute_executable(agent, executable, arguments);
  switch (outcome.kind) {
    case ExecutionOutcome::Kind::Return:
      return outcome.value;
    case ExecutionOutcome::Kind::Throw:
      return Thrown{outcome.value};
    // The kinds admitted above cannot suspend, so any other outcome is an engine error.
    default:
      engine_fatal("Unexpected yield or await");
  }
}

}  // namespace kelvo
