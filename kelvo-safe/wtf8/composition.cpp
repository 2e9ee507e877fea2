// Canonical composition pairs (Unicode 17.0).
#include <algorithm>
#include <cstdint>

#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// The two halves of the pair share one 32-bit key, so the table has to be in ascending key order
// for the binary search in canonical_compose_pair to find its entries.
struct CompositionBmp {
  std::uint32_t key;  // first << 16 | second
  std::uint32_t composed;
};
struct CompositionOther {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t composed;
};

#include "kelvo-safe/wtf8/composition_table.inc"

constexpr std::uint32_t kHangulBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr std::uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kSCount = 11172;

std::uint32_t not_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c; }

}  // namespace

std::uint32_t canonical_compose_pair(std::uint32_t a, std::uint32_t b) {
  // Leading consonant plus vowel is computed, not looked up: 0x1112 and 0x1175 give (18 * 21 + 20)
  // * 28 = 11144, which added to 0xAC00 is 0xD788.
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    return not_surrogate(kHangulBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount);
  }
  // A remainder of 0 means the syllable has no trailing consonant yet. The bound on b is strict
  // because kTBase itself stands for "no trailing consonant".
  if (a >= kHangulBase && a < kHangulBase + kSCount && (a - kHangulBase) % kTCount == 0 && b > kTBase &&
      b < kTBase + kTCount) {
    return not_surrogate(a + (b - kTBase));
  }
  if (a < 0x10000 && b < 0x10000) {
    std::uint32_t key = (a << 16) | b;
    const CompositionBmp* end = kCompositionBmp + kCompositionBmpCount;
    const CompositionBmp* it =
        std::lower_bound(kCompositionBmp, end, key, [](const CompositionBmp& e, std::uint32_t k) { return e.key < k; });
    return it != end && it->key == key ? it->composed : kNoComposition;
  }
  // Pairs with a code point above 0xFFFF do not fit the packed key and are searched linearly.
  for (const CompositionOther& e : kCompositionOther) {
    if (e.first == a && e.second == b) return e.composed;
  }
  return kNoComposition;
}

}  // namespace kelvo
