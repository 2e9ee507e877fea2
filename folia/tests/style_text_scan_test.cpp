/*
 * Checks the text scanners that judge a change of a style attribute from its old and new text,
 * with no document or cascade involved. The first tests cover the building blocks: looking for
 * words, splitting a text into declarations and turning it into maps. The later ones cover the
 * questions asked of a pair of texts, such as whether only compositor properties or only the width
 * changed. Most are tables, and many rows hold input that has to be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/patch/style_scan.h"

namespace folia {
namespace {

TEST(StyleTextScan, CounterMentions) {
  struct Case {
    const char* text;
    bool counter;
  };
  const Case cases[] = {
      {"counter-reset: a", true},      {"content: COUNTER(a)", true}, {"content: Counters(a, '.')", true},
      {"x: counter", false},           {"counterx", false},           {"counter(", true},
      {"counte", false},               {"COUNTERS", true},            {"a counterS b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(text_mentions_counter(c.text), c.counter) << c.text;
  EXPECT_TRUE(text_mentions_counter_or_var("width: var(--w)"));
  // This scan is coarser, since the bare word is enough, and stricter, since letter case matters.
  EXPECT_TRUE(text_mentions_counter_or_var("counterfeit"));
  EXPECT_FALSE(text_mentions_counter_or_var("COUNTER(a) VAR(--b)"));  // byte-exact
  // The text comes first and the piece to find second; a piece longer than the text is simply not
  // found.
  EXPECT_FALSE(patch_find_substring("ab", "abc"));
  EXPECT_TRUE(patch_find_substring("xabc", "bc"));
}

// The brackets and the bar make spaces and empty values visible in the comparison.
std::string joined(const std::vector<StyleDeclaration>& list) {
  std::string out;
  for (const StyleDeclaration& d : list) out += "[" + d.name + "|" + d.value + "]";
  return out;
}

TEST(StyleTextScan, DeclarationSplitter) {
  struct Case {
    const char* text;
    const char* declarations;
  };
  // A name before a colon is trimmed and lowercased, except that a custom property keeps its case;
  // the value keeps its spaces. A piece without a colon becomes a name with an empty value, spaces
  // included, and blank pieces vanish. A last piece with an open parenthesis or quote is dropped.
  const Case cases[] = {
      {" Color : Red ;;  width:1px", "[color| Red ][width|1px]"},
      {"background:url(a;b);content:'x;y'", "[background|url(a;b)][content|'x;y']"},
      {"--My-Var: 1; COLOR:red", "[--My-Var| 1][color|red]"},
      {"a:1; b:(2", "[a|1]"},          // the last piece is left open
      {"a:1; b:'2", "[a|1]"},
      {"a:1;) ; b:2", "[a|1][) |][b|2]"},  // below depth 0 still splits
      {" \t\n; color", "[ color|]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(style_declarations_split(c.text)), c.declarations) << c.text;
  }
  // Unbalanced parentheses in any number are ordinary input.
  const std::string closing = "a:1;" + std::string(100000, ')') + ";b:2";
  // The three pieces are a:1, the run of parentheses and b:2.
  EXPECT_EQ(style_declarations_split(closing).size(), 3u);
  // The one piece is never closed, so nothing comes out. A scan that recursed for each parenthesis
  // would go 100000 levels deep here.
  EXPECT_EQ(joined(style_declarations_split("a:" + std::string(100000, '('))), "");
}

TEST(StyleTextScan, TextToMap) {
  std::map<std::string, std::string> map;
  EXPECT_TRUE(style_text_to_map(" Color :red; width:(1 ;;", map));
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"color", "red"}, {"width", "(1 "}}));
  // In the last text a:1 is fine and only b lacks a colon, yet the map must stay as it was: a
  // refusal leaves no partial result.
  for (const char* refused : {"content:'a'", "background:url(x)", "a:1/*c*/", "a:{}", "a:1; b"}) {
    std::map<std::string, std::string> untouched{{"k", "v"}};
    EXPECT_FALSE(style_text_to_map(refused, untouched)) << refused;
    EXPECT_EQ(untouched.size(), 1u) << refused;
  }
  const auto [before, after] = style_texts_to_maps("a:1;a:2;b:'x;y'", "C:3");
  // A repeated name keeps its last value, so a is 2. Unlike the single-text function, this one
  // takes quotes, and the semicolon inside them does not split.
  EXPECT_EQ(before, (std::map<std::string, std::string>{{"a", "2"}, {"b", "'x;y'"}}));
  EXPECT_EQ(after, (std::map<std::string, std::string>{{"c", "3"}}));
}

