#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/names/text_pieces.h"

namespace folia {
namespace {

// Pieces written as "w:<bytes>" or "s:<bytes>".
std::vector<std::string> pieces(std::string_view text, bool ascii_slices = true) {
  std::vector<std::string> out;
  split_text_into_pieces(
      text, [&](std::string_view piece, bool space) { out.push_back((space ? "s:" : "w:") + std::string(piece)); },
      ascii_slices);
  return out;
}

TEST(TextPieces, Table) {
  using V = std::vector<std::string>;
  const std::string ideo = "\xE4\xB8\x80";  // U+4E00
  struct Case {
    std::string text;
    V expected;
  } cases[] = {
      {"well-known fact", {"w:well-", "w:known", "s: ", "w:fact"}},
      {"e-mail", {"w:e-", "w:mail"}},
      {"-x", {"w:-x"}},
      {"x-", {"w:x-"}},
      {"1-2", {"w:1-2"}},
      {"\xC3\xA9-\xC3\xA0", {"w:\xC3\xA9-", "w:\xC3\xA0"}},
      {"a\xC3\x97-b", {"w:a\xC3\x97-b"}},  // U+00D7 is no letter
      {"a\xE2\x80\x90" "b", {"w:a\xE2\x80\x90", "w:b"}},  // U+2010
      {"a?b", {"w:a?", "w:b"}},
      {"a ?b", {"w:a", "s: ", "w:?b"}},
      {ideo + ideo + ideo, {"w:" + ideo, "w:" + ideo, "w:" + ideo}},
      {"ab" + ideo + "cd", {"w:ab", "w:" + ideo, "w:cd"}},
      {"a\tb", {"w:a", "s:\t", "w:b"}},
      {"a\vb", {"w:a\vb"}},
      {"  ", {"s: ", "s: "}},
      {"\r\n\f", {"s:\r", "s:\n", "s:\f"}},
      {std::string("ab\0cd ef", 8), {"w:ab"}},
      {"\x80", {"w:\xEF\xBF\xBD"}},
      {"\xFF" "a", {"w:\xEF\xBF\xBD" "a"}},
      {"a\xC3", {"w:a\x03"}},         // a lead byte at the end keeps its own bits
      {"\xE2\x82", {"w:\xC2\x82"}},   // 0010 + 000010 = U+0082
      {"\xC0\x80z", {}},              // an overlong NUL ends the text
      {std::string("a-\0b", 4), {"w:a-"}},  // the end of the text is no letter after a hyphen
      {"a?\xC0\x80" "b", {"w:a?"}},         // nor a byte after a question mark
      {"\xED\xA0\x80", {"w:"}},       // a surrogate is left out, the piece stays
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieces(c.text), c.expected) << c.text;
    EXPECT_EQ(pieces(c.text, false), c.expected) << c.text;
  }
}

// ASCII texts cut as slices of themselves give the decoded walk's pieces:
// every text of up to five bytes over letters, digits, both word breakers,
// white space and other visible and invisible bytes.
TEST(TextPieces, AsciiSlicesGiveTheDecodedPieces) {
  const std::string alphabet = "aZ1-? \t\v!";
  std::size_t compared = 0;
  std::string text;
  const auto all = [&](auto& self, std::size_t length) -> void {
    if (text.size() == length) {
      ASSERT_EQ(pieces(text), pieces(text, false)) << text;
      ++compared;
      return;
    }
    for (char c : alphabet) {
      text.push_back(c);
      self(self, length);
      text.pop_back();
    }
  };
  for (std::size_t length = 0; length <= 5; ++length) all(all, length);
  EXPECT_EQ(compared, 66430u);
  // A byte past ASCII or a NUL anywhere sends the whole text the decoded way.
  EXPECT_EQ(pieces("ab-\xC3\xA9 c"), (std::vector<std::string>{"w:ab-", "w:\xC3\xA9", "s: ", "w:c"}));
  EXPECT_EQ(pieces(std::string("ab cd\0ef", 9)), (std::vector<std::string>{"w:ab", "s: ", "w:cd"}));
}

}  // namespace
}  // namespace folia
