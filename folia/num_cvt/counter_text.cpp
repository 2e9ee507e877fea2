/*
 * Turns a counter value into the text of a named style. One entry point matches the style name,
 * then returns a fixed symbol or passes the number with a symbol table to one of three algorithms:
 * bijective letters, repeated subtraction for roman numerals, or one symbol per decimal digit for
 * additive scripts. The tables carry the rules the loops rely on, above all their descending
 * order, and numbers an algorithm can't write come back as decimal digits.
 */
#include "folia/num_cvt/counter_text.h"

namespace folia {

const std::string_view kLatinLower[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                          "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
const std::string_view kLatinUpper[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                          "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
// Has 24 entries because the final form of sigma is not among them, so the carry to two letters
// comes at 25, which gives "αα".
const std::string_view kGreekLower[24] = {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ",
                                          "ν", "ξ", "ο", "π", "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω"};
// Values must stay in descending order, with the subtractive pairs as entries of their own: they
// let 4 come out as "iv" without the loop ever looking ahead.
const std::pair<std::int32_t, std::string_view> kRomanLower[13] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
const std::pair<std::int32_t, std::string_view> kRomanUpper[13] = {
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};

std::string format_counter_alphabetic(std::int32_t n, std::span<const std::string_view> symbols) {
  // The empty check also keeps the modulo below from dividing by zero.
  if (n < 1 || symbols.empty()) return std::to_string(n);
  const std::int64_t k = static_cast<std::int64_t>(symbols.size());
  std::string out;
  for (std::int64_t v = n; v != 0;) {
    // There is no zero digit, so 1 is taken off before the modulo. With 26 letters, 28 gives d = 1
    // ("b") and leaves v = 1, which gives "a", for "ab"; 26 gives d = 25 ("z") and leaves 0.
    const std::int64_t d = (v - 1) % k;
    // Digits come out lowest first, so each goes in front of those already written.
    out.insert(0, symbols[static_cast<std::size_t>(d)]);
    v = (v - d) / k;
  }
  return out;
}

std::string format_counter_roman(std::int32_t n, RomanTable table) {
  if (n < 1 || n > 3999) return std::to_string(n);
  std::string out;
  for (const auto& [value, text] : table) {
    // A symbol may repeat, as in 3 for "iii". 1994 takes 1000, 900, 90 and 4 in turn, giving
    // "mcmxciv".
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

namespace {

// Additive numbers: the symbols of the largest values first, each value used
// at most once (both tables give 1..9 in each decade).
using AdditiveTable = std::span<const std::pair<std::int32_t, std::string_view>>;

// Descending order is required here too. The single entry above 9000 is what carries the range to
// 19999, the sum 10000 + 9000 + 900 + 90 + 9.
const std::pair<std::int32_t, std::string_view> kGeorgian[] = {
    {10000, "\u10F5"}, {9000, "\u10F0"}, {8000, "\u10EF"}, {7000, "\u10F4"}, {6000, "\u10EE"}, {5000, "\u10ED"},
    {4000, "\u10EC"},  {3000, "\u10EB"}, {2000, "\u10EA"}, {1000, "\u10E9"}, {900, "\u10E8"},  {800, "\u10E7"},
    {700, "\u10E6"},   {600, "\u10E5"},  {500, "\u10E4"},  {400, "\u10F3"},  {300, "\u10E2"},  {200, "\u10E1"},
    {100, "\u10E0"},   {90, "\u10DF"},   {80, "\u10DE"},   {70, "\u10DD"},   {60, "\u10F2"},   {50, "\u10DC"},
    {40, "\u10DB"},    {30, "\u10DA"},   {20, "\u10D9"},   {10, "\u10D8"},   {9, "\u10D7"},    {8, "\u10F1"},
    {7, "\u10D6"},     {6, "\u10D5"},    {5, "\u10D4"},    {4, "\u10D3"},    {3, "\u10D2"},    {2, "\u10D1"},
    {1, "\u10D0"}};
const std::pair<std::int32_t, std::string_view> kArmenianUpper[] = {
    {9000, "\u0554"}, {8000, "\u0553"}, {7000, "\u0552"}, {6000, "\u0551"}, {5000, "\u0550"}, {4000, "\u054F"},
    {3000, "\u054E"}, {2000, "\u054D"}, {1000, "\u054C"}, {900, "\u054B"},  {800, "\u054A"},  {700, "\u0549"},
    {600, "\u0548"},  {500, "\u0547"},  {400, "\u0546"},  {300, "\u0545"},  {200, "\u0544"},  {100, "\u0543"},
    {90, "\u0542"},   {80, "\u0541"},   {70, "\u0540"},   {60, "\u053F"},   {50, "\u053E"},   {40, "\u053D"},
    {30, "\u053C"},   {20, "\u053B"},   {10, "\u053A"},   {9, "\u0539"},    {8, "\u0538"},    {7, "\u0537"},
    {6, "\u0536"},    {5, "\u0535"},    {4, "\u0534"},    {3, "\u0533"},    {2, "\u0532"},    {1, "\u0531"}};
const std::pair<std::int32_t, std::string_view> kArmenianLower[] = {
    {9000, "\u0584"}, {8000, "\u0583"}, {7000, "\u0582"}, {6000, "\u0581"}, {5000, "\u0580"}, {4000, "\u057F"},
    {3000, "\u057E"}, {2000, "\u057D"}, {1000, "\u057C"}, {900, "\u057B"},  {800, "\u057A"},  {700, "\u0579"},
    {600, "\u0578"},  {500, "\u0577"},  {400, "\u0576"},  {300, "\u0575"},  {200, "\u0574"},  {100, "\u0573"},
    {90, "\u0572"},   {80, "\u0571"},   {70, "\u0570"},   {60, "\u056F"},   {50, "\u056E"},   {40, "\u056D"},
    {30, "\u056C"},   {20, "\u056B"},   {10, "\u056A"},   {9, "\u0569"},    {8, "\u0568"},    {7, "\u0567"},
    {6, "\u0566"},    {5, "\u0565"},    {4, "\u0564"},    {3, "\u0563"},    {2, "\u0562"},    {1, "\u0561"}};

// `last` has to be the largest number the table can write with each value used once; a larger one
// would leave a remainder that is silently dropped.
std::string format_counter_additive(std::int32_t n, std::int32_t last, AdditiveTable table) {
  if (n < 1 || n > last) return std::to_string(n);
  std::string out;
  for (const auto& [value, text] : table) {
    // A single test is enough because each decade has its own symbol for 1 to 9: 1234 takes 1000,
    // 200, 30 and 4, and every remainder is below the next decade up.
    if (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

}  // namespace

// Names are compared exactly, so a name in capitals falls through to plain decimal.
std::string format_counter(std::string_view style, std::int32_t n) {
  if (style == "none") return {};
  if (style == "disc") return "\u2022";
  if (style == "circle") return "\u25E6";
  if (style == "square") return "\u25AA";
  if (style == "disclosure-open") return "\u25BE";
  if (style == "disclosure-closed") return "\u25B8";
  if (style == "decimal-leading-zero") {
    // Widened before negating, as the lowest 32-bit value has no positive counterpart in 32 bits.
    std::string digits = std::to_string(n < 0 ? -std::int64_t{n} : std::int64_t{n});
    // The sign is put on after padding and doesn't count towards the width: 0 gives "00", -5 gives
    // "-05" and 10 stays as it is.
    if (digits.size() == 1) digits.insert(0, "0");
    return n < 0 ? "-" + digits : digits;
  }
  if (style == "lower-alpha" || style == "lower-latin") return format_counter_alphabetic(n, kLatinLower);
  if (style == "upper-alpha" || style == "upper-latin") return format_counter_alphabetic(n, kLatinUpper);
  if (style == "lower-greek") return format_counter_alphabetic(n, kGreekLower);
  if (style == "lower-roman") return format_counter_roman(n, kRomanLower);
  if (style == "upper-roman") return format_counter_roman(n, kRomanUpper);
  if (style == "georgian") return format_counter_additive(n, 19999, kGeorgian);
  if (style == "armenian" || style == "upper-armenian") return format_counter_additive(n, 9999, kArmenianUpper);
  if (style == "lower-armenian") return format_counter_additive(n, 9999, kArmenianLower);
  return std::to_string(n);
}

}  // namespace folia
