#include "folia/num_cvt/counter_text.h"

namespace folia {

const std::string_view kLatinLower[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                          "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
const std::string_view kLatinUpper[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                          "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
const std::string_view kGreekLower[24] = {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ",
                                          "ν", "ξ", "ο", "π", "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω"};
const std::pair<std::int32_t, std::string_view> kRomanLower[13] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
const std::pair<std::int32_t, std::string_view> kRomanUpper[13] = {
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};

std::string format_counter_alphabetic(std::int32_t n, std::span<const std::string_view> symbols) {
  if (n < 1 || symbols.empty()) return std::to_string(n);
  const std::int64_t k = static_cast<std::int64_t>(symbols.size());
  std::string out;
  for (std::int64_t v = n; v != 0;) {
    const std::int64_t d = (v - 1) % k;
    out.insert(0, symbols[static_cast<std::size_t>(d)]);
    v = (v - d) / k;
  }
  return out;
}

std::string format_counter_roman(std::int32_t n, RomanTable table) {
  if (n < 1 || n > 3999) return std::to_string(n);
  std::string out;
  for (const auto& [value, text] : table) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

}  // namespace folia
