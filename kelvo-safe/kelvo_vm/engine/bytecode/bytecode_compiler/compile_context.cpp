#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"

namespace kelvo {

std::unique_ptr<CompileContext> compile_context_new(Agent& agent, CompileBudget* budget) {
  auto ctx = std::make_unique<CompileContext>(agent, budget);
  // Most functions nest a few blocks, loops and stack values deep.
  ctx->control_stack.reserve(8);
  ctx->locals.reserve(8);
  return ctx;
}

void record_unsupported_syntax(CompileContext& ctx, std::string_view message) {
  if (!ctx.unsupported_error) ctx.unsupported_error = message;
  if (ctx.budget != nullptr && !ctx.budget->first_unsupported) ctx.budget->first_unsupported = message;
}

}  // namespace kelvo
