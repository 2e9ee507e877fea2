/*
 * Finds a blur by scanning the text left to right without building a parse tree. The list function
 * cuts at commas outside parentheses and passes each trimmed item to the per-shadow scan, which
 * counts lengths until the third one decides. Nesting is held in a counter, not in recursion, so
 * deep parentheses use no stack.
 */
#include "paint/shadow_blur.h"

#include "cstd/cstd.h"

namespace paint {
namespace {

bool white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the case of text alone, so name has to be given in lower case.
bool equals_lower(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != name[i]) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

// An optional sign, at least one digit around an optional ".", an optional
// exponent with digits, then only "%" or letters.
bool number_token(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    // The exponent is taken when a digit follows: "1e1px" moves i to "px", while "1ex" leaves i on
    // the "e" and "ex" passes as the unit.
    if (j < t.size() && digit(t[j])) {
      while (j < t.size() && digit(t[j])) ++j;
      i = j;
    }  // else the "e" starts the unit
  }
  for (; i < t.size(); ++i)
    if (t[i] != '%' && !letter(t[i])) return false;
  return true;
}

}  // namespace

bool shadow_has_blur(std::string_view text) {
  int lengths = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (white(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !white(text[i]) && text[i] != '(') ++i;
    const std::string_view token = text.substr(start, i - start);
    if (i < text.size() && text[i] == '(') {
      // A function runs to its matching ")", or to the end when unclosed.
      int depth = 1;
      // The loop steps past the "(" first because depth already counts it. It ends just behind the
      // matching ")", where the next token starts.
      for (++i; i < text.size() && depth > 0; ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
      }
      if (equals_lower(token, "min") || equals_lower(token, "max") || equals_lower(token, "calc") ||
          equals_lower(token, "clamp")) {
        if (++lengths == 3) return true;
      }
      continue;
    }
    // The short circuit keeps colours and keywords out of the count: in "inset 0 0 3px #000" the
    // third length is "3px".
    if (number_token(token) && ++lengths == 3) {
      const std::string_view number = token.substr(0, token.find('\0'));
      return cstd::cstd_parse_number_prefix(number).value > 0;
    }
  }
  return false;
}

bool shadow_list_has_blur(std::string_view text) {
  text = trim(text);
  if (text.empty() || equals_lower(text, "none")) return false;
  int depth = 0;
  std::size_t start = 0;
  // The extra round at i == size closes the last item, which has no comma behind it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end) {
      if (text[i] == '(') ++depth;
      // A stray ")" must not take depth below 0, or later commas would no longer separate shadows.
      if (text[i] == ')' && depth > 0) --depth;
      if (text[i] != ',' || depth != 0) continue;
    }
    const std::string_view item = trim(text.substr(start, i - start));
    if (!item.empty() && shadow_has_blur(item)) return true;
    start = i + 1;
  }
  return false;
}

}  // namespace paint
