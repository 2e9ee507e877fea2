/*
 * Emits the bytecode for untagged and tagged template literals. Both forms push their pieces onto
 * the value stack from left to right while tracking each push at compile time, then collapse them
 * with one instruction, a concatenation or a call. The emitted instruction takes its operand from
 * the number of pieces, so pushes and count must stay in step. When a substitution is known to
 * throw, compilation stops there and the caller is told that nothing after it runs.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/template_literals.h"

#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

Value cooked_string(const azu::TemplateElement& part, CompileContext& ctx) {
  // The parser admits invalid escapes in tagged templates only.
  if (!part.cooked) fatal_unreachable("an untagged template literal has no invalid escapes");
  // A part with lone surrogates takes the decoding path chosen by the flag, since its text is not
  // plain well-formed UTF-8.
  return string_from_source_literal(*ctx.agent, *part.cooked, part.lone_surrogates);
}

}  // namespace

ExpressionResult compile_template_literal(const azu::TemplateLiteral& node, CompileContext& ctx) {
  if (node.quasis.empty()) fatal_unreachable("a template literal has at least one part");
  if (node.expressions.empty()) {
    Value v = cooked_string(node.quasis[0], ctx);
    emit_instruction_with_constant(ctx, Op::StoreConstant, v);
    return ExpressionResult::value(KnownConstant::of(v));
  }
  // Counts the strings and substitutions on the stack. For `a${x}b` it goes 1 for "a", 2 for x and
  // 3 for "b", and the concatenation takes 3.
  std::size_t pushed = 0;
  for (std::uint32_t i = 0; i < node.quasis.size; ++i) {
    emit_instruction_with_constant(ctx, Op::LoadConstant, cooked_string(node.quasis[i], ctx));
    track_stack_value(ctx);
    ++pushed;
    // There is one more string part than there are substitutions, so the last part has nothing to
    // follow it.
    if (i >= node.expressions.size) continue;
    if (!push_concatenation_part(node.expressions[i], Op::ToStringSubstitution, pushed, ctx)) {
      return ExpressionResult::always_throws();
    }
    ++pushed;
  }
  emit_concatenation(pushed, ctx);
  return ExpressionResult::value();
}

namespace {

// The site's template object: cooked strings (undefined for a part with an
// invalid escape) and raw strings, in part order. Cooked texts with lone
// surrogates are decoded after the other parts, into their own index.
Value template_object_of(const azu::TemplateLiteral& quasi, CompileContext& ctx) {
  Agent& agent = *ctx.agent;
  MeterVec<Value> cooked;
  MeterVec<Value> raw;
  cooked.reserve_exact(quasi.quasis.size);
  raw.reserve_exact(quasi.quasis.size);
  std::vector<std::pair<std::uint64_t, std::string_view>> deferred;
  for (std::uint32_t i = 0; i < quasi.quasis.size; ++i) {
    const azu::TemplateElement& part = quasi.quasis[i];
    if (!part.cooked) {
      cooked.push_back(Value::undefined());
    } else if (part.lone_surrogates) {
      // The placeholder keeps this part's position, so that cooked and raw stay aligned until the
      // loop below fills it in.
      cooked.push_back(Value::undefined());
      deferred.emplace_back(i, *part.cooked);
    } else {
      cooked.push_back(string_from_text(agent.heap, *part.cooked));
    }
    raw.push_back(string_from_text(agent.heap, part.raw));
  }
  for (const auto& [index, text] : deferred) cooked[index] = string_from_source_literal(agent, text, true);
  return create_template_object(agent, cooked, raw);
}

}  // namespace

ExpressionResult compile_tagged_template_expression(const azu::TaggedTemplate& node, CompileContext& ctx) {
  ExpressionResult tag = compile_expression(node.tag, ctx);
  if (tag.kind == ResultKind::AlwaysThrows) return tag;
  if (tag.kind == ResultKind::ResultValue) {
    if (tag.constant.kind == KnownConstant::Kind::AlwaysThrows) return ExpressionResult::always_throws();
  } else if (emit_get_value_keep_reference(tag, ctx) == Outcome::AlwaysThrows) {
    return ExpressionResult::always_throws();
  }
  push_result_value(ctx);
  // The reference gives the call its this value; substitutions could
  // replace it in the register, so it waits on the reference stack.
  bool reference_pushed = lives_in_reference_register(tag.kind) && node.quasi.quasis.size > 1;
  // With a single part no substitution runs between here and the call, so the register keeps the
  // reference and neither the push nor the pop is emitted.
  if (reference_pushed) emit_opcode(ctx, Op::PushReference);
  emit_instruction_with_constant(ctx, Op::LoadConstant, template_object_of(node.quasi, ctx));
  track_stack_value(ctx);
  // The tag's value and the template object are already tracked.
  std::size_t pushed = 2;
  for (const azu::Expression& substitution : node.quasi.expressions) {
    // On a certain throw the tag, the object and the earlier substitutions are all forgotten, so
    // the tracked stack is as it was before the expression.
    if (!compile_expression_value(substitution, ctx)) {
      while (pushed-- > 0) forget_stack_value(ctx);
      return ExpressionResult::always_throws();
    }
    push_result_value(ctx);
    ++pushed;
  }
  if (reference_pushed) emit_opcode(ctx, Op::PopReference);
  while (pushed-- > 0) forget_stack_value(ctx);
  // The argument count is the template object plus the substitutions, without the tag itself: two
  // substitutions give 3.
  emit_instruction_with_index(ctx, Op::EvaluateCall, static_cast<std::uint32_t>(1 + node.quasi.expressions.size));
  return ExpressionResult::value();
}

}  // namespace kelvo
