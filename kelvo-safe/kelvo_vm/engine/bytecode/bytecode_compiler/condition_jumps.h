// Tests compiled into conditional jumps: `!`, parentheses, `&&` and `||`
// become jump lists directly; any other test is compiled as an expression,
// read, and tested with one JumpIfTrue or JumpIfNot.
#pragma once

#include <optional>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

// The expression compiler the condition compiler hands its leaves to.
using ExpressionCompiler = ExpressionResult (*)(const azu::Expression& expression, CompileContext& ctx);

// The jumps to bind where control goes when the test is true (jump_if_true)
// or false; none when the test never completes normally. Leaves go through
// `compile`.
std::optional<JumpList> compile_condition_jumps(CompileContext& ctx, const azu::Expression& test, bool jump_if_true,
                                                ExpressionCompiler compile);

}  // namespace kelvo
