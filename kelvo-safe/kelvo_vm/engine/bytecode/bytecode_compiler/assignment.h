// Assignment expressions: `=`, the twelve compound operators, `||=`, `&&=`,
// `??=` and destructuring assignment, to identifiers, members and patterns.
// Statement-level member stores use shorter fused forms.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_assignment_expression(const azu::AssignmentExpression& node, CompileContext& ctx,
                                               bool value_needed);
// A value expression that never uses the reference register.
bool is_simple_value_expression(const CompileContext& ctx, const azu::Expression& expression);

}  // namespace kelvo
