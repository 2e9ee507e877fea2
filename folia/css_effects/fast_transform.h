// A tokenizer for the plain form of a transform value ("none", or up to 32
// transform functions of numeric arguments), giving the component values
// the general tokenizer gives without its white space. Anything else is
// refused, and the caller parses the text the general way.
#pragma once

#include <cstddef>
#include <string_view>

#include "folia/css/tokenizer.h"

namespace folia {

// Empties `out`, then fills it with the tokens of the whole text; false, with
// `out` empty, when the text is not of the plain form.
bool css_fast_tokenize_transform(std::string_view text, CssTokens& out);
// Moves `pos` over tab, line feed and space bytes.
void skip_css_blanks(std::string_view text, std::size_t& pos);

}  // namespace folia