TEST(StyleTextScan, CompositorOnlyChanges) {
  struct Case {
    const char* old_text;
    const char* new_text;
    bool compositor;
    std::vector<StringId> ids;
    bool flag;
  };
  // Accepted rows list the changed properties in text order. The flag is set in the accepted row
  // where background-color changes alone and clear where opacity or transform changes. Among the
  // refusals are comments, var(), custom properties, repeated names, !important, and a change to
  // another property at the same time.
  const Case cases[] = {
      {"color:red;opacity:.5", "color:red;opacity:.7", true, {names::kOpacity}, false},
      {"color:red;opacity:.5", "color:blue;opacity:.7", false, {}, true},
      {"transform:none;background-color:red", "transform:scale(2);background-color:blue", true,
       {names::kTransform, names::kBackgroundColor}, false},
      {"background-color:red", "background-color:blue", true, {names::kBackgroundColor}, true},
      {"opacity:.5", "opacity:.5", false, {}, true},  // nothing changed
      {"opacity:.5", "opacity:.7;color:red", false, {}, true},
      {"opacity:.5/*x*/", "opacity:.7", false, {}, true},
      {"opacity:var(--o)", "opacity:.7", false, {}, true},
      {"--o:1;opacity:.5", "--o:1;opacity:.7", false, {}, true},
      {"-fo-anim:x;opacity:.5", "-fo-anim:x;opacity:.7", false, {}, true},
      {"opacity:.5;opacity:.6", "opacity:.7;opacity:.8", false, {}, true},
      {"background:red", "background:blue", false, {}, true},
      {"opacity:.5 !important", "opacity:.7 !important", false, {}, true},
  };
  for (const Case& c : cases) {
    StyleHoleChange change;
    EXPECT_EQ(style_change_compositor_only(true, c.old_text, c.new_text, change), c.compositor) << c.new_text;
    // For a refused change the ids and the flag of the row are placeholders and are not compared.
    if (!c.compositor) continue;
    EXPECT_EQ(change.properties, c.ids) << c.new_text;
    EXPECT_EQ(change.flag, c.flag) << c.new_text;
  }
  StyleHoleChange change;
  EXPECT_TRUE(style_change_compositor_only(true, "opacity:.5;color:red", "opacity: 1;color:red", change));
  // Only the changed declaration is carried, with its value spelled as in the new text and a
  // semicolon added.
  EXPECT_EQ(change.text, "opacity: 1;");
  EXPECT_FALSE(style_change_compositor_only(false, "opacity:.5", "opacity:.7", change));
}

TEST(StyleTextScan, WidthOnlyChanges) {
  struct Case {
    const char* old_text;
    const char* new_text;
    bool width_only;
  };
  // Adding a width counts as a width change. A percentage is accepted inside calc() with a length
  // but not alone, and other declarations must match in order.
  const Case cases[] = {
      {"color:red;width:10px", "color:red;WIDTH:20px", true},
      {"color:red", "color:red;width:0", true},
      {"width:10px", "width:calc(10px + 50%)", true},
      {"width:10px;color:red", "width:20px;color:blue", false},
      {"width:10px", "width:10em", false},
      {"width:10px", "width:50%", false},
      {"width:10px", "width:auto", false},
      {"width:10px", "width:10px 20px", false},
      {"width:10px", "width:var(--w)", false},
      {"width:10px", "width:VAR(--w)", false},  // looked for without case
      {"width:1px;width:2px", "width:3px", false},
      {"color:red;height:1px", "height:1px;color:red", false},
      {"Width_x:1", "Width_x:1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style_change_width_only(c.old_text, c.new_text), c.width_only) << c.old_text << " -> " << c.new_text;
  }
}

TEST(StyleTextScan, SameDeclarationsAndCustomProperties) {
  // Background-color and -fo-anim drop out of the comparison, which leaves color:red on both
  // sides.
  EXPECT_TRUE(style_change_same_declarations(true, "color:red;background-color:red", "color:red;-fo-anim:x"));
  EXPECT_FALSE(style_change_same_declarations(true, "color:red;top:0", "top:0;color:red"));
  // Even identical texts are refused once they mention a counter.
  EXPECT_FALSE(style_change_same_declarations(true, "content:counter(a)", "content:counter(a)"));
  EXPECT_FALSE(style_change_same_declarations(false, "color:red", "color:red"));

  struct Case {
    const char* old_text;
    const char* new_text;
    bool keeps;
  };
  const Case cases[] = {
      {"--a:1;color:red;--b:2", "--a:1;color:blue;--b:2", true},  // the custom ones are outside the change
      {"--a:1;color:red", "--a:2;color:red", false},
      {"color:red", "color:red;--b:2", false},
      {"color:red", "color:blue", true},
      {"content:counter(a)", "content:none", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style_change_keeps_custom_properties(c.old_text, c.new_text), c.keeps) << c.new_text;
  }
}

TEST(StyleTextScan, PatchablePropertiesAndRepaintLevels) {
  // The two flags can turn the answer round for one property: min-width passes with only the first
  // set, left with only the second. Padding and height are refused here, and display under all
  // four combinations.
  EXPECT_FALSE(style_property_is_patchable(true, false, "margin-top"));
  EXPECT_TRUE(style_property_is_patchable(false, false, "margin-top"));
  EXPECT_FALSE(style_property_is_patchable(false, true, "min-width"));
  EXPECT_TRUE(style_property_is_patchable(true, false, "min-width"));
  EXPECT_FALSE(style_property_is_patchable(true, false, "padding"));
  EXPECT_FALSE(style_property_is_patchable(true, false, "left"));
  EXPECT_TRUE(style_property_is_patchable(false, true, "left"));
  EXPECT_FALSE(style_property_is_patchable(false, true, "height"));
  for (bool a : {false, true}) {
    for (bool b : {false, true}) EXPECT_FALSE(style_property_is_patchable(a, b, "display"));
  }

  struct Case {
    std::vector<const char*> names;
    std::uint32_t level;
  };
  const Case cases[] = {
      {{"color"}, 3},         {{"color", "fill"}, 2},       {{"fill", "color"}, 2},
      {{"width", "color"}, 0}, {{"background", "cursor"}, 1}, {{"width", "background-color"}, 0},
  };
  for (const Case& c : cases) {
    // The level is threaded through the names, starting at 1. Color alone raises it to 3, but
    // together with fill it ends at 2 in either order. Once width has made it 0, a later color
    // does not raise it again.
    std::uint32_t level = 1;
    for (const char* name : c.names) level = style_property_repaint_level(level, name);
    EXPECT_EQ(level, c.level) << c.names.front();
  }
}

}  // namespace
}  // namespace folia
