// Stable S-expression text of syntax trees, for tools and tests.
//
// Each node prints as "(Kind@start..end attributes children...)"; without
// spans the "@start..end" part is left out. Names and texts print quoted.
#pragma once

#include <string>

#include "kelvo-safe/azu/azu_ast/ast.h"

namespace kelvo::azu {

struct DumpOptions {
  bool spans = true;
};

std::string dump_program(const AstProgram& program, DumpOptions options = {});
std::string dump_expression(Expression expression, DumpOptions options = {});
std::string dump_statement(Statement statement, DumpOptions options = {});
// A quoted text with control characters, quotes and backslashes escaped.
std::string quote_text(std::string_view text);

}  // namespace kelvo::azu
