#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/generators.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

constexpr std::uint16_t kTypeErrorKind = 6;

// After a suspending instruction: the Jump that skips the return path. A
// generator resumed with a return completion continues right after it, so
// nothing fuses across that point.
std::uint32_t emit_resumption_jump(CompileContext& ctx) {
  std::uint32_t skip = emit_jump(ctx, Op::Jump);
  if (!ctx.stopped()) ctx.resumption_jumps.push_back(skip);
  mark_jump_target_here(ctx);
  return skip;
}

ExpressionResult compile_plain_yield(const azu::YieldExpression& node, CompileContext& ctx) {
  if (!node.argument) {
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
  } else if (!compile_expression_value(node.argument, ctx)) {
    return ExpressionResult::always_throws();
  }
  if (ctx.async_generator) {
    emit_instruction(ctx, Op::Await);
    emit_instruction(ctx, Op::Yield);
  } else {
    emit_instruction(ctx, Op::YieldValue);
  }
  std::uint32_t skip = emit_resumption_jump(ctx);
  compile_return_exit(ctx, true);
  bind_jump_here(ctx, skip);
  return ExpressionResult::value();
}

ExpressionResult compile_delegated_yield(const azu::YieldExpression& node, CompileContext& ctx) {
  if (!node.argument) engine_fatal("Unhandled SyntaxError: yield * requires an argument");
  if (!compile_expression_value(node.argument, ctx)) return ExpressionResult::always_throws();
  bool async = ctx.async_generator;
  std::uint32_t iterator_error = async ? enter_async_iterator(ctx) : enter_sync_iterator(ctx);
  emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
  std::uint32_t to_next = emit_jump(ctx, Op::Jump);

  // The loop: drop the handler of the previous Yield, then call next with
  // the sent value.
  std::uint32_t loop = mark_jump_target_here(ctx);
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  bind_jump_here(ctx, to_next);
  emit_instruction(ctx, Op::IteratorCallNextMethod);
  std::uint32_t check = mark_jump_target_here(ctx);
  if (async) emit_instruction(ctx, Op::Await);
  std::uint32_t done = emit_jump(ctx, Op::IteratorComplete);
  std::uint32_t yield_again = mark_jump_target_here(ctx);
  if (async) emit_instruction(ctx, Op::IteratorValue);
  std::uint32_t thrown = enter_exception_handler(ctx);
  emit_instruction(ctx, Op::Yield);
  patch_jump(ctx, emit_resumption_jump(ctx), loop);
  // A return resumes here. An async generator awaits its value first, still
  // inside the handler: a rejection goes to the inner iterator's throw. The
  // handler is dropped before the inner return runs, so that its errors
  // leave the generator instead of being thrown into the inner iterator.
  if (async) emit_instruction(ctx, Op::Await);
  pop_control(ctx, ControlKind::ExceptionHandler);
  emit_instruction(ctx, Op::PopExceptionJumpTarget);

  // Return resumption: forward to the inner return; a result not done is
  // yielded again.
  JumpList to_return;
  to_return.push_back(emit_jump(ctx, Op::IteratorReturn));
  if (async) emit_instruction(ctx, Op::Await);
  to_return.push_back(emit_jump(ctx, Op::IteratorComplete));
  patch_jump(ctx, emit_jump(ctx, Op::Jump), yield_again);
  bind_jump_list(ctx, to_return);
  compile_return_exit(ctx, true);

  // A throw into the generator goes to the inner throw; without one the
  // inner iterator is closed and a TypeError thrown.
  bind_jump_here(ctx, thrown);
  std::uint32_t no_throw = emit_jump(ctx, Op::IteratorThrow);
  patch_jump(ctx, emit_jump(ctx, Op::Jump), check);
  bind_jump_here(ctx, no_throw);
  if (async) {
    emit_async_iterator_close(ctx);
  } else {
    emit_instruction(ctx, Op::IteratorClose);
  }
  pop_control(ctx, ControlKind::Iterator);
  exit_iterator(ctx);
  emit_instruction_with_constant(ctx, Op::StoreConstant,
                                 string_from_text(ctx.agent->heap, compile_messages::kIteratorWithoutThrow));
  emit_instruction_with_index(ctx, Op::ThrowError, kTypeErrorKind);

  // The inner iterator failed on its own: popped, not closed.
  bind_jump_here(ctx, iterator_error);
  emit_instruction(ctx, Op::IteratorPop);
  emit_instruction(ctx, Op::Throw);

  bind_jump_here(ctx, done);
  exit_iterator(ctx);
  return ExpressionResult::value();
}

}  // namespace

ExpressionResult compile_yield_expression(const azu::YieldExpression& node, CompileContext& ctx) {
  return node.delegate ? compile_delegated_yield(node, ctx) : compile_plain_yield(node, ctx);
}

}  // namespace kelvo
