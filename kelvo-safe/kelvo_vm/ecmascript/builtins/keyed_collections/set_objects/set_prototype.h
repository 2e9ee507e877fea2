// The interpreter's direct entries for Set.prototype.has and add on a Set
// receiver: the same routines the behaviours run after their checks.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

bool set_has_fast(Agent& agent, Object set, Value value);
void set_add_fast(Agent& agent, Object set, Value value);

}  // namespace kelvo
