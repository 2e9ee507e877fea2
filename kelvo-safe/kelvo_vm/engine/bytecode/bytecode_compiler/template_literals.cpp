#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/template_literals.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

Value cooked_string(const azu::TemplateElement& part, CompileContext& ctx) {
  // The parser admits invalid escapes in tagged templates only.
  if (!part.cooked) fatal_unreachable("an untagged template literal has no invalid escapes");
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
  std::size_t pushed = 0;
  for (std::uint32_t i = 0; i < node.quasis.size; ++i) {
    emit_instruction_with_constant(ctx, Op::LoadConstant, cooked_string(node.quasis[i], ctx));
    track_stack_value(ctx);
    ++pushed;
    if (i >= node.expressions.size) continue;
    if (!push_concatenation_part(node.expressions[i], Op::ToStringSubstitution, pushed, ctx)) {
      return ExpressionResult::always_throws();
    }
    ++pushed;
  }
  emit_concatenation(pushed, ctx);
  return ExpressionResult::value();
}

}  // namespace kelvo
