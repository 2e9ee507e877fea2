// Operator expressions: unary, binary (with string concatenation runs and
// the forms fused with a local slot), logical, conditional, `++`/`--` and
// `#name in object`.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_unary_expression(const azu::UnaryExpression& node, CompileContext& ctx);
ExpressionResult compile_binary_expression(const azu::BinaryExpression& node, CompileContext& ctx);
ExpressionResult compile_logical_expression(const azu::LogicalExpression& node, CompileContext& ctx);
ExpressionResult compile_conditional_expression(const azu::ConditionalExpression& node, CompileContext& ctx);
ExpressionResult compile_update_expression(const azu::UpdateExpression& node, CompileContext& ctx, bool value_needed);
ExpressionResult compile_private_in_expression(const azu::PrivateInExpression& node, CompileContext& ctx);
// `slot op result` in one instruction; op is one of the eleven operators
// that have a fused form.
void emit_binary_operator_to_index(CompileContext& ctx, std::uint32_t slot, Op op);
// The reference an assignment or update writes: an identifier or a member
// expression (target sums keep the expression numbering).
ExpressionResult compile_simple_target_reference(std::uint8_t tag, const azu::Node* node, CompileContext& ctx);

}  // namespace kelvo
