#include "kelvo-safe/small_string/small_string.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvo {
namespace {

TEST(SmallString, EmptyAndFullForms) {
  SmallString empty;
  EXPECT_EQ(empty.payload(), 0xFFFFFFFFFFFFFFull);
  EXPECT_TRUE(empty.is_empty());
  auto seven = SmallString::from_text("abcdefg");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->len(), 7u);
  EXPECT_EQ(seven->text(), "abcdefg");
  EXPECT_FALSE(SmallString::from_text("abcdefgh"));
  EXPECT_EQ(SmallString::from_payload(seven->payload()), *seven);
}

// The word form (payload in, payload and length out) agrees with the
// byte-by-byte form the compiler evaluates, at every length and with NUL
// and high bytes in the text.
TEST(SmallString, WordFormMatchesConstantForm) {
  static constexpr std::string_view kText("\0a\xC3\xA9\x7F\0z", 7);
  static constexpr auto kPayloads = [] {
    std::array<std::uint64_t, 8> out{};
    for (std::size_t n = 0; n <= 7; ++n) out[n] = SmallString::from_text(kText.substr(0, n))->payload();
    return out;
  }();
  for (std::size_t n = 0; n <= 7; ++n) {
    SCOPED_TRACE(n);
    SmallString s = *SmallString::from_text(kText.substr(0, n));
    EXPECT_EQ(s.payload(), kPayloads[n]);
    EXPECT_EQ(s.len(), n);
    EXPECT_EQ(s.text(), kText.substr(0, n));
    SmallString back = SmallString::from_payload(kPayloads[n]);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.len(), n);
    EXPECT_EQ(back.payload(), kPayloads[n]);
    EXPECT_EQ(back.is_empty(), n == 0);
  }
}

TEST(SmallString, Utf16View) {
  // a, U+1F600, b: 6 bytes, 4 units.
  auto s = *SmallString::from_text("a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(s.utf16_len(), 4u);
  EXPECT_EQ(s.code_unit_at(0), 'a');
  EXPECT_EQ(s.code_unit_at(1), 0xD83D);
  EXPECT_EQ(s.code_unit_at(2), 0xDE00);
  EXPECT_EQ(s.code_unit_at(3), 'b');
  EXPECT_EQ(s.code_point_at(1), 0x1F600u);
  EXPECT_EQ(s.code_point_at(2), 0xDE00u);
  EXPECT_EQ(s.utf8_index(1), 1u);
  EXPECT_FALSE(s.utf8_index(2));
  EXPECT_EQ(s.utf8_index(3), 5u);
  EXPECT_FALSE(s.utf8_index(4));
  EXPECT_EQ(s.utf16_index(5), 3u);
  EXPECT_EQ(s.utf16_index(6), 4u);
  // A lone surrogate is one unit.
  auto lone = *SmallString::from_text("\xED\xA0\x80x");
  EXPECT_EQ(lone.utf16_len(), 2u);
  EXPECT_EQ(lone.code_unit_at(0), 0xD800);
  EXPECT_EQ(lone.utf16_index(3), 1u);
}

// ASCII-ness and unit counts read from the word: each prefix of texts that
// mix one- to four-byte forms, so that every byte position holds a lead, a
// continuation, NUL or 0x7F.
TEST(SmallString, AsciiAndUnitCountAtEveryLength) {
  struct Row {
    std::string_view text;
    std::array<std::size_t, 8> units;  // of the prefix of n bytes (whole characters only)
    std::size_t first_high;             // bytes before the first non-ASCII byte
  };
  static constexpr Row kRows[] = {
      {std::string_view("ab\0\x7F" "cde", 7), {0, 1, 2, 3, 4, 5, 6, 7}, 7},
      {"\xF0\x9F\x98\x80" "a\xC3\xA9", {0, 0, 0, 0, 2, 3, 0, 4}, 0},
      {"a\xE2\x82\xAC\xF0\x9F\x98", {0, 1, 0, 0, 2, 0, 0, 0}, 1},
      {"\xED\xA0\x80\xED\xA0\x80z", {0, 0, 0, 1, 0, 0, 2, 3}, 0},
  };
  for (const Row& row : kRows) {
    for (std::size_t n = 0; n <= row.text.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "row " << (&row - kRows) << " length " << n);
      SmallString s = *SmallString::from_text(row.text.substr(0, n));
      EXPECT_EQ(s.is_ascii(), n <= row.first_high);
      if (n == 0 || row.units[n] != 0) {
        EXPECT_EQ(s.utf16_len(), row.units[n]);
      }
    }
  }
}

}  // namespace
}  // namespace kelvo
