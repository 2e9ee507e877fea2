/*
 * Finds a UTF-8 text's base direction from its first character with a strong one: 1 for
 * right-to-left, -1 for left-to-right, 0 when nothing decides. Both entry points share one scan
 * that decodes a character at a time, classifies it and stops at the first nonzero result.
 */
#include "folia/layout/text_direction.h"

namespace folia {

namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

std::int32_t classify(char32_t c) {
  if (in(c, 0x0590, 0x08FF) || in(c, 0xFB1D, 0xFDFF) || in(c, 0xFE70, 0xFEFF) || in(c, 0x10800, 0x10FFF) ||
      in(c, 0x1E800, 0x1EFFF)) {
    return 1;
  }
  // Neutral characters such as punctuation and combining marks give 0, so the scan moves on past
  // them.
  if (c < 0xC0 || in(c, 0x0300, 0x036F) || in(c, 0x2000, 0x2BFF) || in(c, 0xFE00, 0xFE6F) ||
      in(c, 0x3000, 0x303F) || in(c, 0xFF00, 0xFF20) || c >= 0x1F000 || c == 0xD7 || c == 0xF7) {
    return 0;
  }
  return -1;
}

// `nul_ends`: a NUL byte ends the text, also inside a sequence.
template <bool nul_ends>
std::int32_t direction_of(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (nul_ends && lead == 0) return 0;
      if ((lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z')) return -1;
      ++i;
      continue;
    }
    // The length comes from the lead byte alone; a cut sequence uses the bytes present.
    std::size_t len = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    // Bytes D7 90 give 0x17, then 0x5D0, which classifies as 1.
    char32_t c = len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
    std::size_t end = i + len < text.size() ? i + len : text.size();
    for (std::size_t j = i + 1; j < end; ++j) {
      if (nul_ends && text[j] == '\0') {
        // Ending at the NUL makes the next pass of the outer loop meet it and return 0, unless the
        // bits so far already decide.
        end = j;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    if (std::int32_t d = classify(c); d != 0) return d;
    i = end;
  }
  return 0;
}

}  // namespace

std::int32_t text_direction(std::string_view text) { return direction_of<false>(text); }
std::int32_t text_direction_before_nul(std::string_view text) { return direction_of<true>(text); }

}  // namespace folia
