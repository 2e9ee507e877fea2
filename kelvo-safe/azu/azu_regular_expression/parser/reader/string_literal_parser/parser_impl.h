// Decoding a pattern or flags text into reader items.
#pragma once

#include <string_view>

#include "kelvo-safe/azu/azu_regular_expression/parser/reader/reader_impl.h"

namespace kelvo::azu::regexp {

// Decodes WTF-8 text: a surrogate's three-byte form is one item holding the
// surrogate, and outside unicode mode a character above U+FFFF is two items
// (its surrogate pair) that share the character's offsets. A malformed byte is
// one item U+FFFD.
PatternReader regexp_read_code_points(std::string_view text, bool unicode);

}  // namespace kelvo::azu::regexp
