// %Number.prototype%'s methods (the behaviours are declared with the
// behaviour list) and thisNumberValue.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// A Number, or the Number a wrapper holds; anything else is TypeError
// "Not a Number".
Completion<Value> this_number_value(Agent& agent, Value v);
// ToIntegerOrInfinity of a digit-count or radix argument: an Integer
// directly, anything else through ToNumber (user code may run).
Completion<std::int64_t> integer_argument(Agent& agent, Value v);
// RangeError "radix must be an integer at least 2 and no greater than 36".
Value throw_radix_range_error(Agent& agent);

}  // namespace kelvo
