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
// Pops the loop entry of the kind: continues go to the head, breaks land
// here, followed by the loop's exit code when that point is reachable.
// Answers whether a break was recorded.
bool close_loop(CompileContext& ctx, std::uint32_t head, ControlKind kind = ControlKind::Loop);
// A position reached by jumps recorded elsewhere (back edges, continues):
// no fusion reaches across it, and code there is reachable.
std::uint32_t loop_target_here(CompileContext& ctx);
// A Jump back to a recorded position.
void jump_to(CompileContext& ctx, std::uint32_t target);
// The current values of the per-iteration bindings, moved into a fresh
// environment.
void copy_iteration_bindings(CompileContext& ctx, const std::vector<std::string_view>& names);

}  // namespace kelvo
