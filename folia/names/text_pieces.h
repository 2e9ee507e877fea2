// Cutting a text into the pieces line layout may place or break between:
// words and single white-space characters.
#pragma once

#include <functional>
#include <string_view>

namespace folia {

// Hands every piece of `text` to `sink` in order, with `space` set for a
// white-space piece (TAB, LF, FF, CR or space, one character each). A word
// ends after a hyphen between two letters or a "?" between two visible
// characters; each ideograph is a word of its own. The text is decoded
// leniently and ends at its first NUL; the piece bytes live only during the
// call. A text of ASCII bytes without NUL is cut into slices of itself
// unless `ascii_slices` is off (then every text is decoded and encoded
// again, which gives the same pieces).
void split_text_into_pieces(std::string_view text, const std::function<void(std::string_view, bool space)>& sink,
                            bool ascii_slices = true);

}  // namespace folia
