/*
 * Reads the font shorthand in one pass from left to right over whitespace-separated tokens. Style
 * and weight words update the result until a size, or a token that fits nothing else, ends that
 * phase; what remains is the family. Anything not set keeps the default of the result type.
 */
#include "css/canvas_font.h"

#include <vector>

#include "cstd/cstd.h"
#include "css/values.h"

namespace css {

namespace {


bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Tokens at whitespace outside quotes; the quote bytes stay in the token.
std::vector<std::string_view> font_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  char quote = 0;
  // Runs one step past the end so that the last token is flushed, even when its quote is never
  // closed.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && quote != 0) {
      if (text[i] == quote) quote = 0;
      continue;
    }
    if (i == text.size() || css_is_space(text[i])) {
      if (i > start) tokens.push_back(text.substr(start, i - start));
      start = i + 1;
      continue;
    }
    if (text[i] == '"' || text[i] == '\'') quote = text[i];
  }
  return tokens;
}

}  // namespace

CanvasFont css_parse_canvas_font(std::string_view text) {
  CanvasFont parsed;
  std::vector<std::string_view> tokens = font_tokens(text);
  std::size_t family_from = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Lower-cased for comparison only; the family is built from the original tokens and keeps its
    // case.
    std::string lowered = css_lower(tokens[i]);
    if (lowered == "bold" || lowered == "bolder") {
      parsed.weight = 700;
    } else if (lowered == "lighter") {
      parsed.weight = 300;
    } else if (lowered == "italic" || lowered == "oblique") {
      parsed.italic = true;
    } else if (lowered == "normal" || lowered == "small-caps") {
    } else if (lowered.size() == 3 && css_is_digit(lowered[0]) && css_is_digit(lowered[1]) &&
               css_is_digit(lowered[2])) {
      // Tested before the size, so a bare "120" is a weight, while "12px" goes on to the size
      // branch.
      parsed.weight = cstd::cstd_atoi(lowered.data(), lowered.size()).value;
    } else if (css_is_digit(lowered[0]) || lowered[0] == '.') {
      // Drops the line height: "12px/1.5" leaves "12px".
      std::string_view size_part = std::string_view(lowered).substr(0, lowered.find('/'));
      float size = static_cast<float>(cstd::cstd_parse_number_prefix(size_part).value);
      if (ends_with(size_part, "pt")) {
        // Sizes become px: 12pt gives 16, while 1.5em and 150% both give 24.
        size *= 1.3333334f;
      } else if (ends_with(size_part, "em")) {  // "em" and "rem"
        size *= 16;
      } else if (ends_with(size_part, "%")) {
        size *= 0.16f;
      }
      // A size out of range keeps the default 10, but the family is still read after it.
      if (size > 0 && size < 4096) parsed.size = size;
      family_from = i + 1;
      break;
    } else {
      family_from = i;
      break;
    }
  }
  if (family_from < tokens.size()) {
    std::string family;
    for (std::size_t i = family_from; i < tokens.size(); ++i) {
      // Runs of whitespace between tokens shrink to one space; those inside quotes survive.
      if (!family.empty()) family += ' ';
      family += tokens[i];
    }
    parsed.family = std::move(family);
  }
  return parsed;
}

}  // namespace css
