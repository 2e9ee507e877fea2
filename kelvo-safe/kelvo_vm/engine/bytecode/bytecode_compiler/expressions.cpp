/*
 * Turns expression nodes into bytecode that leaves a value in the result register, or answers a
 * reference that the expression's user still has to read. compile_expression runs the tag switch
 * and then records source places for errors; nested expressions come back through it.
 * compile_expression_value forces a reference into a value, and compile_expression_for_effect
 * serves callers that drop the value. An always-throws answer travels upwards, so callers can stop
 * emitting code that cannot be reached. The concatenation helpers share a count of pushed parts,
 * which must match what is on the stack.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/assignment.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/class_definition_evaluation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/generators.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/literals.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/members.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/meta_properties.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/operators.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/template_literals.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace tag = azu::expr_tag;

namespace {

// Compiles the elements in order and answers the last one's result. For `1, f(), x` the 1 is
// dropped, `f()` is compiled for its effects, and `x` is compiled and read into the result
// register.
ExpressionResult compile_sequence_expression(const azu::SequenceExpression& sequence, CompileContext& ctx) {
  if (sequence.expressions.empty()) fatal_unreachable("empty comma expression");
  ExpressionResult last;
  for (std::uint32_t i = 0; i < sequence.expressions.size; ++i) {
    const azu::Expression& element = sequence.expressions[i];
    bool is_last = i + 1 == sequence.expressions.size;
    // An unused literal has no effect, so it is skipped. The last element is compiled even when it
    // is a literal, because it is the value of the whole expression.
    if (!is_last && is_literal_expression(element)) continue;
    ExpressionResult r = compile_expression(element, ctx);
    if (r.kind == ResultKind::AlwaysThrows) return r;
    // Even an element whose value is dropped must be read, since the read may throw for an
    // undeclared name or run a getter.
    if (r.kind != ResultKind::ResultValue) {
      if (emit_get_value(r, ctx) == Outcome::AlwaysThrows) return ExpressionResult::always_throws();
      // The comma operator yields a value and not a reference, which is why `(0, o.m)()` calls the
      // function without `o` as its `this`.
      r = ExpressionResult::value();
    }
    last = r;
  }
  // A trailing literal keeps its known constant: `(f(), 5)` still answers the constant 5.
  return last;
}

}  // namespace

// Callers rely on these kinds having no visible effect when their value is dropped. A template is
// not among them, because its substitutions can run code.
bool is_literal_expression(const azu::Expression& e) {
  switch (e.tag) {
    case tag::BooleanLiteral:
    case tag::NullLiteral:
    case tag::NumericLiteral:
    case tag::BigIntLiteral:
    case tag::RegularExpressionLiteral:
    case tag::StringLiteral: return true;
    default: return false;
  }
}

azu::Expression skip_parentheses(azu::Expression e) {
  while (e.tag == tag::ParenthesizedExpression) e = e.as<azu::ParenthesizedExpression>()->expression;
  return e;
}

// A template with substitutions counts too, because evaluating it gives a string whatever its
// parts are.
bool is_string_part(const azu::Expression& e) {
  azu::Expression inner = skip_parentheses(e);
  return inner.tag == tag::StringLiteral || inner.tag == tag::TemplateLiteral;
}

// `pushed` counts the parts on the stack before this one. With two parts pushed and a third that
// always throws, both are forgotten here.
bool push_concatenation_part(const azu::Expression& part, Op conversion, std::size_t pushed, CompileContext& ctx) {
  if (!compile_expression_value(part, ctx)) {
    while (pushed-- > 0) forget_stack_value(ctx);
    // The caller must not go on to emit_concatenation after this, as the parts are already
    // forgotten.
    return false;
  }
  // The conversion works on the result register, so it has to come before the push.
  if (!is_string_part(part)) emit_instruction(ctx, conversion);
  push_result_value(ctx);
  return true;
}

void emit_concatenation(std::size_t pushed, CompileContext& ctx) {
  // One forget for each push_concatenation_part that succeeded keeps the compiler's view of the
  // stack in step with the instruction that consumes the parts.
  for (std::size_t i = 0; i < pushed; ++i) forget_stack_value(ctx);
  emit_instruction_with_index(ctx, Op::ConcatStrings, static_cast<std::uint32_t>(std::min<std::size_t>(pushed, 0x10000)));
}

namespace {
// Declared ahead because compile_expression calls it, and its own cases call compile_expression in
// turn.
ExpressionResult compile_expression_node(const azu::Expression& e, CompileContext& ctx);
}  // namespace

namespace {

// Where a property read or a call that fails is placed, as browsers show
// it: at the property's name (`o.x.y` at `y`, `o.m()` at `m`), else at the
// start of the expression.
std::optional<std::uint32_t> throwing_place(const azu::Expression& e) {
  switch (e.tag) {
    case tag::StaticMemberExpression: return e.as<azu::StaticMemberExpression>()->property.span.start;
    case tag::PrivateMemberExpression: return e.as<azu::PrivateMemberExpression>()->field.span.start;
    // For `o[k]` the place is the start of the key, `k`.
    case tag::ComputedMemberExpression: return e.as<azu::ComputedMemberExpression>()->expression.node->span.start;
    case tag::CallExpression: {
      const azu::Expression& callee = e.as<azu::CallExpression>()->callee;
      // The callee's name is used only for `o.m()` and `o.#m()`. Other calls, such as `f()` or
      // `o[k]()`, are placed at the start of the whole call.
      if (callee.tag == tag::StaticMemberExpression || callee.tag == tag::PrivateMemberExpression) return throwing_place(callee);
      return e.node->span.start;
    }
    case tag::NewExpression:
    case tag::TaggedTemplate: return e.node->span.start;
    // Without a place, compile_expression leaves any pending place as it was. For `(o.x)` the
    // parentheses have none of their own, so the one set for `x` still stands.
    default: return std::nullopt;
  }
}

}  // namespace

ExpressionResult compile_expression(const azu::Expression& e, CompileContext& ctx) {
  ExpressionResult r = compile_expression_node(e, ctx);
  // A name not known to be local may be undeclared: its read keeps the
  // name's place.
  if (e.tag == tag::IdentifierReference) {
    // These kinds are names that have not been read yet. The place is left pending because the
    // instruction that may throw is emitted later, by whoever reads the reference.
    if (r.kind == ResultKind::SiteGlobalReference || r.kind == ResultKind::CachedBindingReference ||
        r.kind == ResultKind::SiteBindingReference || r.kind == ResultKind::UninitializedBindingReference) {
      ctx.pending_read_place = e.node->span.start;
    }
    return r;
  }
  // Calls and property reads are where code most often throws: their
  // instructions keep their place.
  if (std::optional<std::uint32_t> place = throwing_place(e)) {
    // This comes after the node has been compiled, when the instructions it refers to exist.
    note_source_position(ctx, *place);
    // A member expression may answer a reference, read later by its user.
    if (r.kind != ResultKind::ResultValue && r.kind != ResultKind::AlwaysThrows) ctx.pending_read_place = *place;
  }
  return r;
}

namespace {

ExpressionResult compile_expression_node(const azu::Expression& e, CompileContext& ctx) {
  // Once the compile budget is spent, the node emits nothing and answers a plain value, not a
  // throw, so callers carry on along their normal path.
  if (!compile_budget_enter(ctx) || !compile_budget_poll(ctx)) return ExpressionResult::value();
  Agent& agent = *ctx.agent;
  switch (e.tag) {
    case tag::BooleanLiteral: {
      bool v = e.as<azu::BooleanLiteral>()->value;
      emit_boolean_constant(ctx, v);
      // The constant is emitted and also handed back, so a caller can use the value at compile
      // time while the result register still holds it at run time.
      return ExpressionResult::value(KnownConstant::of(Value::boolean(v)));
    }
    case tag::NullLiteral:
      emit_instruction_with_constant(ctx, Op::StoreConstant, Value::null());
      return ExpressionResult::value(KnownConstant::of(Value::null()));
    case tag::NumericLiteral: {
      Value v = number_from_f64(agent.heap, e.as<azu::NumericLiteral>()->value);
      emit_number_constant(ctx, v);
      return ExpressionResult::value(KnownConstant::of(v));
    }
    case tag::StringLiteral: {
      const auto* s = e.as<azu::StringLiteral>();
      Value v = string_from_source_literal(agent, s->value, s->lone_surrogates);
      emit_instruction_with_constant(ctx, Op::StoreConstant, v);
      return ExpressionResult::value(KnownConstant::of(v));
    }
    case tag::BigIntLiteral: {
      Value v = emit_bigint_literal(ctx, e.as<azu::BigIntLiteral>()->value, 10);
      return ExpressionResult::value(KnownConstant::of(v));
    }
    case tag::RegularExpressionLiteral: {
      const auto* r = e.as<azu::RegularExpressionLiteral>();
      emit_regexp_literal(ctx, r->pattern, r->flags);
      // No known constant is answered, because each evaluation of a regular expression literal
      // creates a new object.
      return ExpressionResult::value();
    }
    // This may answer a reference, so a caller that needs the value must still read it.
    case tag::IdentifierReference: return classify_identifier_reference(*e.as<azu::IdentifierReference>(), ctx);
    // Nothing is emitted for `super` itself; the answer does not mean that the result register was
    // set.
    case tag::Super: return ExpressionResult::value();
    case tag::ThisExpression: emit_opcode(ctx, Op::ResolveThisBinding); return ExpressionResult::value();
    // A reference passes through unread, so `(o.m)()` still calls with `o` as `this` and `(a) = 1`
    // can still assign.
    case tag::ParenthesizedExpression: return compile_expression(e.as<azu::ParenthesizedExpression>()->expression, ctx);
    case tag::AwaitExpression: {
      ExpressionResult r = compile_expression(e.as<azu::AwaitExpression>()->argument, ctx);
      if (r.kind == ResultKind::AlwaysThrows) return r;
      // A known constant survives the await: `await 5` answers the constant 5, because awaiting a
      // primitive gives that primitive back. A reference has no constant to keep.
      KnownConstant constant = r.kind == ResultKind::ResultValue ? r.constant : KnownConstant::none();
      // Await works on the value in the result register, so a reference has to be read first.
      if (r.kind != ResultKind::ResultValue && emit_get_value(r, ctx) == Outcome::AlwaysThrows) {
        return ExpressionResult::always_throws();
      }
      emit_instruction(ctx, Op::Await);
      return ExpressionResult::value(constant);
    }
    case tag::ArrayLiteral: return compile_array_expression(*e.as<azu::ArrayLiteral>(), ctx);
    case tag::ObjectLiteral: return compile_object_expression(*e.as<azu::ObjectLiteral>(), ctx);
    case tag::TemplateLiteral: return compile_template_literal(*e.as<azu::TemplateLiteral>(), ctx);
    case tag::TaggedTemplate: return compile_tagged_template_expression(*e.as<azu::TaggedTemplate>(), ctx);
    case tag::YieldExpression: return compile_yield_expression(*e.as<azu::YieldExpression>(), ctx);
    case tag::MetaProperty:
      compile_meta_property(*e.as<azu::MetaProperty>(), ctx);
      return ExpressionResult::value();
    case tag::ImportCall: return compile_import_expression(*e.as<azu::ImportCall>(), ctx);
    case tag::SequenceExpression: return compile_sequence_expression(*e.as<azu::SequenceExpression>(), ctx);
    case tag::AssignmentExpression:
      // The last argument says that the value is wanted; compile_expression_for_effect passes
      // false here and for updates such as `i++`.
      return compile_assignment_expression(*e.as<azu::AssignmentExpression>(), ctx, true);
    case tag::UnaryExpression: return compile_unary_expression(*e.as<azu::UnaryExpression>(), ctx);
    case tag::BinaryExpression: return compile_binary_expression(*e.as<azu::BinaryExpression>(), ctx);
    case tag::LogicalExpression: return compile_logical_expression(*e.as<azu::LogicalExpression>(), ctx);
    case tag::ConditionalExpression: return compile_conditional_expression(*e.as<azu::ConditionalExpression>(), ctx);
    case tag::UpdateExpression: return compile_update_expression(*e.as<azu::UpdateExpression>(), ctx, true);
    case tag::PrivateInExpression: return compile_private_in_expression(*e.as<azu::PrivateInExpression>(), ctx);
    case tag::CallExpression: return compile_call_expression(*e.as<azu::CallExpression>(), ctx);
    case tag::NewExpression: return compile_new_expression(*e.as<azu::NewExpression>(), ctx);
    case tag::OptionalExpression: return compile_chain_expression(*e.as<azu::OptionalExpression>(), ctx);
    case tag::StaticMemberExpression:
      return compile_static_member_expression(*e.as<azu::StaticMemberExpression>(), ctx);
    case tag::ComputedMemberExpression:
      return compile_computed_member_expression(*e.as<azu::ComputedMemberExpression>(), ctx);
    case tag::PrivateMemberExpression:
      return compile_private_member_expression(*e.as<azu::PrivateMemberExpression>(), ctx);
    case tag::FunctionExpression:
      instantiate_function_expression(ctx, *e.as<azu::Function>());
      return ExpressionResult::value();
    case tag::ClassExpression:
      // An Outcome only tells whether the definition always throws, so it is translated into the
      // matching result.
      return compile_class_definition(*e.as<azu::Class>(), ctx) == Outcome::AlwaysThrows
                 ? ExpressionResult::always_throws()
                 : ExpressionResult::value();
    case tag::ArrowFunction:
      instantiate_arrow_function(ctx, *e.as<azu::ArrowFunction>());
      return ExpressionResult::value();
    default: fatal_unreachable();
  }
}

}  // namespace

// Unlike compile_expression, this never leaves a reference to its caller.
bool compile_expression_value(const azu::Expression& e, CompileContext& ctx) {
  ExpressionResult r = compile_expression(e, ctx);
  if (r.kind == ResultKind::AlwaysThrows) return false;
  // A value result can itself carry the always-throws marker in its constant, so checking the
  // result kind alone would miss that case.
  if (r.kind == ResultKind::ResultValue) return r.constant.kind != KnownConstant::Kind::AlwaysThrows;
  return emit_get_value(r, ctx) != Outcome::AlwaysThrows;
}

// True means the opposite of what it does in compile_expression_value, hence the negation at the
// end.
bool compile_expression_for_effect(const azu::Expression& expression, CompileContext& ctx) {
  // Parentheses are removed first so that `(i++)` and `(a, b)` also reach the special cases below.
  azu::Expression e = skip_parentheses(expression);
  if (e.tag == tag::SequenceExpression) {
    for (const azu::Expression& element : e.as<azu::SequenceExpression>()->expressions) {
      // Here even the last literal is dropped, since nobody uses the result: `1, f(), 2` compiles
      // only `f()`.
      if (is_literal_expression(element)) continue;
      // Elements after one that always throws cannot be reached, so they are not compiled.
      if (compile_expression_for_effect(element, ctx)) return true;
    }
    return false;
  }
  if (e.tag == tag::AssignmentExpression) {
    return compile_assignment_expression(*e.as<azu::AssignmentExpression>(), ctx, false).kind ==
           ResultKind::AlwaysThrows;
  }
  if (e.tag == tag::UpdateExpression) {
    return compile_update_expression(*e.as<azu::UpdateExpression>(), ctx, false).kind == ResultKind::AlwaysThrows;
  }
  // Everything else is compiled as a value that is then ignored. A bare `x` or `o.p` is thus still
  // read, and can still throw or run a getter.
  return !compile_expression_value(e, ctx);
}

}  // namespace kelvo
