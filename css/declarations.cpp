/*
 * Splits inline style text into cleaned declarations and, separately, replaces light-dark() calls
 * by the side the theme needs. The replacement finds a call, locates its closing parenthesis,
 * splits the arguments, and runs itself on the chosen one before searching on behind the call.
 * Strings and other opaque stretches are jumped over in both scans, so parentheses inside them
 * neither start nor end a call.
 */
#include "css/declarations.h"

#include <algorithm>

#include "css/names.h"
#include "css/values.h"

namespace css {

namespace {

constexpr std::size_t kLightDarkLength = 11;  // "light-dark("
// Bounds the recursion, and with it the stack used for nested calls.
constexpr int kLightDarkMaxDepth = 32;
constexpr int kLightDarkMaxPerLevel = 4096;

bool is_identifier_byte(char c) {
  return css_is_letter(c) || css_is_digit(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The position of the ')' closing a light-dark( whose arguments start at
// `pos`, or the end of the text.
std::size_t closing_parenthesis(std::string_view text, std::size_t pos) {
  int depth = 1;
  while (pos < text.size()) {
    // An unchanged position means nothing opaque starts here, and the byte is examined normally.
    std::size_t skipped = css_skip_opaque(text, pos);
    if (skipped != pos) {
      pos = skipped;
      continue;
    }
    if (text[pos] == '(') {
      ++depth;
    } else if (text[pos] == ')') {
      if (depth == 1) return pos;
      --depth;
    }
    ++pos;
  }
  return text.size();
}

// Whether some '(' at or after `start` + 10 follows the letters "light-dark"
// (in any case): most values hold none, and then no scan is needed.
bool may_hold_light_dark(std::string_view text, std::size_t start) {
  if (start > text.size()) return false;
  // No earlier '(' could have the ten letters before it at or after `start`. This is only a
  // filter: a hit inside a string or a longer word also passes, and the full scan decides.
  for (std::size_t p = text.find('(', start + kLightDarkLength - 1); p != std::string_view::npos;
       p = text.find('(', p + 1)) {
    if (css_equals_lower(text.substr(p - (kLightDarkLength - 1), kLightDarkLength - 1), "light-dark")) return true;
  }
  return false;
}

}  // namespace

std::string css_trim_to_string(std::string_view text) { return std::string(css_trim(text)); }

std::vector<InlineDeclaration> css_parse_declarations(std::string_view text) {
  std::vector<InlineDeclaration> list;
  for (const std::string& piece : css_split_list(text, ';')) {
    // Only the first colon separates, so a value may contain more of them.
    std::size_t colon = piece.find(':');
    if (colon == std::string::npos) continue;
    InlineDeclaration d;
    d.name = css_trim_to_string(std::string_view(piece).substr(0, colon));
    d.value = css_trim_to_string(std::string_view(piece).substr(colon + 1));
    if (d.name.empty() || d.value.empty()) continue;
    if (d.value.size() >= 10 && css_equals_lower(std::string_view(d.value).substr(d.value.size() - 10), "!important")) {
      d.important = true;
      // Trimmed again because "red !important" leaves a space behind "red".
      d.value = css_trim_to_string(std::string_view(d.value).substr(0, d.value.size() - 10));
    }
    // Custom property names are case-sensitive in CSS, so names starting with "--" keep their
    // case.
    if (!(d.name.size() >= 2 && d.name.compare(0, 2, "--") == 0)) d.name = css_lower(d.name);
    if (!css_is_valid_property_name(d.name)) continue;
    // Erasing before appending moves a repeated name to the end: "a:1;b:2;a:3" gives b:2, then
    // a:3.
    std::erase_if(list, [&](const InlineDeclaration& old) { return old.name == d.name; });
    list.push_back(std::move(d));
  }
  return list;
}

std::optional<std::size_t> css_find_light_dark(std::string_view text, std::size_t start) {
  if (!may_hold_light_dark(text, start)) return std::nullopt;
  std::size_t p = start;
  while (p + kLightDarkLength <= text.size()) {
    std::size_t skipped = css_skip_opaque(text, p);
    if (skipped != p) {
      p = skipped;
      continue;
    }
    // Looks one byte back, even before `start`, so that "my-light-dark(" is no match.
    if (p != 0 && is_identifier_byte(text[p - 1])) {
      ++p;
      continue;
    }
    if (css_equals_lower(text.substr(p, kLightDarkLength), "light-dark(")) return p;
    ++p;
  }
  return std::nullopt;
}

std::string css_resolve_light_dark(std::string_view text, bool dark, std::int32_t depth) {
  std::optional<std::size_t> match = css_find_light_dark(text, 0);
  if (!match) return std::string(text);
  // Checked after the search, so text without a call comes back whole at any depth.
  if (depth >= kLightDarkMaxDepth) return std::string();
  std::string out;
  std::size_t e = 0;
  for (int n = 0; n < kLightDarkMaxPerLevel && match; ++n) {
    std::size_t m = *match;
    out.append(text.substr(e, m - e));
    std::size_t args_start = m + kLightDarkLength;
    std::size_t close = closing_parenthesis(text, args_start);
    std::vector<std::string> items = css_split_list(text.substr(args_start, close - args_start), ',');
    std::string_view choice;
    // With any other number of arguments the first is used for both themes.
    if (items.size() == 2) {
      choice = items[dark ? 1 : 0];
    } else if (!items.empty()) {
      choice = items[0];
    }
    // `choice` may view into `items`, which therefore has to live through this call.
    out += css_resolve_light_dark(css_trim(choice), dark, depth + 1);
    e = close < text.size() ? close + 1 : text.size();
    match = css_find_light_dark(text, e);
  }
  // Copies the tail, including calls left over once the per-level limit is reached.
  out.append(text.substr(e));
  return out;
}

}  // namespace css
