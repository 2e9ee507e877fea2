// The try statement. Exceptions reach the catch clause or the finally
// block through handlers on the interpreter's handler stack. A finally
// block is compiled once per way of reaching it (normal completion, an
// exception, each pending break and continue, pending returns); each copy
// saves the result register around the block and then re-issues the exit
// from outside the try.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_try_statement(const azu::TryStatement& node, CompileContext& ctx);
// The handler code of a catch clause, entered with the exception in the
// result register.
void compile_catch_clause(const azu::CatchClause& clause, CompileContext& ctx);
// A mutable binding for every name the catch parameter binds; `marked`
// flags a simple parameter's binding as one (a direct eval looks).
void create_catch_parameter_bindings(azu::BindingPattern pattern, CompileContext& ctx, bool marked);
// How many copies of the finally block a try statement compiles.
std::uint32_t finally_copy_count(const FinallyRecord& record, bool normal_copy);
// The exception copy, then one copy per pending break, continue and return;
// `copies_left` counts the block's copies not yet compiled.
void compile_finally_copies(CompileContext& ctx, const azu::BlockStatement& block, std::uint32_t handler,
                            const FinallyRecord& record, std::uint32_t& copies_left);

}  // namespace kelvo
