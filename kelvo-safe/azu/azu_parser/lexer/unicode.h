// Identifier character classes of Unicode 17.0 (derived core properties).
#pragma once

#include <cstdint>

namespace kelvo::azu {

bool is_id_start(uint32_t cp);
bool is_id_continue(uint32_t cp);
// Identifier start / part as the lexer uses them (ASCII $ and _, U+200C/D).
bool is_identifier_start(uint32_t cp);
bool is_identifier_part(uint32_t cp);
// Whitespace that is not a plain space, tab or line terminator.
bool is_irregular_whitespace(uint32_t cp);

}  // namespace kelvo::azu
