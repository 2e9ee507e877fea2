// The product loop: the computed-goto instantiation of vm_loop.inc.
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_loop.inc"

namespace kelvo {

template ExecutionOutcome vm_execute_in_mode<VmMode::Product>(Vm&, Agent&, ScopedIndex);

ExecutionOutcome vm_execute(Vm& vm, Agent& agent, ScopedIndex executable) {
  return vm_execute_in_mode<VmMode::Product>(vm, agent, executable);
}

}  // namespace kelvo
