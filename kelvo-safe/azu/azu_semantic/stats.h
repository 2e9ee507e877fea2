// The pre-count pass: the numbers of nodes, scopes, symbols and references
// the walk is about to create, so that every table is reserved once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kelvo-safe/azu/azu_ast/ast.h"

namespace kelvo::azu::semantic {

// The leaves the analysis makes no node record for (nothing looks them up
// by node): literals, template pieces, elisions, `this` and identifier
// names. Their node id stays unset.
template <class T>
inline constexpr bool kUnrecordedNode =
    std::is_same_v<T, BooleanLiteral> || std::is_same_v<T, NullLiteral> || std::is_same_v<T, NumericLiteral> ||
    std::is_same_v<T, BigIntLiteral> || std::is_same_v<T, RegularExpressionLiteral> ||
    std::is_same_v<T, StringLiteral> || std::is_same_v<T, TemplateElement> || std::is_same_v<T, Elision> ||
    std::is_same_v<T, IdentifierName> || std::is_same_v<T, ThisExpression>;

struct TableCounts {
  uint32_t nodes = 0;
  uint32_t scopes = 0;
  uint32_t symbols = 0;
  uint32_t references = 0;
  friend bool operator==(const TableCounts&, const TableCounts&) = default;
};

// Counts over the whole program; the descent stops where the stack use passes
// `stack_budget` (0: the parser's default), so a deeper tree only undercounts.
TableCounts count_semantic_items(const AstProgram& program, size_t stack_budget = 0);

}  // namespace kelvo::azu::semantic
