/*
 * Scans a transform value once from left to right and builds tokens without the general tokenizer.
 * A byte filter runs first, then the text is taken either as the single word none or as a run of
 * known functions, whose arguments are read one number at a time. The scanning helpers share a
 * position that moves forward only past text that has been accepted. Whatever is unusual is
 * refused instead of interpreted, so the result never has to differ from the general parse.
 */
#include "folia/css_effects/fast_transform.h"

#include <cmath>
#include <cstdlib>

namespace folia {

namespace {

constexpr std::size_t kMaxText = 512;
constexpr std::size_t kMaxFunctions = 32;
constexpr std::size_t kMaxArguments = 6;
// Counts the sign, digits and point of one number, but not its unit.
constexpr std::size_t kMaxNumberText = 32;

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == '\t' || c == '\n' || c == ' '; }

// Quotes, slashes, backslashes and non-ASCII bytes are left out, so text with strings, comments or
// escapes is refused before scanning begins.
bool allowed_byte(char c) {
  return letter(c) || digit(c) || blank(c) || c == '%' || c == '(' || c == ')' || c == '+' || c == ',' || c == '-' ||
         c == '.';
}

std::size_t letters_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && letter(text[pos])) ++pos;
  return pos;
}

// A name run ends at a byte that cannot continue an identifier.
bool ends_name(std::string_view text, std::size_t pos) {
  return pos >= text.size() || !(text[pos] == '-' || digit(text[pos]) || letter(text[pos]));
}

// Compared without regard to case. The 3D functions are absent: in translate3d the letter run
// stops at the digit, so the name is refused.
bool transform_function_name(std::string_view name) {
  for (std::string_view known : {"translatex", "translatey", "translate", "rotate", "scalex", "scaley", "matrix",
                                 "scale", "skewx", "skewy"}) {
    if (css_ascii_iequal(name, known)) return true;
  }
  return false;
}

// Other units, such as em, make the whole text go the general way.
bool length_unit(std::string_view unit) {
  return css_ascii_iequal(unit, "px") || css_ascii_iequal(unit, "deg") || css_ascii_iequal(unit, "rad") ||
         css_ascii_iequal(unit, "turn");
}

// One numeric argument at `pos`: its token, or false.
bool read_number(std::string_view text, std::size_t& pos, CssToken& out) {
  // pos moves only on success, while out may already be partly filled when a unit is refused, so a
  // caller must drop the token on false.
  const std::size_t start = pos;
  std::size_t p = pos;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  const std::size_t int_start = p;
  while (p < text.size() && digit(text[p])) ++p;
  const bool whole = p > int_start;
  bool fraction = false;
  // ".5" passes with no whole part, but "5." is refused.
  if (p < text.size() && text[p] == '.') {
    const std::size_t frac_start = p + 1;
    std::size_t q = frac_start;
    while (q < text.size() && digit(text[q])) ++q;
    if (q == frac_start) return false;  // "." needs a digit after it
    fraction = true;
    p = q;
  }
  if (!whole && !fraction) return false;
  const std::string_view number = text.substr(start, p - start);
  if (number.size() > kMaxNumberText) return false;
  // strtod needs a terminated string, which a view into the text doesn't provide.
  const std::string copy(number);
  const double value = std::strtod(copy.c_str(), nullptr);
  // This value serves only as a range check; the one stored in the token comes from
  // css_number_from_text.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return false;
  out = CssToken{};
  out.value = css_number_from_text(number);
  out.number_type = fraction ? 1 : 0;
  if (p < text.size() && text[p] == '%') {
    ++p;
    out.kind = tok::kPercentage;
    // Resets what was set above: a percentage carries type 0 even when it has a fraction, as in
    // 12.5%.
    out.number_type = 0;
  } else if (p < text.size() && letter(text[p])) {
    const std::size_t unit_end = letters_end(text, p);
    // Refuses "10px2" or "10px-a", where the unit would continue. Exponents fail here too: "1e3"
    // reads as 1 followed by the letter run "e" and then a digit.
    if (!ends_name(text, unit_end)) return false;
    const std::string_view unit = text.substr(p, unit_end - p);
    if (!length_unit(unit)) return false;
    out.kind = tok::kDimension;
    out.name = std::string(unit);
    p = unit_end;
  } else {
    out.kind = tok::kNumber;
  }
  out.raw = text.substr(start, p - start);
  pos = p;
  return true;
}

}  // namespace

void skip_css_blanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && blank(text[pos])) ++pos;
}

bool css_fast_tokenize_transform(std::string_view text, CssTokens& out) {
  out.clear();
  if (text.empty() || text.size() > kMaxText) return false;
  for (char c : text) {
    if (!allowed_byte(c)) return false;
  }
  std::size_t pos = 0;
  skip_css_blanks(text, pos);
  const std::size_t word_end = letters_end(text, pos);
  // The word must end here. "none-x" and "none(" fall through to the function loop, which refuses
  // them.
  if (word_end > pos && css_ascii_iequal(text.substr(pos, word_end - pos), "none") &&
      (word_end == text.size() || !(text[word_end] == '-' || digit(text[word_end]) || letter(text[word_end]) ||
                                    text[word_end] == '('))) {
    CssToken none;
    none.kind = tok::kIdent;
    none.name = std::string(text.substr(pos, word_end - pos));
    none.raw = none.name;
    pos = word_end;
    skip_css_blanks(text, pos);
    if (pos != text.size()) return false;
    out.push_back(std::move(none));
    return true;
  }

  // Functions collect in a local list so that out is still empty when a later part of the text is
  // refused.
  CssTokens functions;
  while (true) {
    skip_css_blanks(text, pos);
    if (pos == text.size()) break;
    const std::size_t name_end = letters_end(text, pos);
    if (name_end == pos || name_end >= text.size() || text[name_end] != '(') return false;
    const std::string_view name = text.substr(pos, name_end - pos);
    // Tested before the function is added, so the 33rd is the one refused.
    if (!transform_function_name(name) || functions.size() == kMaxFunctions) return false;
    CssToken function;
    function.kind = tok::kFunction;
    function.name = std::string(name);
    pos = name_end + 1;
    std::size_t arguments = 0;
    while (true) {
      skip_css_blanks(text, pos);
      if (pos == text.size()) return false;
      // Commas are kept as tokens but neither counted nor checked for position; that is left to
      // whoever reads the arguments.
      if (text[pos] == ',') {
        CssToken comma;
        comma.kind = ',';
        comma.raw = ",";
        function.children.push_back(std::move(comma));
        ++pos;
        continue;
      }
      if (text[pos] == ')') {
        // Refuses empty parentheses, and also ones holding only commas.
        if (arguments == 0) return false;
        ++pos;
        break;
      }
      CssToken number;
      if (!read_number(text, pos, number) || ++arguments > kMaxArguments) return false;
      // Numbers must be separated: "1-2" is refused here, though each half would read as a number.
      if (pos < text.size() && !blank(text[pos]) && text[pos] != ')' && text[pos] != ',') return false;
      function.children.push_back(std::move(number));
    }
    functions.push_back(std::move(function));
  }
  // Text made up only of blanks gets this far and is refused.
  if (functions.empty()) return false;
  out = std::move(functions);
  return true;
}

}  // namespace folia
