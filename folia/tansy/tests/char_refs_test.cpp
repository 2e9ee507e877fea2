/*
 * Runs single character references through char_ref_consume on a new InputReader and compares the
 * code points, the reader's resting offset and the kinds of the errors recorded. The consume
 * helper does the set-up and flattens the three results into one Outcome, which the table-driven
 * test checks field by field. The named-reference table is checked by its counts and order, and
 * the last test drives the reader by hand so that the ampersand is not at offset 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/tansy/char_refs.h"

namespace {

using namespace folia::tansy;

struct Outcome {
  CharRefResult result;
  std::size_t offset_after;
  std::vector<std::uint32_t> kinds;
};

Outcome consume(const std::string& s, std::int32_t additional = ' ', bool attribute = false) {
  HtmlErrorList errors;
  InputReader r;
  input_init(r, s.data(), s.size(), &errors);
  // Braced initialisation evaluates left to right, so r.offset is read after char_ref_consume has
  // moved the reader.
  Outcome o{char_ref_consume(r, additional, attribute), r.offset, {}};
  for (const auto& e : errors.records) o.kinds.push_back(e.kind);
  return o;
}

TEST(NamedReferenceTable, HoldsTheStandardList) {
  std::size_t count = 0;
  const NamedReference* table = named_references(count);
  std::size_t semicolon = 0, two = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].name.back() == ';') ++semicolon;
    if (table[i].second >= 0) ++two;
    // The strict comparison checks both the sort order and that no name occurs twice.
    if (i > 0) {
      EXPECT_LT(table[i - 1].name, table[i].name);
    }
  }
  EXPECT_EQ(count, 2231u);
  EXPECT_EQ(semicolon, 2125u);
  EXPECT_EQ(count - semicolon, 106u);
  EXPECT_EQ(two, 93u);
}

struct RefCase {
  const char* input;
  std::int32_t first, second;
  std::size_t offset_after;  // where the reader stands afterwards
  std::vector<std::uint32_t> kinds;
  bool attribute = false;
  std::int32_t additional = ' ';
};

// A first of -1 with offset 0 means that no reference was found and the reader is back at the
// ampersand. For "&notit;" the longest known prefix "&not" wins: 0xAC, offset 4, and one error for
// the absent semicolon.
TEST(CharacterReferences, StandardCases) {
  const std::vector<RefCase> cases = {
      {"&amp;", 0x26, -1, 5, {}},
      {"&amp ", 0x26, -1, 4, {6}},
      {"&notin;", 0x2209, -1, 7, {}},
      {"&notit;", 0xAC, -1, 4, {6}},
      {"&NotEqualTilde;", 0x2242, 0x338, 15, {}},
      {"&amp=1", -1, -1, 0, {}, true},
      {"&ampx", -1, -1, 0, {}, true},
      {"&amp;x", 0x26, -1, 5, {}, true},
      {"&amp", 0x26, -1, 4, {6}, true},  // at the end of the input the attribute rule never applies
      {"&#x41;", 'A', -1, 6, {}},
      {"&#65", 'A', -1, 4, {4}},
      {"&#x;", -1, -1, 0, {3}},
      {"&#;", -1, -1, 0, {3}},
      {"&#0;", 0xFFFD, -1, 4, {5}},
      {"&#128;", 0x20AC, -1, 6, {5}},
      {"&#129;", 0x81, -1, 6, {5}},
      {"&#13;", 0x0D, -1, 5, {5}},
      {"&#x110000;", 0xFFFD, -1, 10, {5}},
      {"&#xD800;", 0xFFFD, -1, 8, {5}},
      {"&#99999999999;", 0xFFFD, -1, 14, {5}},
      {"&#1;", 1, -1, 4, {5}},
      {"&#xFFFE;", 0xFFFE, -1, 8, {5}},
      {"&foo;", -1, -1, 0, {7}},
      {"&foo", -1, -1, 0, {}},
      {"&\"", -1, -1, 0, {}, true, '"'},
      {"& x", -1, -1, 0, {}},
      {"&<", -1, -1, 0, {}},
      {"&", -1, -1, 0, {}},
  };
  for (const auto& c : cases) {
    Outcome o = consume(c.input, c.additional, c.attribute);
    EXPECT_EQ(o.result.first, c.first) << c.input;
    EXPECT_EQ(o.result.second, c.second) << c.input;
    EXPECT_EQ(o.offset_after, c.offset_after) << c.input;
    EXPECT_EQ(o.kinds, c.kinds) << c.input;
    // ok says that no error was recorded, not that a reference was found: "&foo" yields -1 and is
    // still ok.
    EXPECT_EQ(o.result.ok, c.kinds.empty()) << c.input;
  }
}

TEST(CharacterReferences, ErrorsCarryTheAmpersandPosition) {
  HtmlErrorList errors;
  std::string s = "ab&amp c";
  InputReader r;
  input_init(r, s.data(), s.size(), &errors);
  // Two steps put the reader on the ampersand at offset 2, column 3. The error must point there,
  // although the semicolon is found absent only at offset 6.
  input_next(r);
  input_next(r);
  char_ref_consume(r, ' ', false);
  ASSERT_EQ(errors.records.size(), 1u);
  EXPECT_EQ(errors.records[0].source_offset, 2u);
  EXPECT_EQ(errors.records[0].position.column, 3u);
  EXPECT_EQ(std::get<SourceSpan>(errors.records[0].detail), (SourceSpan{true, 3, 3}));
}

}  // namespace
