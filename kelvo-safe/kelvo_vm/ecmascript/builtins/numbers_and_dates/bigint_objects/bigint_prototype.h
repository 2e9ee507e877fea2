// %BigInt.prototype%'s methods (the behaviours are declared with the
// behaviour list) and thisBigIntValue.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// A BigInt, or the BigInt a wrapper holds; anything else is TypeError
// "Not a BigInt".
Completion<Value> this_bigint_value(Agent& agent, Value v);
// The budget charge of writing a BigInt of `bits` bits in a radix other
// than 10: floor(w^2 / 128) with w = bits / 64 + 1, saturating.
std::uint32_t bigint_radix_text_cost(std::uint64_t bits);

}  // namespace kelvo
