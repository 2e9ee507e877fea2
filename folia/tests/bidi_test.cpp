/*
 * Checks the bidi functions in the order a line of text passes through them. Code points become
 * classes in bidi_class, classes and a paragraph level become embedding levels in bidi_levels,
 * bidi_reset_line_end edits those levels in place, and bidi_visual_order turns levels into a
 * left-to-right list of indices. Most tests spell out their expected values by hand; the
 * conformance test reads them from a data file instead.
 */
#include "folia/layout/bidi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace folia {
namespace {

using C = BidiClass;

TEST(Bidi, ClassesOfCodePoints) {
  const std::pair<char32_t, BidiClass> cases[] = {
      {U'a', C::kL},      {U'1', C::kEN},     {U'+', C::kES},     {U'$', C::kET},    {U',', C::kCS},
      {U' ', C::kWS},     {U'\t', C::kS},     {U'\n', C::kB},     {U'!', C::kON},    {0x05D0, C::kR},
      {0x0627, C::kAL},   {0x0661, C::kAN},   {0x0300, C::kNSM},  {0x200B, C::kBN},  {0x202A, C::kLRE},
      {0x202B, C::kRLE},  {0x202C, C::kPDF},  {0x202D, C::kLRO},  {0x202E, C::kRLO}, {0x2066, C::kLRI},
      {0x2067, C::kRLI},  {0x2068, C::kFSI},  {0x2069, C::kPDI},  {0x4E00, C::kL},   {0x20AC, C::kET},
      // Unassigned code points take their block's default.
      {0x05FF, C::kR},    {0x07BF, C::kAL},   {0x20CF, C::kET},   {0xFDD0, C::kBN},  {0x10FFFF, C::kBN},
      {0xE0080, C::kBN},  {0x0378, C::kL},
  };
  // The cast makes a failure print the code point as a hex number.
  for (const auto& [c, want] : cases) EXPECT_EQ(bidi_class(c), want) << std::hex << static_cast<std::uint32_t>(c);
}

// The overrides of the nested-embedding reftests: a RLO l LRO c RLO j LRO e RLO
// h LRO g PDF f PDF i PDF d PDF k PDF b PDF m reads a..m left to right.
TEST(Bidi, NestedOverridesReadInOrder) {
  // Each override raises the level by one and each PDF lowers it again, so the letters climb from
  // a at 0 to g at 6 and come back to m at 0.
  const std::u32string text = U"a\u202El\u202Dc\u202Ej\u202De\u202Eh\u202Dg\u202Cf\u202Ci\u202Cd\u202Ck\u202Cb\u202Cm";
  std::vector<BidiClass> classes;
  for (const char32_t c : text) classes.push_back(bidi_class(c));
  std::vector<std::uint8_t> levels = bidi_levels(classes, 0);
  std::string kept;
  std::vector<std::uint8_t> kept_levels;
  std::u32string letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Controls are dropped before reordering, so the visual order indexes letters and not text.
    // kept_levels and letters must therefore grow together.
    if (bidi_removed(classes[i])) continue;
    kept_levels.push_back(levels[i]);
    letters.push_back(text[i]);
  }
  EXPECT_EQ(kept_levels, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0}));
  for (const std::size_t i : bidi_visual_order(kept_levels)) kept.push_back(static_cast<char>(letters[i]));
  EXPECT_EQ(kept, "abcdefghijklm");
  // A removed control sits with the character before it.
  EXPECT_EQ(levels[1], levels[0]);
}

