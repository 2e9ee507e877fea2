// Arguments objects. Every arguments object is unmapped: its elements are
// copies of the arguments and never alias the parameters.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The arguments object of the running call in the interpreter's result
// register: "length", "callee" (the realm's %ThrowTypeError% as getter and
// setter), Symbol.iterator (%Array.prototype.values%), then the arguments
// not yet taken from the argument list the run's top argument-slice record
// names, on %Object.prototype% of the running realm. The list is left as it
// was. A shape that cannot grow throws the storage RangeError.
Completion<void> create_unmapped_arguments_object(Agent& agent, Vm& vm);

}  // namespace kelvo
