/*
 * Continues a suspended run with a value, a return or a throw, or answers in its place when the
 * frame need not run. Each resumer traces first and then gives the box to exactly one taker, the
 * VM or drop_suspended_vm_box, so `state` must not be read after that. Termination steers the two
 * abrupt forms differently: a return then goes through the VM, while a throw drops the run.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/suspended_frame.h"

#include <utility>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/executable_reads.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"

namespace kelvo {

namespace {

// Whether the return path of the yield that saved `ip` is a bare Return: the
// yield's Jump, then Return.
bool return_path_is_bare(Agent& agent, ScopedIndex executable, std::uint64_t ip) {
  // The saved position is 64-bit but the fetch takes 32 bits. A larger one answers false, which
  // only costs the shortcut, where a cut-off position would read some other instruction.
  if (ip > UINT32_MAX) return false;
  std::uint32_t position = static_cast<std::uint32_t>(ip);
  // The fetch moves `position` past the Jump, so the same call below reads the instruction after
  // it. The Jump's target is not followed, since that is where a normal resumption goes.
  std::optional<FetchedInstruction> jump = executable_fetch_instruction(agent, executable, position);
  if (!jump || jump->op != static_cast<std::uint8_t>(Op::Jump)) return false;
  std::optional<FetchedInstruction> next = executable_fetch_instruction(agent, executable, position);
  return next && next->op == static_cast<std::uint8_t>(Op::Return);
}

}  // namespace

ExecutionOutcome suspended_frame_resume_value(Agent& agent, std::unique_ptr<SuspendedVmState>&& state,
                                              ScopedIndex executable, Value value) {
  if (vm_tracing(agent)) vm_trace(agent, "Resuming function with value\n\n");
  return vm_resume_with_value(agent, std::move(state), executable, value);
}

ExecutionOutcome suspended_frame_resume_return(Agent& agent, std::unique_ptr<SuspendedVmState>&& state,
                                               ScopedIndex executable, Value value) {
  const bool tracing = vm_tracing(agent);
  if (tracing) vm_trace(agent, "Resuming function with return\n\n");
  // A traced or stopping run takes the Return itself, for its trace and its
  // termination answer.
  if (!tracing && agent.termination_state == TerminationState::Running &&
      return_path_is_bare(agent, executable, state->ip)) {
    // The drop comes after the test above, which still reads `state->ip`.
    drop_suspended_vm_box(agent, std::move(state));
    return ExecutionOutcome::returned(value);
  }
  return vm_resume_with_return(agent, std::move(state), executable, value);
}

ExecutionOutcome suspended_frame_resume_throw(Agent& agent, std::unique_ptr<SuspendedVmState>&& state,
                                              ScopedIndex executable, Value thrown) {
  if (vm_tracing(agent)) vm_trace(agent, "Resuming function with error\n\n");
  // While the agent is stopping the run is dropped even if it holds handlers, so no catch or
  // finally block of the body runs again.
  if (agent.termination_state == TerminationState::Running && !state->exception_handler_stack.empty()) {
    return vm_resume_with_throw(agent, std::move(state), executable, thrown);
  }
  drop_suspended_vm_box(agent, std::move(state));
  return ExecutionOutcome::thrown(thrown);
}

}  // namespace kelvo
