// The entry: flags, the reader, the group pre-scan with its duplicate names,
// the unparsed rest, base offsets, WTF-8 patterns and the nesting limit.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/azu/azu_regular_expression/parser/reader/string_literal_parser/parser_impl.h"
#include "kelvo-safe/azu/azu_regular_expression/tests/check_support.h"

namespace kelvo::azu::regexp {
namespace {

using testing::check_table;
using testing::located;
using testing::verdict;

TEST(RegexpEntry, FlagsAreCheckedInOrderWithTheRepeatFirst) {
  check_table({
      {"x", "gg", "Duplicated flag: `g` found | 1..2"},
      {"x", "gx", "Unknown flag: `x` found | 1..2"},
      {"x", "uv", "Invalid unicode flags combination `u` and `v` | 1..2"},
      {"x", "vu", "Invalid unicode flags combination `u` and `v` | 1..2"},
      {"x", "uu", "Duplicated flag: `u` found | 1..2"},
      {"x", "g\xC3\xA9", "Unknown flag: `\xC3\xA9` found | 1..3"},
      {"x", "G", "Unknown flag: `G` found | 0..1"},
      {"x", "dgimsuy", "ok"},
      {"x", "dgimsvy", "ok"},
      {"x", "", "ok"},
      {"x", std::nullopt, "ok"},
  });
  // The flags text is checked before the pattern, and both modes stay off
  // without a flags text: `\p` is an identity escape then.
  check_table({{"(", "x", "Unknown flag: `x` found | 0..1"}, {"\\p", std::nullopt, "ok"}, {"\\p", "", "ok"}});
  EXPECT_EQ(verdict("x", "gx"),
            "Invalid regular expression: Unknown flag: `x` found | 1..2 | Valid flags are: d, g, i, m, s, u, v, y");
}

TEST(RegexpEntry, EmptyPatternIsAnEmptyNonCapturingGroup) {
  PatternTree t = testing::tree("");
  EXPECT_EQ(t.root().span, (Span{0, 4}));
  ASSERT_EQ(t.root().body->alternatives.size(), 1u);
  const auto& terms = t.root().body->alternatives[0].terms;
  ASSERT_EQ(terms.size(), 1u);
  ASSERT_EQ(terms[0].kind(), TermKind::ignore_group);
  const IgnoreGroupNode& g = terms[0].as<IgnoreGroupNode>();
  EXPECT_FALSE(g.modifiers.has_value());
  EXPECT_EQ(g.body->alternatives.size(), 1u);
  EXPECT_TRUE(g.body->alternatives[0].terms.empty());
}

TEST(RegexpEntry, UnparsedRestAndBaseOffsets) {
  EXPECT_EQ(verdict("a)"),
            "Invalid regular expression: Could not parse the entire pattern | 1..1 | Check for unbalanced brackets or "
            "invalid escape sequences");
  // Every label moves by the base offset of its text.
  EXPECT_EQ(located("a)", std::nullopt, 10), "Could not parse the entire pattern | 11..11");
  EXPECT_EQ(located("abc(", std::nullopt, 10), "Unterminated capturing group | 13..14");
  EXPECT_EQ(located("a", "gg", 10, 20), "Duplicated flag: `g` found | 21..22");
  EXPECT_EQ(located("(?<a>x)(?<a>y)", std::nullopt, 10), "Duplicated capturing group names | 13..14 20..21");
  auto tree = regexp_literal_parse_pattern({"ab", std::nullopt, 10, 0});
  EXPECT_EQ(std::get<PatternTree>(tree).root().span, (Span{10, 12}));
}

TEST(RegexpEntry, ReaderItemsPerModeAndWtf8) {
  // U+1F600 is two code units outside unicode mode, both with its offsets.
  PatternReader legacy = regexp_read_code_points("a\xF0\x9F\x98\x80", false);
  ASSERT_EQ(legacy.items().size(), 3u);
  EXPECT_EQ(legacy.items()[1].value, 0xD83Du);
  EXPECT_EQ(legacy.items()[2].value, 0xDE00u);
  EXPECT_EQ(legacy.items()[1].start, 1u);
  EXPECT_EQ(legacy.items()[2].start, 1u);
  EXPECT_EQ(legacy.items()[2].end, 5u);
  PatternReader unicode = regexp_read_code_points("a\xF0\x9F\x98\x80", true);
  ASSERT_EQ(unicode.items().size(), 2u);
  EXPECT_EQ(unicode.items()[1].value, 0x1F600u);
  // A surrogate's three-byte form is one item holding the surrogate; a
  // malformed byte is U+FFFD.
  PatternReader lone = regexp_read_code_points("\xED\xA0\x80" "b\xFF", true);
  ASSERT_EQ(lone.items().size(), 3u);
  EXPECT_EQ(lone.items()[0].value, 0xD800u);
  EXPECT_EQ(lone.items()[0].end, 3u);
  EXPECT_EQ(lone.items()[2].value, 0xFFFDu);
}

TEST(RegexpEntry, LoneSurrogatesArePatternCharacters) {
  // What new RegExp("\uD800") and new RegExp("a\uDC00") hand over.
  for (std::optional<std::string_view> flags : {std::optional<std::string_view>(), std::optional<std::string_view>("u"),
                                                std::optional<std::string_view>("v")}) {
    for (const char* pattern : {"\xED\xA0\x80", "a\xED\xB0\x80", "[\xED\xA0\x80-\xED\xAF\xBF]", "\xED\xA0\x80+",
                                "[\xED\xB0\x80]"}) {
      EXPECT_EQ(verdict(pattern, flags), "ok") << flags.value_or("-");
    }
  }
  PatternTree t = testing::tree("\xED\xA0\x80", "u");
  const TermNode& term = t.root().body->alternatives[0].terms[0];
  ASSERT_EQ(term.kind(), TermKind::character);
  EXPECT_EQ(term.as<CharacterNode>().value, 0xD800u);
}

TEST(RegexpEntry, GroupPrescanAndDuplicateNames) {
  check_table({
      {"(?<a>x)|(?<a>y)", std::nullopt, "ok"},
      {"(?:(?<a>x)|(?<a>y))", std::nullopt, "ok"},
      {"(?<a>x)(?<a>y)", std::nullopt, "Duplicated capturing group names | 3..4 10..11"},
      {"((?<a>x)|y)(?<a>z)", std::nullopt, "Duplicated capturing group names | 4..5 14..15"},
      {"(?<a>x)(?<b>y)(?<a>z)", std::nullopt, "Duplicated capturing group names | 3..4 17..18"},
      // A later group whose path is a prefix of an earlier one's.
      {"(?:(?<a>x)|y)(?<a>z)", std::nullopt, "Duplicated capturing group names | 6..7 16..17"},
      // Paths alone decide; the engine refuses this one itself.
      {"(a|(?<n>x))(?<n>y)", std::nullopt, "ok"},
      {"(?<a>x)|(?<a>y)|(?<a>z)", std::nullopt, "ok"},
      {"(?<a>x)|(?<b>y)(?<a>z)(?<b>w)", std::nullopt, "Duplicated capturing group names | 11..12 25..26"},
      // Later groups are known to references before them.
      {"\\k<a>(?<a>x)", std::nullopt, "ok"},
      {"\\2(a)(b)", "u", "ok"},
      {"\\2(a)(?:b)", "u", "Invalid indexed reference | 0..2"},
      // Only ( and (?<name> count.
      {"(?:a)(?=b)(?<!c)(?i:d)(e)\\1", "u", "ok"},
      {"(?:a)(?=b)(?<!c)(?i:d)(e)\\2", "u", "Invalid indexed reference | 25..27"},
      // Nothing inside a class or after a backslash counts.
      {"[(](a)\\(\\2", "u", "Invalid indexed reference | 8..10"},
  });
}

TEST(RegexpEntry, GroupNamesCompareByTheirCodePoints) {
  check_table({
      {"(?<\\u0061>x)\\k<a>", std::nullopt, "ok"},
      {"(?<a>x)\\k<\\u{61}>", "u", "ok"},
      {"(?<a>x)(?<\\u0061>y)", std::nullopt, "Duplicated capturing group names | 3..4 10..16"},
      {"(?<\\ud835\\udc9c>x)(?<\\u{1d49c}>y)", std::nullopt, "Duplicated capturing group names | 3..15 21..30"},
  });
  // The help lists the names as first written, in order of first appearance.
  EXPECT_EQ(verdict("(?<b\\u0061>x)|(?<a>y)|(?<ba>z)\\k<c>", "u"),
            "Invalid regular expression: Invalid named reference | 30..35 | Valid group names are: b\\u0061, a");
}

TEST(RegexpEntry, NestingDeeperThan256IsRefusedBeforeParsing) {
  std::string ok = std::string(256, '(') + std::string(256, ')');
  EXPECT_EQ(verdict(ok), "ok");
  std::string deep = std::string(257, '(') + std::string(257, ')');
  EXPECT_EQ(verdict(deep, std::nullopt, 5),
            "Invalid regular expression: regular expression is nested too deeply | 5..5 | Reduce the nesting of groups "
            "and classes to at most 256 levels");
  std::string classes = std::string(300, '[') + std::string(300, ']');
  EXPECT_EQ(located(classes, "v"), "regular expression is nested too deeply | 0..0");
}

}  // namespace
}  // namespace kelvo::azu::regexp
