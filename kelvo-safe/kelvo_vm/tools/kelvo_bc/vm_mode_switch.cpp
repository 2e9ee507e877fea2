// The switch dispatch loop, for the tools and the tests only.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_loop.inc"

namespace kelvo {

template ExecutionOutcome vm_execute_in_mode<VmMode::Switch>(Vm&, Agent&, ScopedIndex);

}  // namespace kelvo
