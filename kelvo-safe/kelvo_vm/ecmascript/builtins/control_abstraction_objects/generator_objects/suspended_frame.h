// Resuming the saved run of a suspended generator, async generator or async
// function with a completion: the three forms every resumer shares. Each
// writes its trace line ("Resuming function with value", "… with return" or
// "… with error", then an empty line) and takes the box `state` from then on:
// a suspension's outcome carries it on, the run in it (`vm_resume_with_value`).
#pragma once

#include <memory>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

// The run continues with `value` as the value of its pending yield or await.
ExecutionOutcome suspended_frame_resume_value(Agent& agent, std::unique_ptr<SuspendedVmState>&& state,
                                              ScopedIndex executable, Value value);
// A return at a yield: the return path after the yield's Jump runs with
// `value` in the result register, so that the finally blocks around the yield
// run. A return path that is a bare Return is answered at once, without
// running the frame (its state is dropped).
ExecutionOutcome suspended_frame_resume_return(Agent& agent, std::unique_ptr<SuspendedVmState>&& state,
                                               ScopedIndex executable, Value value);
// `thrown` is raised at the suspension point when the run holds a handler and
// the agent is running; otherwise the run is dropped without running again
// and the outcome is the throw (a frame without a handler has no iterator to
// close and no delegation to forward to).
ExecutionOutcome suspended_frame_resume_throw(Agent& agent, std::unique_ptr<SuspendedVmState>&& state,
                                              ScopedIndex executable, Value thrown);

}  // namespace kelvo
