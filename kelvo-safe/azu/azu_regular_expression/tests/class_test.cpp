// Character classes without the `v` flag (both modes) and class sets with it.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_regular_expression/tests/check_support.h"

namespace kelvo::azu::regexp {
namespace {

using testing::check_table;
using testing::verdict;

// Goes to the first term of the first alternative, so the pattern must start with an unquantified
// class; with a quantifier that term would be a QuantifierNode. The result refers into the tree,
// so the tree has to stay alive while the class is read.
const CharacterClassNode& first_class(const PatternTree& t) {
  return t.root().body->alternatives[0].terms[0].as<CharacterClassNode>();
}

// Reduces a class to its element kinds in source order, so that a whole shape compares as one
// vector. A range counts as one element, not as its two ends.
std::vector<ClassElementKind> kinds(const CharacterClassNode& c) {
  std::vector<ClassElementKind> out;
  for (const ClassElement& e : c.elements) out.push_back(e.kind());
  return out;
}

TEST(RegexpClasses, RangesAndAtoms) {
  // Labels are half-open byte offsets. An out-of-order range is labelled from its dash, so `[z-a]`
  // gives 2..4, while a range with an invalid atom is labelled from its left end, so `[\d-z]`
  // gives 1..5. In the last row the four-byte characters become D83D, DE00, a dash, D83D and DE0F;
  // the dash joins DE00 to D83D, which runs downwards.
  check_table({
      {"[]", std::nullopt, "ok"},
      {"[^]", "v", "ok"},
      {"[z-a]", std::nullopt, "Character class atom range out of order | 2..4"},
      {"[z--]", std::nullopt, "Character class range out of order | 2..4"},
      {"[\\d-z]", "u", "Character class range with invalid atom | 1..5"},
      {"[a-\\w]", "u", "Character class range with invalid atom | 1..5"},
      {"[\\p{L}-z]", "u", "Character class range with invalid atom | 1..8"},
      {"[\\c]", "u", "Invalid class atom | 1..2"},
      {"[\\a]", "u", "Invalid class atom | 1..2"},
      {"[\\1]", "u", "Invalid class atom | 1..2"},
      {"(?<n>.)[\\k]", std::nullopt, "Invalid class atom | 8..9"},
      {"[\\k]", std::nullopt, "ok"},
      {"[\\", std::nullopt, "Invalid class atom | 1..2"},
      {"[a", std::nullopt, "Unterminated character class | 0..2"},
      {"[a", "v", "Unterminated character class | 0..2"},
      {"[\xED\xA0\x80-\xED\xB0\x80]", "u", "ok"},
      {"[\\u{1F600}-\\u{1F64F}]", "u", "ok"},
      {"[\\uD83D\\uDE00-\\uD83D\\uDE4F]", "u", "ok"},
      // Outside unicode mode an astral range is two ranges of code units.
      {"[\xF0\x9F\x98\x80-\xF0\x9F\x98\x8F]", std::nullopt, "Character class atom range out of order | 5..10"},
  });
  // The tables hold the message and its label alone, so the prefix and the help text need a full
  // comparison. Here the second dash is the upper end of the range: `z` is 0x7A and `-` is 0x2D,
  // so the order is wrong.
  EXPECT_EQ(verdict("[z--]"), "Invalid regular expression: Character class range out of order | 2..4 | If you meant to "
                              "use set subtraction `--`, enable the `v` flag");
  using K = ClassElementKind;
  struct Shape {
    const char* pattern;
    const char* flags;
    std::vector<K> elements;
  };
  // Without `u`, a dash that cannot form a range stays a plain character. In `[a-c-e]` the range
  // a-c is complete, so the next dash and `e` stand alone; in `[\d-z]` the left side is a set,
  // which gives three elements instead of an error. `\c` without a usable letter splits into a
  // backslash and `c`, while `\cA` is one character.
  for (const Shape& s : {
           Shape{"[a-z]", "", {K::range}},
           Shape{"[a-]", "", {K::character, K::character}},
           Shape{"[-a]", "", {K::character, K::character}},
           Shape{"[a-c-e]", "", {K::range, K::character, K::character}},
           Shape{"[\\d-z]", "", {K::class_escape, K::character, K::character}},
           Shape{"[\\c]", "", {K::character, K::character}},
           Shape{"[\\c1]", "", {K::character, K::character, K::character}},
           Shape{"[\\cA]", "", {K::character}},
       }) {
    // The tree stays in a local because first_class returns a reference into it.
    PatternTree t = testing::tree(s.pattern, s.flags);
    EXPECT_EQ(kinds(first_class(t)), s.elements) << s.pattern;
  }
  struct Value {
    const char* pattern;
    const char* flags;
    std::uint32_t value;
    CharacterForm form;
  };
  // The form tells apart escapes whose value is the same: `\-` is 0x2D in both modes, but a
  // control_escape with `u` and an identity_escape without it. Inside a class `\b` is the
  // character 0x08, not a word boundary.
  for (const Value& v : {Value{"[\\b]", "", 0x08, CharacterForm::control_escape},
                         Value{"[\\-]", "u", 0x2D, CharacterForm::control_escape},
                         Value{"[\\-]", "", 0x2D, CharacterForm::identity_escape},
                         Value{"[\\cA]", "", 0x01, CharacterForm::control_letter},
                         Value{"[\\c]", "", '\\', CharacterForm::plain_character}}) {
    PatternTree t = testing::tree(v.pattern, v.flags);
    // Element 0 is read as a character without a check of its kind, so a new row must begin with
    // one. For `[\c]` this looks at the backslash and not at the `c` after it.
    const CharacterNode& c = first_class(t).elements[0].as<CharacterNode>();
    EXPECT_EQ(c.value, v.value) << v.pattern;
    EXPECT_EQ(c.form, v.form) << v.pattern;
  }
}

TEST(RegexpClasses, ClassSetsWithStrings) {
  // Negation is refused when the contents may match a string that is not exactly one character. An
  // intersection may do so if all its operands may, so `&&\p{ASCII}` clears the doubt, while in a
  // subtraction the right side does not clear it. `\q{a|b}` holds single characters and passes; an
  // empty alternative, as in `\q{a|}`, counts as a string.
  check_table({
      {"[\\p{RGI_Emoji}]", "v", "ok"},
      {"[^\\p{RGI_Emoji}]", "v", "Invalid character class with strings unicode property | 0..16"},
      {"[^[\\p{RGI_Emoji}]]", "v", "Invalid character class with strings unicode property | 0..18"},
      {"[[^\\p{RGI_Emoji}]]", "v", "Invalid class operands inside of character class contents | 1..17"},
      {"[^\\p{RGI_Emoji}--\\p{RGI_Emoji_Flag_Sequence}]", "v",
       "Invalid character class with strings unicode property | 0..45"},
      {"[^\\p{RGI_Emoji}&&\\p{ASCII}]", "v", "ok"},
      {"[^\\p{RGI_Emoji}&&\\q{ab}]", "v", "Invalid character class with strings unicode property | 0..24"},
      {"[^\\q{a|b}]", "v", "ok"},
      {"[^\\q{}]", "v", "Invalid character class with strings unicode property | 0..7"},
      {"[^\\q{a|}]", "v", "Invalid character class with strings unicode property | 0..9"},
      {"[^\\P{Lu}]", "v", "ok"},
      {"[\\p{RGI_Emoji}]", "u", "Invalid unicode property `RGI_Emoji` | 4..13"},
  });
  EXPECT_EQ(verdict("[^\\q{}]", "v"), "Invalid regular expression: Invalid character class with strings unicode property "
                                      "| 0..7 | Properties that match string related unicode properties require the `v` "
                                      "flag");
  PatternTree t = testing::tree("[\\q{abc|d}]", "v");
  const CharacterClassNode& c = first_class(t);
  EXPECT_TRUE(c.may_contain_strings);
  const ClassStringDisjunctionNode& q = c.elements[0].as<ClassStringDisjunctionNode>();
  ASSERT_EQ(q.strings.size(), 2u);
  // The flag is kept per alternative: `abc` has three characters and sets it, `d` has one and does
  // not. One such alternative is enough to set it on the whole class.
  EXPECT_TRUE(q.strings[0].may_contain_strings);
  EXPECT_FALSE(q.strings[1].may_contain_strings);
  EXPECT_EQ(q.strings[0].characters.size(), 3u);
  // The span runs from the backslash to just past the closing brace, without the class brackets at
  // 0 and 10.
  EXPECT_EQ(q.span, (Span{1, 10}));
  // The tree is a temporary here, which works because the flag is read before the full expression
  // ends.
  EXPECT_FALSE(first_class(testing::tree("[^\\q{a|b}]", "v")).may_contain_strings);
}

TEST(RegexpClasses, ClassSetOperators) {
  // One class level takes one kind of operator: after `a&&b` a `--` is refused where it starts, at
  // 5..5. An empty label such as 4..4 marks the place where an operand was expected. A bare range
  // is no operand, so `[a-z&&b]` ends after the range and reports 0..4, while the nested
  // `[[a-z]&&[aeiou]]` is accepted. A doubled `!!` stops the contents, a single `!` does not.
  check_table({
      {"[a&&&b]", "v", "Unexpected `&` inside of class intersection | 4..5"},
      {"[a&&b--c]", "v", "Unexpected character inside of class intersection | 5..5"},
      {"[a--b&&c]", "v", "Unexpected character inside of class subtraction | 5..5"},
      {"[a--]", "v", "Unexpected character inside of class subtraction | 4..4"},
      {"[a---b]", "v", "Unexpected character inside of class subtraction | 4..4"},
      {"[a&&]", "v", "Unexpected character inside of class intersection | 4..4"},
      {"[a&&b", "v", "Unexpected character inside of class intersection | 5..5"},
      {"[a-z&&b]", "v", "Unterminated character class | 0..4"},
      {"[(]", "v", "Expected nonempty class set expression | 1..1"},
      {"[-a]", "v", "Expected nonempty class set expression | 1..1"},
      {"[&&a]", "v", "Expected nonempty class set expression | 1..1"},
      {"[\\q]", "v", "Expected nonempty class set expression | 1..1"},
      {"[z-a]", "v", "Character class set range out of order | 1..4"},
      {"[\\q{a]", "v", "Unterminated class string disjunction | 1..5"},
      {"[a!!b]", "v", "Unterminated character class | 0..2"},
      {"[[a]", "v", "Unterminated character class | 0..4"},
      {"[[a", "v", "Unterminated nested class | 1..3"},
      {"[\\!]", "v", "ok"},
      {"[\\&]", "v", "ok"},
      {"[\\-\\b]", "v", "ok"},
      {"[a!b]", "v", "ok"},
      {"[\\w--\\d]", "v", "ok"},
      {"[[a-z]&&[aeiou]]", "v", "ok"},
      {"[a-z\\q{ab}\\p{L}[b]]", "v", "ok"},
      {"[]]", "v", "Could not parse the entire pattern | 2..2"},
  });
  PatternTree sub = testing::tree("[\\w--\\d--_]", "v");
  EXPECT_EQ(first_class(sub).kind, ClassContentsKind::subtraction);
  // A chain of the same operator stays flat: `\w`, `\d` and `_` are three elements of one class,
  // not a subtraction inside another.
  EXPECT_EQ(first_class(sub).elements.size(), 3u);
  PatternTree inter = testing::tree("[a&&[b]]", "v");
  EXPECT_EQ(first_class(inter).kind, ClassContentsKind::intersection);
  // A bracketed operand keeps its own node even when it holds a single character.
  EXPECT_EQ(first_class(inter).elements[1].kind(), ClassElementKind::nested_class);
}

}  // namespace
}  // namespace kelvo::azu::regexp
