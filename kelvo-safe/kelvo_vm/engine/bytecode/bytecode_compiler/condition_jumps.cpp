/*
 * Walks a test recursively down to its leaves and emits their jumps unbound, handing back the
 * slots so that the caller picks the target; when no jump is taken, control falls through with the
 * opposite outcome. An absent list also covers a compile that has to stop.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/condition_jumps.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"

namespace kelvo {

std::optional<JumpList> compile_condition_jumps(CompileContext& ctx, const azu::Expression& test, bool jump_if_true,
                                                ExpressionCompiler compile) {
  azu::Expression e = test;
  for (;;) {
    if (e.tag == azu::expr_tag::ParenthesizedExpression) {
      e = e.as<azu::ParenthesizedExpression>()->expression;
    } else if (e.tag == azu::expr_tag::UnaryExpression &&
               e.as<azu::UnaryExpression>()->op == azu::UnaryOperator::LogicalNot) {
      // Only the sense of the jump flips and no negation is emitted: `!(a && b)` jumping when true
      // becomes `a && b` jumping when false.
      jump_if_true = !jump_if_true;
      e = e.as<azu::UnaryExpression>()->argument;
    } else {
      break;
    }
  }
  if (!compile_budget_poll(ctx)) return std::nullopt;
  if (e.tag == azu::expr_tag::LogicalExpression && e.as<azu::LogicalExpression>()->op != azu::LogicalOperator::Coalesce) {
    const auto* logical = e.as<azu::LogicalExpression>();
    bool is_and = logical->op == azu::LogicalOperator::And;
    // The operator's own short circuit: both sides jump the same way.
    if (is_and != jump_if_true) {
      auto left = compile_condition_jumps(ctx, logical->left, jump_if_true, compile);
      if (!left) return std::nullopt;
      // A right side that never completes adds no jumps, but those of the left side still leave
      // the test, so the list stays present.
      if (auto right = compile_condition_jumps(ctx, logical->right, jump_if_true, compile)) {
        left->insert(left->end(), right->begin(), right->end());
      }
      return left;
    }
    // Otherwise the left side's jumps skip the right side's test.
    auto left = compile_condition_jumps(ctx, logical->left, !jump_if_true, compile);
    if (!left) return std::nullopt;
    auto right = compile_condition_jumps(ctx, logical->right, jump_if_true, compile);
    // Bound even when the right side never completes, because the left side can still skip to
    // here; the empty list then means plain fall-through.
    bind_jump_list(ctx, *left);
    return right ? std::move(*right) : JumpList{};
  }
  ExpressionResult result = compile(e, ctx);
  if (result.kind == ResultKind::AlwaysThrows) return std::nullopt;
  if (result.kind != ResultKind::ResultValue && emit_get_value(result, ctx) == Outcome::AlwaysThrows) {
    return std::nullopt;
  }
  if (ctx.stopped()) return std::nullopt;
  return JumpList{emit_jump(ctx, jump_if_true ? Op::JumpIfTrue : Op::JumpIfNot)};
}

}  // namespace kelvo
