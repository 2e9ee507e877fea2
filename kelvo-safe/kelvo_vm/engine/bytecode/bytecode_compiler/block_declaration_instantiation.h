// Blocks: their lexical declarations get environment bindings (after one
// EnterDeclarativeEnvironment) or stack slots, the statements compile in
// order, then slots are popped and the environment left in reverse order.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_block_scope_analysis(const azu::BlockStatement& block, CompileContext& ctx);

}  // namespace kelvo
