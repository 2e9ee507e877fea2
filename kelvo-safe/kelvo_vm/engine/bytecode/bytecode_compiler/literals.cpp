#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/literals.h"

#include <algorithm>
#include <optional>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

namespace {

constexpr std::uint32_t kMaxStackElements = 65535;

bool is_expression_element(const azu::ArrayElement& e) {
  return e.tag != tag::SpreadElement && e.tag != tag::Elision;
}

bool array_element_value(const azu::ArrayElement& e, CompileContext& ctx) {
  if (!is_expression_element(e)) fatal_unreachable();
  return compile_expression_value(azu::retag<azu::Expression>(e), ctx);
}

ExpressionResult compile_array_from_stack(const azu::ArrayLiteral& node, CompileContext& ctx) {
  std::uint32_t pushed = 0;
  for (const azu::ArrayElement& e : node.elements) {
    if (!array_element_value(e, ctx)) {
      while (pushed-- > 0) forget_stack_value(ctx);
      return ExpressionResult::always_throws();
    }
    push_result_value(ctx);
    ++pushed;
  }
  for (std::uint32_t i = 0; i < pushed; ++i) forget_stack_value(ctx);
  emit_instruction_with_index(ctx, Op::ArrayFromStack, pushed);
  return ExpressionResult::value();
}

}  // namespace

ExpressionResult compile_array_expression(const azu::ArrayLiteral& node, CompileContext& ctx) {
  const azu::List<azu::ArrayElement>& elements = node.elements;
  bool all_expressions = std::all_of(elements.begin(), elements.end(), is_expression_element);
  if (!elements.empty() && elements.size <= kMaxStackElements && all_expressions) {
    return compile_array_from_stack(node, ctx);
  }
  emit_instruction_with_index(ctx, Op::ArrayCreate, std::min<std::uint32_t>(elements.size, kMaxStackElements));
  if (elements.empty()) return ExpressionResult::value();
  push_result_value(ctx);
  // Holes and the six literal kinds cannot throw while the array is on the
  // stack; any other element can.
  bool may_throw = std::any_of(elements.begin(), elements.end(), [](const azu::ArrayElement& e) {
    if (e.tag == tag::Elision) return false;
    return e.tag == tag::SpreadElement || !is_literal_expression(azu::retag<azu::Expression>(e));
  });
  std::optional<std::uint32_t> handler;
  if (may_throw) handler = enter_exception_handler(ctx);
  JumpList iterator_handlers;
  bool throws = false;
  for (const azu::ArrayElement& e : elements) {
    if (e.tag == tag::Elision) {
      emit_instruction(ctx, Op::ArrayElision);
    } else if (e.tag == tag::SpreadElement) {
      if (!compile_expression_value(e.as<azu::SpreadElement>()->argument, ctx)) {
        throws = true;
        break;
      }
      iterator_handlers.push_back(emit_spread_loop(ctx, [&] { emit_instruction(ctx, Op::ArrayPush); }));
    } else {
      if (!array_element_value(e, ctx)) {
        throws = true;
        break;
      }
      emit_instruction(ctx, Op::ArrayPush);
    }
  }
  if (handler) {
    exit_exception_handler(ctx);
    std::optional<std::uint32_t> end;
    if (!throws) end = emit_jump(ctx, Op::Jump);
    if (!iterator_handlers.empty()) {
      bind_jump_list(ctx, iterator_handlers);
      emit_instruction(ctx, Op::PopExceptionJumpTarget);
      emit_instruction(ctx, Op::IteratorPop);
    }
    bind_jump_here(ctx, *handler);
    emit_instruction(ctx, Op::UpdateEmpty);
    emit_instruction(ctx, Op::Throw);
    if (end) bind_jump_here(ctx, *end);
  }
  if (throws) {
    forget_stack_value(ctx);
    return ExpressionResult::always_throws();
  }
  pop_stack_into_result(ctx);
  return ExpressionResult::value();
}

}  // namespace kelvo
