// The expression dispatcher: every expression kind goes through
// compile_expression, which compiles literals, identifiers, `this`,
// parentheses, `await` and the comma operator itself and hands the other
// kinds to their compilers.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_expression(const azu::Expression& expression, CompileContext& ctx);
// An expression whose value nobody uses; true when it always throws.
bool compile_expression_for_effect(const azu::Expression& expression, CompileContext& ctx);
// Compiles the expression and brings its value into the result register;
// false when it always throws.
bool compile_expression_value(const azu::Expression& expression, CompileContext& ctx);

// The six literal kinds (boolean, null, number, BigInt, RegExp, string).
bool is_literal_expression(const azu::Expression& expression);
// The expression with parentheses looked through.
azu::Expression skip_parentheses(azu::Expression expression);
// A string literal or a template (after parentheses): its value is already a
// string, so concatenating it needs no conversion.
bool is_string_part(const azu::Expression& expression);
// Compiles a part of a concatenation, converts it with the given
// instruction unless it is a string part, and pushes it; on a part that
// always throws, forgets the `pushed` parts already on the stack and
// answers false.
bool push_concatenation_part(const azu::Expression& part, Op conversion, std::size_t pushed, CompileContext& ctx);
// Takes the pushed parts off the stack into one string (ConcatStrings).
void emit_concatenation(std::size_t pushed, CompileContext& ctx);

}  // namespace kelvo
