/*
 * Decodes a text into reader items that carry the byte offsets of their character; decode_at
 * reports a length of at least 1 even for malformed input, so the loop moves on and ends.
 */
#include "kelvo-safe/azu/azu_regular_expression/parser/reader/string_literal_parser/parser_impl.h"

#include <cstdint>

namespace kelvo::azu::regexp {

namespace {

// The code point at `at` and its length; {0xFFFD, 1} for a malformed sequence.
std::pair<std::uint32_t, std::uint32_t> decode_at(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
  std::size_t avail = text.size() - at;
  std::uint8_t b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  std::uint32_t len = 0, cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (avail < len) return {0xFFFD, 1};
  for (std::uint32_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // Refuses overlong forms such as C0 80, which gives 0 where min is 0x80. Surrogates pass: ED A0
  // 80 gives U+D800.
  if (cp < min || cp > 0x10FFFF) return {0xFFFD, 1};
  return {cp, len};
}

}  // namespace

PatternReader regexp_read_code_points(std::string_view text, bool unicode) {
  std::vector<ReaderItem> items;
  // Enough for the worst case: no character gives more items than it has bytes.
  items.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    auto [cp, len] = decode_at(text, at);
    auto start = static_cast<std::uint32_t>(at), end = static_cast<std::uint32_t>(at + len);
    if (!unicode && cp > 0xFFFF) {
      // For U+1F600, c is 0xF600: c >> 10 is 0x3D and c & 0x3FF is 0x200, giving 0xD83D and
      // 0xDE00.
      std::uint32_t c = cp - 0x10000;
      items.push_back({start, end, 0xD800 + (c >> 10), CharacterForm::plain_character});
      items.push_back({start, end, 0xDC00 + (c & 0x3FF), CharacterForm::plain_character});
    } else {
      items.push_back({start, end, cp, CharacterForm::plain_character});
    }
    at += len;
  }
  return PatternReader(text, std::move(items));
}

}  // namespace kelvo::azu::regexp
