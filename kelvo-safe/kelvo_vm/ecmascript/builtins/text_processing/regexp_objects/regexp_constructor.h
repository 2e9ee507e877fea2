// The RegExp constructor's allocation step, shared with the species paths.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// RegExpAlloc: a RegExp whose prototype comes from `new_target`.
Completion<Object> regexp_create_from_constructor(Agent& agent, Object new_target);

}  // namespace kelvo
