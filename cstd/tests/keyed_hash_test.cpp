#include "cstd/keyed_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "cstd/cstd.h"

namespace cstd {
namespace {

TEST(KeyedHash, FixedKeysAndFreshDraws) {
  KeyedHash h;
  h.k0 = 0x0706050403020100ull;
  h.k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_EQ(h("hello"), static_cast<std::size_t>(siphash13(h.k0, h.k1, "hello")));
  EXPECT_EQ(h(std::uint64_t{0x0807060504030201ull}),
            static_cast<std::size_t>(siphash13(h.k0, h.k1, "\x01\x02\x03\x04\x05\x06\x07\x08")));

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
}  // namespace cstd
