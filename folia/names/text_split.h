// Splitting a text at delimiter bytes, and trimming a set of bytes from both
// ends.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace folia {

// The position just past the group that opens at `text[open]`, as
// html_split_string reads groups.
std::size_t html_skip_group(std::string_view text, std::size_t open);

// The pieces html_split_string returns, each handed to `take` in order
// without making the list. The delimiters are looked up in a byte table.
template <typename Take>
void html_split_each(std::string_view text, std::string_view delimiters, std::string_view quotes, Take&& take) {
  std::array<bool, 256> is_delimiter{};
  for (char c : delimiters) is_delimiter[static_cast<unsigned char>(c)] = true;
  // Only a quote byte that is also a delimiter opens a group.
  const bool grouped = !quotes.empty() && is_delimiter[static_cast<unsigned char>(quotes[0])];
  std::size_t start = 0;
  for (std::size_t d = 0; d < text.size();) {
    if (!is_delimiter[static_cast<unsigned char>(text[d])]) {
      ++d;
      continue;
    }
    if (grouped && text[d] == quotes[0]) {
      d = html_skip_group(text, d);
      continue;
    }
    if (d > start) take(text.substr(start, d - start));
    start = ++d;
  }
  if (start < text.size()) take(text.substr(start));
}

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
