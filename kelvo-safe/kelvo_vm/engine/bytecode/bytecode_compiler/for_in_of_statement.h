// for-in, for-of and for-await-of. The head evaluates the right-hand side
// (with the loop's lexical names present but uninitialised) and opens an
// iterator on the interpreter's iterator stack; the body steps it at the
// loop head, binds each value to the left-hand side (a fresh environment
// per iteration for let and const), and every way out closes or drops the
// iterator as the loop kind requires.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

enum class ForIterationKind : std::uint8_t { Enumerate = 0, Sync = 1, Async = 2 };

// How the left-hand side binds: an assignment target, a var declaration, or
// a let or const declaration.
enum class ForLeftClass : std::uint8_t { Assignment = 0, Var = 1, Lexical = 2 };

struct ForHeadResult {
  // 0 iterator ready, 1 enumerator ready with `null_jump` pending (taken when
  // the object is null or undefined), 2 the head always throws.
  std::uint8_t state = 0;
  std::uint32_t handler = 0;
  std::uint32_t null_jump = 0;
};

StatementResult compile_for_in_statement(const azu::ForInStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx);
StatementResult compile_for_of_statement(const azu::ForOfStatement& node, std::optional<LabelSet> labels,
                                         CompileContext& ctx);

// The class of the left-hand side; for let and const, `names` receives the
// bound names that need an environment binding or that the right-hand side
// (`right`) reads: while it runs they must exist uninitialised.
ForLeftClass for_left_class(const azu::ForInOfLeft& left, azu::Span right, std::vector<std::string_view>& names,
                            CompileContext& ctx);
ForHeadResult compile_for_head(CompileContext& ctx, const std::vector<std::string_view>& names,
                               const azu::Expression& right, ForIterationKind kind);
StatementResult compile_for_body(CompileContext& ctx, const azu::ForInOfLeft& left, const azu::Statement& body,
                                 ForIterationKind kind, ForLeftClass left_class, std::optional<LabelSet> labels,
                                 std::uint32_t handler);

}  // namespace kelvo
