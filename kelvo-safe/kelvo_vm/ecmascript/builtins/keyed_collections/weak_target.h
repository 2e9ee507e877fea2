// The checks of values that are to be held weakly.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

// Whether the value can be held weakly: an object, or a symbol that is not
// in the global symbol registry.
bool can_be_held_weakly(const Agent& agent, Value v);
// TypeError "<value text> is not a non-null object or unique symbol".
Value weak_target_error(Agent& agent, Value v);

}  // namespace kelvo
