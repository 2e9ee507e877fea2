// Stable text forms of tokens, comments and diagnostics for the development
// tool and the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo::azu {

// One line per token ("Kind start..end flags"), the final Eof included.
std::string dump_tokens(std::string_view source, uint8_t goal);
// One line per comment: kind, span, position, attachment, newlines, content.
std::string dump_comments(const List<Comment>& comments);
// One line per diagnostic: message, then indented labels and help.
std::string dump_diagnostics(const DiagList& errors);
// True when the bytes are valid UTF-8 (what the lexer requires).
bool is_valid_utf8(std::string_view text);

}  // namespace kelvo::azu
