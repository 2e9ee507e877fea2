// Stable text forms of the analysis' tables, one line per entry, for the
// development tool and the golden tests.
#pragma once

#include <string>
#include <string_view>

#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace kelvo::azu::semantic {

// `what` is nodes, scopes, symbols, references, classes or counts; counts
// also needs the pre-count. Answers false for another word.
bool dump_semantic(const SemanticResult& result, const TableCounts& precount, std::string_view what,
                   std::string& out);

std::string scope_flag_names(uint16_t bits);
std::string symbol_flag_names(uint32_t bits);

}  // namespace kelvo::azu::semantic
