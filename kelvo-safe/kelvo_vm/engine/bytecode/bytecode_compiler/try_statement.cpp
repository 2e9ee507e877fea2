/*
 * Emits try, catch and finally, laying the copies of the finally block out so that each path runs
 * exactly one of them. While the try and catch bodies compile, a Finally entry on the control
 * stack collects the breaks, continues and returns that leave them. Once that entry is popped, its
 * record fixes the number of copies, and each copy is bound to its waiting jumps. ctx.terminal
 * carries reachability between the steps: zero means that the code at the current position can be
 * reached.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/try_statement.h"

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"

namespace kelvo {

namespace {

// Outside a statement body the statement's completion value can be observed, so the result
// register has to be reset and settled around the blocks.
bool completion_needed(const CompileContext& ctx) { return !ctx.statement_body; }

bool is_normal(const StatementResult& r) { return r.kind == StatementResult::Kind::Normal; }

StatementResult compile_block_unless_empty(const azu::BlockStatement& block, CompileContext& ctx) {
  // An empty block emits nothing, which leaves the result register as it was.
  if (block.body.empty()) return StatementResult::normal();
  return compile_block_scope_analysis(block, ctx);
}

// One copy of the finally block around the saved result register; answers
// whether its end is reachable. `copies_left` counts this copy and those
// of the block still to come.
bool compile_finally_copy(CompileContext& ctx, const azu::BlockStatement& block, bool value_settled,
                          std::uint32_t& copies_left) {
  // A zero here means that finally_copy_count and the copies really compiled disagree; the
  // decrement below would wrap.
  if (copies_left == 0) fatal_unreachable();
  // The budget is told how many copies remain after this one: with three copies it sees 2, 1 and
  // 0.
  compile_budget_copy_begin(ctx, --copies_left);
  push_saved_result(ctx, value_settled);
  compile_block_unless_empty(block, ctx);
  pop_saved_result(ctx);
  compile_budget_copy_end(ctx);
  return ctx.terminal == 0;
}

// A copy reached by pending exits: the finally handler is dropped first.
bool compile_exit_copy(CompileContext& ctx, const azu::BlockStatement& block, std::uint32_t& copies_left) {
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  return compile_finally_copy(ctx, block, false, copies_left);
}

}  // namespace

void create_catch_parameter_bindings(azu::BindingPattern pattern, CompileContext& ctx, bool marked) {
  sdo::bound_names(pattern, [&](const azu::BindingIdentifier& id) {
    emit_instruction_with_identifier(ctx, marked ? Op::CreateCatchParameterBinding : Op::CreateMutableBinding,
                                     binding_name_key(ctx, id.name));
  });
}

// The exception arrives in the result register; the catch body's
// completion starts empty once the parameter has taken it.
void compile_catch_clause(const azu::CatchClause& clause, CompileContext& ctx) {
  // A throw can arrive in the middle of an expression, so values left by the unfinished code are
  // dropped before the handler runs.
  emit_truncate_stack(ctx);
  if (!clause.param) {
    if (completion_needed(ctx)) emit_instruction(ctx, Op::Empty);
    compile_block_unless_empty(*clause.body, ctx);
    return;
  }
  enter_declarative_environment(ctx);
  // A direct eval in the block (not in a function inside it) may declare a
  // var of a simple parameter's name: the binding says what it is.
  bool marked = clause.param->pattern.tag == azu::misc_tag::BindingIdentifier && ctx.tables != nullptr &&
                (ctx.tables->scoping.scope_flags(clause.scope_id) & azu::semantic::scope_bits::ResolvesByName) != 0;
  create_catch_parameter_bindings(clause.param->pattern, ctx, marked);
  bool saved = ctx.initialize_bindings;
  // The bindings were only just created, so the pattern must initialise them rather than assign to
  // them. The flag is restored before the body compiles.
  ctx.initialize_bindings = true;
  bool throws = compile_binding_initialization(clause.param->pattern, ctx);
  ctx.initialize_bindings = saved;
  // A pattern that always throws makes the body unreachable, so only the body is skipped; the
  // environment is still left below to balance the one entered.
  if (!throws) {
    if (completion_needed(ctx)) emit_instruction(ctx, Op::Empty);
    compile_block_unless_empty(*clause.body, ctx);
  }
  exit_declarative_environment(ctx);
}

// The exception copy always counts, each break and continue has its own, and all returns share
// one. Two breaks, one continue, three returns and a normal end give 1 + 2 + 1 + 1 + 1 = 6.
std::uint32_t finally_copy_count(const FinallyRecord& record, bool normal_copy) {
  const std::size_t count = std::size_t{1} + record.breaks.size() + record.continues.size() +
                            (record.returns.empty() ? 0 : 1) + (normal_copy ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFFFFFFFFu));
}

void compile_finally_copies(CompileContext& ctx, const azu::BlockStatement& block, std::uint32_t handler,
                            const FinallyRecord& record, std::uint32_t& copies_left) {
  // The exception copy rethrows the saved exception.
  bind_jump_here(ctx, handler);
  emit_truncate_stack(ctx);
  // Every copy compiles the same block, so this answer serves for the others too. When the block
  // itself never reaches its end, its own exit replaces the pending one and neither the rethrow
  // nor the exits below are emitted.
  bool reachable = compile_finally_copy(ctx, block, true, copies_left);
  if (reachable) emit_instruction(ctx, Op::Throw);
  for (const PendingJump& b : record.breaks) {
    bind_jump_here(ctx, b.slot);
    compile_exit_copy(ctx, block, copies_left);
    // The caller has already popped this try's Finally entry, so the break is resolved against the
    // enclosing statements and can become pending in an outer finally.
    if (reachable) compile_break(ctx, b.label);
  }
  for (const PendingJump& c : record.continues) {
    bind_jump_here(ctx, c.slot);
    compile_exit_copy(ctx, block, copies_left);
    if (reachable) compile_continue(ctx, c.label);
  }
  if (!record.returns.empty()) {
    // Returns carry no label and leave their value in the result register, so all of them can land
    // on one copy.
    for (std::uint32_t slot : record.returns) bind_jump_here(ctx, slot);
    compile_exit_copy(ctx, block, copies_left);
    if (reachable) compile_return_exit(ctx, false);
  }
}

StatementResult compile_try_statement(const azu::TryStatement& node, CompileContext& ctx) {
  bool needed = completion_needed(ctx);
  if (needed) emit_instruction(ctx, Op::Empty);
  std::uint32_t finally_handler = 0;
  if (node.finalizer != nullptr) {
    // This handler goes on before the catch handler and therefore lies outside it: a throw from
    // the catch clause still reaches the finally block.
    finally_handler = emit_jump(ctx, Op::PushExceptionJumpTarget);
    ControlStackEntry entry;
    entry.kind = ControlKind::Finally;
    entry.handler_slot = finally_handler;
    push_control(ctx, std::move(entry));
  }
  std::optional<std::uint32_t> over_handler;
  if (node.handler != nullptr) {
    std::uint32_t catch_handler = enter_exception_handler(ctx);
    StatementResult body = compile_block_unless_empty(*node.block, ctx);
    exit_exception_handler(ctx);
    // Set only when the try block can end normally; that path must jump over the catch code.
    if (is_normal(body) && ctx.terminal == 0) over_handler = emit_jump(ctx, Op::Jump);
    bind_jump_here(ctx, catch_handler);
    compile_catch_clause(*node.handler, ctx);
    // Without a finally block the jump lands right after the catch clause. Otherwise it stays open
    // until the normal copy is placed.
    if (node.finalizer == nullptr && over_handler) {
      bind_jump_here(ctx, *over_handler);
      over_handler.reset();
    }
  } else {
    compile_block_unless_empty(*node.block, ctx);
  }
  if (node.finalizer != nullptr) {
    ControlStackEntry entry = pop_control(ctx, ControlKind::Finally);
    FinallyRecord record = entry.finally ? std::move(*entry.finally) : FinallyRecord{};
    const azu::BlockStatement& block = *node.finalizer;
    // A normal copy is needed when the try block or the code just compiled, the catch clause if
    // there is one, can reach its end.
    std::uint32_t copies_left = finally_copy_count(record, over_handler || ctx.terminal == 0);
    auto normal_copy = [&] {
      // On the normal path the finally handler is still installed; it is removed first so that a
      // throw inside the finally block goes outwards.
      emit_instruction(ctx, Op::PopExceptionJumpTarget);
      compile_finally_copy(ctx, block, false, copies_left);
    };
    if (over_handler) {
      std::optional<std::uint32_t> after_catch;
      // The ends of the try block and of the catch clause meet in one normal copy, placed last.
      // The catch path needs its own jump over the exception and exit copies, but only if it can
      // end.
      if (ctx.terminal == 0) after_catch = emit_jump(ctx, Op::Jump);
      compile_finally_copies(ctx, block, finally_handler, record, copies_left);
      bind_jump_here(ctx, *over_handler);
      if (after_catch) bind_jump_here(ctx, *after_catch);
      normal_copy();
    } else if (ctx.terminal == 0) {
      // Only one path ends normally here, so its copy follows directly without a jump, and a jump
      // then skips the other copies.
      normal_copy();
      std::optional<std::uint32_t> end;
      if (ctx.terminal == 0) end = emit_jump(ctx, Op::Jump);
      compile_finally_copies(ctx, block, finally_handler, record, copies_left);
      if (end) bind_jump_here(ctx, *end);
    } else {
      compile_finally_copies(ctx, block, finally_handler, record, copies_left);
    }
  }
  if (ctx.terminal == 0 && needed) {
    // A completion that is still empty becomes undefined, while any other value is kept: an empty
    // try with an empty finally completes with undefined.
    emit_instruction_with_constant(ctx, Op::LoadConstant, Value::undefined());
    emit_instruction(ctx, Op::UpdateEmpty);
  }
  return StatementResult::normal();
}

}  // namespace kelvo
