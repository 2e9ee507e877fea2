#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/meta_properties.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

void compile_meta_property(const azu::MetaProperty& node, CompileContext& ctx) {
  // Where each may stand is the parser's concern.
  if (node.meta.name == "new" && node.property.name == "target") {
    emit_opcode(ctx, Op::GetNewTarget);
  } else if (node.meta.name == "import" && node.property.name == "meta") {
    emit_opcode(ctx, Op::ImportMeta);
  } else {
    fatal_unreachable();
  }
}

ExpressionResult compile_import_expression(const azu::ImportCall& node, CompileContext& ctx) {
  if (!compile_expression_value(node.source, ctx)) return ExpressionResult::always_throws();
  // The specifier goes onto the stack, which also empties the result
  // register: ImportCall then sees no options unless they follow.
  emit_instruction(ctx, Op::Load);
  if (node.options) {
    track_stack_value(ctx);
    bool throws = !compile_expression_value(node.options, ctx);
    forget_stack_value(ctx);
    if (throws) return ExpressionResult::always_throws();
  }
  emit_opcode(ctx, Op::ImportCall);
  return ExpressionResult::value();
}

}  // namespace kelvo
