// Saving, resuming and dropping the state of a suspended async function or
// generator (`SuspendedVmState`, vm.h).
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {


// Moves the stacks out of `vm` (leaving it empty) and trims them: a stack
// in use keeps at most 2 x length (at least 8) plus 8 spare entries, an
// empty one gives its buffer up.
SuspendedVmState suspended_vm_state_from_vm(Vm& vm);
// The `Vm` a resumption runs: the saved stacks and `ip`, empty registers,
// depth and handler base 0.
Vm vm_from_suspended_vm_state(SuspendedVmState&& state);
// Releases a state no longer resumable; its buffers go back to the agent's
// pools when they fit the pools' bounds, else they are freed.
void drop_suspended_vm(Agent& agent, SuspendedVmState&& state);

// Await, Yield and YieldValue: the general path's suspension statuses (an
// awaited value becomes a Promise first, with the `Vm` parked); none for
// another opcode.
std::optional<Status> op_suspend(Agent& agent, Vm& vm, const Insn& insn);
// The outcome of a suspension status at depth 0: the promise (`Await`) or
// the yielded value (`Yield`, delegated for `YieldValue`) is taken out of the
// result register and the `Vm` becomes the outcome's saved state.
ExecutionOutcome vm_suspension_outcome(Agent& agent, Vm& vm, Status status);

// Resumptions of a saved state with the function's executable: a normal one
// delivers `value` as the value of the await or yield; a throw one raises
// `thrown` at the suspension point, where the suspended code's handlers may
// catch it (otherwise the outcome is that throw at once).
ExecutionOutcome vm_resume_with_value(Agent& agent, SuspendedVmState&& state, ScopedIndex executable, Value value);
ExecutionOutcome vm_resume_with_throw(Agent& agent, SuspendedVmState&& state, ScopedIndex executable, Value thrown);


}  // namespace kelvo
