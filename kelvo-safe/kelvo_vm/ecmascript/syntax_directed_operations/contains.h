// The static-semantics Contains over the syntax tree: does a statement or an
// expression contain a construct, without looking into nested functions?
// Direct eval asks it for the early errors that depend on where the eval
// runs; module compilation asks whether the body awaits at the top level.
#pragma once

#include <cstdint>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"

namespace kelvo::sdo {

enum class ContainsTarget : uint8_t {
  // `arguments`, or a direct-eval-shaped call.
  ContainsArguments = 0,
  // An `await` expression, or the `await` of a `for await` head.
  ContainsAwait = 1,
  ContainsNewTarget = 2,
  // `super(...)`.
  ContainsSuperCall = 3,
  // `super.x`, `super[x]`.
  ContainsSuperProperty = 4,
};

// Callers loop over a statement list and stop at the first true. Outside a
// compile the budget is null.
bool statement_contains(azu::Statement statement, ContainsTarget target, WalkBudget* budget = nullptr);
bool expression_contains(azu::Expression expression, ContainsTarget target, WalkBudget* budget = nullptr);

}  // namespace kelvo::sdo
