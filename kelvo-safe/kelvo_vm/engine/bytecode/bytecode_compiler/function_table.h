// Registering nested functions in the executable being compiled: function
// expressions and declarations go to the function table, arrows to the arrow
// table; each instantiation instruction names its entry.
#pragma once

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"

namespace kelvo {

// Appends the entry and emits InstantiateOrdinaryFunctionExpression with its
// index (past 65535: the first error, operand 0).
void compile_context_push_function(CompileContext& ctx, const FunctionTableEntry& entry);
// Appends the record and emits InstantiateArrowFunctionExpression.
void emit_instantiate_arrow_function(CompileContext& ctx, const ArrowFunctionRecord& record);

}  // namespace kelvo
