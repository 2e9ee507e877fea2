/*
 * Lowers operator expressions to bytecode that leaves its value in the result register. Operands
 * come back from compile_expression as an ExpressionResult, either a reference still to be read or
 * a value already in the register, and its kind decides which shorter instruction can be used. In
 * the general binary form the left value waits on the stack while the right operand is compiled.
 * An operand that cannot complete is passed up as always-throws, so callers stop emitting code
 * that would need its value. ctx.concat_marker links nested `+` nodes, so one chain is searched
 * for a concatenation run once and not again at each level.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/operators.h"

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/condition_jumps.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/members.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;
namespace msg = compile_messages;
using BinOp = azu::BinaryOperator;

namespace {

const ExpressionResult kThrows = ExpressionResult::always_throws();

// Compiles and reads an operand; false when it always throws.
bool operand_value(const azu::Expression& e, CompileContext& ctx) { return compile_expression_value(e, ctx); }

// The operand after parentheses, when it is a numeric literal.
const azu::NumericLiteral* numeric_literal(const azu::Expression& e) {
  azu::Expression inner = skip_parentheses(e);
  return inner.tag == tag::NumericLiteral ? inner.as<azu::NumericLiteral>() : nullptr;
}

// The operand as a `+` node, or null for anything else. Parentheses are looked through, so `(a +
// b) + c` forms the same chain as `a + b + c`; `a + (b + c)` does not, since only left operands
// are followed.
const azu::BinaryExpression* addition(const azu::Expression& e) {
  azu::Expression inner = skip_parentheses(e);
  if (inner.tag != tag::BinaryExpression) return nullptr;
  const auto* b = inner.as<azu::BinaryExpression>();
  return b->op == BinOp::Addition ? b : nullptr;
}

// The negated comparisons share the instruction of their positive form, so `a != b` maps to
// IsLooselyEqual. The caller must add LogicalNot afterwards, as compile_binary_expression does.
Op binary_operator_instruction(BinOp op) {
  switch (op) {
    case BinOp::Equality:
    case BinOp::Inequality: return Op::IsLooselyEqual;
    case BinOp::StrictEquality:
    case BinOp::StrictInequality: return Op::IsStrictlyEqual;
    case BinOp::LessThan: return Op::LessThan;
    case BinOp::LessEqualThan: return Op::LessThanEquals;
    case BinOp::GreaterThan: return Op::GreaterThan;
    case BinOp::GreaterEqualThan: return Op::GreaterThanEquals;
    case BinOp::Addition: return Op::ApplyAdditionBinaryOperator;
    case BinOp::Subtraction: return Op::ApplySubtractionBinaryOperator;
    case BinOp::Multiplication: return Op::ApplyMultiplicationBinaryOperator;
    case BinOp::Division: return Op::ApplyDivisionBinaryOperator;
    case BinOp::Remainder: return Op::ApplyRemainderBinaryOperator;
    case BinOp::Exponential: return Op::ApplyExponentialBinaryOperator;
    case BinOp::ShiftLeft: return Op::ApplyShiftLeftBinaryOperator;
    case BinOp::ShiftRight: return Op::ApplyShiftRightBinaryOperator;
    case BinOp::ShiftRightZeroFill: return Op::ApplyShiftRightZeroFillBinaryOperator;
    case BinOp::BitwiseOR: return Op::ApplyBitwiseORBinaryOperator;
    case BinOp::BitwiseXOR: return Op::ApplyBitwiseXORBinaryOperator;
    case BinOp::BitwiseAnd: return Op::ApplyBitwiseAndBinaryOperator;
    case BinOp::In: return Op::HasProperty;
    case BinOp::Instanceof: return Op::InstanceofOperator;
  }
  fatal_unreachable();
}

// A site reference resolved, not read: typeof and delete work on the
// reference.
void emit_resolve_at_site(const ExpressionResult& r, CompileContext& ctx) {
  Op op = r.kind == ResultKind::SiteBindingReference ? Op::ResolveBindingAtSite : Op::ResolveGlobalAtSite;
  emit_instruction_with_site(ctx, op, PropertyKey::from_value_unchecked(r.name), r.site);
}

// Exponentiation is left out because no fused instruction exists for it.
// emit_binary_operator_to_index aborts on an operator refused here, so test with this first.
bool is_fusable_operator(Op op) { return is_binary_operator(op) && binary_operator_code(op) != kExponentOperator; }

// A run of string concatenations along the left operands: one ConcatStrings
// of its parts. Answers none when the node has no run of two or more.
std::optional<ExpressionResult> compile_concatenation_run(const azu::BinaryExpression& node, CompileContext& ctx) {
  std::vector<const azu::BinaryExpression*> chain;
  // Collected from the outside in: for `a + b + c` the chain is the node adding c, then the node
  // adding b. Index `chain.size() - 1 - i` below therefore counts in evaluation order, with i = 0
  // the innermost node.
  for (const azu::BinaryExpression* b = &node; b != nullptr; b = addition(b->left)) chain.push_back(b);
  std::size_t start = chain.size();  // innermost is chain.back()
  // A string as the very first operand makes each `+` of the chain a concatenation. Otherwise the
  // run starts one node after the first string on a right side, because what stands before that
  // string may still be numeric addition.
  if (is_string_part(chain.back()->left)) {
    start = 0;
  } else {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (is_string_part(chain[chain.size() - 1 - i]->right)) {
        start = i + 1;
        break;
      }
    }
  }
  // In `a + b + "x" + c + d` the string is the right operand at i = 1, so start is 2 and the run
  // is 4 - 2 = 2. The parts are then the value of `a + b + "x"`, c and d. With no string operand
  // start stays at chain.size() and the run is 0.
  std::size_t run = chain.size() - std::min(start, chain.size());
  if (run < 2) {
    // The inner `+` nodes share this chain's prefix, so none of them has a
    // run either: they go straight to the plain form.
    if (const azu::BinaryExpression* left = addition(node.left)) ctx.concat_marker = left;
    return std::nullopt;
  }
  const azu::BinaryExpression* first = chain[chain.size() - 1 - start];
  // What lies left of the run ends at the first string operand, so it holds no run itself. Marking
  // it makes compile_binary_expression skip the search there.
  if (const azu::BinaryExpression* left = addition(first->left)) ctx.concat_marker = left;
  if (!operand_value(first->left, ctx)) return kThrows;
  // The prefix is pushed as it is, without ToStringOperand, because it is already a string by the
  // choice of start. The count begins at 1 for it and must match the parts on the stack when
  // ConcatStrings is emitted.
  push_result_value(ctx);
  std::size_t pushed = 1;
  for (std::size_t i = start; i < chain.size(); ++i) {
    if (!push_concatenation_part(chain[chain.size() - 1 - i]->right, Op::ToStringOperand, pushed, ctx)) return kThrows;
    ++pushed;
  }
  emit_concatenation(pushed, ctx);
  return ExpressionResult::value();
}

}  // namespace

ExpressionResult compile_unary_expression(const azu::UnaryExpression& node, CompileContext& ctx) {
  using U = azu::UnaryOperator;
  switch (node.op) {
    case U::UnaryPlus:
    case U::UnaryNegation: {
      // A signed literal becomes a constant with no run-time conversion. Negation works on the
      // double, so `-0` keeps its sign. Other operands, BigInt literals among them, go through the
      // instruction below.
      if (const azu::NumericLiteral* n = numeric_literal(node.argument)) {
        double v = node.op == U::UnaryNegation ? -n->value : n->value;
        emit_number_constant(ctx, number_from_f64(ctx.agent->heap, v));
        return ExpressionResult::value();
      }
      if (!operand_value(node.argument, ctx)) return kThrows;
      emit_instruction(ctx, node.op == U::UnaryNegation ? Op::UnaryMinus : Op::ToNumber);
      return ExpressionResult::value();
    }
    case U::LogicalNot:
    case U::BitwiseNot:
      if (!operand_value(node.argument, ctx)) return kThrows;
      emit_instruction(ctx, node.op == U::LogicalNot ? Op::LogicalNot : Op::BitwiseNot);
      return ExpressionResult::value();
    case U::Void:
      // A literal has no effects, so no code is emitted for it. Any other operand runs for its
      // effects and its value is then overwritten with undefined.
      if (!is_literal_expression(node.argument) && !operand_value(node.argument, ctx)) return kThrows;
      emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
      return ExpressionResult::value();
    case U::Typeof: {
      // compile_expression is used here and not operand_value, since the reference must stay
      // unread: typeof of an undeclared name gives "undefined", where an ordinary read would
      // throw.
      ExpressionResult r = compile_expression(node.argument, ctx);
      switch (r.kind) {
        case ResultKind::AlwaysThrows: return r;
        case ResultKind::IndexReference:
        case ResultKind::UninitializedBindingReference:
        // A property reference is never unresolvable: it is read as any
        // other read of it is, through the element and cached forms.
        case ResultKind::CachedPropertyReference:
          // A local slot is simply read. A binding still before its initialisation throws here, as
          // the language demands even under typeof.
          if (emit_get_value(r, ctx) == Outcome::AlwaysThrows) return kThrows;
          break;
        case ResultKind::SiteBindingReference:
        case ResultKind::SiteGlobalReference: emit_resolve_at_site(r, ctx); break;
        // Either the value is already in the result register or the Typeof instruction works from
        // the reference left by the operand's code.
        default: break;
      }
      emit_instruction(ctx, Op::Typeof);
      return ExpressionResult::value();
    }
    case U::Delete: {
      ExpressionResult r = compile_expression(node.argument, ctx);
      switch (r.kind) {
        case ResultKind::AlwaysThrows: return r;
        case ResultKind::IndexReference:
        case ResultKind::UninitializedBindingReference:
          // Local bindings cannot be deleted, so the answer is known now. The binding is not read,
          // which is why an uninitialised one gives false here and does not throw.
          emit_boolean_constant(ctx, false);
          return ExpressionResult::value(KnownConstant::of(Value::boolean(false)));
        case ResultKind::ResultValue:
          // The operand was no reference, as in `delete f()`. Its code has already run for its
          // effects; only the value is replaced by true.
          emit_boolean_constant(ctx, true);
          return ExpressionResult::value(KnownConstant::of(Value::boolean(true)));
        case ResultKind::SiteBindingReference:
        case ResultKind::SiteGlobalReference: emit_resolve_at_site(r, ctx); break;
        default: break;
      }
      emit_instruction(ctx, Op::Delete);
      return ExpressionResult::value();
    }
  }
  fatal_unreachable();
}

ExpressionResult compile_binary_expression(const azu::BinaryExpression& node, CompileContext& ctx) {
  // The marker is taken and cleared on entry, before any operand is compiled. Left set, it would
  // outlast the one node it speaks of.
  bool marked = ctx.concat_marker == &node;
  ctx.concat_marker = nullptr;
  if (node.op == BinOp::Addition) {
    if (!marked) {
      // A run covers the whole node, prefix included, so nothing below is needed. Without one, the
      // marker has been set for the left operand and the node goes on as an ordinary addition.
      if (std::optional<ExpressionResult> run = compile_concatenation_run(node, ctx)) return *run;
    } else if (const azu::BinaryExpression* left = addition(node.left)) {
      // A marked node's chain has no run, nor has the shorter chain of its
      // left operand.
      ctx.concat_marker = left;
    }
  }
  Op op = binary_operator_instruction(node.op);
  if (node.op == BinOp::Equality || node.op == BinOp::Inequality) {
    const azu::Expression l = skip_parentheses(node.left), r = skip_parentheses(node.right);
    // `x == null` holds exactly for undefined and null and converts nothing;
    // the literal has no effect, so only the other operand is evaluated.
    if (l.tag == tag::NullLiteral || r.tag == tag::NullLiteral) {
      if (!operand_value(r.tag == tag::NullLiteral ? node.left : node.right, ctx)) return kThrows;
      emit_instruction(ctx, Op::IsNullOrUndefined);
      if (node.op == BinOp::Inequality) emit_instruction(ctx, Op::LogicalNot);
      return ExpressionResult::value();
    }
    // typeof gives a string, and == between two strings is ===: the strict
    // form compiles to the compare with the constant.
    const auto is_typeof = [](const azu::Expression& e) {
      return e.tag == tag::UnaryExpression && e.as<azu::UnaryExpression>()->op == azu::UnaryOperator::Typeof;
    };
    if ((is_typeof(l) && r.tag == tag::StringLiteral) || (is_typeof(r) && l.tag == tag::StringLiteral)) {
      op = Op::IsStrictlyEqual;
    }
  }
  ExpressionResult left = compile_expression(node.left, ctx);
  if (left.kind == ResultKind::AlwaysThrows) return left;
  // With the left operand in a local slot nothing is pushed: the right operand runs first and the
  // slot is read by the fused instruction. That is correct only if the right operand does not
  // write the slot; `x + (x = 2)` must add the old x, so it takes the stack path. Slots from 2048
  // up and literal right operands take that path too.
  if (left.kind == ResultKind::IndexReference && left.slot < 2048 && is_fusable_operator(op) &&
      !is_literal_expression(node.right) &&
      local_slot_if_not_written_within(ctx, skip_parentheses(node.left), node.right.node->span) == left.slot) {
    if (!operand_value(node.right, ctx)) return kThrows;
    emit_binary_operator_to_index(ctx, left.slot, op);
    return ExpressionResult::value();
  }
  if (left.kind != ResultKind::ResultValue && emit_get_value(left, ctx) == Outcome::AlwaysThrows) return kThrows;
  push_result_value(ctx);
  bool right_ok = operand_value(node.right, ctx);
  // The tracked stack entry is dropped before right_ok is tested, so the bookkeeping is balanced
  // on both ways out. The operator instruction is what consumes the pushed value at run time.
  forget_stack_value(ctx);
  if (!right_ok) return kThrows;
  emit_instruction(ctx, op);
  if (node.op == BinOp::Inequality || node.op == BinOp::StrictInequality) emit_instruction(ctx, Op::LogicalNot);
  return ExpressionResult::value();
}

// Expects the right operand's code to have been emitted just before, with its value in the result
// register. If that code ended in a simple load, the load is taken back and merged into a shorter
// sequence.
void emit_binary_operator_to_index(CompileContext& ctx, std::uint32_t slot, Op op) {
  if (!is_fusable_operator(op)) fatal_unreachable("an operator that no instruction is fused with");
  if (ctx.stopped()) return;
  std::uint8_t code = binary_operator_code(op);
  std::optional<Insn> last = recent_instruction(ctx, 0);
  // Only an instruction that ends exactly at the current end of the code may be taken back;
  // truncating at an earlier one would also cut whatever follows it.
  if (last && last->next() == ctx.length()) {
    switch (last->op) {
      case Op::StoreConstant:
        truncate_instructions(ctx, last->pos, 1);
        emit_binary_operator_to_index_with_constant(ctx, code, slot, ctx.constants[last->a]);
        return;
      // This instruction is itself a merged pair: a is the slot being pushed and b the constant.
      // The push belongs to surrounding code and is put back alone, while the constant moves into
      // the fused operator.
      case Op::LoadFromIndexStoreConstant:
        truncate_instructions(ctx, last->pos, 1);
        emit_raw(ctx, Op::LoadFromIndex, last->a);
        emit_binary_operator_to_index_with_constant(ctx, code, slot, ctx.constants[last->b]);
        return;
      // Both operands are locals, as in `x - y`. One instruction pushes x and loads y, then the
      // ordinary operator follows. The order matters: slot is the left operand and last->a the
      // right one.
      case Op::GetValueFromIndex:
        truncate_instructions(ctx, last->pos, 1);
        emit_raw(ctx, Op::LoadFromIndexGetFromIndex, static_cast<std::uint16_t>(slot), last->a);
        emit_instruction(ctx, op);
        return;
      default: break;
    }
  }
  emit_raw(ctx, Op::ApplyBinaryOperatorToIndexWithResult, operator_word(code, false, static_cast<std::uint16_t>(slot)), 0);
}

ExpressionResult compile_logical_expression(const azu::LogicalExpression& node, CompileContext& ctx) {
  ExpressionResult left = compile_expression(node.left, ctx);
  if (left.kind == ResultKind::AlwaysThrows) return left;
  KnownConstant left_constant = left.kind == ResultKind::ResultValue ? left.constant : KnownConstant::none();
  if (left.kind != ResultKind::ResultValue && emit_get_value(left, ctx) == Outcome::AlwaysThrows) return kThrows;
  // The Keep jumps leave the left value in the result register when taken, so it becomes the value
  // of the whole expression. The right operand is reached only by falling through.
  Op jump = node.op == azu::LogicalOperator::Or    ? Op::JumpIfTrueKeep
            : node.op == azu::LogicalOperator::And ? Op::JumpIfNotKeep
                                                   : Op::JumpIfNotNullishKeep;
  std::uint32_t slot = emit_jump(ctx, jump);
  ExpressionResult right = compile_expression(node.right, ctx);
  // Starts as always-throws, which join_known_constants ignores. If the right side never
  // completes, a value can come only from the left, so in that case what is known of the left
  // holds for the whole.
  KnownConstant right_constant = KnownConstant::always_throws();
  if (right.kind == ResultKind::ResultValue) {
    right_constant = right.constant;
  } else if (right.kind != ResultKind::AlwaysThrows && emit_get_value(right, ctx) == Outcome::Normal) {
    right_constant = KnownConstant::none();
  }
  // Bound even when the right operand always throws, because the short-circuit jump still needs a
  // target. For the same reason the result is a value and not always-throws.
  bind_jump_here(ctx, slot);
  return ExpressionResult::value(join_known_constants(left_constant, right_constant));
}

namespace {

// A branch of a conditional: what is known of its value (always-throws
// when it never completes).
KnownConstant branch_value(const azu::Expression& e, CompileContext& ctx) {
  ExpressionResult r = compile_expression(e, ctx);
  if (r.kind == ResultKind::AlwaysThrows) return KnownConstant::always_throws();
  if (r.kind == ResultKind::ResultValue) return r.constant;
  return emit_get_value(r, ctx) == Outcome::AlwaysThrows ? KnownConstant::always_throws() : KnownConstant::none();
}

}  // namespace

ExpressionResult compile_conditional_expression(const azu::ConditionalExpression& node, CompileContext& ctx) {
  // The test falls through when true and collects the jumps to take when false. No list means the
  // test itself always throws, so neither branch is compiled.
  std::optional<JumpList> false_jumps = compile_condition_jumps(ctx, node.test, false, compile_expression);
  if (!false_jumps) return kThrows;
  KnownConstant consequent = branch_value(node.consequent, ctx);
  std::uint32_t end = emit_jump(ctx, Op::Jump);
  // Bound after the jump to the end, so that a false test lands on the first instruction of the
  // alternate and not on that jump.
  bind_jump_list(ctx, *false_jumps);
  KnownConstant alternate = branch_value(node.alternate, ctx);
  bind_jump_here(ctx, end);
  KnownConstant joined = join_known_constants(consequent, alternate);
  // The join is always-throws only if both branches are. Otherwise `c ? 1 : 1` is known to be 1,
  // while for `c ? 1 : 2` nothing is known.
  if (joined.kind == KnownConstant::Kind::AlwaysThrows) return kThrows;
  return ExpressionResult::value(joined);
}

ExpressionResult compile_simple_target_reference(std::uint8_t t, const azu::Node* node, CompileContext& ctx) {
  switch (t) {
    // Identifiers carry different numbers as a target and as an expression, and both are accepted
    // here. The node pointer must match the tag, since each case casts without a check.
    case azu::target_tag::IdentifierReference:
    case azu::expr_tag::IdentifierReference:
      return classify_identifier_reference(*static_cast<const azu::IdentifierReference*>(node), ctx);
    case azu::target_tag::StaticMemberExpression:
      return compile_static_member_expression(*static_cast<const azu::StaticMemberExpression*>(node), ctx);
    case azu::target_tag::ComputedMemberExpression:
      return compile_computed_member_expression(*static_cast<const azu::ComputedMemberExpression*>(node), ctx);
    case azu::target_tag::PrivateMemberExpression:
      return compile_private_member_expression(*static_cast<const azu::PrivateMemberExpression*>(node), ctx);
    case azu::target_tag::CallExpression: {
      // Sloppy code: the call runs, then the write is refused.
      ExpressionResult call = compile_expression({azu::expr_tag::CallExpression, const_cast<azu::Node*>(node)}, ctx);
      if (call.kind != ResultKind::AlwaysThrows) {
        emit_throw_message(ctx, std::string(compile_messages::kCallAssignmentTarget),
                           static_cast<std::uint16_t>(ErrorKind::ReferenceError));
      }
      return ExpressionResult::always_throws();
    }
    default: fatal_unreachable();
  }
}

ExpressionResult compile_update_expression(const azu::UpdateExpression& node, CompileContext& ctx, bool value_needed) {
  bool decrement = node.op == azu::UpdateOperator::Decrement;
  ExpressionResult r = compile_simple_target_reference(node.argument.tag, node.argument.node, ctx);
  if (r.kind == ResultKind::AlwaysThrows) return r;
  // A const local is left to the general path: its value is read and converted first, and only
  // then does emit_put_value emit the throw for the assignment.
  if (r.kind == ResultKind::IndexReference && r.mutable_binding) {
    if (!value_needed) {
      emit_instruction_with_index(ctx, decrement ? Op::DecrementIndex : Op::IncrementIndex, r.slot);
      return ExpressionResult::value();
    }
    if (r.slot < 8192) {
      // The slot fills bits 0 to 12, hence the limit of 8192. Bit 13 means decrement, bit 14 the
      // prefix and bit 15 the postfix form. `i--` on slot 5 gives 5 + 8192 + 32768 = 40965.
      std::uint32_t word = r.slot | (decrement ? 1u << 13 : 0) | (node.prefix ? 1u << 14 : 1u << 15);
      emit_raw(ctx, Op::StepIndex, static_cast<std::uint16_t>(word));
      return ExpressionResult::value();
    }
  }
  // Makes emit_put_value write with PutGlobalAtSite alone; otherwise it would resolve the name a
  // second time after the read.
  if (r.kind == ResultKind::SiteGlobalReference) r.lexical = true;
  if (emit_get_value_keep_reference(r, ctx) == Outcome::AlwaysThrows) return kThrows;
  if (r.kind == ResultKind::CachedPropertyReference && r.key) {
    std::uint16_t cache = limit_field(ctx, lookup_cache_add(ctx, property_lookup_cache_for_key(*ctx.agent, *r.key)),
                                      msg::kTooManyPropertyNames);
    // Bit 0 is decrement, 2 asks for the new value and 4 for the old one. `o.n--` with its value
    // used gives 1 + 4 = 5, and `o.n++` as a statement gives 0.
    std::uint16_t flags = (decrement ? 1 : 0) | (value_needed ? (node.prefix ? 2 : 4) : 0);
    emit_raw(ctx, Op::StepValueWithCache, cache, flags);
    return ExpressionResult::value();
  }
  // Must come before the postfix copy: with s holding "5", `s++` yields the number 5 and not the
  // string.
  emit_instruction(ctx, Op::ToNumeric);
  Op step = decrement ? Op::Decrement : Op::Increment;
  if (value_needed && !node.prefix) push_result_copy(ctx);
  emit_instruction(ctx, step);
  if (value_needed && node.prefix) push_result_copy(ctx);
  // The write can be known to throw, as for a const. The copy pushed above then has to leave the
  // compile-time stack count as well.
  if (emit_put_value(r, ctx) == Outcome::AlwaysThrows) {
    if (value_needed) forget_stack_value(ctx);
    return kThrows;
  }
  // The write may leave something else in the result register, so the saved copy, old or new, is
  // brought back as the expression's value.
  if (value_needed) pop_stack_into_result(ctx);
  return ExpressionResult::value();
}

ExpressionResult compile_private_in_expression(const azu::PrivateInExpression& node, CompileContext& ctx) {
  PropertyKey name = private_name_operand(ctx, node.left.name);
  if (!operand_value(node.right, ctx)) return kThrows;
  // The object is in the result register at this point and becomes the base of the reference. The
  // next instruction tests that reference without reading it, so an absent element gives false.
  emit_instruction_with_identifier(ctx, Op::MakePrivateReference, name);
  emit_instruction(ctx, Op::HasPrivateElement);
  return ExpressionResult::value();
}

}  // namespace kelvo
