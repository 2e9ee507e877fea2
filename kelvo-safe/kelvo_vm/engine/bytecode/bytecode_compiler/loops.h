// do-while, while and for loops and labelled statements. Every loop keeps
// its completion accumulator on the value stack under a Loop entry whose
// exception handler drops it; break and continue jumps are recorded on the
// entry and bound when the loop closes.
#pragma once

#include <optional>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_do_while_statement(const azu::DoWhileStatement& node, std::optional<LabelSet> labels,
                                           CompileContext& ctx);
StatementResult compile_while_statement(const azu::WhileStatement& node, std::optional<LabelSet> labels,
                                        CompileContext& ctx);
StatementResult compile_for_statement(const azu::ForStatement& node, std::optional<LabelSet> labels,
                                      CompileContext& ctx);
StatementResult compile_labelled_statement(const azu::LabelledStatement& node, std::optional<LabelSet> labels,
                                           CompileContext& ctx);
// Pops the Loop entry: continues go to the head, breaks land here.
// Answers whether a break was recorded.
bool close_loop(CompileContext& ctx, std::uint32_t head);
// The current values of the per-iteration bindings, moved into a fresh
// environment.
void copy_iteration_bindings(CompileContext& ctx, const std::vector<std::string_view>& names);

}  // namespace kelvo
