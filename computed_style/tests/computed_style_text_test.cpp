/*
 * Fills StyleSnapshot values by hand, passes them to computed_style_text and compares the returned
 * JSON members with exact CSS text. Nothing is laid out here: a test sets laid_out and the used
 * box values itself, so an answer depends on the snapshot, the pseudo-element name and the
 * overrides it passes. Lookups by name go through texts(), while checks of order or of the whole
 * member list use members(). Snapshots are often changed and read again within one test, so later
 * expectations rest on earlier assignments.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "computed_style/computed_style_text.h"
#include "folia/element/computed_style.h"

namespace computed_style {
namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// The last field, 0, marks a real length, so the unit code and number count. Code 5 with 2 is 2em,
// for example.
SnapshotLength len(std::uint32_t unit, float value) { return SnapshotLength{unit, 0, value, 0}; }
// The last field, 1, marks a keyword. The index picks the word within the property: 2 reads as
// contain for background-size and as fit-content for flex-basis.
SnapshotLength keyword_length(std::uint32_t index = 0) { return SnapshotLength{0, index, 0, 1}; }

// Keeps the object's own order and any repeated key, which the order and count checks rely on.
std::vector<std::pair<std::string, std::string>> members(const sandbox::JsonValue& object) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const sandbox::JsonEntry& e : object.as_object()) out.emplace_back(e.key, e.value.as_string());
  return out;
}
// Order is lost and a repeated name would keep its last value. Indexing the result with an absent
// name yields an empty string.
std::map<std::string, std::string> texts(const StyleSnapshot& s, std::string_view pseudo = "",
                                         const Overrides& overrides = {}) {
  std::map<std::string, std::string> out;
  for (auto& [k, v] : members(computed_style_text(s, pseudo, overrides))) out[k] = v;
  return out;
}
// Replaces the value of a declaration the snapshot already lists. A name not in raw is left out
// silently, so nothing is ever appended.
void set_raw(StyleSnapshot& s, std::string_view name, std::string value) {
  for (RawDeclaration& d : s.raw)
    if (d.name == name) d.value = std::move(value);
}

TEST(ComputedStyleText, TheElementHas122MembersInOrder) {
  StyleSnapshot s;
  auto list = members(computed_style_text(s, "", {}));
  ASSERT_EQ(list.size(), kComputedStyleMembers);
  // A sample of positions, including the first and the last, so an inserted, dropped or moved
  // member shifts at least one of them.
  const std::vector<std::pair<std::size_t, const char*>> some = {
      {0, "display"},          {6, "z-index"},        {9, "width"},          {11, "margin-top"},
      {15, "border-top-color"}, {30, "border-left-color"}, {36, "border"},  {41, "border-radius"},
      {43, "border-spacing"},  {55, "overflow"},      {58, "word-wrap"},     {66, "font"},
      {77, "text-decoration"}, {79, "-webkit-user-select"}, {83, "list-style-image"}, {88, "background-repeat"},
      {99, "transform"},       {100, "transform-origin"}, {105, "fill"},     {110, "align-items"},
      {119, "gap"},            {120, "aspect-ratio"}, {121, "content"}};
  for (auto [i, key] : some) EXPECT_EQ(list[i].first, key) << i;
  // The list size alone would accept a duplicate in place of a missing name; the set proves the
  // names distinct.
  std::set<std::string> keys;
  for (auto& m : list) keys.insert(m.first);
  EXPECT_EQ(keys.size(), kComputedStyleMembers);
}

TEST(ComputedStyleText, AnUnstyledElementsTexts) {
  // A default snapshot copies a default computed style.
  StyleSnapshot s;
  // The snapshot stores enum values as plain numbers, hence the cast before comparing.
  EXPECT_EQ(s.display, static_cast<std::uint32_t>(folia::ComputedStyle{}.display));
  auto t = texts(s);
  // The font text ends in a space because the family is empty: normal style, weight 400 and normal
  // line height are left out, and the size is still followed by the separator.
  const std::map<std::string, std::string> expected = {
      {"display", "inline"}, {"width", "auto"}, {"margin", "0px"}, {"border-top-width", "0px"},
      {"border", "0px none rgb(0, 0, 0)"}, {"color", "rgb(0, 0, 0)"}, {"font-size", "16px"},
      {"font-weight", "400"}, {"font", "16px "}, {"line-height", "normal"}, {"letter-spacing", "normal"},
      {"text-decoration", "none solid rgb(0, 0, 0)"}, {"background-image", "none"}, {"background-size", "auto"},
      {"background-position", "0% 0%"}, {"background-repeat", "repeat"}, {"background-color", "rgba(0, 0, 0, 0)"},
      {"opacity", "1"}, {"cursor", "auto"}, {"pointer-events", "auto"}, {"quotes", "auto"}, {"filter", "none"},
      {"transform", "none"}, {"transform-origin", "0px 0px"}, {"fill", "rgb(0, 0, 0)"}, {"stroke", "none"},
      {"align-items", "stretch"}, {"align-self", "auto"}, {"gap", "normal"}, {"aspect-ratio", "auto"},
      {"content", "normal"}, {"z-index", "auto"}, {"list-style-type", "disc"}};
  for (auto& [k, v] : expected) EXPECT_EQ(t[k], v) << k;
}

TEST(ComputedStyleText, PseudoElementSelection) {
  StyleSnapshot s;
  s.before = std::make_unique<StyleSnapshot>();
  // The outer spaces go and the single quotes come back as double quotes.
  s.before->content = "  'open'  ";
  s.before->display = 1;
  s.after = std::make_unique<StyleSnapshot>();
  set_raw(*s.after, "filter", "blur(3px)");
  const Overrides overrides = {{"filter", "blur(1px)"}};
  // The whole answer when no pseudo-element box can be given: two members instead of the full
  // list.
  const std::vector<std::pair<std::string, std::string>> none = {{"content", "none"}, {"display", "inline"}};
  // The name is matched exactly. Upper case, a missing colon or a leading space gives the short
  // answer even though s.before exists.
  for (const char* pseudo : {"::marker", "::BEFORE", "before", " ::before"})
    EXPECT_EQ(members(computed_style_text(s, pseudo, overrides)), none) << pseudo;
  for (const char* pseudo : {":before", "::before"}) {
    auto t = texts(s, pseudo, overrides);
    EXPECT_EQ(t.size(), kComputedStyleMembers);
    EXPECT_EQ(t["content"], "\"open\"");
    EXPECT_EQ(t["display"], "block");
  }
  EXPECT_EQ(texts(s, "::after", overrides)["filter"], "blur(3px)");  // overrides are the element's only
  // The pseudo-element's content is still empty here, which reads as none, whereas an element's
  // reads as normal.
  EXPECT_EQ(texts(s, "::after")["content"], "none");
  s.after->content = "\"a\"";
  EXPECT_EQ(texts(s, ":after")["content"], "\"a\"");
  // A single quote character cannot be both the opening and the closing quote, so it is returned
  // unchanged.
  s.after->content = "'";
  EXPECT_EQ(texts(s, ":after")["content"], "'");
  s.is_element = 0;  // a text node has no boxes
  EXPECT_EQ(members(computed_style_text(s, "::before", {})), none);
  StyleSnapshot bare;
  EXPECT_EQ(members(computed_style_text(bare, "::before", {})), none);
}

// Starts from a ComputedStyle rather than snapshot fields, so it also covers how
// snapshot_computed_values carries the safe flag. Only justify-content sets it, which shows that
// the flag does not spill over to align-content.
TEST(ComputedStyleText, SafeContentAlignment) {
  folia::ComputedStyle cs;
  cs.display = folia::Display::kFlex;
  cs.justify_content = folia::JustifyContent::kCenter;
  cs.justify_content_safe = true;
  cs.align_content = folia::AlignContent::kFlexEnd;
  StyleSnapshot s;
  snapshot_computed_values(cs, s);
  auto t = texts(s);
  EXPECT_EQ(t["justify-content"], "safe center");
  EXPECT_EQ(t["align-content"], "flex-end");
}

TEST(ComputedStyleText, ZIndexAndDisplay) {
  struct Case {
    std::uint32_t position;
    std::int32_t z;
    const char* text;
  };
  // A z-index counts only on a positioned box: position 0 with 5 is auto. A stored 0 also reads as
  // auto on a positioned box, as in the first case.
  for (Case c : {Case{1, 0, "auto"}, Case{0, 5, "auto"}, Case{1, 5, "5"}, Case{2, -3, "-3"}}) {
    StyleSnapshot s;
    s.position = c.position;
    s.z_index = c.z;
    EXPECT_EQ(texts(s)["z-index"], c.text);
  }
  StyleSnapshot s;
  s.display = 15;
  EXPECT_EQ(texts(s)["display"], "inline");
  // A code with no display name gives empty text.
  s.display = 99;
  EXPECT_EQ(texts(s)["display"], "");
}

TEST(ComputedStyleText, BoxModel) {
  StyleSnapshot s;
  s.laid_out = true;
  s.display = 1;
  // With box_sizing 1 the width covers padding and border: 100 + 10 + 10 + 1 + 1 = 122. The
  // vertical ones are 0, so the height stays 20.
  s.box_sizing = 1;
  s.content_width = 100;
  s.content_height = 20;
  s.used_paddings = {0, 10, 0, 10};
  s.used_borders = {0, 1, 0, 1};
  s.used_margins = {7, 7, 7, 7};
  s.font_size = 10;
  s.margins = {keyword_length(), len(5, 2), len(3, 2), len(10, 10)};
  auto t = texts(s);
  EXPECT_EQ(t["width"], "122px");
  EXPECT_EQ(t["height"], "20px");
  EXPECT_EQ(t["margin-top"], "7px");     // auto: the used margin
  EXPECT_EQ(t["margin-right"], "20px");  // 2em at 10px
  EXPECT_EQ(t["margin-bottom"], "2px");  // 2cm: the bare number
  EXPECT_EQ(t["margin-left"], "10px");   // 10vw likewise
  // The used borders 0, 1, 0, 1 run top, right, bottom, left and shorten to two values. The border
  // shorthand below is empty because the sides differ.
  EXPECT_EQ(t["border-width"], "0px 1px");
  EXPECT_EQ(t["border"], "");
  s.margins[0] = len(6, 2);  // "2ex": its leading run "2e" is no number
  s.margins[1] = len(1, 50);  // a percentage keeps the used margin
  t = texts(s);
  EXPECT_EQ(t["margin-top"], "0px");
  EXPECT_EQ(t["margin-right"], "7px");
  s.box_sizing = 0;
  EXPECT_EQ(texts(s)["width"], "100px");
  // Both display codes answer auto although the box is marked as laid out and has a content size.
  for (std::uint32_t inline_display : {2u, 15u}) {
    s.display = inline_display;
    t = texts(s);
    EXPECT_EQ(t["width"], "auto");
    EXPECT_EQ(t["height"], "auto");
  }

  StyleSnapshot n;  // not laid out
  // Border styles 0 and 1 force the width to 0px whatever length is given. Style 4 shows the given
  // 5px, and a keyword width under it becomes 3px.
  n.borders[0] = {len(9, 5), 0, {}};
  n.borders[1] = {len(9, 5), 1, {}};
  n.borders[2] = {len(9, 5), 4, {}};
  n.borders[3] = {keyword_length(), 4, {}};
  // Without layout there is no used width to report, so the percentage itself is the answer.
  n.width = len(1, 50);
  n.margins = {len(9, 1), len(9, 2), len(9, 1), len(9, 2)};
  t = texts(n);
  EXPECT_EQ(t["border-width"], "0px 0px 5px 3px");
  EXPECT_EQ(t["width"], "50%");
  EXPECT_EQ(t["margin"], "1px 2px");
  // Four equal sides are what lets the border shorthand have a text.
  for (auto& b : n.borders) b = {len(9, 2), 4, folia::WebColor::rgba(255, 0, 0)};
  EXPECT_EQ(texts(n)["border"], "2px solid rgb(255, 0, 0)");
}

TEST(ComputedStyleText, FontAndText) {
  StyleSnapshot s;
  s.font_weight = 700;
  s.font_style = 1;
  s.font_size = 16;
  s.line_height_normal = false;
  s.line_height = 24;
  s.font_family = "F";
  // Style and weight appear because they differ from normal and 400, and the line height follows
  // the slash.
  EXPECT_EQ(texts(s)["font"], "italic 700 16px / 24px F");
  s.font_weight = 400;
  s.font_style = 0;
  s.line_height_normal = true;
  EXPECT_EQ(texts(s)["font"], "16px F");
  // Weights below 1, NaN and a number too large for a 32-bit signed integer all fall back to 400,
  // so they also vanish from the shorthand.
  for (float weight : {0.0f, 0.5f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 3e9f}) {
    s.font_weight = weight;
    auto t = texts(s);
    EXPECT_EQ(t["font-weight"], "400") << weight;
    EXPECT_EQ(t["font"], "16px F") << weight;
  }
  // The fraction is cut off, not rounded: 650.9 gives 650.
  s.font_weight = 650.9f;
  EXPECT_EQ(texts(s)["font-weight"], "650");

  // The lines are a bit mask, 1 for underline and 4 for line-through. With no decoration colour
  // set, the shorthand takes the text colour.
  s.text_decoration_line = 1 | 4;
  s.color = folia::WebColor::rgba(1, 2, 3);
  auto t = texts(s);
  EXPECT_EQ(t["text-decoration-line"], "underline line-through");
  EXPECT_EQ(t["text-decoration"], "underline line-through solid rgb(1, 2, 3)");
  s.text_decoration_color_set = true;
  s.text_decoration_color = folia::WebColor::rgba(9, 9, 9, 128);
  EXPECT_EQ(texts(s)["text-decoration-color"], "rgba(9, 9, 9, 0.5)");
  s.letter_spacing = 1.5;
  s.aspect_ratio = 1.5;
  s.user_select = 2;
  t = texts(s);
  EXPECT_EQ(t["letter-spacing"], "1.5px");
  EXPECT_EQ(t["aspect-ratio"], "1.5 / 1");
  EXPECT_EQ(t["-webkit-user-select"], "none");
  // The stray byte and the cut-off three-byte sequence each become one U+FFFD. The literals are
  // split so that the hex escapes do not take in the following b and c as digits.
  s.list_style_image = "a\xff" "b\xe2\x82" "c";
  EXPECT_EQ(texts(s)["list-style-image"], "url(\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\")");
}

TEST(ComputedStyleText, Backgrounds) {
  StyleSnapshot s;
  // The first number selects the form: 1 a quoted URL, 2 the gradient's name with its arguments
  // elided, 0 none.
  s.background_images = {{1, "a.png", ""}, {2, "", "linear-gradient"}, {0, "", ""}};
  s.background_sizes = {{keyword_length(2), keyword_length()}, {len(9, 10), keyword_length()}};
  // The axes may differ in length. Only the first x and the first y are expected in the text,
  // giving 0% 100%.
  s.background_x = {len(1, 0), len(9, 5)};
  s.background_y = {len(1, 100)};
  // Code 9 has no name, so its item is empty and the text ends in a comma and a space.
  s.background_repeats = {3, 1, 9};
  auto t = texts(s);
  EXPECT_EQ(t["background-image"], "url(\"a.png\"), linear-gradient(...), none");
  EXPECT_EQ(t["background-size"], "contain, 10px auto");
  EXPECT_EQ(t["background-position"], "0% 100%");
  EXPECT_EQ(t["background-repeat"], "no-repeat, repeat-x, ");
  // The sizes, positions and repeats are still set, yet without images all of them answer their
  // defaults.
  s.background_images.clear();
  t = texts(s);
  EXPECT_EQ(t["background-image"], "none");
  EXPECT_EQ(t["background-size"], "auto");
  EXPECT_EQ(t["background-position"], "0% 0%");
  EXPECT_EQ(t["background-repeat"], "repeat");
}

TEST(ComputedStyleText, InheritedQuotesAndPointerEvents) {
  struct Case {
    std::vector<InheritedEntry> entries;
    const char* quotes;
  };
  // Entries run from the element outward. The keyword inherit moves on to the next entry and
  // initial stops at auto. Keywords are matched by case, so Inherit is returned as an ordinary
  // value, and surrounding spaces are trimmed.
  const Case cases[] = {
      {{{"", "inherit", 1}, {"", " none ", 1}}, "none"},
      {{{"", "initial", 1}, {"", "none", 1}}, "auto"},
      {{{"", "unset", 1}, {"", "x", 0}, {"", "", 1}}, "auto"},  // a text node's entry is skipped
      {{{"", "Inherit", 1}, {"", "none", 1}}, "Inherit"},
      {{}, "auto"},
  };
  for (const Case& c : cases) {
    StyleSnapshot s;
    s.inherited = c.entries;
    EXPECT_EQ(texts(s)["quotes"], c.quotes);
  }
  StyleSnapshot s;
  s.inherited = {{"inherit", "", 1}, {"none", "", 1}};
  EXPECT_EQ(texts(s)["pointer-events"], "none");
}

TEST(ComputedStyleText, OverridesAndRawDeclarations) {
  StyleSnapshot s;
  set_raw(s, "transform", "rotate(90deg)");
  set_raw(s, "touch-action", "  pan-x ");
  set_raw(s, "box-shadow", " \t");
  // The transform override replaces the declared rotation and is resolved to a matrix; of the two
  // filter overrides the last one wins.
  auto t = texts(s, "", {{"transform", " translateX(10px) "}, {"filter", "blur(1px)"}, {"filter", "blur(2px)"},
                         {"touch-action", "none"}});
  EXPECT_EQ(t["transform"], "matrix(1, 0, 0, 1, 10, 0)");
  EXPECT_EQ(t["filter"], "blur(2px)");
  EXPECT_EQ(t["touch-action"], "pan-x");  // overrides are not consulted
  EXPECT_EQ(t["box-shadow"], "none");
  // Without the override the declared rotation counts: cos 90 is 0 and sin 90 is 1, giving 0, 1,
  // -1, 0.
  EXPECT_EQ(texts(s)["transform"], "matrix(0, 1, -1, 0, 0, 0)");
  // Text that does not parse as a transform is returned as written.
  set_raw(s, "transform", "bogus(1)");
  EXPECT_EQ(texts(s)["transform"], "bogus(1)");
  set_raw(s, "transform", "NONE");
  EXPECT_EQ(texts(s)["transform"], "matrix(1, 0, 0, 1, 0, 0)");
  // An empty override is not "none": it parses as the identity.
  EXPECT_EQ(texts(s, "", {{"transform", ""}})["transform"], "matrix(1, 0, 0, 1, 0, 0)");
  s.is_element = 0;
  EXPECT_EQ(texts(s)["transform"], "none");  // a text node has no declarations
}

TEST(ComputedStyleText, TransformOriginUsesTheReferenceBox) {
  StyleSnapshot s;
  s.content_width = 100;
  s.content_height = 20;
  // 50% of the 100px width is 50px, and 1em at a font size of 8 is 8px.
  s.transform_origin_x = len(1, 50);
  s.transform_origin_y = len(5, 1);
  s.font_size = 8;
  EXPECT_EQ(texts(s)["transform-origin"], "50px 8px");
  s.laid_out = true;
  // Once laid out, the padding joins the reference box: 100 + 10 + 10 = 120 wide and 20 + 5 + 5 =
  // 30 high, so 50% becomes 60 and 15 in the origin and in translate().
  s.used_paddings = {5, 10, 5, 10};
  EXPECT_EQ(texts(s)["transform-origin"], "60px 8px");
  set_raw(s, "transform", "translate(50%, 50%)");
  EXPECT_EQ(texts(s)["transform"], "matrix(1, 0, 0, 1, 60, 15)");
}

TEST(ComputedStyleText, Paint) {
  struct Case {
    const char* raw;
    std::optional<folia::WebColor> own;
    const char* text;
  };
  // A url() paint passes through as written, then a raw value that parses as a colour is used,
  // then the snapshot's own colour, then none. The alpha 80 in hex is 128, shown as 0.5.
  const Case cases[] = {
      {"url(#g) red", folia::WebColor::rgba(1, 1, 1), "url(#g) red"},
      {" blue ", std::nullopt, "rgb(0, 0, 255)"},
      {"#ff000080", std::nullopt, "rgba(255, 0, 0, 0.5)"},
      {"nonsense", folia::WebColor::rgba(1, 2, 3), "rgb(1, 2, 3)"},
      {"nonsense", std::nullopt, "none"},
      {"", folia::WebColor::rgba(4, 5, 6), "rgb(4, 5, 6)"},
  };
  for (const Case& c : cases) {
    StyleSnapshot s;
    set_raw(s, "stroke", c.raw);
    s.stroke = c.own;
    EXPECT_EQ(texts(s)["stroke"], c.text) << c.raw;
  }
  StyleSnapshot s;
  EXPECT_EQ(texts(s, "", {{"fill", "green"}})["fill"], "rgb(0, 128, 0)");
}

TEST(ComputedStyleText, FlexAndGaps) {
  StyleSnapshot s;
  s.flex_basis = keyword_length(2);
  // Equal row and column gaps shorten to one value; once they differ, the row gap comes first.
  s.row_gap = len(9, 4);
  s.column_gap = len(9, 4);
  s.align_items = 0x10000 | 3 | 0x200;  // only the low 16 bits count
  // Numbers keep at most three decimals, so this rounds to 1.235.
  s.flex_grow = 1.23456f;
  s.order = -2;
  auto t = texts(s);
  EXPECT_EQ(t["flex-basis"], "fit-content");
  EXPECT_EQ(t["gap"], "4px");
  EXPECT_EQ(t["align-items"], "last baseline");
  EXPECT_EQ(t["flex-grow"], "1.235");
  EXPECT_EQ(t["order"], "-2");
  s.column_gap = keyword_length();
  s.flex_basis = len(1, 30);
  t = texts(s);
  EXPECT_EQ(t["gap"], "4px normal");
  EXPECT_EQ(t["flex-basis"], "30%");
}

}  // namespace
}  // namespace computed_style
