/*
 * Classifies code points for the lexer. Identifier tests answer ASCII by direct comparison and
 * send the rest to two-level bit tables; irregular whitespace is a fixed set.
 */
#include "kelvo-safe/azu/azu_parser/lexer/unicode.h"

#include <cstddef>

namespace kelvo::azu {

namespace {
#include "kelvo-safe/azu/azu_parser/lexer/id_tables.inc"

// The index picks a 512-bit leaf for each block of 512 code points; blocks may share one. For 0x41
// that is index[0], word 1, bit 1. The range check keeps cp >> 9 at or below 2175, the last index
// entry.
template <size_t N>
bool lookup(const uint8_t (&index)[2176], const uint64_t (&leaves)[N][8], uint32_t cp) {
  if (cp >= 0x110000) return false;
  const uint64_t* leaf = leaves[index[cp >> 9]];
  uint32_t bit = cp & 511;
  return (leaf[bit >> 6] >> (bit & 63)) & 1;
}
}  // namespace

bool is_id_start(uint32_t cp) { return lookup(kIdStartIndex, kIdStartLeaves, cp); }
bool is_id_continue(uint32_t cp) { return lookup(kIdContinueIndex, kIdContinueLeaves, cp); }

bool is_identifier_start(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '$' || cp == '_';
  return is_id_start(cp);
}
bool is_identifier_part(uint32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '$' || cp == '_';
  }
  // The two joiners, U+200C and U+200D, may continue an identifier but not start one.
  return cp == 0x200C || cp == 0x200D || is_id_continue(cp);
}

bool is_irregular_whitespace(uint32_t cp) {
  switch (cp) {
    case 0x0B: case 0x0C: case 0x85: case 0xA0: case 0x1680: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200B;
  }
}

}  // namespace kelvo::azu
