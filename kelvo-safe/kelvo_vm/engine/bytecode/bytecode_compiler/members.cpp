/*
 * Compiles member accesses into property reference instructions, leaving the read, write, call or
 * delete to the caller. The object goes through compile_member_object into the result register,
 * the key is either an operand of the instruction or compiled by compile_key, and the returned
 * cached_property carries the key when it is known at compile time. ctx.chain_jumps is the shared
 * state: optional links add their short-circuit jumps to it, and compile_key hides it while a key
 * is compiled.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/members.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

// Lets `a["x"]` use the same kind of key operand as `a.x`, and turns `a[1]` into the integer key 1
// by way of the text "1". A text such as "01" is not canonical and stays a string. When the
// conversion throws, as it does for a symbol, no key is answered and the access keeps its run-time
// form.
std::optional<PropertyKey> constant_property_key(CompileContext& ctx, const KnownConstant& constant) {
  if (constant.kind != KnownConstant::Kind::Value || !constant.value.is_primitive()) return std::nullopt;
  Completion<Value> text = to_string_primitive(*ctx.agent, constant.value);
  if (text.is_throw()) return std::nullopt;
  // Canonical integer texts of any length become integer keys, as the
  // run-time key conversion makes them; other texts keep their string.
  PropertyKey key = property_key_from_source_text(*ctx.agent, string_bytes(ctx.agent->heap, text.value()));
  if (key.is_integer()) return key;
  return value_to_property_key(ctx.agent->heap, text.value());
}

// The text becomes a key without the integer check, which is sound because a private name is an
// identifier and cannot spell a number.
PropertyKey private_name_operand(CompileContext& ctx, std::string_view name) {
  return PropertyKey::from_value_unchecked(string_from_text(ctx.agent->heap, name));
}

bool compile_member_object(const azu::Expression& object, bool optional, CompileContext& ctx) {
  if (!compile_expression_value(object, ctx)) return false;
  if (!optional) return true;
  if (!ctx.chain_jumps) fatal_unreachable("an optional link outside a chain");
  // The test overwrites the result register, so the object survives only as the copy on the stack.
  // That copy is still there when the jump is taken, and on the other path the caller must take it
  // back or track it.
  emit_instruction(ctx, Op::LoadCopy);
  emit_instruction(ctx, Op::IsNullOrUndefined);
  ctx.chain_jumps->push_back(emit_jump(ctx, Op::JumpIfTrue));
  return true;
}

ExpressionResult compile_static_member_expression(const azu::StaticMemberExpression& node, CompileContext& ctx) {
  if (node.object.tag == azu::expr_tag::Super) {
    PropertyKey key = property_key_from_source_text(*ctx.agent, node.property.name);
    emit_instruction_with_identifier(ctx, Op::MakeSuperPropertyReferenceWithIdentifierKey, key);
    return ExpressionResult::cached_property(key);
  }
  if (!compile_member_object(node.object, node.optional, ctx)) return ExpressionResult::always_throws();
  // Brings the tested object back from the stack into the result register, where the reference
  // instruction expects it.
  if (node.optional) emit_instruction(ctx, Op::Store);
  return emit_static_property_reference(node.property.name, ctx);
}

namespace {

// The key of a computed member with no chain list: a chain inside the key
// is one of its own.
ExpressionResult compile_key(const azu::Expression& key, CompileContext& ctx) {
  std::optional<JumpList> outer = std::move(ctx.chain_jumps);
  // Moving from an optional leaves it engaged, so it must be reset explicitly. Otherwise in
  // `a?.[b?.c]` a null `b` could jump to the end of the outer chain instead of only making the key
  // undefined.
  ctx.chain_jumps.reset();
  ExpressionResult r = compile_expression(key, ctx);
  if (r.kind != ResultKind::ResultValue && r.kind != ResultKind::AlwaysThrows) {
    r = emit_get_value(r, ctx) == Outcome::AlwaysThrows ? ExpressionResult::always_throws() : ExpressionResult::value();
  }
  // Restored on every path, also when the key always throws, since the outer chain still has to
  // bind its jumps.
  ctx.chain_jumps = std::move(outer);
  return r;
}

}  // namespace

ExpressionResult compile_computed_member_expression(const azu::ComputedMemberExpression& node, CompileContext& ctx) {
  if (node.object.tag == azu::expr_tag::Super) {
    // The this binding is read before the key is evaluated: in a derived
    // constructor, `super[super()]` throws before the key calls super.
    auto key_tag = node.expression.tag;
    // Evaluating a literal key has no side effects, so the order cannot be observed and the early
    // read is left out.
    if (key_tag != azu::expr_tag::StringLiteral && key_tag != azu::expr_tag::NumericLiteral) {
      emit_opcode(ctx, Op::ResolveThisBinding);
    }
    ExpressionResult key = compile_key(node.expression, ctx);
    if (key.kind == ResultKind::AlwaysThrows) return key;
    if (std::optional<PropertyKey> k = constant_property_key(ctx, key.constant)) {
      emit_instruction_with_identifier(ctx, Op::MakeSuperPropertyReferenceWithIdentifierKey, *k);
      return ExpressionResult::cached_property(*k);
    }
    emit_instruction(ctx, Op::MakeSuperPropertyReferenceWithExpressionKey);
    return ExpressionResult::cached_property(std::nullopt);
  }
  if (!compile_member_object(node.object, node.optional, ctx)) return ExpressionResult::always_throws();
  if (node.optional) {
    // The copy is already on the run-time stack, so only the compiler's count is adjusted; a plain
    // object has to be pushed so that the key cannot overwrite it.
    track_stack_value(ctx);  // the tested copy
  } else {
    push_result_value(ctx);
  }
  ExpressionResult key = compile_key(node.expression, ctx);
  if (key.kind == ResultKind::AlwaysThrows) {
    // Code behind the key is never reached, so the object is dropped from the count without
    // emitting a pop.
    forget_stack_value(ctx);
    return key;
  }
  if (std::optional<PropertyKey> k = constant_property_key(ctx, key.constant)) {
    // The form with a constant key takes the object from the result register, so it is popped back
    // first.
    pop_stack_into_result(ctx);
    emit_instruction_with_identifier(ctx, Op::EvaluatePropertyAccessWithIdentifierKey, *k);
    return ExpressionResult::cached_property(*k);
  }
  // The form with an expression key consumes the stacked object itself, so here only the count
  // changes.
  forget_stack_value(ctx);
  emit_instruction(ctx, Op::EvaluatePropertyAccessWithExpressionKey);
  return ExpressionResult::cached_property(std::nullopt);
}

ExpressionResult compile_private_member_expression(const azu::PrivateMemberExpression& node, CompileContext& ctx) {
  if (!compile_member_object(node.object, node.optional, ctx)) return ExpressionResult::always_throws();
  if (node.optional) emit_instruction(ctx, Op::Store);
  emit_instruction_with_identifier(ctx, Op::MakePrivateReference, private_name_operand(ctx, node.field.name));
  return ExpressionResult::cached_property(std::nullopt);
}

}  // namespace kelvo
