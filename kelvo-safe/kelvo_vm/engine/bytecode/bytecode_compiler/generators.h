// yield and yield*: a plain yield suspends with its operand; a delegated
// yield is an explicit loop over the inner iterator that forwards next,
// throw and return.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_yield_expression(const azu::YieldExpression& node, CompileContext& ctx);

}  // namespace kelvo
