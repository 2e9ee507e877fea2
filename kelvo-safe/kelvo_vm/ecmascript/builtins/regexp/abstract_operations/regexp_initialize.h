// RegExpInitialize and the lastIndex write of the matching code.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"

namespace kelvo {

// Converts pattern and flags to strings, checks the flags, compiles the
// pattern (SyntaxError on failure, with the record left as it was), stores
// source, flags and program, and sets lastIndex to 0.
Completion<Object> regexp_initialize(Agent& agent, Object regexp, Value pattern, Value flags);
// Set(R, "lastIndex", value, true): TypeError "Could not set property
// 'lastIndex'." when it is read-only.
Completion<void> regexp_set_last_index_fast(Agent& agent, Object regexp, Value value);

}  // namespace kelvo
