// The switch statement. The discriminant stays in one value-stack slot that
// later serves as the case block's completion accumulator. Cases are reached
// through one JumpToCase and a switch table when every test is a literal,
// otherwise through a chain of strict-equality tests in source order. The
// cases share one lexical scope, and the statement is a break target.
#pragma once

#include <optional>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

StatementResult compile_switch_statement(const azu::SwitchStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx);

// A case test the table form takes: a boolean, null, number, negated
// number or string literal.
bool is_switch_case_constant(const azu::Expression& test);
// The values of the tests of the cases, in source order, `default` skipped;
// every test must be a case constant (callers check first).
std::vector<Value> switch_case_constants(const azu::List<azu::CaseClause>& cases, CompileContext& ctx);

}  // namespace kelvo
