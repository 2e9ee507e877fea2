// Semantic analysis of one parsed program: every node, scope, symbol and
// reference recorded and resolved, with the diagnostics of the binding and
// class rules. `semantic_build` is the only entry.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_parser/diagnostic.h"
#include "kelvo-safe/azu/azu_parser/lexer/lexer.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/azu/azu_semantic/class/builder.h"
#include "kelvo-safe/azu/azu_semantic/node/nodes.h"
#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/azu/azu_semantic/stats.h"

namespace kelvo::azu::semantic {

struct SemanticOptions {
  // Slack added to the scope, symbol and reference capacities.
  double excess_capacity = 0.0;
  // Capacities to reserve instead of running the pre-count pass.
  std::optional<TableCounts> preset_counts;
  // Stack the walk may use before it stops descending (0: the parser's default).
  size_t stack_budget = 0;
  // The top scope is strict as if the program began with "use strict" (strict
  // eval code parsed as a script); no directive is added.
  bool strict_from_start = false;
  // Eval and script code: whether the code around the program binds the name
  // lexically (an eval's caller, the global lexical declarations), which keeps
  // a sloppy block function of that name in its block instead of hoisting it
  // to the program's var scope.
  std::function<bool(std::string_view)> outer_lexical_binding;
};

struct SemanticTables {
  NodeTable nodes;
  ScopingTables scoping;
  ClassTable classes;
  std::vector<NodeId> unreferenced_labels;
  std::string_view source_text;
  List<Comment> comments;
  SourceType source_type;
};

struct SemanticResult {
  SemanticTables tables;
  DiagList diagnostics;
  bool interrupted = false;
};

// The program must have parsed without diagnostics; the analysis writes the
// node, scope, reference and symbol ids into its cells.
SemanticResult semantic_build(AstProgram& program, InterruptHook hook, const SemanticOptions& options = {});

// Capacity from a count and the slack fraction: truncated, saturating.
uint32_t scaled_capacity(uint32_t count, double excess);

}  // namespace kelvo::azu::semantic
