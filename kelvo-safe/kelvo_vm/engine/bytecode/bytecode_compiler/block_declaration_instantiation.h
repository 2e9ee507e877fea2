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

// The var-scope symbol a sloppy block function sets when its declaration is
// evaluated, none when it sets none (or nothing could read it).
azu::SymbolId block_function_var(const azu::semantic::SemanticTables& tables, azu::SymbolId symbol);
// The var bindings of a var scope that only block functions make, in symbol
// order; script, eval and function declaration instantiation add them to
// their var names.
std::vector<azu::SymbolId> hoisted_block_function_names(const azu::semantic::SemanticTables& tables,
                                                        azu::ScopeId scope);
// A block function's declaration, evaluated: its block binding's value is
// written to its var binding.
void compile_block_function_var_write(const azu::Function& f, CompileContext& ctx);

}  // namespace kelvo
