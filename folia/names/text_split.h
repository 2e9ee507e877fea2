// Splitting a text at delimiter bytes, and trimming a set of bytes from both
// ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace folia {

// Splits `text` at any byte of `delimiters`, dropping empty pieces. When
// `quotes` is not empty its first byte, if it is also a delimiter, opens a
// group instead of splitting: "(" runs to its matching ")", "[" to "]", "{" to
// "}" (counting nesting of the same kind), any other byte to its next
// occurrence; an unclosed group runs to the end.
std::vector<std::string> html_split_string(std::string_view text, std::string_view delimiters,
                                           std::string_view quotes);

// `text` without the bytes of `chars` at both ends.
std::string html_trim_chars(std::string_view text, std::string_view chars);

// The two sets callers pass to html_trim_chars.
inline constexpr std::string_view kHtmlWhitespace = " \n\r\t\f";
inline constexpr std::string_view kHtmlQuotes = "\"'";

}  // namespace folia
