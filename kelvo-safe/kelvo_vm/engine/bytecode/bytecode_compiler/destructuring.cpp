/*
 * Turns a destructuring assignment into bytecode that takes the value from the result register and
 * assigns its parts to the pattern's targets. The array and object compilers hand each element or
 * property to a helper, and nested patterns come back through destructure, which checks the
 * compile budget at every level. The bool results mean "always throws", so a caller that gets true
 * emits no further assignments on that path. Code that evaluates a target or key may overwrite the
 * result or reference register, so the live value or reference is pushed first and must be popped
 * or forgotten on every way out.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/destructuring.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/members.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/operators.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace ttag = azu::target_tag;
namespace msg = compile_messages;

namespace {

bool is_pattern(std::uint8_t t) { return t == ttag::ArrayAssignmentPattern || t == ttag::ObjectAssignmentPattern; }
// Both tags occur: a shorthand property builds its target with the expression tag, while parsed
// targets may carry the target tag.
bool is_identifier(std::uint8_t t) { return t == ttag::IdentifierReference || t == azu::expr_tag::IdentifierReference; }

bool destructure(const azu::AssignmentTarget& pattern, CompileContext& ctx) {
  // A stopped budget answers true like a pattern that always throws, so callers unwind without
  // emitting more.
  if (!compile_budget_enter(ctx)) return true;
  if (pattern.tag == ttag::ArrayAssignmentPattern) {
    return compile_array_destructuring_assignment(*pattern.as<azu::ArrayAssignmentPattern>(), ctx);
  }
  return compile_object_destructuring_assignment(*pattern.as<azu::ObjectAssignmentPattern>(), ctx);
}

// The default replaces an undefined value in the result register; an
// identifier target names an anonymous function.
void apply_destructuring_default(const azu::Expression& init, const azu::AssignmentTarget& target,
                                 CompileContext& ctx) {
  // Both paths must reach the bound jump in the same state, because the Store after it runs for
  // both. The default path therefore emits Load first, and leaves it out only when the default
  // expression never completes.
  std::uint32_t test = emit_default_value_test(ctx);
  if (is_identifier(target.tag) && is_anonymous_function_definition(init)) {
    // The function's name is in the result register when its definition starts, so nothing may be
    // emitted between this constant and the expression.
    emit_instruction_with_constant(ctx, Op::StoreConstant,
                                   binding_name_value(ctx, target.as<azu::IdentifierReference>()->name));
    ctx.naming = 0;
  }
  bool ok = compile_expression_value(init, ctx);
  ctx.naming = 2;
  if (ok) emit_instruction(ctx, Op::Load);
  bind_jump_here(ctx, test);
  emit_instruction(ctx, Op::Store);
}

// A reference to the property of the object in the result register.
ExpressionResult compile_destructuring_property_key(const azu::PropertyName& key, CompileContext& ctx) {
  // A static name runs no code, so the object can stay in the result register; any other key is an
  // expression and needs the object saved on the stack.
  if (key.tag == azu::expr_tag::PropertyIdentifier) {
    return emit_static_property_reference(key.as<azu::IdentifierName>()->name, ctx);
  }
  if (key.tag == azu::expr_tag::PropertyPrivate) fatal_unreachable();
  push_result_value(ctx);
  ExpressionResult k = compile_expression(azu::retag<azu::Expression>(key), ctx);
  bool ok = k.kind != ResultKind::AlwaysThrows &&
            (k.kind == ResultKind::ResultValue || emit_get_value(k, ctx) == Outcome::Normal);
  // The stack entry is given up on both outcomes: either the key always throws, or the property
  // access below takes the object.
  forget_stack_value(ctx);
  if (!ok) return ExpressionResult::always_throws();
  emit_instruction(ctx, Op::EvaluatePropertyAccessWithExpressionKey);
  return ExpressionResult::cached_property(
      k.kind == ResultKind::ResultValue ? constant_property_key(ctx, k.constant) : std::nullopt);
}

// Reads the property; with a rest element the reference (its key) stays on
// the reference stack for the rest copy.
bool read_property(const ExpressionResult& reference, bool rest, CompileContext& ctx) {
  if (reference.kind == ResultKind::AlwaysThrows) return false;
  if (!rest) return emit_get_value(reference, ctx) == Outcome::Normal;
  if (emit_get_value_keep_reference(reference, ctx) == Outcome::AlwaysThrows) return false;
  emit_instruction(ctx, Op::PushReference);
  return true;
}

// An element (or a keyed property's value) split into its target and
// default.
struct Element {
  // Both members refer to nodes of the syntax tree, so an Element must not outlive it.
  azu::AssignmentTarget target;
  const azu::Expression* init = nullptr;
};
Element element_of(const azu::AssignmentElement& e) {
  if (e.tag == ttag::WithInitializer) {
    const auto* w = e.as<azu::AssignmentTargetWithInitializer>();
    return {w->target, &w->init};
  }
  // Without an initializer the element is itself the target, so only its static type changes.
  return {azu::retag<azu::AssignmentTarget>(e), nullptr};
}

// Turns the outcome of the write into this file's "always throws" answer.
bool put(const ExpressionResult& reference, CompileContext& ctx) {
  return emit_put_value(reference, ctx) == Outcome::AlwaysThrows;
}

bool array_element(const azu::AssignmentElement& e, CompileContext& ctx) {
  // A hole, as in [, a], still advances the iterator; the value is dropped.
  if (!e) {
    emit_instruction(ctx, Op::IteratorStepValueOrUndefined);
    return false;
  }
  Element el = element_of(e);
  if (is_pattern(el.target.tag)) {
    emit_instruction(ctx, Op::IteratorStepValueOrUndefined);
    if (el.init) apply_destructuring_default(*el.init, el.target, ctx);
    return destructure(el.target, ctx);
  }
  // A simple target is evaluated before the iterator steps: [f().x] = it calls f first and only
  // then asks for the next value.
  ExpressionResult reference = compile_simple_assignment_target(el.target, ctx);
  if (reference.kind == ResultKind::AlwaysThrows) return true;
  // The default's code may overwrite the reference register, so the reference is kept on the
  // reference stack meanwhile. A literal default runs no such code, and without a default nothing
  // comes between.
  bool push = el.init && lives_in_reference_register(reference.kind) && !is_literal_expression(*el.init);
  if (push) emit_instruction(ctx, Op::PushReference);
  emit_instruction(ctx, Op::IteratorStepValueOrUndefined);
  if (el.init) apply_destructuring_default(*el.init, el.target, ctx);
  if (push) emit_instruction(ctx, Op::PopReference);
  return put(reference, ctx);
}

bool object_property(const azu::AssignmentProperty& p, bool rest, CompileContext& ctx) {
  if (p.tag == ttag::PropertyShorthand) {
    auto* s = p.as<azu::AssignmentPropertyShorthand>();
    // The shorthand's name serves as both key and target: {a = 1} reads property a, applies the
    // default 1 and assigns to the identifier a.
    azu::AssignmentTarget target{azu::expr_tag::IdentifierReference, &s->target};
    if (!read_property(emit_static_property_reference(s->target.name, ctx), rest, ctx)) return true;
    if (s->init) apply_destructuring_default(s->init, target, ctx);
    return assign_to_destructuring_target(target, ctx);
  }
  const auto* k = p.as<azu::AssignmentPropertyKeyed>();
  Element el = element_of(k->target);
  if (rest || k->computed || is_pattern(el.target.tag)) {
    // The target is evaluated after the read.
    if (!read_property(compile_destructuring_property_key(k->key, ctx), rest, ctx)) return true;
    if (el.init) apply_destructuring_default(*el.init, el.target, ctx);
    return assign_to_destructuring_target(el.target, ctx);
  }
  // A simple target is evaluated before the read.
  push_result_value(ctx);
  // The object waits on the stack while the target is evaluated, so ({a: f().x} = o) calls f
  // before it reads a.
  ExpressionResult reference = compile_simple_assignment_target(el.target, ctx);
  if (reference.kind == ResultKind::AlwaysThrows) {
    forget_stack_value(ctx);
    return true;
  }
  // Unlike in an array element, this push does not depend on a default: the property read itself
  // goes through a reference and would replace the target's.
  bool push = lives_in_reference_register(reference.kind);
  if (push) emit_instruction(ctx, Op::PushReference);
  pop_stack_into_result(ctx);
  if (!read_property(compile_destructuring_property_key(k->key, ctx), false, ctx)) return true;
  if (el.init) apply_destructuring_default(*el.init, el.target, ctx);
  if (push) emit_instruction(ctx, Op::PopReference);
  return put(reference, ctx);
}

}  // namespace

ExpressionResult compile_simple_assignment_target(const azu::AssignmentTarget& target, CompileContext& ctx) {
  ExpressionResult r = compile_simple_target_reference(target.tag, target.node, ctx);
  // The returned reference records that the lookup has been done, so the later write works from
  // this resolution. Lexical globals keep their original reference.
  if (r.kind == ResultKind::SiteGlobalReference && !r.lexical) {
    emit_instruction_with_site(ctx, Op::ResolveGlobalAtSite, PropertyKey::from_value_unchecked(r.name), r.site);
    r = ExpressionResult::site_resolved(r.name, r.site);
  }
  return r;
}

bool assign_to_destructuring_target(const azu::AssignmentTarget& target, CompileContext& ctx) {
  if (is_pattern(target.tag)) return destructure(target, ctx);
  if (is_identifier(target.tag)) {
    ExpressionResult reference = compile_simple_assignment_target(target, ctx);
    return reference.kind == ResultKind::AlwaysThrows || put(reference, ctx);
  }
  // Evaluating a member target's object or key uses the result register, so the value is saved
  // around it. An identifier target needs no such saving.
  push_result_value(ctx);
  ExpressionResult reference = compile_simple_assignment_target(target, ctx);
  if (reference.kind == ResultKind::AlwaysThrows) {
    forget_stack_value(ctx);
    return true;
  }
  pop_stack_into_result(ctx);
  return put(reference, ctx);
}

bool compile_array_destructuring_assignment(const azu::ArrayAssignmentPattern& pattern, CompileContext& ctx) {
  // Two handlers are nested here: outer covers the whole iteration, inner covers the steps and
  // assignments. Their control entries must be popped in the reverse order, IteratorToClose before
  // Iterator.
  std::uint32_t outer = enter_sync_iterator(ctx);
  ControlStackEntry to_close;
  to_close.kind = ControlKind::IteratorToClose;
  to_close.handler_slot = outer;
  push_control(ctx, std::move(to_close));
  std::uint32_t inner = emit_jump(ctx, Op::PushExceptionJumpTarget);
  bool throws = false;
  for (const azu::AssignmentElement& e : pattern.elements) {
    // An element that always throws ends the loop but not the function: its error lands in the
    // handlers below at run time, so they must still be emitted.
    if ((throws = array_element(e, ctx))) break;
  }
  if (!throws && pattern.rest != nullptr) {
    const azu::AssignmentTarget& target = pattern.rest->target;
    if (is_pattern(target.tag)) {
      emit_instruction(ctx, Op::IteratorRestIntoArray);
      throws = destructure(target, ctx);
    } else {
      // As with single elements, the target's reference comes before the remaining values are
      // collected.
      ExpressionResult reference = compile_simple_assignment_target(target, ctx);
      throws = reference.kind == ResultKind::AlwaysThrows;
      if (!throws) {
        emit_instruction(ctx, Op::IteratorRestIntoArray);
        throws = put(reference, ctx);
      }
    }
  }
  pop_control(ctx, ControlKind::IteratorToClose);
  // Exit code is emitted only where control can fall through. The test is repeated below because
  // the close code may itself change ctx.terminal.
  if (!ctx.terminal) exit_iterator_to_close(ctx);
  pop_control(ctx, ControlKind::Iterator);
  std::optional<std::uint32_t> end;
  if (!ctx.terminal) {
    exit_iterator(ctx);
    end = emit_jump(ctx, Op::Jump);
  }
  // An error while assigning closes the iterator (the close's own failure
  // is ignored); an error from the close itself only pops it.
  bind_jump_here(ctx, inner);
  // The inner handler runs with the outer target still installed, so that one is removed before
  // closing; control then falls into the outer handler's IteratorPop and Throw.
  emit_instruction(ctx, Op::PopExceptionJumpTarget);
  emit_instruction(ctx, Op::IteratorCloseWithError);
  bind_jump_here(ctx, outer);
  emit_instruction(ctx, Op::IteratorPop);
  emit_instruction(ctx, Op::Throw);
  if (end) bind_jump_here(ctx, *end);
  return throws;
}

bool compile_object_destructuring_assignment(const azu::ObjectAssignmentPattern& pattern, CompileContext& ctx) {
  // Needed even for an empty pattern, since ({} = null) must throw.
  emit_instruction(ctx, Op::ToObject);
  std::uint32_t n = pattern.properties.size;
  bool rest = pattern.rest != nullptr;
  // A copy is needed only if something reads the object after the first property: another
  // property, or the rest copy.
  bool parked = rest ? n >= 1 : n >= 2;
  if (parked) push_result_copy(ctx);
  // The object goes back into the result register before each property;
  // the last one (without a rest, the last two) takes it off the stack.
  std::uint32_t last_copy = rest ? n - 1 : n - 2;
  // With three properties and no rest, last_copy is 1: StoreCopy follows property 0, the pop
  // follows property 1, and property 2 uses the register. With a rest it is 2, so the object is
  // back for the rest copy. For small n the subtraction can wrap, but last_copy is read only when
  // parked is set.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (object_property(pattern.properties[i], rest, ctx)) {
      // The copy is still on the stack up to and including property last_copy; after that it has
      // already been popped.
      if (parked && i < last_copy + 1) forget_stack_value(ctx);
      return true;
    }
    if (!parked || i > last_copy) continue;
    if (i < last_copy) {
      emit_instruction(ctx, Op::StoreCopy);
    } else {
      pop_stack_into_result(ctx);
    }
  }
  if (!rest) return false;
  // The operand n equals the number of references the properties left on the reference stack, one
  // each, whose keys the rest object leaves out.
  if (!ctx.stopped()) emit_raw(ctx, Op::CopyDataPropertiesIntoObject, limit_field(ctx, n, msg::kTooManyValues));
  return assign_to_destructuring_target(pattern.rest->target, ctx);
}

}  // namespace kelvo
