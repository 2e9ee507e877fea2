/*
 * Checks how InputReader turns bytes into code points, positions and errors, and how matching,
 * skipping and rewinding move it. The read_all helper drains a reader into parallel vectors for
 * the decoding and position tests; the matching test steps one by hand, because the state left by
 * one call is the start of the next. The final test covers the record limit of the error list on
 * its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/tansy/input.h"

namespace {

using namespace folia::tansy;

struct Read {
  std::vector<std::int32_t> chars;
  std::vector<SourcePosition> positions;
  std::vector<HtmlParseError> errors;
};

Read read_all(const std::string& s) {
  HtmlErrorList errors;
  InputReader r;
  input_init(r, s.data(), s.size(), &errors);
  Read out;
  // The end of input is a negative current, so a NUL, which is 0, does not stop the loop. The
  // position is taken before input_next, so positions[i] belongs to chars[i].
  while (r.current >= 0) {
    out.chars.push_back(r.current);
    out.positions.push_back(r.position);
    input_next(r);
  }
  out.errors = errors.records;
  return out;
}

TEST(InputReader, LineBreaksFoldAndPositionsCount) {
  Read a = read_all("a\r\nb");
  EXPECT_EQ(a.chars, (std::vector<std::int32_t>{'a', '\n', 'b'}));
  // Line, column, byte offset: CR LF is one character but two bytes, so 'b' is at offset 3 here
  // and at 2 after a lone CR.
  EXPECT_EQ(a.positions[2], (SourcePosition{2, 1, 3}));
  Read cr = read_all("a\rb");
  EXPECT_EQ(cr.chars, (std::vector<std::int32_t>{'a', '\n', 'b'}));
  EXPECT_EQ(cr.positions[2], (SourcePosition{2, 1, 2}));
  Read tab = read_all("\tx");
  // A tab moves the column to the next multiple of 8: from 1 to 8 here, and from 8 to 16 below.
  EXPECT_EQ(tab.positions[1].column, 8u);
  Read tab8 = read_all("1234567\tx");
  EXPECT_EQ(tab8.positions[8].column, 16u);
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<std::int32_t> chars;
  std::vector<std::uint32_t> error_kinds;
};

TEST(InputReader, DecodesAndReplaces) {
  // A cut-off sequence gives one U+FFFD, while a surrogate, an overlong form or a value above
  // U+10FFFF gives one for each byte. Kind 1 marks a sequence cut off by the end of the input. The
  // literal before "A" is split because A would otherwise be read as a further hex digit of the
  // escape.
  const std::vector<DecodeCase> cases = {
      {"truncated 3-byte then letter", "\xE2\x82" "A", {0xFFFD, 'A'}, {0}},
      {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, {0, 0, 0}},
      {"trailing lead byte", "x\xC2", {'x', 0xFFFD}, {1}},
      {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}, {0, 0}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, {0, 0, 0, 0}},
      {"control", "\x01", {0xFFFD}, {0}},
      {"NUL passes", std::string("\0", 1), {0}, {}},
      {"C1 control", "\xC2\x80", {0xFFFD}, {0}},
      {"U+FFFE", "\xEF\xBF\xBE", {0xFFFD}, {0}},
      {"U+1FFFF", "\xF0\x9F\xBF\xBF", {0xFFFD}, {0}},
      {"U+FDD0", "\xEF\xB7\x90", {0xFFFD}, {0}},
      {"U+FDCF kept", "\xEF\xB7\x8F", {0xFDCF}, {}},
      {"U+FDF0 kept", "\xEF\xB7\xB0", {0xFDF0}, {}},
      {"four-byte", "\xF0\x9F\x98\x80", {0x1F600}, {}},
  };
  for (const auto& c : cases) {
    Read r = read_all(c.bytes);
    EXPECT_EQ(r.chars, c.chars) << c.name;
    std::vector<std::uint32_t> kinds;
    for (const auto& e : r.errors) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.error_kinds) << c.name;
  }
  // The detail holds the raw bytes of the bad sequence, first byte most significant.
  Read bad = read_all("\xC3\x28");
  // Stops the test before errors[0] is read from an empty list. Only C3 is in the detail, as 28
  // does not continue it; the cut sequence below gives (0xE2 << 8) | 0x82 = 0xE282.
  ASSERT_FALSE(bad.errors.empty());
  EXPECT_EQ(std::get<CodePointDetail>(bad.errors[0].detail).code_point, 0xC3u);
  Read cut = read_all("\xE2\x82");
  EXPECT_EQ(std::get<CodePointDetail>(cut.errors[0].detail).code_point, 0xE282u);
}

TEST(InputReader, MatchSkipAndRewind) {
  std::string s = "DocType!";
  InputReader r;
  input_init(r, s.data(), s.size(), nullptr);
  EXPECT_FALSE(input_match(r, "DOCTYPE!!", 9, false));  // too few bytes left
  // With the last argument true the case must agree, and "DocType" differs. A failed match leaves
  // the reader where it was.
  EXPECT_FALSE(input_match(r, "DOCTYPE", 7, true));
  EXPECT_EQ(r.offset, 0u);
  input_set_mark(r);
  // A successful match consumes its seven characters, so the reader stands on '!' until the rewind
  // returns it to the mark at 'D'.
  EXPECT_TRUE(input_match(r, "DOCTYPE", 7, false));
  EXPECT_EQ(r.current, '!');
  EXPECT_EQ(r.position.column, 8u);
  input_rewind(r);
  EXPECT_EQ(r.current, 'D');
  input_skip(r, 100);  // more than remains: nothing
  EXPECT_EQ(r.offset, 0u);
  input_skip(r, 3);
  EXPECT_EQ(r.current, 'T');
  std::string tail = "DOCTYP";
  input_init(r, tail.data(), tail.size(), nullptr);
  EXPECT_FALSE(input_match(r, "DOCTYPE", 7, false));
}

TEST(ParseErrors, LimitKeepsTheFirstRecords) {
  HtmlErrorList list;
  list.limit = 2;
  EXPECT_TRUE(parse_error_append(list, HtmlParseError{}));
  EXPECT_TRUE(parse_error_append(list, HtmlParseError{}));
  // The append that would exceed the limit returns false and stores nothing.
  EXPECT_FALSE(parse_error_append(list, HtmlParseError{}));
  EXPECT_EQ(list.records.size(), 2u);
  HtmlErrorList unlimited;
  for (int i = 0; i < 1000; ++i) parse_error_append(unlimited, HtmlParseError{});
  EXPECT_EQ(unlimited.records.size(), 1000u);
}

}  // namespace
