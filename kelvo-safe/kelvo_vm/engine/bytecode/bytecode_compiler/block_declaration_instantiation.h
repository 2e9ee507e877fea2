// Blocks: their lexical declarations get environment bindings (after one
// EnterDeclarativeEnvironment) or stack slots, the statements compile in
// order, then slots are popped and the environment left in reverse order.
#pragma once

#include <span>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_block_scope_analysis(const azu::BlockStatement& block, CompileContext& ctx);
// The bindings of the lexical and function declarations of statement lists
// that form one scope (a block's body, a switch's cases), recorded for
// dropping.
void instantiate_block_declarations(std::span<const azu::List<azu::Statement>* const> lists, CompileContext& ctx,
                                    BlockScopeRecords& records);
// Pops the slots and leaves the environment a scope created, in reverse
// order.
void drop_block_scope_records(CompileContext& ctx, const BlockScopeRecords& records);

// A sloppy block function whose symbol the analysis hoisted to the var
// scope: it is also a var name there, and the block stores into that binding.
bool is_hoisted_block_function(const azu::semantic::SemanticTables& tables, azu::SymbolId symbol);
// The hoisted block functions of a var scope, in symbol order; script, eval
// and function declaration instantiation add them to their var names.
std::vector<azu::SymbolId> hoisted_block_function_names(const azu::semantic::SemanticTables& tables,
                                                        azu::ScopeId scope);

}  // namespace kelvo
