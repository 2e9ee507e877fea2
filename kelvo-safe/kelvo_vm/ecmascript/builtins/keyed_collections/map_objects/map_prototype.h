// The interpreter's direct entries for Map.prototype.get, has and set on a
// Map receiver: the same routines the behaviours run after their checks.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

Value map_get_fast(Agent& agent, Object map, Value key);
bool map_has_fast(Agent& agent, Object map, Value key);
void map_set_fast(Agent& agent, Object map, Value key, Value value);

}  // namespace kelvo
