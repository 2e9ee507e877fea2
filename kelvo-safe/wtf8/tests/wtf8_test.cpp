/*
 * Checks the WTF-8 and UTF-8 primitives and the canonical pair composition against hand-written
 * byte strings and golden files. The golden files hold one case per line, with texts as hex digits
 * that from_hex turns into bytes or code points parsed as hex numbers. Each golden test also pins
 * the number of cases it read, so a cut or empty file fails instead of passing with nothing
 * compared. Fatal stops are observed through fatal_message, which turns them into a string to
 * compare.
 */
#include "kelvo-safe/wtf8/wtf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo {
namespace {

// Takes two digits per byte; an odd last digit is dropped and an empty string gives an empty text.
// std::stoi throws when a pair does not start with a hex digit.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The parameter is a plain function pointer, so the lambdas passed in cannot capture. When fn
// returns normally the placeholder text comes back, which makes the caller's comparison fail
// instead of passing silently.
std::string fatal_message(void (*fn)()) {
  FatalBoundary boundary;
  try {
    fn();
  } catch (const FatalError& e) {
    return e.message;
  }
  return "<no fatal stop>";
}

TEST(Wtf8Push, JoinsSurrogatePairAtTheSeam) {
  // ED A0 BD is the lead D83D and ED B8 80 the trail DE00; together they are 0x10000 + (0x3D <<
  // 10) + 0x200 = 0x1F600. The literals are split before "b" because a hex escape would otherwise
  // take the letter as another digit.
  std::string buf = "\xED\xA0\xBD";
  wtf8_push_wtf8(buf, "\xED\xB8\x80" "b");
  EXPECT_EQ(buf, "\xF0\x9F\x98\x80" "b");
  // A trail after anything else, and code-point pushes, never join.
  std::string other = "a";
  wtf8_push_wtf8(other, "\xED\xB8\x80");
  EXPECT_EQ(other, "a\xED\xB8\x80");
  std::string cp = "\xED\xA0\xBD";
  wtf8_push_code_point(cp, 0xDE00);
  EXPECT_EQ(cp, "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(Wtf8Push, CodePointForms) {
  struct Case { std::uint32_t cp; const char* bytes; } cases[] = {
      {0x41, "A"}, {0xE9, "\xC3\xA9"}, {0xD800, "\xED\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    std::string buf;
    wtf8_push_code_point(buf, c.cp);
    EXPECT_EQ(buf, c.bytes) << c.cp;
  }
}

TEST(Wtf8Lossy, BorrowsValidAndReplacesSurrogates) {
  std::string valid = "h\xC3\xA9llo";
  LossyUtf8 a = wtf8_to_string_lossy(valid);
  EXPECT_TRUE(a.borrowed());
  // Equal data pointers show that valid input is viewed in place, not copied.
  EXPECT_EQ(a.text().data(), valid.data());
  LossyUtf8 b = wtf8_to_string_lossy("a\xED\xA0\xBD" "b\xED\xBF\xBF");
  EXPECT_FALSE(b.borrowed());
  EXPECT_EQ(b.text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Wtf8Surrogates, NextSurrogateAndDebugForm) {
  std::string t = "a\xF0\x9F\x98\x80\xED\xA0\xBDz";
  auto s = wtf8_next_surrogate(t, 0);
  ASSERT_TRUE(s);
  // The surrogate starts after one byte of "a" and four of U+1F600. Searching again from 8 starts
  // at "z", just past its three bytes.
  EXPECT_EQ(s->first, 5u);
  EXPECT_EQ(s->second, 0xD83D);
  EXPECT_FALSE(wtf8_next_surrogate(t, 8));
  EXPECT_EQ(wtf8_debug_string("a\xED\xA0\xBD"), "\"a\\u{D83D}\"");
}

TEST(Wtf8Compare, SupplementaryBeforeHighBmp) {
  // Byte order would put F0 after EF. In UTF-16 the first unit of U+1F600 is D83D, which sorts
  // before FF61.
  EXPECT_EQ(wtf8_compare_utf16("\xF0\x9F\x98\x80", "\xEF\xBD\xA1"), -1);
  EXPECT_EQ(wtf8_compare_utf16("\xEF\xBD\xA1", "\xF0\x9F\x98\x80"), 1);
  EXPECT_EQ(wtf8_compare_utf16("abc", "abc"), 0);
  EXPECT_EQ(wtf8_compare_utf16("ab", "abc"), -1);
  // The first eight bytes match as a block, so the difference is found by the bytewise loop that
  // follows it.
  EXPECT_EQ(wtf8_compare_utf16("abcdefghij1", "abcdefghij2"), -1);
}

TEST(Wtf8Compare, MatchesPythonUtf16Order) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/wtf8/tests/compare_utf16_golden.txt");
  ASSERT_TRUE(in);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // A line is two hex texts and the expected sign, separated by single spaces.
    std::size_t s1 = line.find(' ');
    std::size_t s2 = line.find(' ', s1 + 1);
    std::string a = from_hex(line.substr(0, s1));
    std::string b = from_hex(line.substr(s1 + 1, s2 - s1 - 1));
    int expected = std::stoi(line.substr(s2 + 1));
    EXPECT_EQ(wtf8_compare_utf16(a, b), expected) << line;
    ++n;
  }
  EXPECT_EQ(n, 400);
}

// The Encoding standard's UTF-8 decoding as node's TextDecoder gives it: one
// U+FFFD per maximal subpart of an ill-formed sequence (cut sequences,
// overlongs, surrogates, bytes above F4, a lead before a non-continuation).
TEST(Utf8Replacement, MatchesTheEncodingStandardsDecoder) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/wtf8/tests/utf8_replacement_golden.txt");
  ASSERT_TRUE(in);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    const std::string bytes = from_hex(line.substr(0, space));
    const std::string rest = line.substr(space + 1);
    // An empty expected output is written as "-".
    const std::string expected = rest == "-" ? "" : from_hex(rest);
    EXPECT_EQ(utf8_replace_invalid(bytes), expected) << line;
    // Step by step, the same code points; every step moves on.
    std::string stepped;
    for (std::size_t i = 0; i < bytes.size();) {
      const Utf8Step step = utf8_decode_step(bytes, i);
      // Has to be an ASSERT: a step of length 0 would leave i in place and the loop would not end.
      ASSERT_GE(step.length, 1u) << line;
      wtf8_push_code_point(stepped, step.code_point);
      // This holds as long as no golden input encodes U+FFFD itself, since that sequence is valid
      // and yet decodes to 0xFFFD.
      EXPECT_EQ(step.valid, step.code_point != 0xFFFD) << line;
      i += step.length;
    }
    EXPECT_EQ(stepped, expected) << line;
    ++n;
  }
  EXPECT_EQ(n, 65);
  // In the first text the sequence is stopped by the end of the text, in the second by the byte
  // 0x41, so just the first counts as cut.
  EXPECT_TRUE(utf8_decode_step("\xE2\x82", 0).cut);
  EXPECT_FALSE(utf8_decode_step("\xE2\x41", 0).cut);
}

