// Counter texts of list markers and of counter() and counters(): letters from
// a symbol table, roman numerals and the additive Georgian and Armenian
// numbers, with the decimal text as the fallback of each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace folia {

using RomanTable = std::span<const std::pair<std::int32_t, std::string_view>>;

extern const std::string_view kLatinLower[26];
extern const std::string_view kLatinUpper[26];
extern const std::string_view kGreekLower[24];
extern const std::pair<std::int32_t, std::string_view> kRomanLower[13];
extern const std::pair<std::int32_t, std::string_view> kRomanUpper[13];

// n < 1 gives the decimal text; otherwise the bijective base-k letters
// (1 a, 26 z, 27 aa).
std::string format_counter_alphabetic(std::int32_t n, std::span<const std::string_view> symbols);
// n outside 1..3999 gives the decimal text.
std::string format_counter_roman(std::int32_t n, RomanTable table);
// The text of `n` in the counter style named `style` (lower-case): empty for
// none, the symbol of disc, circle, square and the disclosure styles, and the
// decimal text for a style without its own numbers or a number outside its range.
std::string format_counter(std::string_view style, std::int32_t n);

}  // namespace folia
