/*
 * Compiles one assignment expression to bytecode. When the value isn't needed, a fused member
 * store is tried first; patterns go to the destructuring compilers, and the rest compile the
 * target to a reference, then the right side, then a put through that reference. The emitted code
 * works with a result register, a reference register and a stack, while the compile context counts
 * what is on the stack, so each push has to be balanced by an emitted pop or by forgetting the
 * value when another instruction consumes it or the code throws. Parts that always throw are
 * reported to the caller instead of emitting the store.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/assignment.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/destructuring.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/members.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/operators.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

// Compound operator k applies the instruction with opcode 108 + k.
static_assert(static_cast<std::uint8_t>(Op::ApplyAdditionBinaryOperator) == 108 + 1);
// Only the two ends of the range are checked here; the operators between them must keep the same
// order in both enumerations.
static_assert(static_cast<std::uint8_t>(Op::ApplyBitwiseAndBinaryOperator) == 108 + 12);
// The code below works on the raw operator number: 0 is plain `=`, 1 to 12 are the compound
// operators and 13 to 15 the logical ones.
static_assert(static_cast<std::uint8_t>(azu::AssignmentOperator::Addition) == 1 &&
              static_cast<std::uint8_t>(azu::AssignmentOperator::BitwiseAnd) == 12 &&
              static_cast<std::uint8_t>(azu::AssignmentOperator::LogicalNullish) == 15);

namespace {

// Returned when the code just emitted can't complete normally, so the caller can stop emitting
// what would follow it.
const ExpressionResult kThrows = ExpressionResult::always_throws();

// Valid for k from 1 to 12 only: k = 12 gives opcode 120, the bitwise-and instruction. Callers
// sort out 0 and the logical operators first.
Op compound_instruction(std::uint8_t k) { return static_cast<Op>(108 + k); }

// A name that takes a 16-bit constant index, as the fused stores need.
bool name_fits(CompileContext& ctx, PropertyKey key) {
  // Below 64000 constants a new name still gets an index under 65536, with some room for constants
  // the value adds before the name is used. Above that, the name must already be in the pool at a
  // low enough index; a name not found counts as 65536 and fails.
  return ctx.constants.size() < 64000 || ctx.constant_index.find(key.as_value().bits()).value_or(65536) < 65536;
}

CacheHandle cache_of(CompileContext& ctx, PropertyKey key) { return property_lookup_cache_for_key(*ctx.agent, key); }

// `object.name = value` as a statement.
ExpressionResult compile_static_member_store(const azu::StaticMemberExpression& target, const azu::Expression& value,
                                             CompileContext& ctx) {
  PropertyKey key = property_key_from_source_text(*ctx.agent, target.property.name);
  // A local the value doesn't write can be read from its slot by the store itself, after the
  // value, which saves a push. In `a.x = (a = b)` the value writes `a`, so the object has to be
  // read first, as below.
  if (std::optional<std::uint32_t> slot = local_slot_if_not_written_within(ctx, target.object, value.node->span)) {
    if (!compile_expression_value(value, ctx)) return kThrows;
    emit_put_index_property_with_cache(ctx, key, cache_of(ctx, key), *slot);
    return ExpressionResult::value();
  }
  if (!compile_expression_value(target.object, ctx)) return kThrows;
  push_result_value(ctx);
  bool ok = compile_expression_value(value, ctx);
  // The store instruction takes the object off the stack itself, so only the compile-time count is
  // lowered. Doing it before the test of `ok` keeps the count right on the throwing path too.
  forget_stack_value(ctx);
  if (!ok) return kThrows;
  emit_instruction_with_identifier_and_cache(ctx, Op::PutPropertyWithCache, key, cache_of(ctx, key));
  return ExpressionResult::value();
}

// `object[key] = value` as a statement: object, key, value, then the store
// converts the key.
ExpressionResult compile_computed_member_store(const azu::ComputedMemberExpression& target,
                                               const azu::Expression& value, CompileContext& ctx) {
  if (!compile_expression_value(target.object, ctx)) return kThrows;
  push_result_value(ctx);
  // If the key always throws, the object pushed above is still counted and has to be forgotten
  // before leaving.
  if (!compile_expression_value(target.expression, ctx)) {
    forget_stack_value(ctx);
    return kThrows;
  }
  push_result_value(ctx);
  bool ok = compile_expression_value(value, ctx);
  // One call for the key and one for the object, both of which the store instruction consumes.
  forget_stack_value(ctx);
  forget_stack_value(ctx);
  if (!ok) return kThrows;
  emit_instruction(ctx, Op::PutValueWithExpressionKey);
  return ExpressionResult::value();
}

// `local.name op= value` as a statement.
ExpressionResult compile_local_member_compound_store(const azu::StaticMemberExpression& target, std::uint8_t k,
                                                     const azu::Expression& value, std::uint32_t slot,
                                                     CompileContext& ctx) {
  PropertyKey key = property_key_from_source_text(*ctx.agent, target.property.name);
  // The caller has already found the object to be a local slot, so no answer here means the value
  // writes it, or that it is an `arguments` register without a symbol. Both take the path that
  // keeps the object on the stack.
  bool object_kept = !local_slot_if_not_written_within(ctx, target.object, value.node->span).has_value();
  if (object_kept) {
    // The value may write the local: the object is taken first.
    emit_instruction_with_index(ctx, Op::GetValueFromIndex, slot);
    push_result_value(ctx);
    // The object is needed twice: the pushed one waits for the final store, and this copy is what
    // the property read below works on.
    emit_instruction(ctx, Op::StoreCopy);
  } else {
    emit_instruction_with_index(ctx, Op::GetValueFromIndex, slot);
  }
  ExpressionResult reference = emit_static_property_reference(target.property.name, ctx);
  bool ok = emit_get_value(reference, ctx) == Outcome::Normal;
  if (ok) {
    // The old property value waits on the stack while the right side runs, and the compound
    // instruction then combines the two.
    push_result_value(ctx);
    ok = compile_expression_value(value, ctx);
    forget_stack_value(ctx);
  }
  if (object_kept) forget_stack_value(ctx);
  if (!ok) return kThrows;
  emit_instruction(ctx, compound_instruction(k));
  if (object_kept) {
    emit_instruction_with_identifier_and_cache(ctx, Op::PutPropertyWithCache, key, cache_of(ctx, key));
  } else {
    emit_put_index_property_with_cache(ctx, key, cache_of(ctx, key), slot);
  }
  return ExpressionResult::value();
}

std::optional<ExpressionResult> try_statement_store(const azu::AssignmentExpression& node, std::uint8_t k,
                                                    CompileContext& ctx) {
  // Logical operators store only on one branch, so they have no fused form and go the general way.
  if (k > 12) return std::nullopt;
  const azu::AssignmentTarget& left = node.left;
  if (left.tag == tag::StaticMemberExpression) {
    const auto& target = *left.as<azu::StaticMemberExpression>();
    // Optional chains and `super` members need more than an object and a key, so the general path
    // handles them.
    if (target.optional || target.object.tag == tag::Super) return std::nullopt;
    if (!name_fits(ctx, property_key_from_source_text(*ctx.agent, target.property.name))) return std::nullopt;
    if (k == 0) return compile_static_member_store(target, node.right, ctx);
    // A compound store needs the object for both the read and the write. Only a local has the
    // short form for that; something like `f().x += 1` goes through a reference, which evaluates
    // the object once.
    if (target.object.tag == tag::IdentifierReference && identifier_is_local_slot(ctx, target.object)) {
      // A local in its dead zone is classified as uninitialised rather than as an index. Neither
      // answer emits code for a local, so falling through to the general path leaves nothing
      // behind.
      ExpressionResult object = classify_identifier_reference(*target.object.as<azu::IdentifierReference>(), ctx);
      if (object.kind == ResultKind::IndexReference) {
        return compile_local_member_compound_store(target, k, node.right, object.slot, ctx);
      }
    }
    return std::nullopt;
  }
  if (left.tag == tag::ComputedMemberExpression && k == 0) {
    const auto& target = *left.as<azu::ComputedMemberExpression>();
    if (target.optional || target.object.tag == tag::Super || is_literal_expression(target.expression)) {
      return std::nullopt;
    }
    return compile_computed_member_store(target, node.right, ctx);
  }
  return std::nullopt;
}

// The assigned value, compiled and read; false when it always throws.
bool compile_assigned_value(const azu::Expression& value, CompileContext& ctx) {
  return compile_expression_value(value, ctx);
}

// Named evaluation: the function or class takes the binding's name.
void emit_function_name(const ExpressionResult& target, CompileContext& ctx) {
  // An uninitialised reference carries its name only as source text, so the engine string is made
  // here; other kinds hold it already.
  Value name = target.kind == ResultKind::UninitializedBindingReference ? binding_name_value(ctx, target.name_text)
                                                                         : target.name;
  // The name is left in the result register for the definition compiled next, so nothing may be
  // emitted between this and the value.
  emit_instruction_with_constant(ctx, Op::StoreConstant, name);
  ctx.naming = 0;
}

}  // namespace

// Callers use the answer to leave out saving the reference register around the value. `a + 1` with
// `a` in a slot qualifies; `a.b` or a call falls to the default and doesn't. Compound expressions
// qualify only if all their operands do.
bool is_simple_value_expression(const CompileContext& ctx, const azu::Expression& expression) {
  azu::Expression e = skip_parentheses(expression);
  if (is_literal_expression(e)) return true;
  switch (e.tag) {
    // Names outside local slots are reached through a reference, so they would overwrite the
    // register.
    case tag::IdentifierReference: return identifier_is_local_slot(ctx, e);
    case tag::BinaryExpression: {
      const auto* b = e.as<azu::BinaryExpression>();
      if (b->op == azu::BinaryOperator::In || b->op == azu::BinaryOperator::Instanceof) return false;
      return is_simple_value_expression(ctx, b->left) && is_simple_value_expression(ctx, b->right);
    }
    case tag::ConditionalExpression: {
      const auto* c = e.as<azu::ConditionalExpression>();
      return is_simple_value_expression(ctx, c->test) && is_simple_value_expression(ctx, c->consequent) &&
             is_simple_value_expression(ctx, c->alternate);
    }
    case tag::LogicalExpression: {
      const auto* l = e.as<azu::LogicalExpression>();
      return is_simple_value_expression(ctx, l->left) && is_simple_value_expression(ctx, l->right);
    }
    case tag::UnaryExpression: {
      const auto* u = e.as<azu::UnaryExpression>();
      using U = azu::UnaryOperator;
      bool plain = u->op == U::UnaryNegation || u->op == U::UnaryPlus || u->op == U::LogicalNot || u->op == U::BitwiseNot;
      return plain && is_simple_value_expression(ctx, u->argument);
    }
    default: return false;
  }
}

ExpressionResult compile_assignment_expression(const azu::AssignmentExpression& node, CompileContext& ctx,
                                               bool value_needed) {
  auto k = static_cast<std::uint8_t>(node.op);
  // The fused forms leave no assigned value behind, so they are tried only when nobody reads it.
  if (!value_needed && !ctx.chain_jumps) {
    if (std::optional<ExpressionResult> done = try_statement_store(node, k, ctx)) return *done;
  }
  const azu::AssignmentTarget& left = node.left;
  if (left.tag == azu::target_tag::ArrayAssignmentPattern || left.tag == azu::target_tag::ObjectAssignmentPattern) {
    if (k != 0) fatal_unreachable("SyntaxError: Invalid left-hand side in assignment expression");
    // The expression's value is the assigned value.
    if (!compile_assigned_value(node.right, ctx)) return kThrows;
    // The copy stays on the stack while the pattern is taken apart and is popped at the end as the
    // expression's value.
    push_result_copy(ctx);
    // The destructuring compilers return true when the code always throws, the opposite sense to
    // compile_assigned_value.
    if (left.tag == azu::target_tag::ArrayAssignmentPattern
            ? compile_array_destructuring_assignment(*left.as<azu::ArrayAssignmentPattern>(), ctx)
            : compile_object_destructuring_assignment(*left.as<azu::ObjectAssignmentPattern>(), ctx)) {
      forget_stack_value(ctx);
      return kThrows;
    }
    pop_stack_into_result(ctx);
    return ExpressionResult::value();
  }
  bool identifier = left.tag == tag::IdentifierReference || left.tag == azu::target_tag::IdentifierReference;
  // A parenthesised target starts after the assignment does: in `(f) = function() {}` the
  // assignment starts at 0 and `f` at 1. Such a target doesn't name the function.
  bool bare = identifier && left.node->span.start == node.span.start;
  ExpressionResult target = compile_simple_target_reference(left.tag, left.node, ctx);
  if (target.kind == ResultKind::AlwaysThrows) return target;
  bool simple = is_simple_value_expression(ctx, node.right);
  // A plain store has to look the global up before the right side runs, since that code could
  // create or remove it. A simple value needs only the check. A compound or logical operator reads
  // the name first anyway, so no separate instruction is emitted.
  if (target.kind == ResultKind::SiteGlobalReference && !target.lexical) {
    if (k == 0) {
      emit_instruction_with_site(ctx, simple ? Op::CheckGlobalAtSite : Op::ResolveGlobalAtSite,
                                 PropertyKey::from_value_unchecked(target.name), target.site);
      target = ExpressionResult::site_resolved(target.name, target.site);
    } else {
      target.lexical = true;
    }
  }
  // The right side may overwrite the reference register, so the target is saved around it: `a.b =
  // c.d` needs this, `a.b = 1` doesn't.
  bool push = lives_in_reference_register(target.kind) && !simple;
  bool named = bare && is_anonymous_function_definition(node.right);

  if (k >= 13) {
    if (emit_get_value_keep_reference(target, ctx) == Outcome::AlwaysThrows) return kThrows;
    if (push) emit_instruction(ctx, Op::PushReference);
    push_result_copy(ctx);
    if (k == 13) emit_instruction(ctx, Op::LogicalNot);
    if (k == 15) emit_instruction(ctx, Op::IsNullOrUndefined);
    std::uint32_t skip = emit_jump(ctx, Op::JumpIfNot);
    pop_stack_into_result(ctx);
    std::optional<std::uint32_t> end;
    if (named) emit_function_name(target, ctx);
    if (compile_assigned_value(node.right, ctx)) {
      push_result_copy(ctx);
      if (push) emit_instruction(ctx, Op::PopReference);
      emit_put_value(target, ctx);
      // With a saved reference, this path has already popped it and must jump past the pop at the
      // skip label. Without one it falls through, and the copy of the assigned value is popped
      // there just as the old value would be.
      if (push) {
        pop_stack_into_result(ctx);
        // The skip path arrives with the old value still on the stack, so the count is raised
        // again to match what that path holds.
        track_stack_value(ctx);
        end = emit_jump(ctx, Op::Jump);
      }
    } else {
      // Even if the right side always throws, the skip path can complete with the old value. Its
      // stack entry is counted again, and the whole expression isn't reported as throwing.
      track_stack_value(ctx);
    }
    bind_jump_here(ctx, skip);
    pop_stack_into_result(ctx);
    // Nothing was stored on the skip path, so its saved reference is taken back and then
    // discarded.
    if (push) emit_instruction(ctx, Op::PopReference);
    if (lives_in_reference_register(target.kind)) emit_instruction(ctx, Op::DropReference);
    if (end) bind_jump_here(ctx, *end);
    return ExpressionResult::value();
  }

  if (k == 0) {
    if (push) emit_instruction(ctx, Op::PushReference);
    if (named) emit_function_name(target, ctx);
    if (!compile_assigned_value(node.right, ctx)) return kThrows;
  } else {
    // The old value is read before the right side runs, so `a += f()` uses what `a` held before
    // the call. The reference is kept because the put below needs it again.
    if (emit_get_value_keep_reference(target, ctx) == Outcome::AlwaysThrows) return kThrows;
    push_result_value(ctx);
    if (push) emit_instruction(ctx, Op::PushReference);
    bool ok = compile_assigned_value(node.right, ctx);
    forget_stack_value(ctx);
    if (!ok) return kThrows;
    emit_instruction(ctx, compound_instruction(k));
  }
  // The put consumes the result, so an assignment whose value is used keeps a copy on the stack
  // and restores it afterwards.
  if (value_needed) push_result_copy(ctx);
  if (push) emit_instruction(ctx, Op::PopReference);
  if (emit_put_value(target, ctx) == Outcome::AlwaysThrows) {
    if (value_needed) forget_stack_value(ctx);
    return kThrows;
  }
  if (value_needed) pop_stack_into_result(ctx);
  return ExpressionResult::value();
}

}  // namespace kelvo
