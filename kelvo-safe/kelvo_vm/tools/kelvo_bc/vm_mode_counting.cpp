// The counting dispatch loop, for the tools and the tests only. Each loop mode
// is a file of its own, so that the two large instantiations build in parallel.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_loop.inc"

namespace kelvo {

template ExecutionOutcome vm_execute_in_mode<VmMode::Counting>(Vm&, Agent&, ScopedIndex);

}  // namespace kelvo
