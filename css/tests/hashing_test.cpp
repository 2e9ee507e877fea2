/*
 * Compares the style hash with a plain FNV-1a over the whole expected byte string, separators
 * included, so a changed field order, number format or separator shows up as a different hash.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "css/style_hash.h"

namespace css {
namespace {

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

TEST(StyleHash, AnimationFieldsInTheirOrder) {
  // 1.25 + 0.5 is exact in binary and gives the text 1.75, while 1/3 is cut to six decimals.
  AnimationHashFields a{"spin", "ease", "reverse", "both", 1.25 + 0.5, 2, -0.5, 1.0 / 3, true};
  std::uint64_t state = kStyleHashBasis;
  css_hash_animation(a, state);
  EXPECT_EQ(state, fnv1a("spin|1.75|2|ease|-0.5|0.333333|reverse|both|1|"));
}

TEST(StyleHash, KeyedStateAndAbsentEntries) {
  // The absent first value is hashed as -1, and 1e-7 rounds to 0 at six decimals.
  KeyedStateFields e{std::nullopt, 4.5, 3, 1e-7, false};
  std::uint64_t state = kStyleHashBasis;
  css_hash_keyed_state(&e, "transition:opacity", state);
  EXPECT_EQ(state, fnv1a("transition:opacity|3|-1|4.5|0|0|"));
  std::uint64_t untouched = 42;
  css_hash_keyed_state(nullptr, "animation:x", untouched);
  EXPECT_EQ(untouched, 42u);
}

}  // namespace
}  // namespace css
