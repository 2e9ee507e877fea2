#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "cstd/cstd.h"
#include "css/keyed_hash.h"
#include "css/style_hash.h"

namespace css {
namespace {

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

TEST(StyleHash, AnimationFieldsInTheirOrder) {
  AnimationHashFields a{"spin", "ease", "reverse", "both", 1.25 + 0.5, 2, -0.5, 1.0 / 3, true};
  std::uint64_t state = kStyleHashBasis;
  css_hash_animation(a, state);
  EXPECT_EQ(state, fnv1a("spin|1.75|2|ease|-0.5|0.333333|reverse|both|1|"));
}

TEST(StyleHash, KeyedStateAndAbsentEntries) {
  KeyedStateFields e{std::nullopt, 4.5, 3, 1e-7, false};
  std::uint64_t state = kStyleHashBasis;
  css_hash_keyed_state(&e, "transition:opacity", state);
  EXPECT_EQ(state, fnv1a("transition:opacity|3|-1|4.5|0|0|"));
  std::uint64_t untouched = 42;
  css_hash_keyed_state(nullptr, "animation:x", untouched);
  EXPECT_EQ(untouched, 42u);
}

TEST(KeyedHash, FixedKeysAndFreshDraws) {
  KeyedHash h;
  h.k0 = 0x0706050403020100ull;
  h.k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_EQ(h("hello"), static_cast<std::size_t>(cstd::siphash13(h.k0, h.k1, "hello")));
  EXPECT_EQ(h(std::uint64_t{0x0807060504030201ull}),
            static_cast<std::size_t>(cstd::siphash13(h.k0, h.k1, "\x01\x02\x03\x04\x05\x06\x07\x08")));

  keyed_hash_seed(1, 2);
  KeyedHash first, second;
  EXPECT_NE(first.k0, second.k0);
  EXPECT_NE(first.k1, second.k1);
  EXPECT_NE(first("key"), second("key"));
  // The same seed draws the same keys again; another seed draws others.
  keyed_hash_seed(1, 2);
  KeyedHash again;
  EXPECT_EQ(again.k0, first.k0);
  EXPECT_EQ(again.k1, first.k1);
  keyed_hash_seed(3, 4);
  KeyedHash other;
  EXPECT_NE(other.k0, first.k0);

  // Transparent lookups by a view of the key.
  std::unordered_map<std::string, int, KeyedHash, std::equal_to<>> map;
  map["font"] = 1;
  EXPECT_EQ(map.find(std::string_view("font"))->second, 1);
}

}  // namespace
}  // namespace css
