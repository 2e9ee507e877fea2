/*
 * Answers UTF-16 questions about a text kept as at most seven WTF-8 bytes. The ASCII test and the
 * unit count read the whole text as one masked word, without a loop. The other queries decode from
 * the front, some after an ASCII shortcut that relies on one byte being one unit.
 */
#include "kelvo-safe/small_string/small_string.h"

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The text's bytes in one word, byte 0 lowest, the bytes after it zero.
std::uint64_t text_bits(std::uint64_t payload, std::size_t len) {
  // Unused bytes are 0xFF, so unmasked they would count as non-ASCII. Length 3 shifts by 40 and
  // keeps the low 24 bits; length 0 is handled apart because a shift by 64 is undefined.
  return len == 0 ? 0 : payload & (~0ull >> (64 - 8 * len));
}

}  // namespace

bool SmallString::is_ascii() const { return (text_bits(payload(), len()) & kHighBits) == 0; }

std::size_t SmallString::utf16_len() const {
  const std::size_t n = len();
  const std::uint64_t w = text_bits(payload(), n);
  if ((w & kHighBits) == 0) return n;
  // Every byte but a continuation byte (10xxxxxx) starts a unit; a
  // four-byte lead (11110xxx) starts two. Shifting the word left moves a
  // byte's lower bits into its own top bit.
  const std::uint64_t continuation = w & ~(w << 1) & kHighBits;
  // Bits shifted in from the byte below land in the low three bits, which kHighBits drops.
  const std::uint64_t four_byte_lead = w & (w << 1) & (w << 2) & (w << 3) & kHighBits;
  // For a, U+1F600, b: 6 bytes - 3 continuations + 1 four-byte lead = 4 units.
  return n - static_cast<std::size_t>(std::popcount(continuation)) +
         static_cast<std::size_t>(std::popcount(four_byte_lead));
}

std::pair<std::uint32_t, bool> SmallString::unit_code_point(std::size_t i) const {
  std::string_view t = text();
  std::size_t n = 0;
  for (std::size_t at = 0; at < t.size();) {
    Wtf8CodePoint cp = wtf8_decode_at(t, at);
    if (n == i) return {cp.code_point, false};
    if (cp.code_point >= 0x10000) {
      if (n + 1 == i) return {cp.code_point, true};
      n += 2;
    } else {
      n += 1;
    }
    at += cp.length;
  }
  fatal("internal error: entered unreachable code: Could not find code point index");
}

std::uint16_t SmallString::code_unit_at(std::size_t i) const {
  if (is_ascii()) {
    if (i >= len()) fatal("index out of bounds: the len is " + std::to_string(len()) + " but the index is " + std::to_string(i));
    return static_cast<std::uint8_t>(bytes_[i]);
  }
  auto [cp, second] = unit_code_point(i);
  if (cp < 0x10000) {
    if (second) fatal("Surrogate pair did not map to a char");
    return static_cast<std::uint16_t>(cp);
  }
  // U+1F600 leaves 0xF600: the upper bits 0x3D give 0xD83D, the low ten bits 0x200 give 0xDE00.
  std::uint32_t c = cp - 0x10000;
  return static_cast<std::uint16_t>(second ? 0xDC00 + (c & 0x3FF) : 0xD800 + (c >> 10));
}

std::uint32_t SmallString::code_point_at(std::size_t i) const {
  auto [cp, second] = unit_code_point(i);
  if (!second) return cp;
  return 0xDC00 + ((cp - 0x10000) & 0x3FF);
}

std::optional<std::size_t> SmallString::utf8_index(std::size_t i) const {
  if (is_ascii()) return i;
  if (i >= utf16_len()) return std::nullopt;
  std::string_view t = text();
  std::size_t n = 0;
  for (std::size_t at = 0; at < t.size();) {
    Wtf8CodePoint cp = wtf8_decode_at(t, at);
    if (n == i) return at;
    n += cp.code_point >= 0x10000 ? 2 : 1;
    // The count jumped over i, so i is the second unit of a pair and has no byte index of its own.
    if (n > i) return std::nullopt;
    at += cp.length;
  }
  return std::nullopt;
}

std::size_t SmallString::utf16_index(std::size_t b) const {
  if (is_ascii()) return b;
  LossyUtf8 lossy = wtf8_to_string_lossy(text());
  std::string_view t = lossy.text();
  std::size_t at = 0, units = 0;
  while (at < b && at < t.size()) {
    Wtf8CodePoint cp = wtf8_decode_at(t, at);
    at += cp.length;
    units += cp.code_point >= 0x10000 ? 2 : 1;
  }
  // The walk ends on the first boundary at or after b: beyond b means b is inside a character,
  // short of it means b is past the end.
  if (at != b) {
    if (at > b) fatal("assertion failed: self.is_char_boundary(byte_index)");
    fatal("assertion failed: `(left == right)`: " + std::to_string(b) + " != " + std::to_string(at));
  }
  return units;
}

}  // namespace kelvo
