// The pattern grammar in both modes: terms, assertions, quantifiers, groups,
// modifiers and references.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_regular_expression/tests/check_support.h"

namespace kelvo::azu::regexp {
namespace {

using testing::check_table;
using testing::verdict;

TEST(RegexpGrammar, UnicodeModeIsStrict) {
  // An escape that is not allowed ends the parse just after its backslash, so `\a` reports 1..1.
  // Inside a group the same stop appears as a missing `)`, so `(\a)` is an unterminated group at
  // 0..2. The label of a lone quantifier includes its lazy mark: `+?` gives 2..4.
  check_table({
      {"*a", "u", "Lone quantifier found, expected with `Atom` | 0..1"},
      {"{2}", "u", "Lone quantifier found, expected with `Atom` | 0..3"},
      {"(?=a)*", "u", "Lone quantifier found, expected with `Atom` | 5..6"},
      {"a|+?", "u", "Lone quantifier found, expected with `Atom` | 2..4"},
      {"a{,5}", "u", "Could not parse the entire pattern | 1..1"},
      {"]", "u", "Could not parse the entire pattern | 0..0"},
      {"a}", "u", "Could not parse the entire pattern | 1..1"},
      {"\\a", "u", "Could not parse the entire pattern | 1..1"},
      {"(\\a)", "u", "Unterminated capturing group | 0..2"},
      {"a\\", "u", "Could not parse the entire pattern | 2..2"},
      {"\\-", "u", "Could not parse the entire pattern | 1..1"},
      {"\\b+", "u", "Lone quantifier found, expected with `Atom` | 2..3"},
      {"\\/\\^\\$\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|\\\\", "u", "ok"},
      {"a|", "u", "ok"},
  });
}

TEST(RegexpGrammar, AnnexBIsLenient) {
  // Lookaheads take a quantifier here, lookbehinds and boundaries do not. Loose braces are plain
  // characters unless they form a complete quantifier, so `{` and `a{,5}` pass while `{1}` is
  // refused. The message speaks of a braced quantifier for `*` and `+` as well.
  check_table({
      {"(?=a)*", std::nullopt, "ok"},
      {"(?!a){2}", std::nullopt, "ok"},
      {"(?<=a)*", std::nullopt, "Invalid braced quantifier | 6..7"},
      {"(?<!a){1}", std::nullopt, "Invalid braced quantifier | 6..9"},
      {"\\b+", std::nullopt, "Invalid braced quantifier | 2..3"},
      {"^*", std::nullopt, "Invalid braced quantifier | 1..2"},
      {"a**", std::nullopt, "Invalid braced quantifier | 2..3"},
      {"{1}", std::nullopt, "Invalid braced quantifier | 0..3"},
      {"]", std::nullopt, "ok"},
      {"}", std::nullopt, "ok"},
      {"{", std::nullopt, "ok"},
      {"a{,5}", std::nullopt, "ok"},
      {"x{2,", std::nullopt, "ok"},
      {"\\c", std::nullopt, "ok"},
      {"\\c1", std::nullopt, "ok"},
      {"\\", std::nullopt, "Invalid extended atom escape | 0..1"},
      {"a)", std::nullopt, "Could not parse the entire pattern | 1..1"},
  });
  // `\c` before a non-letter is the backslash itself, then `c`.
  PatternTree t = testing::tree("\\c1");
  const auto& terms = t.root().body->alternatives[0].terms;
  // The backslash has a span of one byte and reading resumes at `c`, so `\c1` makes three terms
  // and not one escape.
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].as<CharacterNode>().value, u'\\');
  EXPECT_EQ(terms[0].span(), (Span{0, 1}));
  EXPECT_EQ(terms[1].as<CharacterNode>().value, u'c');
}

TEST(RegexpGrammar, QuantifierBounds) {
  // The bounds are the same in both modes, so one table runs with each flags text.
  for (const char* flags : {"", "u"}) {
    // Two limits apply in turn. The digit reader takes up to 2^64 - 1, so 18446744073709551615 is
    // read and then fails the quantifier bound with the whole braces labelled; one more overflows
    // the reader, whose label 2..21 covers the 19 digits before the last. The quantifier bound
    // itself allows 9007199254740991, which is 2^53 - 1. Decimal references use the same reader.
    check_table({
        {"a{2,1}", flags, "Numbers out of order in braced quantifier | 1..6"},
        {"a{9007199254740991}", flags, "ok"},
        {"a{9007199254740992}", flags, "Number is too large in braced quantifier | 1..19"},
        {"a{1,9007199254740992}", flags, "Number is too large in braced quantifier | 1..21"},
        // Out of order comes before too large.
        {"a{9007199254740993,9007199254740992}", flags, "Numbers out of order in braced quantifier | 1..36"},
        {"a{18446744073709551615}", flags, "Number is too large in braced quantifier | 1..23"},
        {"a{18446744073709551616}", flags, "Number is too large in decimal digits | 2..21"},
        {"\\18446744073709551616", flags, "Number is too large in decimal digits | 1..20"},
    });
  }
  EXPECT_EQ(verdict("a{2,1}", "u"),
            "Invalid regular expression: Numbers out of order in braced quantifier | 1..6 | In `{n,m}`, the minimum `n` "
            "must be less than or equal to the maximum `m`");
}

