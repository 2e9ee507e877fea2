// The methods of %Object.prototype% and DeletePropertyOrThrow.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// DeletePropertyOrThrow(O, P): [[Delete]], a false answer thrown as
// TypeError "Failed to delete property".
Completion<void> delete_property_or_throw(Agent& agent, Object object, PropertyKey key);

}  // namespace kelvo
