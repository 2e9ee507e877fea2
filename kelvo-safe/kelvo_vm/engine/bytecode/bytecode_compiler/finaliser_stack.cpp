/*
 * Keeps the compile-time record of open constructs in step with the instructions emitted for them.
 * Opening one usually emits an instruction and pushes an entry on ctx.control_stack; a value also
 * takes a slot counted in ctx.stack_depth. Closing pops the entry and emits the counterpart if
 * that point can be reached. break, continue and return read the same entries from the top without
 * popping them, because the source that follows the jump still lies inside those constructs.
 * Entries must therefore be popped in the reverse of the order they were pushed.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

ControlStackEntry entry_of(ControlKind kind) {
  ControlStackEntry e;
  e.kind = kind;
  return e;
}

// Both kinds occupy one value slot. They part ways in emit_exit_action, where StackValue emits a
// pop and HeldStackValue emits nothing.
bool is_value_kind(ControlKind k) { return k == ControlKind::StackValue || k == ControlKind::HeldStackValue; }

// Entry and slot go together, so the depth cannot drift from the entries. SavedResult also owns a
// slot but is refused here; pop_saved_result handles it.
ControlStackEntry pop_value_entry(CompileContext& ctx) {
  if (ctx.control_stack.empty() || !is_value_kind(ctx.control_stack.back().kind)) fatal_unreachable();
  ControlStackEntry e = std::move(ctx.control_stack.back());
  ctx.control_stack.pop_back();
  if (ctx.stack_depth == 0) fatal_arithmetic_overflow();
  --ctx.stack_depth;
  return e;
}

void increment_depth(CompileContext& ctx) {
  if (ctx.stack_depth == 0xFFFFFFFFu) fatal_arithmetic_overflow();
  ++ctx.stack_depth;
}

// A nonzero terminal means control cannot arrive at this point, so the closing instruction is left
// out. Callers still pop the entry and the depth first, since the bookkeeping must balance either
// way.
void emit_unless_terminal(CompileContext& ctx, Op op) {
  if (ctx.terminal == 0) emit_instruction(ctx, op);
}

void load_undefined(CompileContext& ctx) { emit_instruction_with_constant(ctx, Op::LoadConstant, Value::undefined()); }

bool is_loop(ControlKind k) {
  return k == ControlKind::Loop || k == ControlKind::ForOfLoop || k == ControlKind::ForAwaitOfLoop;
}

bool has_label(const ControlStackEntry& e, std::string_view label) {
  return e.label_set && std::find(e.label_set->begin(), e.label_set->end(), label) != e.label_set->end();
}

// The record is made by the first jump that needs it, so an entry without one has received no
// jump. The two helpers below follow the same rule.
FinallyRecord& finally_record(ControlStackEntry& e) {
  if (!e.finally) e.finally.emplace();
  return *e.finally;
}

LoopJumps& loop_jumps(ControlStackEntry& e) {
  if (!e.loop) e.loop.emplace();
  return *e.loop;
}

JumpList& break_list(ControlStackEntry& e) {
  if (!e.break_jumps) e.break_jumps.emplace();
  return *e.break_jumps;
}

// Leaving one of these fills an empty result, an if branch with undefined and a loop with its
// accumulator, so entries further out need not fill it again.
bool settles_value(ControlKind k) { return k == ControlKind::IfBranch || is_loop(k); }

}  // namespace

void push_control(CompileContext& ctx, ControlStackEntry entry) { ctx.control_stack.push_back(std::move(entry)); }

ControlStackEntry pop_control(CompileContext& ctx, ControlKind expected) {
  if (ctx.control_stack.empty() || ctx.control_stack.back().kind != expected) fatal_unreachable();
  ControlStackEntry e = std::move(ctx.control_stack.back());
  ctx.control_stack.pop_back();
  return e;
}

void enter_declarative_environment(CompileContext& ctx) {
  emit_instruction(ctx, Op::EnterDeclarativeEnvironment);
  push_control(ctx, entry_of(ControlKind::DeclarativeEnvironment));
}

void enter_object_environment(CompileContext& ctx) {
  emit_instruction(ctx, Op::EnterObjectEnvironment);
  push_control(ctx, entry_of(ControlKind::DeclarativeEnvironment));
}

void exit_declarative_environment(CompileContext& ctx) {
  pop_control(ctx, ControlKind::DeclarativeEnvironment);
  emit_unless_terminal(ctx, Op::ExitDeclarativeEnvironment);
}

void push_result_value(CompileContext& ctx) {
  emit_instruction(ctx, Op::Load);
  increment_depth(ctx);
  push_control(ctx, entry_of(ControlKind::StackValue));
}

void push_result_copy(CompileContext& ctx) {
  emit_instruction(ctx, Op::LoadCopy);
  increment_depth(ctx);
  push_control(ctx, entry_of(ControlKind::StackValue));
}

std::uint32_t push_stack_value(CompileContext& ctx, bool with_undefined) {
  if (with_undefined) {
    load_undefined(ctx);
  } else {
    emit_instruction(ctx, Op::Load);
  }
  // Read before the increment: at depth 3 the value lives in slot 3 and the depth becomes 4.
  std::uint32_t slot = ctx.stack_depth;
  increment_depth(ctx);
  push_control(ctx, entry_of(ControlKind::HeldStackValue));
  return slot;
}

// Closes a value that may back a local: the newest local is dropped with it, and if that was the
// arguments object the register naming its slot is cleared too. Use pop_stack_discard for a
// temporary, which leaves the locals alone.
void pop_stack_value(CompileContext& ctx) {
  pop_value_entry(ctx);
  if (!ctx.locals.empty()) {
    if (ctx.locals.back().arguments_object) ctx.arguments_register.reset();
    local_index_pop(ctx);
    ctx.locals.pop_back();
  }
  emit_unless_terminal(ctx, Op::PopStack);
}

void pop_stack_into_result(CompileContext& ctx) {
  pop_value_entry(ctx);
  emit_unless_terminal(ctx, Op::Store);
}

void pop_stack_discard(CompileContext& ctx) {
  pop_value_entry(ctx);
  emit_unless_terminal(ctx, Op::PopStack);
}

// For a value the emitted code has already consumed, such as a loop accumulator taken by
// UpdateEmpty. Emitting a pop as well would remove a value belonging to an outer construct.
void forget_stack_value(CompileContext& ctx) { pop_value_entry(ctx); }

void track_stack_value(CompileContext& ctx) {
  increment_depth(ctx);
  push_control(ctx, entry_of(ControlKind::StackValue));
}

// The returned slot is the jump's still unbound operand; the caller binds it where the handler's
// code begins.
std::uint32_t enter_exception_handler(CompileContext& ctx) {
  std::uint32_t slot = emit_jump(ctx, Op::PushExceptionJumpTarget);
  push_control(ctx, entry_of(ControlKind::ExceptionHandler));
  return slot;
}

void exit_exception_handler(CompileContext& ctx) {
  pop_control(ctx, ControlKind::ExceptionHandler);
  emit_unless_terminal(ctx, Op::PopExceptionJumpTarget);
}

// A loop carries its labels in its own entry. A labelled continue has to match here, because one
// that meets a Label entry of that name is a fatal error.
std::uint32_t enter_loop(CompileContext& ctx, std::optional<LabelSet> label_set) {
  ControlStackEntry e = entry_of(ControlKind::Loop);
  e.label_set = std::move(label_set);
  push_control(ctx, std::move(e));
  return emit_jump(ctx, Op::PushExceptionJumpTarget);
}

std::uint32_t enter_sync_iterator(CompileContext& ctx) {
  push_control(ctx, entry_of(ControlKind::Iterator));
  emit_instruction(ctx, Op::GetIteratorSync);
  return emit_jump(ctx, Op::PushExceptionJumpTarget);
}

std::uint32_t enter_async_iterator(CompileContext& ctx) {
  push_control(ctx, entry_of(ControlKind::Iterator));
  emit_instruction(ctx, Op::GetIteratorAsync);
  return emit_jump(ctx, Op::PushExceptionJumpTarget);
}

// Emits code only and leaves the Iterator entry in place, since it serves early exits as well as
// the normal end. The construct's owner pops the entry itself, once.
void exit_iterator(CompileContext& ctx) {
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  emit_instruction(ctx, Op::IteratorPop);
}

// UpdateEmpty takes the accumulator off the value stack and uses it when the result is empty. That
// is why the accumulator's HeldStackValue entry needs no code of its own.
void exit_loop(CompileContext& ctx) {
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  emit_instruction(ctx, Op::UpdateEmpty);
}

void exit_iterator_to_close(CompileContext& ctx) {
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  emit_instruction(ctx, Op::IteratorClose);
}

void exit_for_await(CompileContext& ctx) {
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  emit_instruction(ctx, Op::UpdateEmpty);
  emit_async_iterator_close(ctx);
}

void emit_async_iterator_close(CompileContext& ctx) {
  emit_instruction(ctx, Op::AsyncIteratorClose);
  // The message for a non-object travels as the instruction's identifier operand.
  emit_instruction_with_identifier(
      ctx, Op::VerifyIsObject,
      PropertyKey::from_value_unchecked(string_from_text(ctx.agent->heap, compile_messages::kIteratorReturnNotObject)));
  emit_instruction(ctx, Op::Store);
}

// Emits what one entry needs when control jumps out of it, changing neither the control stack nor
// stack_depth. value_settled says the result must not be filled with undefined, either because it
// already holds a value or because nobody reads it.
void emit_exit_action(ControlKind kind, CompileContext& ctx, bool value_settled) {
  switch (kind) {
    case ControlKind::Label:
    case ControlKind::HeldStackValue: return;
    case ControlKind::DeclarativeEnvironment: emit_instruction(ctx, Op::ExitDeclarativeEnvironment); return;
    case ControlKind::VariableEnvironment: emit_instruction(ctx, Op::ExitVariableEnvironment); return;
    case ControlKind::PrivateEnvironment: emit_instruction(ctx, Op::ExitPrivateEnvironment); return;
    case ControlKind::StackValue: emit_instruction(ctx, Op::PopStack); return;
    case ControlKind::ExceptionHandler: emit_instruction(ctx, Op::PopExceptionJumpTarget); return;
    case ControlKind::IfBranch:
      if (!value_settled) {
        load_undefined(ctx);
        emit_instruction(ctx, Op::UpdateEmpty);
      }
      return;
    // Filling the result with undefined has to come first: the last UpdateEmpty then merely
    // removes the saved value. In the other order an empty result would pick up the saved one.
    case ControlKind::SavedResult:
      if (!value_settled) {
        load_undefined(ctx);
        emit_instruction(ctx, Op::UpdateEmpty);
      }
      emit_instruction(ctx, Op::UpdateEmpty);
      return;
    // Unreachable because the walks stop at a Finally entry and record their jump there instead of
    // leaving it.
    case ControlKind::Finally: fatal_unreachable();
    case ControlKind::Loop: exit_loop(ctx); return;
    case ControlKind::Switch: emit_instruction(ctx, Op::UpdateEmpty); return;
    case ControlKind::Iterator: exit_iterator(ctx); return;
    case ControlKind::IteratorToClose: exit_iterator_to_close(ctx); return;
    case ControlKind::ForOfLoop:
      exit_loop(ctx);
      emit_instruction(ctx, Op::IteratorClose);
      return;
    case ControlKind::ForAwaitOfLoop: exit_for_await(ctx); return;
  }
}

namespace {

enum class Exit : std::uint8_t { Break, Continue };

// The walk of break and continue; answers nothing (the jump is recorded in
// its target, or dropped when there is none).
void compile_jump_exit(CompileContext& ctx, Exit exit, std::optional<std::string_view> label) {
  if (ctx.control_stack.empty()) return;
  // In a statement body the completion value is not observed, so no undefined is emitted for it.
  bool settled = ctx.statement_body;
  for (std::size_t i = ctx.control_stack.size(); i-- > 0;) {
    ControlStackEntry& e = ctx.control_stack[i];
    ControlKind k = e.kind;
    bool target = false;
    // A finally block intercepts the jump whatever its label. The label is stored with the pending
    // jump so that the exit can be resumed towards its real target after the block.
    if (k == ControlKind::Finally) {
      target = true;
    } else if (!label) {
      target = is_loop(k) || (exit == Exit::Break && k == ControlKind::Switch);
    } else if (is_loop(k) || (exit == Exit::Break && k == ControlKind::Switch)) {
      target = has_label(e, *label);
    } else if (k == ControlKind::Label && e.label && *e.label == *label) {
      if (exit == Exit::Continue) fatal_unreachable();
      target = true;
    }
    // The target's own exit action is not emitted here. For example, a break in a block with an
    // environment inside a for-of loop emits ExitDeclarativeEnvironment and a Jump listed in the
    // loop's breaks; closing the iterator is left to the loop's end.
    if (target) {
      std::uint32_t slot = emit_jump(ctx, Op::Jump);
      if (k == ControlKind::Finally) {
        FinallyRecord& f = finally_record(e);
        (exit == Exit::Break ? f.breaks : f.continues).push_back(PendingJump{slot, label});
      } else if (is_loop(k)) {
        LoopJumps& j = loop_jumps(e);
        (exit == Exit::Break ? j.breaks : j.continues).push_back(slot);
      } else {
        break_list(e).push_back(slot);
      }
      return;
    }
    emit_exit_action(k, ctx, settled);
    if (settles_value(k)) settled = true;
  }
}

bool return_walk_needed(ControlKind k) {
  switch (k) {
    case ControlKind::StackValue:
    case ControlKind::HeldStackValue:
    case ControlKind::IfBranch:
    case ControlKind::SavedResult:
    case ControlKind::Finally:
    case ControlKind::IteratorToClose:
    case ControlKind::ForOfLoop:
    case ControlKind::ForAwaitOfLoop: return true;
    default: return false;
  }
}

// Handlers and iterators do not force a walk by themselves, but once one happens their targets
// must come off in order. With a return in a try inside for-of, the loop's PopExceptionJumpTarget
// would otherwise remove the try's target.
bool exits_on_return(ControlKind k) {
  return return_walk_needed(k) || k == ControlKind::ExceptionHandler || k == ControlKind::Iterator;
}

}  // namespace

void compile_break(CompileContext& ctx, std::optional<std::string_view> label) {
  compile_jump_exit(ctx, Exit::Break, label);
}

void compile_continue(CompileContext& ctx, std::optional<std::string_view> label) {
  compile_jump_exit(ctx, Exit::Continue, label);
}

void compile_return_exit(CompileContext& ctx, bool has_value) {
  // Awaited before anything is unwound, so a rejection is raised while the surrounding handlers
  // are still installed.
  if (has_value && ctx.async_generator) emit_instruction(ctx, Op::Await);
  bool needed = false;
  bool through_finally = false;
  for (const ControlStackEntry& e : ctx.control_stack) {
    needed = needed || return_walk_needed(e.kind);
    through_finally = through_finally || e.kind == ControlKind::Finally;
  }
  // Execution goes on in the finally block, so every entry above it is undone, environments and
  // plain loops included. The result counts as settled because it holds the return value.
  if (needed && through_finally) {
    for (std::size_t i = ctx.control_stack.size(); i-- > 0;) {
      ControlStackEntry& e = ctx.control_stack[i];
      if (e.kind == ControlKind::Finally) {
        finally_record(e).returns.push_back(emit_jump(ctx, Op::Jump));
        return;
      }
      emit_exit_action(e.kind, ctx, true);
    }
  }
  // Without a finally the function ends here, so environments are not exited one by one; if no
  // entry needs a walk, a lone Return is emitted.
  if (needed) {
    for (std::size_t i = ctx.control_stack.size(); i-- > 0;) {
      if (exits_on_return(ctx.control_stack[i].kind)) emit_exit_action(ctx.control_stack[i].kind, ctx, true);
    }
  }
  emit_instruction(ctx, Op::Return);
}

void bind_jump_list(CompileContext& ctx, JumpList& list) {
  for (std::size_t i = list.size(); i-- > 0;) bind_jump_here(ctx, list[i]);
  list.clear();
}

void emit_truncate_stack(CompileContext& ctx) {
  std::uint16_t depth = limit_field(ctx, ctx.stack_depth, compile_messages::kTooManyValues);
  // The operand is 16 bits wide, and nothing is emitted once the compile has stopped.
  if (!ctx.stopped()) emit_raw(ctx, Op::TruncateStack, depth);
}

// The entry stands for both the saved value and its slot, so the depth is raised here without a
// separate StackValue entry.
void push_saved_result(CompileContext& ctx, bool value_settled) {
  push_control(ctx, entry_of(ControlKind::SavedResult));
  if (!value_settled) {
    load_undefined(ctx);
    emit_instruction(ctx, Op::UpdateEmpty);
  }
  emit_instruction(ctx, Op::Load);
  increment_depth(ctx);
}

void pop_saved_result(CompileContext& ctx) {
  pop_control(ctx, ControlKind::SavedResult);
  if (ctx.stack_depth == 0) fatal_arithmetic_overflow();
  --ctx.stack_depth;
  emit_unless_terminal(ctx, Op::Store);
}

}  // namespace kelvo