// Runs are reversed once per level, from the highest down to 1. For {0,1,2,2,1,0}, level 2 swaps
// indices 2 and 3, then level 1 reverses the middle four, giving 0 4 2 3 1 5.
TEST(Bidi, VisualOrderReversesFromHighestLevel) {
  const struct {
    std::vector<std::uint8_t> levels;
    std::vector<std::size_t> order;
  } cases[] = {
      {{}, {}},
      {{0, 0, 0}, {0, 1, 2}},
      {{1, 1, 1}, {2, 1, 0}},
      {{0, 1, 1, 0}, {0, 2, 1, 3}},
      // Numbers at level 2 inside right-to-left text keep their order.
      {{1, 2, 2, 1}, {3, 1, 2, 0}},
      {{0, 1, 2, 2, 1, 0}, {0, 4, 2, 3, 1, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(bidi_visual_order(c.levels), c.order);
}

TEST(Bidi, LineEndWhitespaceTakesParagraphLevel) {
  // The space at index 1 lies between two R and stays at 1. The one at index 3 would also resolve
  // to 1, but it precedes a segment separator, so both drop to the paragraph's 0.
  const std::vector<BidiClass> classes{C::kR, C::kWS, C::kR, C::kWS, C::kS, C::kR, C::kWS, C::kLRI};
  std::vector<std::uint8_t> levels = bidi_levels(classes, 0);
  bidi_reset_line_end(classes, levels, 0);
  EXPECT_EQ(levels, (std::vector<std::uint8_t>{1, 1, 1, 0, 0, 1, 0, 0}));
}

TEST(Bidi, DepthOverflowStopsAtMaximum) {
  // From level 0 the odd levels 1, 3 and so on reach 125 after 63 embeddings; the other 137
  // overflow and leave the level there.
  std::vector<BidiClass> classes(200, C::kRLE);
  classes.push_back(C::kL);
  const std::vector<std::uint8_t> levels = bidi_levels(classes, 0);
  // The deepest odd level is 125; the L on it resolves one higher.
  EXPECT_EQ(levels.back(), kBidiMaxDepth + 1);
}

// The Unicode conformance sample: levels of class sequences at each
// paragraph direction, with the line-end reset applied.
// Paired brackets take the direction of the text inside them, or of the
// text before them when the inside holds only the other direction.
TEST(Bidi, BracketPairsTakeTheirContentsDirection) {
  // In the case where the embedding direction wins, the b inside matches level 0, so both brackets
  // get 0 although the letter before them is right-to-left.
  const struct {
    const char* name;
    std::u32string text;
    std::uint8_t paragraph;
    std::vector<std::uint8_t> levels;
  } cases[] = {
      {"left-to-right inside and before, right-to-left paragraph", U"ab(cd)", 1, {2, 2, 2, 2, 2, 2}},
      {"left-to-right inside, right-to-left before", U"\u05D0(b)", 1, {1, 1, 2, 1}},
      {"right-to-left inside, left-to-right before", U"a(\u05D0)", 0, {0, 0, 1, 0}},
      {"right-to-left inside and before, left-to-right paragraph", U"\u05D0(\u05D1)", 0, {1, 1, 1, 1}},
      {"a mark after a bracket follows it", U"\u05D0(\u05D1)\u0301", 0, {1, 1, 1, 1, 1}},
      {"canonically equivalent angle brackets pair", U"\u05D0\u2329\u05D1\u3009", 0, {1, 1, 1, 1}},
      {"a pair added in Unicode 14 pairs", U"\u05D0\u2E55\u05D1\u2E56", 0, {1, 1, 1, 1}},
      {"the embedding direction inside wins", U"\u05D0(b\u05D1)", 0, {1, 0, 0, 1, 0}},
      {"an unpaired bracket is a neutral", U"ab)", 1, {2, 2, 1}},
      {"mismatched brackets are neutrals", U"\u05D0(\u05D1]", 0, {1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<BidiClass> classes;
    std::vector<std::int32_t> brackets;
    for (const char32_t ch : c.text) {
      classes.push_back(bidi_class(ch));
      // One bracket entry per character, kept parallel to classes.
      brackets.push_back(bidi_bracket(ch));
    }
    EXPECT_EQ(bidi_levels(classes, c.paragraph, brackets), c.levels) << c.name;
  }
}

TEST(Bidi, ConformanceSample) {
  // The order must be that of the BidiClass enumerators, because the index is cast straight to the
  // enum.
  const char* names[] = {"L",  "R",   "AL",  "EN",  "ES",  "ET",  "AN",  "CS",  "NSM", "BN",  "B",  "S",
                         "WS", "ON",  "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
  std::map<std::string, BidiClass> by_name;
  for (std::size_t i = 0; i < std::size(names); ++i) by_name[names[i]] = static_cast<BidiClass>(i);
  std::ifstream in(std::filesystem::path(QM_SOURCE_DIR) / "folia/tests/bidi/levels.txt");
  ASSERT_TRUE(in) << "folia/tests/bidi/levels.txt";
  std::string line;
  std::size_t cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    std::string input, bits, want;
    std::getline(fields, input, ';');
    std::getline(fields, bits, ';');
    std::getline(fields, want, ';');
    std::vector<BidiClass> classes;
    std::stringstream words(input);
    // An unknown class name makes at() throw, so a misspelt line fails the test.
    for (std::string w; words >> w;) classes.push_back(by_name.at(w));
    const int set = std::stoi(bits, nullptr, 16);
    // Bit 0 asks for the paragraph level found from the text, bit 1 for level 0 and bit 2 for
    // level 1. A set of 7 runs the line three times.
    for (int bit = 0; bit < 3; ++bit) {
      if (!(set & (1 << bit))) continue;
      const std::uint8_t p = bit == 0 ? bidi_paragraph_level(classes, 0) : static_cast<std::uint8_t>(bit - 1);
      std::vector<std::uint8_t> levels = bidi_levels(classes, p);
      bidi_reset_line_end(classes, levels, p);
      std::stringstream expected(want);
      std::size_t i = 0;
      for (std::string w; expected >> w; ++i) {
        // An x marks a position whose level is not compared; the loop header still advances i, so
        // later levels stay aligned.
        if (w == "x") continue;
        EXPECT_EQ(levels[i], std::stoi(w)) << line << " paragraph " << bit;
      }
      ++cases;
    }
  }
  // Keeps a data file with no usable lines from passing.
  EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace folia