TEST(Wtf8Slice, FailureMessages) {
  EXPECT_EQ(fatal_message([] { wtf8_slice_fail("a\xED\xA0\xBD", 2, 3); }),
            "index 2 and/or 3 in \"a\\u{D83D}\" do not lie on character boundary");
  // The order of the two indexes is checked before the message with the text is built.
  EXPECT_EQ(fatal_message([] { wtf8_slice_fail("abc", 3, 1); }), "assertion failed: begin <= end");
}

TEST(Utf8Validity, RejectsSurrogatesAndOverlongs) {
  EXPECT_TRUE(utf8_is_valid("a\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_FALSE(utf8_is_valid("\xED\xA0\x80"));
  // C0 80 is an overlong form of U+0000, and E2 82 is a three-byte sequence that lacks its last
  // byte.
  EXPECT_FALSE(utf8_is_valid("\xC0\x80"));
  EXPECT_FALSE(utf8_is_valid("\xE2\x82"));
  EXPECT_EQ(utf8_valid_prefix("ab\xED\xA0\x80"), 2u);
}

// ASCII is skipped a word at a time: a fault just before, at and after a
// word's end, and a valid sequence across one, are each found where they are.
TEST(Utf8Validity, PrefixAcrossWordsOfAscii) {
  // The last case starts with a two-byte character, so the eight-byte steps begin at offset 2:
  // they have to work from unaligned positions.
  const struct {
    std::string text;
    std::size_t prefix;
  } cases[] = {
      {"", 0},
      {"abcdefg", 7},
      {"abcdefgh", 8},
      {"abcdefg\xFF", 7},
      {"abcdefgh\xFF", 8},
      {"abcdefghi\xFF", 9},
      {"abcdefghijklmnop\xC0\x80", 16},
      {"abcdefg\xC3\xA9hijklmnop", 18},
      {"abcdefg\xE2\x82", 7},
      {"abcdefghijklmno\xF0\x9F\x98\x80", 19},
      {"abcdefghijklmno\xF0\x9F\x98", 15},
      {"\xC3\xA9" "abcdefgh\xED\xA0\x80z", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_valid_prefix(c.text), c.prefix) << c.text;
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(CanonicalCompose, PairsHangulAndNone) {
  // 0xAC01 already has a trailing consonant and takes no second one. The pairs starting with
  // 0x11099 and 0x105D2 go through the table for code points above 0xFFFF.
  struct Case { std::uint32_t a, b, c; } cases[] = {
      {0x41, 0x300, 0xC0}, {0x1100, 0x1161, 0xAC00}, {0xAC00, 0x11A8, 0xAC01}, {0x1112, 0x1175, 0xD788},
      {0xD788, 0x11C2, 0xD7A3}, {0x41, 0x41, kNoComposition}, {0xAC01, 0x11A8, kNoComposition},
      {0x0B47, 0x0B3E, 0x0B4B}, {0x11099, 0x110BA, 0x1109A}, {0x0308, 0x0301, kNoComposition},  // excluded non-starter
      {0x0915, 0x093C, kNoComposition},  // composition exclusion (0958)
      {0x1F00, 0x0300, 0x1F02}, {0x105D2, 0x0307, 0x105C9}};
  for (const Case& c : cases) EXPECT_EQ(canonical_compose_pair(c.a, c.b), c.c) << std::hex << c.a << " " << c.b;
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(CanonicalCompose, MatchesPythonNfcOfEveryDecompositionPair) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/wtf8/tests/compose_golden.txt");
  ASSERT_TRUE(in);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string a, b, c;
    s >> a >> b >> c;
    std::uint32_t expected = c == "none" ? kNoComposition : static_cast<std::uint32_t>(std::stoul(c, nullptr, 16));
    // Stops at the first mismatch, unlike the EXPECT checks of the other golden tests, so one
    // broken table does not print a failure for each line.
    ASSERT_EQ(canonical_compose_pair(static_cast<std::uint32_t>(std::stoul(a, nullptr, 16)),
                                     static_cast<std::uint32_t>(std::stoul(b, nullptr, 16))),
              expected)
        << line;
    ++n;
  }
  EXPECT_EQ(n, 1026);
}

}  // namespace
}  // namespace kelvo
