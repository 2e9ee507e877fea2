// IsLessThan over any two values and the relational operators built on it.
//
// Objects are converted to primitives (hint number) in the order asked for;
// while one conversion runs the other operand stays rooted. The primitives
// are then ordered: strings by UTF-16 code units, a string against a BigInt
// by parsing it (a failed parse answers undefined), everything else through
// ToNumeric with exact Number-BigInt orderings.
#pragma once

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// IsLessThan(x, y, LeftFirst = true) and (LeftFirst = false).
Completion<Ordering3> is_less_than_x_first(Agent& agent, Value x, Value y);
Completion<Ordering3> is_less_than_y_first(Agent& agent, Value x, Value y);

// `<`, `<=`, `>`, `>=` with the left operand converted first; undefined
// answers false for all four.
Completion<bool> relational_operator(Agent& agent, RelationalOp op, Value left, Value right);

}  // namespace kelvo
