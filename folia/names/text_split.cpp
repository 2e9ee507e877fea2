/*
 * Cuts text at delimiters and trims its ends, copying the results into strings. The splitter runs
 * the header's walk, which calls back into the group skipper here whenever a grouping byte turns
 * up.
 */
#include "folia/names/text_split.h"

namespace folia {

// An unclosed group runs to text.size().
std::size_t html_skip_group(std::string_view text, std::size_t open) {
  // `open` must be a valid index, since the byte is read unchecked.
  char o = text[open];
  char c = o == '(' ? ')' : o == '[' ? ']' : o == '{' ? '}' : o;
  if (c == o) {
    std::size_t end = text.find(c, open + 1);
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  int depth = 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == o) {
      // Other bracket kinds are not tracked: in "([)]" the group opened at 0 ends at 3.
      ++depth;
    } else if (text[i] == c && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

std::vector<std::string> html_split_string(std::string_view text, std::string_view delimiters,
                                           std::string_view quotes) {
  // Counted first, so that the list is made at its size at once.
  std::size_t count = 0;
  html_split_each(text, delimiters, quotes, [&](std::string_view) { ++count; });
  std::vector<std::string> out;
  out.reserve(count);
  html_split_each(text, delimiters, quotes, [&](std::string_view piece) { out.emplace_back(piece); });
  return out;
}

std::string html_trim_chars(std::string_view text, std::string_view chars) {
  std::size_t first = text.find_first_not_of(chars);
  // Without this return, text made up only of `chars` would reach substr with npos.
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(chars);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace folia
