// %Object% and its statics that read, define and describe single
// properties and prototypes.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// ObjectDefineProperties(O, Properties): every enumerable own descriptor of
// Properties is read and validated before the first definition, so an
// invalid one anywhere leaves O unchanged. Answers O.
Completion<Value> object_define_properties(Agent& agent, Object object, Value properties);

}  // namespace kelvo
