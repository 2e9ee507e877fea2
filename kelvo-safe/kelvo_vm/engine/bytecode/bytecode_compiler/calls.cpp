/*
 * Emits the bytecode for calls, `new` expressions and optional chains. A call first brings its
 * callee into the result register and pushes it, then pushes the arguments from left to right, and
 * ends with one instruction that carries the argument count. The compiler's own record of stack
 * values runs alongside: what is pushed for a call is forgotten again before the call instruction
 * is emitted, on the throwing paths too. Optional calls add their short-circuit jumps to the
 * context's chain list, which the enclosing chain expression installs, binds and then replaces
 * with the outer one.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/calls.h"

#include <iterator>
#include <optional>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/members.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

namespace {

const ExpressionResult kThrows = ExpressionResult::always_throws();

bool has_spread(const azu::List<azu::Argument>& arguments) {
  for (const azu::Argument& a : arguments) {
    if (a.tag == tag::SpreadElement) return true;
  }
  return false;
}

// The chain list is set aside while an argument list is compiled: a chain
// inside an argument is one of its own.
ArgumentsOutcome compile_arguments_apart(CompileContext& ctx, const azu::List<azu::Argument>& arguments,
                                         ArgumentCount& count) {
  std::optional<JumpList> outer = std::move(ctx.chain_jumps);
  // Moving from an optional leaves it engaged, so the reset is what makes the context say that no
  // chain is open.
  ctx.chain_jumps.reset();
  count = push_argument_count(ctx, arguments);
  ArgumentsOutcome out = compile_argument(ctx, arguments, count);
  ctx.chain_jumps = std::move(outer);
  // The count slot lies below the arguments, whose records compile_argument has already dropped.
  // Callers still have to forget whatever they pushed before the arguments.
  if (count.on_stack) forget_stack_value(ctx);
  return out;
}

// Overwrites the opcode byte alone. The operands stay where they are, so the old and the new
// instruction must have the same operand layout.
void set_opcode(CompileContext& ctx, const Insn& in, Op op) { ctx.instructions[in.pos] = static_cast<std::uint8_t>(op); }

// Rewrites the callee's read into the form that pushes the function and its
// this value; true when it did.
bool rewrite_this_call(CompileContext& ctx) {
  if (ctx.stopped()) return false;
  std::optional<Insn> e0 = recent_instruction(ctx, 0);
  // The instruction must end exactly where the code ends; otherwise it is not the read that leads
  // straight into this call.
  if (!e0 || e0->next() != ctx.length()) return false;
  if (e0->op == Op::LoadPropertyWithCachePushReference) {
    set_opcode(ctx, *e0, Op::LoadPropertyWithCachePushThis);
    return true;
  }
  // The other forms are a pair: a read that keeps its reference, then the push of the function.
  // With PushReferenceAndLoad the cut also removes the push of the reference, which is why the
  // caller clears `reference_pushed` after a rewrite.
  if (e0->op != Op::Load && e0->op != Op::PushReferenceAndLoad) return false;
  std::optional<Insn> e1 = recent_instruction(ctx, 1);
  if (!e1) return false;
  switch (e1->op) {
    case Op::GetIndexPropertyWithCacheKeepReference:
      truncate_instructions(ctx, e0->pos, 1);
      set_opcode(ctx, *e1, Op::LoadIndexPropertyWithCachePushThis);
      return true;
    case Op::GetPropertyWithCacheKeepReference:
      truncate_instructions(ctx, e0->pos, 1);
      set_opcode(ctx, *e1, Op::LoadPropertyWithCachePushThis);
      return true;
    // This read has no object on the stack to turn into the this value, so both instructions are
    // cut and ResolveThisBinding supplies it. `e1` is a decoded copy, so its operands can still be
    // used after the cut.
    case Op::GetThisPropertyWithCacheKeepReference:
      truncate_instructions(ctx, e1->pos, 2);
      emit_raw(ctx, Op::ResolveThisBinding);
      emit_raw(ctx, Op::LoadPropertyWithCachePushThis, e1->a, e1->b);
      return true;
    default: return false;
  }
}

// For calls that push no callee: just the count slot, if there is one, and the arguments are on
// the stack, so nothing is left to forget here.
ExpressionResult compile_call_with_arguments_only(const azu::CallExpression& node, CompileContext& ctx, Op op) {
  ArgumentCount count;
  ArgumentsOutcome args = compile_arguments_apart(ctx, node.arguments, count);
  if (args.throws) return kThrows;
  emit_instruction_with_index(ctx, op, args.count);
  return ExpressionResult::value();
}

bool is_chain(azu::Expression e) { return skip_parentheses(e).tag == tag::OptionalExpression; }

// The register of an arguments object made only when needed, for the call
// `E.apply(T, arguments)` that reads it; none for any other call.
std::optional<std::uint32_t> applied_arguments_slot(const azu::CallExpression& node, const CompileContext& ctx) {
  if (!ctx.arguments_made_lazily || ctx.tables == nullptr || !sdo::is_arguments_apply_call(node)) return std::nullopt;
  // Reading a second argument as an identifier relies on the is_arguments_apply_call test above.
  const azu::Argument& second = *std::next(node.arguments.begin());
  const auto* reference = second.as<azu::IdentifierReference>();
  if (!reference->reference_id.has()) return std::nullopt;
  return arguments_register_applies(ctx, ctx.tables->scoping.reference(reference->reference_id).symbol);
}

// The rest of `E.apply(T, arguments)` once E and its apply are on the stack:
// T, then the instruction that passes the kept arguments on (or the object).
ExpressionResult compile_apply_of_arguments(const azu::CallExpression& node, CompileContext& ctx, std::uint32_t slot) {
  std::optional<JumpList> outer = std::move(ctx.chain_jumps);
  ctx.chain_jumps.reset();
  const bool value = compile_expression_value(azu::retag<azu::Expression>(*node.arguments.begin()), ctx);
  if (value) push_result_value(ctx);
  ctx.chain_jumps = std::move(outer);
  // Three records go: T if it was pushed, then the function and its this value. They go even when
  // T always throws, so the record balances on both paths.
  if (value) forget_stack_value(ctx);
  forget_stack_value(ctx);
  forget_stack_value(ctx);
  if (!value) return kThrows;
  emit_instruction_with_index(ctx, Op::EvaluateApplyOfArguments, slot);
  return ExpressionResult::value();
}

// Makes the arguments object in its register unless it is made: the call
// that reads it takes the ordinary path.
void emit_arguments_made(CompileContext& ctx, std::uint32_t slot) {
  // A nullish register means the object is not made yet. Once made it is kept, so running this
  // code again, in a loop for example, jumps over the creation. The result register is
  // overwritten, so the callee must already be on the stack.
  emit_instruction_with_index(ctx, Op::GetValueFromIndex, slot);
  std::uint32_t made = emit_jump(ctx, Op::JumpIfNotNullishKeep);
  emit_instruction(ctx, Op::CreateUnmappedArgumentsObject);
  emit_instruction_with_index(ctx, Op::PutValueToIndex, slot);
  bind_jump_here(ctx, made);
}

}  // namespace

// Runs `take_value` once for each element, with the element in the result register, and jumps back
// to the step until the iterator is exhausted. The returned handler slot is still unbound: the
// caller must bind it to code that pops the iterator, as compile_argument does.
std::uint32_t emit_spread_loop(CompileContext& ctx, const std::function<void()>& take_value) {
  std::uint32_t handler = enter_sync_iterator(ctx);
  std::uint32_t head = mark_jump_target_here(ctx);
  std::uint32_t done = emit_jump(ctx, Op::IteratorStepValue);
  take_value();
  patch_jump(ctx, emit_jump(ctx, Op::Jump), head);
  bind_jump_here(ctx, done);
  pop_control(ctx, ControlKind::Iterator);
  exit_iterator(ctx);
  return handler;
}

// Decides where the argument count lives. Without a spread and below 65535 arguments it fits the
// call instruction and no slot is made. Otherwise a slot starts with the number of plain
// arguments, and each spread element adds one: for `f(a, ...b, c)` it starts at 2, and a `b` of
// three elements brings it to 5.
ArgumentCount push_argument_count(CompileContext& ctx, const azu::List<azu::Argument>& arguments) {
  std::uint32_t plain = 0;
  bool spread = false;
  for (const azu::Argument& a : arguments) {
    if (a.tag == tag::SpreadElement) {
      spread = true;
    } else {
      ++plain;
    }
  }
  if (!spread && arguments.size < 65535) return {};
  emit_instruction_with_constant(ctx, Op::StoreConstant, Value::integer(plain));
  return {true, push_stack_value(ctx, false)};
}

// `count` must come from push_argument_count for the same list, with its slot pushed before the
// first argument. Compilation stops at the first argument that always throws, as those after it
// can never run.
ArgumentsOutcome compile_argument(CompileContext& ctx, const azu::List<azu::Argument>& arguments, ArgumentCount count) {
  std::uint32_t pushed = 0;
  JumpList handlers;
  bool throws = false;
  for (const azu::Argument& a : arguments) {
    if (a.tag != tag::SpreadElement) {
      if (!compile_expression_value(azu::retag<azu::Expression>(a), ctx)) {
        throws = true;
        break;
      }
      push_result_value(ctx);
      ++pushed;
      continue;
    }
    if (!count.on_stack) fatal_unreachable("a spread argument without a count slot");
    if (!compile_expression_value(a.as<azu::SpreadElement>()->argument, ctx)) {
      throws = true;
      break;
    }
    handlers.push_back(emit_spread_loop(ctx, [&] {
      // How many elements arrive is known only at run time, so this push is emitted raw and
      // `pushed` does not count it.
      emit_raw(ctx, Op::Load);  // the element, one more argument
      emit_instruction_with_index(ctx, Op::GetValueFromIndex, count.slot);
      emit_instruction(ctx, Op::Increment);
      emit_instruction_with_index(ctx, Op::PutValueToIndex, count.slot);
    }));
  }
  for (std::uint32_t i = 0; i < pushed; ++i) forget_stack_value(ctx);
  if (!handlers.empty()) {
    // One handler for every spread: the iterator is popped and the
    // exception thrown on.
    std::optional<std::uint32_t> end;
    // Keeps the normal path out of the handler. After an argument that always throws there is no
    // normal path, so no jump is needed.
    if (!throws) end = emit_jump(ctx, Op::Jump);
    bind_jump_list(ctx, handlers);
    emit_instruction(ctx, Op::IteratorPop);
    emit_instruction(ctx, Op::Throw);
    if (end) bind_jump_here(ctx, *end);
  }
  ArgumentsOutcome out;
  out.throws = throws;
  if (throws) return out;
  if (count.on_stack) {
    // Read right before the call, which takes the slot and everything
    // above it.
    emit_instruction_with_index(ctx, Op::GetValueFromIndex, count.slot);
    out.count = kCountInResult;
  } else {
    out.count = static_cast<std::uint16_t>(arguments.size);
  }
  return out;
}

ExpressionResult compile_call_expression(const azu::CallExpression& node, CompileContext& ctx) {
  azu::Expression callee = skip_parentheses(node.callee);
  // The choice is made by name alone. An optional `eval?.(x)` is not a direct eval in the language
  // and takes the ordinary path.
  if (!node.optional && callee.tag == tag::IdentifierReference && callee.as<azu::IdentifierReference>()->name == "eval") {
    return compile_call_with_arguments_only(node, ctx, Op::DirectEvalCall);
  }
  if (node.callee.tag == tag::Super) return compile_call_with_arguments_only(node, ctx, Op::EvaluateSuper);

  if (is_chain(node.callee)) ctx.keep_chain_reference = true;
  ExpressionResult function = compile_expression(node.callee, ctx);
  ctx.keep_chain_reference = false;
  if (function.kind == ResultKind::AlwaysThrows) return kThrows;
  bool reference_pushed = false;
  if (function.kind != ResultKind::ResultValue) {
    if (emit_get_value_keep_reference(function, ctx) == Outcome::AlwaysThrows) return kThrows;
    // Evaluating arguments can overwrite the reference register, so the callee's reference is
    // saved first. With no arguments nothing runs in between and the register is left as it is.
    if (lives_in_reference_register(function.kind) && !node.arguments.empty()) {
      emit_instruction(ctx, Op::PushReference);
      reference_pushed = true;
    }
  } else if (function.constant.kind == KnownConstant::Kind::AlwaysThrows) {
    return kThrows;
  }
  bool this_call = false;
  if (!node.optional) {
    push_result_value(ctx);
    // A spread or 65535 arguments would put a count slot above the callee. Excluding both means
    // EvaluateCallOnThis gets a fixed count as its operand.
    if (!has_spread(node.arguments) && node.arguments.size < 65535 && rewrite_this_call(ctx)) {
      this_call = true;
      reference_pushed = false;
      track_stack_value(ctx);  // the this value above the function
    }
  } else {
    if (!ctx.chain_jumps) fatal_unreachable("an optional call outside a chain");
    push_result_copy(ctx);
    emit_instruction(ctx, Op::IsNullOrUndefined);
    // The landing in compile_chain_expression removes just the tested value. A saved reference, as
    // in `a.b?.(x)`, therefore has to be popped on the nullish path before jumping there.
    if (reference_pushed) {
      std::uint32_t present = emit_jump(ctx, Op::JumpIfNot);
      emit_instruction(ctx, Op::PopReference);
      ctx.chain_jumps->push_back(emit_jump(ctx, Op::Jump));
      bind_jump_here(ctx, present);
    } else {
      ctx.chain_jumps->push_back(emit_jump(ctx, Op::JumpIfTrue));
    }
  }
  // The kept arguments can be passed on directly only when the function and its this value are
  // both on the stack. In any other case the object is made first and then read as a normal
  // argument.
  if (std::optional<std::uint32_t> slot = applied_arguments_slot(node, ctx)) {
    if (this_call) return compile_apply_of_arguments(node, ctx, *slot);
    emit_arguments_made(ctx, *slot);
  }
  ArgumentCount count;
  ArgumentsOutcome args = compile_arguments_apart(ctx, node.arguments, count);
  forget_stack_value(ctx);
  if (this_call) forget_stack_value(ctx);
  if (args.throws) return kThrows;
  if (this_call) {
    emit_instruction_with_index(ctx, Op::EvaluateCallOnThis, args.count);
  } else {
    // Brings the callee's reference back into the register, where the arguments may have left
    // another one.
    if (reference_pushed) emit_instruction(ctx, Op::PopReference);
    emit_instruction_with_index(ctx, Op::EvaluateCall, args.count);
  }
  return ExpressionResult::value();
}

// `new` passes no this value from the callee, so the constructor is read as a plain value and no
// reference is kept.
ExpressionResult compile_new_expression(const azu::NewExpression& node, CompileContext& ctx) {
  if (!compile_expression_value(node.callee, ctx)) return kThrows;
  push_result_value(ctx);
  ArgumentCount count;
  ArgumentsOutcome args = compile_arguments_apart(ctx, node.arguments, count);
  forget_stack_value(ctx);
  if (args.throws) return kThrows;
  emit_instruction_with_index(ctx, Op::EvaluateNew, args.count);
  return ExpressionResult::value();
}

// Every chain has a jump list of its own, a parenthesised one inside another
// chain too: `(a?.b).c` ends the inner short circuit at the parentheses, so
// a nullish `a` makes `.c` throw as the language requires.
ExpressionResult compile_chain_expression(const azu::OptionalExpression& node, CompileContext& ctx) {
  // Taken and cleared at once, so a chain nested inside this one does not inherit the request.
  bool keep = std::exchange(ctx.keep_chain_reference, false);
  std::optional<JumpList> outer = std::exchange(ctx.chain_jumps, JumpList{});
  const azu::ChainElement& element = node.expression;
  ExpressionResult r;
  switch (element.tag) {
    case azu::misc_tag::ChainCall: r = compile_call_expression(*element.as<azu::CallExpression>(), ctx); break;
    case tag::StaticMemberExpression:
    case tag::ComputedMemberExpression:
    case tag::PrivateMemberExpression: {
      ExpressionResult member = compile_expression(azu::retag<azu::Expression>(element), ctx);
      if (member.kind == ResultKind::AlwaysThrows) {
        r = member;
      } else {
        Outcome out = keep ? emit_get_value_keep_reference(member, ctx) : emit_get_value(member, ctx);
        r = out == Outcome::AlwaysThrows ? kThrows : ExpressionResult::value();
      }
      break;
    }
    default: fatal_unreachable();
  }
  JumpList jumps = std::move(*ctx.chain_jumps);
  ctx.chain_jumps = std::move(outer);
  if (jumps.empty()) return r;
  // The short-circuit landing: the tested value is dropped and the chain
  // yields undefined.
  std::optional<std::uint32_t> end;
  // When the rest of the chain always throws, the landing can still be reached: a nullish `a` in
  // `a?.b` skips everything after the test. So the chain as a whole yields a value, and only the
  // jump over the landing is left out.
  if (r.kind != ResultKind::AlwaysThrows) end = emit_jump(ctx, Op::Jump);
  bind_jump_list(ctx, jumps);
  emit_instruction(ctx, Op::Store);
  emit_instruction(ctx, Op::DropReference);
  emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
  if (end) bind_jump_here(ctx, *end);
  return ExpressionResult::value();
}

}  // namespace kelvo
