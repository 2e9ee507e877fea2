// Inline declaration lists, and light-dark() resolved for the theme in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace css {

// The text without CSS whitespace at either end, as a new text.
std::string css_trim_to_string(std::string_view text);

struct InlineDeclaration {
  std::string name, value;
  bool important = false;
  friend bool operator==(const InlineDeclaration&, const InlineDeclaration&) = default;
};
// The declarations of a style text; the last of each name is kept, in the
// order of those last occurrences. Malformed ones are dropped one by one.
std::vector<InlineDeclaration> css_parse_declarations(std::string_view text);

// Where "light-dark(" starts at a word start outside strings, comments,
// url() and escapes, at or after `start`.
std::optional<std::size_t> css_find_light_dark(std::string_view text, std::size_t start);
// Every light-dark(a, b) replaced by a (light) or b (dark), nested ones too;
// at most 4096 per level and 32 levels (deeper ones give the empty text).
std::string css_resolve_light_dark(std::string_view text, bool dark, std::int32_t depth = 0);

}  // namespace css
