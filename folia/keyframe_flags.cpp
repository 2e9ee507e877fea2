/*
 * Sorts keyframe properties into flags by reducing each name to a hyphenated, unprefixed form, and
 * scans box-shadow values as plain text. A shadow value is cut into layers at its outer commas and
 * each layer into tokens, whose lengths are counted up to the third. Results accumulate in the
 * caller's flags, whose offset must be set before the call for the start and end flags to be
 * raised.
 */
#include "folia/keyframe_flags.h"

#include <string>

namespace folia {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A number with an optional sign, fraction and exponent, then only letters
// or a percent sign. Sets `positive` when it is above 0.
bool read_length_number(std::string_view t, bool& positive) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool digits = false, nonzero = false;
  for (; i < t.size() && is_digit(t[i]); ++i) {
    digits = true;
    nonzero = nonzero || t[i] != '0';
  }
  // The dot needs a digit after it: ".5" is read, while in "1." the dot is left for the suffix
  // loop, which rejects the token.
  if (i < t.size() && t[i] == '.' && i + 1 < t.size() && is_digit(t[i + 1])) {
    for (++i; i < t.size() && is_digit(t[i]); ++i) {
      digits = true;
      nonzero = nonzero || t[i] != '0';
    }
  }
  if (!digits) return false;
  // An "e" without digits after it belongs to the unit, so "1em" still reads as 1 with the suffix
  // "em". The exponent's value is ignored because only the sign and a nonzero digit matter here.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && is_digit(t[j])) {
      for (i = j; i < t.size() && is_digit(t[i]); ++i) {
      }
    }
  }
  for (; i < t.size(); ++i) {
    if (!is_letter(t[i]) && t[i] != '%') return false;
  }
  positive = nonzero && !negative;
  return true;
}

bool layer_has_blur(std::string_view layer) {
  int lengths = 0;
  std::size_t i = 0;
  while (i < layer.size()) {
    if (is_space(layer[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < layer.size() && !is_space(layer[end]) && layer[end] != '(') ++end;
    std::string_view token = layer.substr(i, end - i);
    if (end < layer.size() && layer[end] == '(') {
      // A function call: skip to its closing parenthesis.
      int depth = 0;
      std::size_t close = end;
      for (; close < layer.size(); ++close) {
        if (layer[close] == '(') ++depth;
        if (layer[close] == ')' && --depth == 0) break;
      }
      // Skipping the whole call keeps the numbers inside "rgba(0, 0, 0, 0.5)" from counting as
      // lengths. An unclosed call runs to the layer's end.
      i = close < layer.size() ? close + 1 : layer.size();
      if (equals_ignoring_case(token, "min") || equals_ignoring_case(token, "max") ||
          equals_ignoring_case(token, "calc") || equals_ignoring_case(token, "clamp")) {
        if (++lengths == 3) return true;
      }
      continue;
    }
    i = end;
    bool positive = false;
    // The count rises only for tokens that read as numbers, so a color name may come first. "0 2px
    // 4px red" gives true at 4px; "0 2px 0 4px" gives false at the third length without reading
    // the fourth.
    if (read_length_number(token, positive) && ++lengths == 3) return positive;
  }
  return false;
}

}  // namespace

bool box_shadow_has_blur(std::string_view value) {
  value = trim(value);
  if (equals_ignoring_case(value, "none")) return false;
  int depth = 0;
  std::size_t start = 0;
  // Running one step past the end lets the last layer, which no comma follows, be tested like the
  // others.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '(') ++depth;
    // Depth stays at 0 on a stray closing parenthesis, so later commas still separate layers.
    if (i < value.size() && value[i] == ')' && depth > 0) --depth;
    if (i == value.size() || (value[i] == ',' && depth == 0)) {
      if (layer_has_blur(value.substr(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

void keyframe_property_flags(KeyframeFlags& flags, std::string_view name, std::string_view value) {
  for (std::string_view key : {"offset", "easing", "composite", "computedoffset"}) {
    if (equals_ignoring_case(name, key)) return;
  }
  std::string property;
  property.reserve(name.size() + 4);
  // Each capital becomes a hyphen and its lowercase letter: "boxShadow" gives "box-shadow", and
  // "WebkitFilter" gives "-webkit-filter", with the leading hyphen the prefix tests need.
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      property += '-';
      property += static_cast<char>(c - 'A' + 'a');
    } else {
      property += c;
    }
  }
  std::string_view rest = property;
  if (rest.size() > 7 && rest.substr(0, 8) == "-webkit-") {
    rest.remove_prefix(8);
  } else if (rest.size() > 4 && rest.substr(0, 5) == "-moz-") {
    rest.remove_prefix(5);
  } else if (rest.size() >= 4 && rest.substr(0, 4) == "-ms-") {
    rest.remove_prefix(4);
  } else if (rest.size() >= 3 && rest.substr(0, 3) == "-o-") {
    rest.remove_prefix(3);
  }
  if (rest == "filter" || rest == "opacity") {
    flags.composited = true;
  } else if (rest == "backdrop-filter") {
    flags.composited = true;
    flags.backdrop = true;
  } else if (rest == "box-shadow") {
    flags.box_shadow = true;
    if (box_shadow_has_blur(value)) flags.box_shadow_blurred = true;
    // Only exact offsets count; 0.5 or an unset offset raises neither end flag.
    if (flags.offset && *flags.offset == 0.0) flags.box_shadow_at_start = true;
    if (flags.offset && *flags.offset == 1.0) flags.box_shadow_at_end = true;
  }
}

}  // namespace folia
