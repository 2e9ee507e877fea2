#include "folia/names/text_split.h"

namespace folia {

namespace {

// The position just past the group that opens at `open`, or text.size() when
// the group is never closed.
std::size_t skip_group(std::string_view text, std::size_t open) {
  char o = text[open];
  char c = o == '(' ? ')' : o == '[' ? ']' : o == '{' ? '}' : o;
  if (c == o) {
    std::size_t end = text.find(c, open + 1);
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  int depth = 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == o) {
      ++depth;
    } else if (text[i] == c && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

}  // namespace

std::vector<std::string> html_split_string(std::string_view text, std::string_view delimiters,
                                           std::string_view quotes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t d = text.find_first_of(delimiters, pos);
    if (d == std::string_view::npos) break;
    if (!quotes.empty() && text[d] == quotes[0]) {
      pos = skip_group(text, d);
      continue;
    }
    if (d > start) out.emplace_back(text.substr(start, d - start));
    start = pos = d + 1;
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

std::string html_trim_chars(std::string_view text, std::string_view chars) {
  std::size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(chars);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace folia
