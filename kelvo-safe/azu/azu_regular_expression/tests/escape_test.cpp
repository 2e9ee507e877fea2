// Escapes, group names and property escapes.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_regular_expression/tests/check_support.h"

namespace kelvo::azu::regexp {
namespace {

using testing::check_table;
using testing::verdict;

TEST(RegexpEscapes, GroupNames) {
  check_table({
      {"(?<$>a)", std::nullopt, "ok"},
      {"(?<_x1>a)", std::nullopt, "ok"},
      {"(?<a\xE2\x80\x8C\xE2\x80\x8D>a)", std::nullopt, "ok"},  // ZWNJ and ZWJ continue a name
      {"(?<1a>a)", std::nullopt, "Unterminated capturing group name | 2..3"},
      {"(?<>a)", std::nullopt, "Unterminated capturing group name | 2..3"},
      {"(?<a", "u", "Unterminated capturing group name | 2..4"},
      {"(?<a-b>x)", std::nullopt, "Unterminated capturing group name | 2..4"},
      {"(?<\\u0061b>x)", std::nullopt, "ok"},
      {"(?<a\\u0020>x)", std::nullopt, "Invalid unicode escape sequence | 4..10"},
      {"(?<a\\x41>x)", std::nullopt, "Invalid unicode escape sequence | 4..5"},
      {"(?<a\\u{110000}>x)", "u", "Invalid unicode escape sequence | 5..6"},
      // Braced and paired escapes and astral letters name groups in both modes.
      {"(?<\\u{1D49C}>x)", std::nullopt, "ok"},
      {"(?<\\uD835\\uDC9C>x)", std::nullopt, "ok"},
      {"(?<\xF0\x9D\x92\x9C>x)", std::nullopt, "ok"},
      {"(?<\xF0\x9D\x92\x9C>x)", "u", "ok"},
      {"(?<a\xF0\x9D\x9F\x8E>x)", std::nullopt, "ok"},  // U+1D7CE continues a name
      {"(?<\xF0\x9F\x98\x80>x)", std::nullopt, "Invalid surrogate pair | 3..7"},
      {"(?<a\xF0\x9F\x98\x80>x)", std::nullopt, "Invalid surrogate pair | 4..8"},
      {"(?<\xF0\x9F\x98\x80>x)", "u", "Unterminated capturing group name | 2..3"},
  });
  PatternTree t = testing::tree("(?<\\u0061b>x)");
  // The node keeps the name as written, with the escape undecoded, although names are compared by
  // their code points.
  EXPECT_EQ(t.root().body->alternatives[0].terms[0].as<CapturingGroupNode>().name, "\\u0061b");
}

TEST(RegexpEscapes, UnicodeEscapes) {
  // The digit reader limits the value, not the number of digits: ten digits with leading zeros
  // pass, while 100000000 needs 33 bits and fails at its ninth digit, so the label 3..11 covers
  // the eight before it. 110000 fits the reader but lies above 10FFFF, so it fails later with
  // another message and label.
  check_table({
      {"\\u{110000}", "u", "Invalid unicode escape sequence | 1..2"},
      {"\\u{100000000}", "u", "Number is too large in hex digits | 3..11"},
      {"\\u{0000000041}", "u", "ok"},
      {"\\u{}", "u", "Invalid unicode escape sequence | 1..2"},
      {"\\u12", "u", "Invalid unicode escape sequence | 1..2"},
      {"\\u12", std::nullopt, "ok"},
      {"\\u{41}", std::nullopt, "ok"},
  });
  EXPECT_EQ(verdict("\\u{100000000}", "u"),
            "Invalid regular expression: Number is too large in hex digits | 3..11 | Use a valid code point value (0x0 "
            "to 0x10FFFF)");
  // Without u, `\u{41}` is `u` forty-one times.
  PatternTree braced = testing::tree("\\u{41}");
  const QuantifierNode& q = braced.root().body->alternatives[0].terms[0].as<QuantifierNode>();
  EXPECT_EQ(q.min, 41u);
  EXPECT_EQ(q.body.as<CharacterNode>().form, CharacterForm::identity_escape);
  // The term index is needed because one escape can leave characters behind that become terms of
  // their own.
  struct Value {
    const char* pattern;
    const char* flags;
    std::size_t term;
    std::uint32_t value;
    CharacterForm form;
  };
  // With `u` the two halves join: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; without it the first
  // term is just D83D. A legacy octal escape stops before its value would pass 0xFF: `\377` takes
  // three digits, but `\477` takes `\47`, which is 0x27, and leaves `7` as the next term. A
  // control letter keeps the low five bits, so `J`, 0x4A, gives 0x0A.
  for (const Value& v : {
           Value{"\\uD83D\\uDE00", "u", 0, 0x1F600, CharacterForm::unicode_escape},
           Value{"\\uD83D", "u", 0, 0xD83D, CharacterForm::unicode_escape},
           Value{"\\uD83D\\uDE00", "", 0, 0xD83D, CharacterForm::unicode_escape},
           Value{"\\u{41", "", 0, 'u', CharacterForm::identity_escape},
           Value{"\\u{41", "", 1, '{', CharacterForm::plain_character},
           Value{"\\cJ", "", 0, 0x0A, CharacterForm::control_letter},
           Value{"\\ca", "u", 0, 0x01, CharacterForm::control_letter},
           Value{"\\x4A", "", 0, 0x4A, CharacterForm::hex_escape},
           Value{"\\x4", "", 0, 'x', CharacterForm::identity_escape},
           Value{"\\0", "u", 0, 0, CharacterForm::null_escape},
           Value{"\\08", "", 0, 0, CharacterForm::octal_1},
           Value{"\\08", "", 1, '8', CharacterForm::plain_character},
           Value{"\\377", "", 0, 0xFF, CharacterForm::octal_3},
           Value{"\\477", "", 0, 0x27, CharacterForm::octal_2},
           Value{"\\477", "", 1, '7', CharacterForm::plain_character},
           Value{"\\8", "", 0, '8', CharacterForm::identity_escape},
           Value{"\\t", "u", 0, 0x09, CharacterForm::control_escape},
           Value{"\\/", "u", 0, '/', CharacterForm::identity_escape},
           Value{"\\p", "", 0, 'p', CharacterForm::identity_escape},
       }) {
    PatternTree t = testing::tree(v.pattern, v.flags);
    const auto& terms = t.root().body->alternatives[0].terms;
    // Both assertions end the test on failure, so the index and the kind are certain before the
    // term is read as a character.
    ASSERT_GT(terms.size(), v.term) << v.pattern;
    ASSERT_EQ(terms[v.term].kind(), TermKind::character) << v.pattern;
    EXPECT_EQ(terms[v.term].as<CharacterNode>().value, v.value) << v.pattern;
    EXPECT_EQ(terms[v.term].as<CharacterNode>().form, v.form) << v.pattern;
  }
}

TEST(RegexpEscapes, PropertyEscapes) {
  // Covers long and short property names, a general category with and without its name, and binary
  // properties.
  for (const char* pattern : {"\\p{L}", "\\p{gc=Lu}", "\\p{General_Category=Letter}", "\\p{Script=Greek}",
                              "\\p{scx=Grek}", "\\p{ASCII}", "\\p{C}", "\\p{sc=Latin}", "\\P{Script_Extensions=Latn}",
                              "\\p{Any}", "\\p{Lowercase}"}) {
    EXPECT_EQ(verdict(pattern, "u"), "ok") << pattern;
  }
  // Names are case-sensitive, and a script needs its property name in front. With `=` an unknown
  // value is labelled, so `Foo` in `Script=Foo` gives 10..13. When the pair is incomplete, the
  // outcome is that of the part before `=`: `Script` is no property by itself and gives 3..9,
  // while in `\p{L=}` the `L` is valid, so the missing brace is reported at 0..4.
  check_table({
      {"\\p{l}", "u", "Invalid unicode property name and/or value | 3..4"},
      {"\\p{Greek}", "u", "Invalid unicode property name and/or value | 3..8"},
      {"\\p{Latin}", "u", "Invalid unicode property name and/or value | 3..8"},
      {"\\p{Script=Foo}", "u", "Invalid unicode property name | 10..13"},
      {"\\p{Foo=Latin}", "u", "Invalid unicode property name | 7..12"},
      {"\\p{ASCII=Y}", "u", "Invalid unicode property name | 9..10"},
      {"\\p{sc=}", "u", "Invalid unicode property name and/or value | 3..5"},
      {"\\p{RGI_Emoji}", "u", "Invalid unicode property `RGI_Emoji` | 3..12"},
      {"\\p{RGI_Emoji}", "v", "ok"},
      {"\\P{RGI_Emoji}", "v", "Property name `RGI_Emoji` is not allowed here | 0..13"},
      {"\\p{L", "u", "Unterminated unicode property escape | 0..4"},
      {"\\pL", "u", "Unterminated unicode property escape | 0..2"},
      {"\\p", "u", "Unterminated unicode property escape | 0..2"},
      {"\\p{}", "u", "Unterminated unicode property escape | 0..3"},
      {"\\p{L=}", "u", "Unterminated unicode property escape | 0..4"},
      {"\\p{Script=Latin", "u", "Invalid unicode property name and/or value | 3..9"},
      {"\\p{L}", std::nullopt, "ok"},
  });
  EXPECT_EQ(verdict("\\p{Latin}", "u"),
            "Invalid regular expression: Invalid unicode property name and/or value | 3..8 | Check the property name "
            "spelling or use a valid Unicode property");
  PatternTree t = testing::tree("\\p{Lu}\\p{sc=Grek}\\p{RGI_Emoji}", "v");
  const auto& terms = t.root().body->alternatives[0].terms;
  const PropertyEscapeNode& lone = terms[0].as<PropertyEscapeNode>();
  // A lone category value is stored as if written with its property name: `\p{Lu}` has the name
  // General_Category and the value Lu.
  EXPECT_EQ(lone.name, "General_Category");
  EXPECT_EQ(lone.value, "Lu");
  // A written name is kept in its short form, so readers of the tree must accept both `sc` and the
  // long name.
  EXPECT_EQ(terms[1].as<PropertyEscapeNode>().name, "sc");
  EXPECT_EQ(terms[1].as<PropertyEscapeNode>().value, "Grek");
  EXPECT_TRUE(terms[2].as<PropertyEscapeNode>().of_strings);
  // A property of strings has no value part; the of_strings flag marks it.
  EXPECT_FALSE(terms[2].as<PropertyEscapeNode>().value.has_value());
}

}  // namespace
}  // namespace kelvo::azu::regexp
