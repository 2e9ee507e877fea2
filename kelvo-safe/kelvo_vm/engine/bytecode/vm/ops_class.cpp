// Class definition and private elements.
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"

namespace kelvo {

std::optional<Status> op_class(Agent&, Vm&, ScopedIndex, const Insn&) { return std::nullopt; }

}  // namespace kelvo