TEST(RegexpGrammar, QuantifierTree) {
  // An empty max means that there is no upper bound.
  struct Shape {
    const char* pattern;
    std::uint64_t min;
    std::optional<std::uint64_t> max;
    bool greedy;
  };
  for (const Shape& s : {Shape{"a??", 0, 1, false}, Shape{"a*?", 0, std::nullopt, false}, Shape{"a{2}?", 2, 2, false},
                         Shape{"a?", 0, 1, true}, Shape{"a+", 1, std::nullopt, true}, Shape{"a{3,}", 3, std::nullopt, true},
                         Shape{"a{3,5}", 3, 5, true}}) {
    PatternTree t = testing::tree(s.pattern);
    const TermNode& term = t.root().body->alternatives[0].terms[0];
    ASSERT_EQ(term.kind(), TermKind::quantifier) << s.pattern;
    const QuantifierNode& q = term.as<QuantifierNode>();
    EXPECT_EQ(q.min, s.min) << s.pattern;
    EXPECT_EQ(q.max, s.max) << s.pattern;
    EXPECT_EQ(q.greedy, s.greedy) << s.pattern;
    // The quantifier's span covers its body, the bounds and the lazy mark, here the whole pattern.
    EXPECT_EQ(q.span, (Span{0, uint32_t(std::string_view(s.pattern).size())})) << s.pattern;
  }
  // Outside unicode mode an astral character is two terms and a quantifier
  // takes the second; in unicode mode it is one.
  PatternTree legacy = testing::tree("\xF0\x9F\x98\x80+");
  const auto& terms = legacy.root().body->alternatives[0].terms;
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0].as<CharacterNode>().value, 0xD83Du);
  EXPECT_EQ(terms[1].kind(), TermKind::quantifier);
  // The quantifier holds just the trailing half, DE00, so `+` repeats that code unit and not the
  // whole character.
  EXPECT_EQ(terms[1].as<QuantifierNode>().body.as<CharacterNode>().value, 0xDE00u);
  PatternTree unicode = testing::tree("\xF0\x9F\x98\x80+", "u");
  // The same bytes give one term here, because the character is read as a single code point and
  // the quantifier wraps it.
  ASSERT_EQ(unicode.root().body->alternatives[0].terms.size(), 1u);
  // `a|` is two alternatives, the second empty.
  PatternTree alternatives = testing::tree("a|");
  ASSERT_EQ(alternatives.root().body->alternatives.size(), 2u);
  EXPECT_TRUE(alternatives.root().body->alternatives[1].terms.empty());
  // An empty alternative still has a position: a zero-length span just after the `|`.
  EXPECT_EQ(alternatives.root().body->alternatives[1].span, (Span{2, 2}));
}

TEST(RegexpGrammar, BackReferences) {
  // With `u` a reference must not exceed the number of capturing groups in the whole pattern, so
  // `\1(a)` is accepted before its group has been opened. `\0` is allowed with `u` as long as no
  // digit follows; `\00` stops the parse after the backslash.
  check_table({
      {"(a)\\1", "u", "ok"},
      {"(a)\\2", "u", "Invalid indexed reference | 3..5"},
      {"(a)(b)(c)\\9", "u", "Invalid indexed reference | 9..11"},
      {"(a)\\2", std::nullopt, "ok"},
      {"\\8", std::nullopt, "ok"},
      {"\\1(a)", "u", "ok"},
      {"\\0", "u", "ok"},
      {"\\00", "u", "Could not parse the entire pattern | 1..1"},
      {"(a)\\01", "u", "Could not parse the entire pattern | 4..4"},
      {"(a)\\01", std::nullopt, "ok"},
  });
  // The help text depends on the number of groups, with separate wording for none, one and
  // several; this and the next two checks cover the three cases.
  EXPECT_EQ(verdict("\\1", "u"), "Invalid regular expression: Invalid indexed reference | 0..2 | There are no capturing "
                                 "groups defined in this pattern");
  EXPECT_EQ(verdict("(a)\\2", "u"),
            "Invalid regular expression: Invalid indexed reference | 3..5 | This pattern only has 1 capturing group");
  EXPECT_EQ(verdict("(a)(b)(c)\\9", "u"),
            "Invalid regular expression: Invalid indexed reference | 9..11 | This pattern only has 3 capturing groups");
  // `\01` is never a reference.
  PatternTree zero = testing::tree("(a)\\01");
  // The leading zero makes it a two-digit octal escape even though group 1 exists.
  EXPECT_EQ(zero.root().body->alternatives[0].terms[1].as<CharacterNode>().form, CharacterForm::octal_2);
  // Without u a reference above the count is a legacy escape.
  PatternTree t = testing::tree("(a)\\2");
  const TermNode& octal = t.root().body->alternatives[0].terms[1];
  // The kind is asserted first because the next lines read the term as a character. With one
  // group, `\2` is the octal escape for value 2.
  ASSERT_EQ(octal.kind(), TermKind::character);
  EXPECT_EQ(octal.as<CharacterNode>().value, 2u);
  EXPECT_EQ(octal.as<CharacterNode>().form, CharacterForm::octal_1);
}

