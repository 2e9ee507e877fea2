/*
 * Reads numbers by first finding where the grammar ends one and then converting just that span.
 * svg_read_number_list repeats this over a list, dropping units in between. A failed read leaves
 * `pos` after the skipped separators, at the text that is no number.
 */
#include "folia/el_svg/svg_number.h"

#include <cmath>

#include "cstd/cstd.h"

namespace folia {

namespace {

bool digit(std::string_view t, std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; }

}  // namespace

SvgNumber svg_read_number(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && ((text[pos] >= 9 && text[pos] <= 13) || text[pos] == ' ' || text[pos] == ',')) ++pos;
  if (pos >= text.size() || text[pos] == '\0') return {};
  std::size_t i = pos;
  if (text[i] == '+' || text[i] == '-') {
    ++i;
    if (i >= text.size()) return {};
  }
  const std::size_t digits_start = i;
  while (digit(text, i)) ++i;
  const bool whole = i > digits_start;
  // A point needs a digit on one side: ".5" and "1." are numbers, "." alone is not.
  if (i < text.size() && text[i] == '.' && digit(text, i + 1)) {
    ++i;
    while (digit(text, i)) ++i;
  } else if (!whole) {
    return {};
  } else if (i < text.size() && text[i] == '.') {
    ++i;
  }
  // The exponent is taken only if a digit follows, so "1e3" reads 1000 while "2em" stops before
  // the "e".
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (digit(text, j)) {
      while (digit(text, j)) ++j;
      i = j;
    }
  }
  const float value = static_cast<float>(cstd::cstd_strtod(text.data() + pos, i - pos).value);
  // A number past the float range is no number: the position stays at its
  // first byte, so the malformed part ends where it stands.
  if (!std::isfinite(value)) return {};
  pos = i;
  return {true, value};
}

std::vector<float> svg_read_number_list(std::string_view text) {
  std::vector<float> out;
  std::size_t pos = 0;
  for (;;) {
    const SvgNumber n = svg_read_number(text, pos);
    if (!n.found) break;
    out.push_back(n.value);
    // "10px, 50%" gives 10 and 50: the percent sign does not scale the value here.
    while (pos < text.size() && ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z'))) {
      ++pos;
    }
    if (pos < text.size() && text[pos] == '%') ++pos;
  }
  return out;
}

}  // namespace folia
