// Type conversions of primitive values.
#pragma once

#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"

namespace kelvo {

class Agent;

// ToNumber of a primitive: a symbol or a BigInt throws its TypeError.
Completion<Value> to_number_primitive(Agent& agent, Value v);
// ToNumeric of a primitive: a BigInt stays, anything else goes through
// ToNumber.
Completion<Value> to_numeric_primitive(Agent& agent, Value v);
// ToString of a primitive: a symbol throws "Cannot turn Symbol into string".
Completion<Value> to_string_primitive(Agent& agent, Value v);

}  // namespace kelvo