TEST(RegexpGrammar, NamedReferences) {
  // Without `u`, `\k` is an ordinary escape until the pattern has a named group; from then on the
  // strict rules hold. So `\k` and `\k<x>` pass alone, while `(?<a>.)\k` needs a name and
  // `(?<a>.)\k<a` needs its `>`, with the label starting at `<`.
  check_table({
      {"\\k<x>", "u", "Invalid named reference | 0..5"},
      {"(?<b>x)(?<a>y)\\k<c>", std::nullopt, "Invalid named reference | 14..19"},
      {"\\kx", "u", "Group specifier is empty | 0..2"},
      {"\\k<x>", std::nullopt, "ok"},
      {"\\k", std::nullopt, "ok"},
      {"(?<a>.)\\k", std::nullopt, "Group specifier is empty | 7..9"},
      {"(?<a>.)\\k<a>", std::nullopt, "ok"},
      {"(?<a>.)\\k<a", std::nullopt, "Unterminated capturing group name | 9..11"},
  });
  EXPECT_EQ(verdict("\\k<x>", "u"), "Invalid regular expression: Invalid named reference | 0..5 | There are no named "
                                    "capturing groups defined in this pattern");
  // The names are listed in the order in which their groups appear, not sorted.
  EXPECT_EQ(verdict("(?<b>x)(?<a>y)\\k<c>"),
            "Invalid regular expression: Invalid named reference | 14..19 | Valid group names are: b, a");
}

TEST(RegexpGrammar, GroupsAndModifiers) {
  // At least one side of the dash must hold a letter: `(?i-:a)` passes and `(?-:a)` does not. A
  // letter repeated on one side is a duplicate, a letter on both sides is invalid, and the
  // duplicate is reported first, as `(?ii-i:a)` shows. The label for unknown modifiers covers what
  // was read before the stop: nothing for `(?x:a)`, and `i-m` at 2..5 for the second dash. An
  // unclosed group is labelled from its opening to the end of the pattern.
  check_table({
      {"(?i:a)", std::nullopt, "ok"},
      {"(?-i:a)", std::nullopt, "ok"},
      {"(?i-:a)", std::nullopt, "ok"},
      {"(?ims-:a)", "v", "ok"},
      {"(?-:a)", std::nullopt, "Empty modifiers | 2..3"},
      {"(?i-i:a)", std::nullopt, "Invalid modifiers | 2..5"},
      {"(?ii:a)", std::nullopt, "Duplicated modifier | 2..4"},
      {"(?-mm:a)", std::nullopt, "Duplicated modifier | 2..5"},
      {"(?ii-i:a)", std::nullopt, "Duplicated modifier | 2..6"},
      {"(?x:a)", std::nullopt, "Unknown modifiers | 2..2"},
      {"(?i-m-s:a)", std::nullopt, "Unknown modifiers | 2..5"},
      {"(?i", std::nullopt, "Unknown modifiers | 2..3"},
      {"(?", "u", "Unknown modifiers | 2..2"},
      {"(?=a", std::nullopt, "Unterminated lookaround assertion | 0..4"},
      {"(?<!a", "u", "Unterminated lookaround assertion | 0..5"},
      {"(a", std::nullopt, "Unterminated capturing group | 0..2"},
      {"(?:a|b", std::nullopt, "Unterminated ignore group | 0..6"},
      {"(?i:a", std::nullopt, "Unterminated ignore group | 0..5"},
      {"(?<a>b", std::nullopt, "Unterminated capturing group | 0..6"},
      {"(?<1>x)", std::nullopt, "Unterminated capturing group name | 2..3"},
  });
  PatternTree t = testing::tree("(?im-s:a)");
  const IgnoreGroupNode& g = t.root().body->alternatives[0].terms[0].as<IgnoreGroupNode>();
  // Plain `(?:` groups may have no modifiers at all, so their presence is asserted before they are
  // read.
  ASSERT_TRUE(g.modifiers.has_value());
  // Both sides are bit masks, so the order in which the letters were written is not kept.
  EXPECT_EQ(g.modifiers->enabling, kModifierI | kModifierM);
  EXPECT_EQ(g.modifiers->disabling, kModifierS);
  // The span covers `im-s`, without the `?` before it or the `:` after it.
  EXPECT_EQ(g.modifiers->span, (Span{2, 6}));
}

}  // namespace
}  // namespace kelvo::azu::regexp
