// The regular-expression check: is a pattern with its flags a valid
// ECMAScript regular expression, and if not, the first reason why.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "kelvo-safe/azu/azu_regular_expression/ast.h"
#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/state.h"
#include "kelvo-safe/azu/azu_span/diagnostic.h"

namespace kelvo::azu::regexp {

struct RegexpLiteralInput {
  std::string_view pattern;               // WTF-8
  std::optional<std::string_view> flags;  // none: no flags text at all
  std::uint32_t pattern_base = 0;         // source offset of the first pattern character
  std::uint32_t flags_base = 0;           // source offset of the first flag letter
};

// Deeper nesting of groups and classes is refused before parsing.
inline constexpr std::uint32_t kMaxPatternNesting = 256;

std::variant<PatternTree, DiagPtr> regexp_literal_parse_pattern(const RegexpLiteralInput& input);

// The grammar from the reader's position: the alternatives up to a `)` or the
// end; nullptr with parser.error set on an error.
const DisjunctionNode* regexp_parse_disjunction(PatternParser& parser);

}  // namespace kelvo::azu::regexp
