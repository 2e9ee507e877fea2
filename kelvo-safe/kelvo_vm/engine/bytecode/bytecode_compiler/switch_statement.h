// The switch statement. The discriminant stays in one value-stack slot that
// later serves as the case block's completion accumulator. Cases are reached
// through one JumpToCase and a switch table when every test is a literal,
// otherwise through a chain of strict-equality tests in source order. The
// cases share one lexical scope, and the statement is a break target.
#pragma once

#include <optional>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_switch_statement(const azu::SwitchStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx);

// The value of a literal case test (boolean, null, number, negated number,
// string); none for any other test.
std::optional<Value> switch_case_constant(const azu::Expression& test, CompileContext& ctx);

}  // namespace kelvo
