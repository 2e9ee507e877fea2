// Calls, `new`, argument lists (with spread) and optional chains. Every
// form leaves its value in the result register or always throws.
#pragma once

#include <cstdint>
#include <functional>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

ExpressionResult compile_call_expression(const azu::CallExpression& node, CompileContext& ctx);
ExpressionResult compile_new_expression(const azu::NewExpression& node, CompileContext& ctx);
ExpressionResult compile_chain_expression(const azu::OptionalExpression& node, CompileContext& ctx);

// The loop over a spread element's iterator (its value in the result
// register): `take_value` emits what each value does. Answers the slot of
// the iterator's exception target, bound by the caller's cleanup code.
std::uint32_t emit_spread_loop(CompileContext& ctx, const std::function<void()>& take_value);

// The count operand of a call whose count is computed at run time.
inline constexpr std::uint16_t kCountInResult = 0xFFFF;

struct ArgumentCount {
  bool on_stack = false;
  std::uint32_t slot = 0;
};
// With a spread or 65535 arguments and more, the count lives in a stack
// slot below the arguments.
ArgumentCount push_argument_count(CompileContext& ctx, const azu::List<azu::Argument>& arguments);
struct ArgumentsOutcome {
  bool throws = false;
  std::uint16_t count = 0;
};
// Pushes the arguments onto the value stack and answers the call's count
// operand.
ArgumentsOutcome compile_argument(CompileContext& ctx, const azu::List<azu::Argument>& arguments, ArgumentCount count);

}  // namespace kelvo
