// Boolean and its prototype methods.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// thisBooleanValue: a Boolean, or the Boolean a wrapper holds; anything else
// is TypeError "Not a Boolean or Boolean object".
Completion<bool> this_boolean_value(Agent& agent, Value value);

}  // namespace kelvo
