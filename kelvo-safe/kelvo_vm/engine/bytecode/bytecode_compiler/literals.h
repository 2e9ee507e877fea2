// Array literals: one ArrayFromStack of pushed values when every element is
// an expression, else an array grown by pushes, holes and spread loops.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_array_expression(const azu::ArrayLiteral& node, CompileContext& ctx);

}  // namespace kelvo
