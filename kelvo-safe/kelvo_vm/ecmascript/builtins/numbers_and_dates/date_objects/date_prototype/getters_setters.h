// Date.prototype's getters and setters (behaviours of the behaviour list)
// and the receiver check every Date method shares.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// TypeError "this is not a Date object.".
Thrown date_receiver_error(Agent& agent);

}  // namespace kelvo
