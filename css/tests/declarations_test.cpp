/*
 * Pins down how inline style text is trimmed and parsed into declarations, which names count as
 * valid, and how light-dark() is resolved for either colour scheme. Most tests walk a table and
 * print the input on a mismatch, so a failing row can be told from its text. The last test fixes
 * the nesting and replacement limits that bound the work on hostile or runaway input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/declarations.h"
#include "css/names.h"

namespace css {
namespace {

TEST(CssDeclarations, TrimKeepsInnerTextAndVerticalTab) {
  EXPECT_EQ(css_trim_to_string("\t a b \r\n"), "a b");
  EXPECT_EQ(css_trim_to_string("   "), "");
  // A vertical tab is not trimmed, unlike space, tab, CR and LF.
  EXPECT_EQ(css_trim_to_string("\va\v"), "\va\v");
}

TEST(CssDeclarations, ListsKeepTheLastOfEachName) {
  using List = std::vector<InlineDeclaration>;
  // The later a:3 replaces a:1 and takes its own, later place, so b now comes first.
  EXPECT_EQ(css_parse_declarations("a:1; b:2; a:3"), (List{{"b", "2", false}, {"a", "3", false}}));
  // The priority is cut off the value and kept as the flag; the empty value that is left does not
  // drop the declaration.
  EXPECT_EQ(css_parse_declarations("a: !important"), (List{{"a", "", true}}));
  // A semicolon or colon inside quotes or parentheses belongs to the value.
  EXPECT_EQ(css_parse_declarations("a: 'x;y'; b: \"p:q\"; c: f(1;2)"),
            (List{{"a", "'x;y'", false}, {"b", "\"p:q\"", false}, {"c", "f(1;2)", false}}));
  // Custom property names are case-sensitive, so --X and --x are two entries.
  EXPECT_EQ(css_parse_declarations("--X: 1; --X: 2; --x: 3"), (List{{"--X", "2", false}, {"--x", "3", false}}));
  EXPECT_TRUE(css_parse_declarations("").empty());
  EXPECT_TRUE(css_parse_declarations(";;:;").empty());
}

TEST(CssDeclarations, NameChecks) {
  struct Case {
    std::string text;
    bool attribute, property, tag;
  } cases[] = {
      {"data-x", true, true, true},  {"xlink:href", true, false, false}, {"_a", true, true, false},
      {":a", true, false, false},    {"1a", false, true, false},          {"-a", false, true, false},
      {"", false, false, false},     {"a.b", true, false, false},         {"--", false, false, false},
      {"-", false, false, false},    {"-webkit-box", false, true, false}, {"a b", false, false, false},
      {std::string(64, 'a'), true, true, true},
      {std::string(65, 'a'), false, true, false},
      {"--" + std::string(128, 'a'), false, true, false},
      {"--" + std::string(129, 'a'), false, false, false},
      {"\xc3\xa9", false, false, false},
  };
  // The long rows mark the limits: 64 bytes pass as attribute and tag name and 65 do not, while a
  // property name of 65 still passes. A custom property may have 128 bytes after its two dashes,
  // not 129.
  for (const Case& c : cases) {
    EXPECT_EQ(css_is_valid_name(c.text), c.attribute) << c.text;
    EXPECT_EQ(css_is_valid_property_name(c.text), c.property) << c.text;
    EXPECT_EQ(css_is_valid_tag_name(c.text), c.tag) << c.text;
  }
}

TEST(CssDeclarations, LightDarkSkipsOpaqueTextAndWordInsides) {
  struct Case {
    const char* text;
    const char* light;
    const char* dark;
  } cases[] = {
      {"light-dark(a)", "a", "a"},
      {"light-dark(a,b,c)", "a", "a"},
      {"light-dark()", "", ""},
      {"a light-dark(x, y) b light-dark(1,2)", "a x b 1", "a y b 2"},
      {"url(light-dark(a,b)) light-dark(a,b)", "url(light-dark(a,b)) a", "url(light-dark(a,b)) b"},
      {"/* light-dark(a,b) */", "/* light-dark(a,b) */", "/* light-dark(a,b) */"},
      {"_light-dark(a,b) \xc3\xa9light-dark(a,b)", "_light-dark(a,b) \xc3\xa9light-dark(a,b)",
       "_light-dark(a,b) \xc3\xa9light-dark(a,b)"},
      {"light-dark(')', b) c", "')' c", "b c"},
      {"light-dark(a, b", "a", "b"},  // unclosed: the rest is the arguments
      {"light-dark(a, light-dark(b, c))", "a", "c"},
      {"rgb(1,2,3) LIGHT-Dark(a,b) (light-dark(c,d))", "rgb(1,2,3) a (c)", "rgb(1,2,3) b (d)"},
      {"light-dar(a,b) ight-dark(a,b) light-dark (a,b)", "light-dar(a,b) ight-dark(a,b) light-dark (a,b)",
       "light-dar(a,b) ight-dark(a,b) light-dark (a,b)"},
  };
  // Only a call with exactly two arguments tells the schemes apart: (a) and (a,b,c) give a for
  // both.
  for (const Case& c : cases) {
    EXPECT_EQ(css_resolve_light_dark(c.text, false), c.light) << c.text;
    EXPECT_EQ(css_resolve_light_dark(c.text, true), c.dark) << c.text;
  }
  // The name with its opening parenthesis is enough for a match; no closing one is needed.
  EXPECT_EQ(css_find_light_dark("xx light-dark(", 0), 3u);
  EXPECT_FALSE(css_find_light_dark("light-dark", 0));
  // A search from 1 misses the call at 0 and finds the next one, after 13 bytes and a space.
  EXPECT_EQ(css_find_light_dark("light-dark(a) light-dark(b)", 1), 14u);
  EXPECT_FALSE(css_find_light_dark("light-dark(a)", 1));
  // A start past the end of the text is allowed and finds nothing.
  EXPECT_FALSE(css_find_light_dark("light-dark(a)", 40));
}

TEST(CssDeclarations, LightDarkLimits) {
  // Nests in the first argument, so two levels give "light-dark(light-dark(a, b), b)" and the
  // light choice has to go through all of them to reach a.
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "light-dark(";
    text += "a";
    for (int i = 0; i < levels; ++i) text += ", b)";
    return text;
  };
  EXPECT_EQ(css_resolve_light_dark(nested(32), false), "a");
  // One level too many gives an empty text, not a partly resolved one.
  EXPECT_EQ(css_resolve_light_dark(nested(33), false), "");
  // One level replaces at most 4096 occurrences; the rest is copied as written.
  std::string many, want;
  for (int i = 0; i < 4097; ++i) many += "light-dark(a,b);";
  for (int i = 0; i < 4096; ++i) want += "b;";
  want += "light-dark(a,b);";
  EXPECT_EQ(css_resolve_light_dark(many, true), want);
}

}  // namespace
}  // namespace css
