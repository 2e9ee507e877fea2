/*
 * Adds nested functions to the tables of the executable being compiled and emits the instantiation
 * instruction that refers to the new entry by its index.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_table.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"

namespace kelvo {

void compile_context_push_function(CompileContext& ctx, const FunctionTableEntry& entry) {
  emit_instruction_with_function(ctx, Op::InstantiateOrdinaryFunctionExpression, entry, 0);
}

void emit_instantiate_arrow_function(CompileContext& ctx, const ArrowFunctionRecord& record) {
  if (ctx.stopped()) return;
  // The size before the append is the new entry's index, so the first arrow gets 0.
  std::uint64_t index = ctx.arrows.size();
  ctx.arrows.push_back(record);
  emit_raw(ctx, Op::InstantiateArrowFunctionExpression,
           limit_field(ctx, index, compile_messages::kTooManyFunctions));
}

}  // namespace kelvo
