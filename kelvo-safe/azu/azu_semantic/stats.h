// The pre-count pass: the numbers of nodes, scopes, symbols and references
// the walk is about to create, so that every table is reserved once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvo-safe/azu/azu_ast/ast.h"

namespace kelvo::azu::semantic {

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
