/*
 * Checks the CSS parser piece by piece, from single values and declarations up to whole sheets and
 * the substitution of var() and attr(). Many of the tests share one shape: a table of inputs with
 * expected results, a loop that parses each input, and a failure message naming the input. The Css
 * fixture gives each of its tests a newly seeded name table. Small DocumentContainer subclasses
 * stand in for the document where a result depends on it.
 */
#include <gtest/gtest.h>

#include "folia/css/declaration.h"
#include "folia/css/dump.h"
#include "folia/css/preeval.h"
#include "folia/css/stylesheet.h"
#include "folia/css/var.h"

namespace folia {
namespace {

// The tests use ids such as names::kColor, so the table is seeded before the body runs. A new
// fixture object per test keeps interned names from reaching the next one.
class Css : public ::testing::Test {
 protected:
  void SetUp() override { seed_name_table(names); }
  // Gives the only value of the text, or a default token when there are none or several, which the
  // function under test is then expected to refuse.
  CssToken one(std::string_view css) {
    CssTokens v = css_parse_component_values(css, parse_mode::kNestedNoWhitespace);
    return v.size() == 1 ? v[0] : CssToken{};
  }
  StringIdTable names;
};

// ---- colours and angles ----

TEST_F(Css, Colors) {
  // Hex digits are doubled, so the a in #abc is 170. Channels are clamped and rounded: 300, -5 and
  // 127.5 become 255, 0 and 128, and an alpha of 0.5 becomes 128. The comma form refuses none, and
  // percentages mixed with numbers; the space form takes both. Hue wraps: -120deg is 240deg, blue.
  struct Case {
    const char* css;
    const char* want;  // dump, or "none"
  } cases[] = {
      {"#abc", "rgba(170,187,204,255)"},      {"#abcd", "rgba(170,187,204,221)"}, {"#12345", "none"},
      {"#ggg", "none"},                       {"rgb(255, 0, 0)", "rgba(255,0,0,255)"},
      {"rgba(255,0,0,1)", "rgba(255,0,0,255)"}, {"rgb(255 0 0)", "rgba(255,0,0,255)"},
      {"rgb(255 0 0 / 100%)", "rgba(255,0,0,255)"}, {"rgb(100%, 0, 0)", "none"},
      {"rgb(100% 0 0)", "rgba(255,0,0,255)"}, {"rgb(300, -5, 127.5)", "rgba(255,0,128,255)"},
      {"rgba(0, 0, 0, 0.5)", "rgba(0,0,0,128)"}, {"rgb(none 0 0)", "rgba(0,0,0,255)"},
      {"rgb(none, 0, 0)", "none"},            {"rgb(1, 2)", "none"},
      {"rgb(1, 2, 3, 4, 5)", "none"},         {"rgb()", "none"},
      {"hsl(120, 100%, 50%)", "rgba(0,255,0,255)"}, {"hsl(120, 100, 50)", "none"},
      {"hsl(120 100 50)", "rgba(0,255,0,255)"}, {"hsl(0.5turn 100% 50%)", "rgba(0,255,255,255)"},
      {"hsl(-120deg, 100%, 50%)", "rgba(0,0,255,255)"}, {"CurrentColor", "currentcolor"},
      {"RED", "rgba(255,0,0,255)"},           {"transparent", "rgba(0,0,0,0)"},
      {"rebeccapurple", "rgba(102,51,153,255)"}, {"nosuchcolor", "none"},
  };
  for (const Case& c : cases) {
    auto color = web_color_parse(one(c.css), nullptr);
    EXPECT_EQ(color ? css_dump_color(*color) : "none", c.want) << c.css;
  }
}

// A container whose colour names resolve to other names.
class NamingContainer : public DocumentContainer {
 public:
  std::string resolve_color_name(std::string_view name) const override {
    ++calls;
    if (name == "brand") return "#102030";
    if (name == "alias") return "brand";
    return std::string(name);  // every other name resolves to itself
  }
  mutable int calls = 0;
};

// alias resolves to brand and then to #102030, which is 16, 32, 48. A name that resolves to itself
// would go on for ever without a bound; the test expects the parse to give up after four calls.
TEST_F(Css, ColorNamesThroughTheContainerAreBounded) {
  NamingContainer c;
  EXPECT_EQ(css_dump_color(*web_color_parse(one("alias"), &c)), "rgba(16,32,48,255)");
  c.calls = 0;
  EXPECT_FALSE(web_color_parse(one("loop"), &c));
  EXPECT_EQ(c.calls, 4);
}

// A bare number counts as an angle only when it is zero. The second argument admits percentages of
// a full turn, so 50% is 180. 100grad is 100 * 0.9 = 90 degrees.
TEST_F(Css, Angles) {
  EXPECT_EQ(css_parse_angle(one("0"), false), 0.0f);
  EXPECT_FALSE(css_parse_angle(one("1"), false));
  EXPECT_EQ(css_parse_angle(one("90DEG"), false), 90.0f);
  EXPECT_EQ(css_parse_angle(one("50%"), true), 180.0f);
  EXPECT_FALSE(css_parse_angle(one("50%"), false));
  EXPECT_FLOAT_EQ(*css_parse_angle(one("100grad"), false), 90.0f);
  EXPECT_FLOAT_EQ(*css_parse_angle(one("0.5turn"), false), 180.0f);
  std::size_t before = names.size();
  EXPECT_FALSE(css_parse_angle(one("3furlongs"), false));
  EXPECT_EQ(names.size(), before);  // unknown units are not interned
}

// ---- gradients, positions, sizes ----

TEST_F(Css, Gradients) {
  // A gradient needs two colour stops, and a lone position such as 20% is a hint that has to sit
  // between two of them, one at a time. A circle takes one radius and an ellipse two. As with
  // other angles, 0 may omit its unit and 45 may not.
  struct Case {
    const char* css;
    bool ok;
  } cases[] = {
      {"linear-gradient(red, blue)", true},
      {"linear-gradient(to left left, red, blue)", false},
      {"linear-gradient(0, red, blue)", true},
      {"linear-gradient(45, red, blue)", false},
      {"linear-gradient(in srgb longer hue to right, red, blue)", false},
      {"linear-gradient(red)", false},
      {"linear-gradient(red, 50%)", false},
      {"linear-gradient(red, 20%, 30%, blue)", false},
      {"radial-gradient(ellipse 10px, red, blue)", false},
      {"radial-gradient(circle 10px 20px, red, blue)", false},
      {"radial-gradient(50%, red, blue)", false},
      {"repeating-conic-gradient(red, blue)", true},
      {"fancy-gradient(red, blue)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(css_parse_gradient(names, one(c.css), nullptr).has_value(), c.ok) << c.css;
  auto g = css_parse_gradient(names, one("linear-gradient(to right top, red, blue)"), nullptr);
  // The angle towards a corner depends on the shape of the box, so the two sides are kept in
  // side_flags; angle still reads 180 and does not describe this direction.
  EXPECT_EQ(g->side_flags, 6u);
  EXPECT_EQ(g->angle, 180);
  g = css_parse_gradient(names, one("radial-gradient(10px, red, blue)"), nullptr);
  EXPECT_EQ(g->shape, 1u);
  EXPECT_EQ(g->size, 0u);
  EXPECT_EQ(g->radius_x, CssLength::px(10));
}

TEST_F(Css, PositionsAndSizes) {
  // Dumps x, y and the number of tokens used. With convert set, keywords become percentages;
  // without it they stay keyword indexes, shown as kw and a number. A position that stops early is
  // no failure, so the count matters as much as the values.
  auto pos = [&](std::string_view css, bool convert) -> std::string {
    CssTokens t = css_parse_component_values(css, parse_mode::kNestedNoWhitespace);
    CssLength x, y;
    std::size_t i = 0;
    if (!css_parse_position(t, i, x, y, convert)) return "fail";
    return css_dump_length(x) + " " + css_dump_length(y) + " used " + std::to_string(i);
  };
  EXPECT_EQ(pos("bottom", true), "50% 100% used 1");
  EXPECT_EQ(pos("top left", false), "kw0 kw2 used 2");
  EXPECT_EQ(pos("left top", false), "kw0 kw2 used 2");
  EXPECT_EQ(pos("center top", false), "kw4 kw2 used 2");
  EXPECT_EQ(pos("top center", false), "kw4 kw2 used 2");
  EXPECT_EQ(pos("30% 2em", false), "30% 2em used 2");
  EXPECT_EQ(pos("left right", false), "fail");
  EXPECT_EQ(pos("top 10px", false), "fail");
  EXPECT_EQ(pos("10px left", false), "fail");
  // Edge offsets, three and four values, in either order; the far edges count back.
  EXPECT_EQ(pos("right 10px bottom 20%", true), "calc sum(+100%,-10px) 80% used 4");
  // An offset from a near edge is used as it is, while a far edge counts back from 100%: bottom
  // 20% is 100% - 20% = 80%, and right 10px has to stay a sum because the units differ.
  EXPECT_EQ(pos("left 15px top", true), "15px 0% used 3");
  EXPECT_EQ(pos("bottom 10px right", true), "100% calc sum(+100%,-10px) used 3");
  EXPECT_EQ(pos("center bottom 20%", true), "50% 80% used 3");
  EXPECT_EQ(pos("left 10px", true), "0% 10px used 2");
  // No edge form: the two values read, the rest is left for the caller to refuse.
  EXPECT_EQ(pos("center 10px top", true), "50% 10px used 2");
  EXPECT_EQ(pos("left 10px right 5px", true), "0% 10px used 2");
  CssTokens t = css_parse_component_values("cover 10px", parse_mode::kNestedNoWhitespace);
  LayerSize size;
  std::size_t i = 0;
  ASSERT_TRUE(css_parse_layer_size(t, i, size));
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(size.height, CssLength::keyword_at(1));
}

// ---- values, blocks and utilities ----

TEST_F(Css, StoreRulesAndLog) {
  Style style;
  style.log.emplace();
  style_add_property(style, names::kColor, PropertyValue::integer(1, true));
  style_add_property(style, names::kColor, PropertyValue::integer(2));
  // The first value was added with its flag set, so the later unflagged one does not replace it.
  // Both go to the log, but the refused one does not raise the counter: it stays at 1, and the
  // third value gets order 2.
  EXPECT_EQ(style.find(names::kColor)->get<std::int32_t>(), 1);
  EXPECT_EQ(style.log->size(), 2u);
  EXPECT_EQ(style.counter, 1);
  style_add_property(style, names::kColor, PropertyValue::integer(3, true));
  EXPECT_EQ(style.find(names::kColor)->order, 2u);
}

// A semicolon, an exclamation mark or an unmatched closing bracket spoils a value at its top
// level, while a semicolon among a function's arguments is accepted. An empty function and a
// broken url are refused as well.
TEST_F(Css, CustomValueChecks) {
  auto ok = [&](std::string_view css) {
    return css_custom_value_ok(css_parse_component_values(css, parse_mode::kNestedNoWhitespace));
  };
  EXPECT_TRUE(ok("1px solid red"));
  EXPECT_FALSE(ok("foo ! bar"));
  EXPECT_FALSE(ok("a ; b"));
  EXPECT_FALSE(ok("a )"));
  EXPECT_FALSE(ok("url(a b)"));
  EXPECT_TRUE(ok("f(a;b)"));
  EXPECT_FALSE(ok("f()"));
}

// The index is a position in the list, so a keyword inserted ahead of inline-grid changes the 19.
// The lookup is case-sensitive, and a property without a keyword list gives an empty one.
TEST_F(Css, KeywordLists) {
  EXPECT_EQ(keyword_index(property_keyword_list(names::kDisplay), "inline-grid"), 19);
  EXPECT_FALSE(keyword_index(property_keyword_list(names::kDisplay), "Inline"));
  EXPECT_EQ(property_keyword_list(names::kOverflow).size(), 7u);
  EXPECT_TRUE(property_keyword_list(names::kColor).empty());
}

// A container that refuses "display: list-item", as the widget's does.
class FilteringContainer : public DocumentContainer {
 public:
  bool accept_declaration(std::string_view name, const CssTokens& value) const override {
    return !(name == "display" && value.size() == 1 && css_token_ident_text(value[0]) == "list-item");
  }
};

TEST_F(Css, BlockFlagsAndContainer) {
  Style style;
  FilteringContainer c;
  // The order of the declarations matters. -fo-anim turns raw copies off for what follows it, so
  // width is stored without its -fo-raw-width copy; the flag has its old value again after the
  // block.
  css_parse_style_block(style, names,
                        css_parse_component_values("-fo-anim: x; width: 1px; display: list-item; color: red",
                                                   parse_mode::kNested),
                        "", &c);
  EXPECT_FALSE(style.no_raw_copies);  // restored after the block
  EXPECT_FALSE(style.find(names::kDisplay));
  EXPECT_TRUE(style.find(names::kWidth));
  auto raw_width = names.find("-fo-raw-width");
  ASSERT_TRUE(raw_width);
  EXPECT_FALSE(style.find(*raw_width));  // no copies after -fo-anim
  Style plain;
  // Here the caller set the flag, so restoring it leaves it on, and color: red adds one value and
  // no copy.
  plain.no_raw_copies = true;
  css_parse_style_block(plain, names, css_parse_component_values("color: red", parse_mode::kNested), "", nullptr);
  EXPECT_TRUE(plain.no_raw_copies);
  EXPECT_EQ(plain.values.size(), 1u);
}

TEST_F(Css, BlockReadsDeclarationsWithNestedValues) {
  std::vector<CssBlockItem> items = css_read_block_items(css_parse_component_values("a: b(;); c: d", parse_mode::kNested));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(css_tokens_to_text(items[0].declaration.value), "b(;)");
  EXPECT_EQ(items[1].declaration.name, "c");
}

// ---- pre-evaluation ----

TEST_F(Css, ConstantMath) {
  // Only like units add up. A bare 0 takes the other side's unit while 0px and 0% keep theirs:
  // calc(0 + 5%) is 5%, but calc(0px + 5%) fails. A product needs a plain number on one side, and
  // division by zero or by a length fails.
  struct Case {
    const char* css;
    const char* want;  // "unit value" or "fail"
  } cases[] = {
      {"calc(10px + 5px)", "px 15"}, {"calc(2 * 3px)", "px 6"},   {"calc(3px * 2)", "px 6"},
      {"calc(3px * 2px)", "fail"},   {"calc(6px / 0)", "fail"},   {"calc(6px / 2px)", "fail"},
      {"calc(10px + 5%)", "fail"},   {"calc(0 + 5%)", "% 5"},     {"calc(0px + 5%)", "fail"},
      {"calc(5em - 0%)", "fail"},    {"calc(0% + 0px)", "fail"},  {"calc(5px - 0)", "px 5"},
      {"min(10px, 0, 4px)", "px 0"}, {"max(1em, 2em)", "em 2"},   {"clamp(1px, 5px)", "fail"},
      {"((1px))", "px 1"},
      // Percentages compare only against their basis, which may be negative.
      {"min(0%, 100%)", "fail"},     {"clamp(0%, 5%, 10%)", "fail"}, {"calc(10% + 5%)", "% 15"},
  };
  for (const Case& c : cases) {
    CssTokens t = css_parse_component_values(c.css, parse_mode::kNested);
    std::size_t i = 0;
    MathValue v;
    std::string got = css_math_eval(t, i, v, 0) ? v.unit + " " + std::to_string(static_cast<int>(v.value)) : "fail";
    EXPECT_EQ(got, c.want) << c.css;
  }
  std::string args = "1px";
  for (int i = 0; i < 32; ++i) args += ",1px";
  CssTokens t = css_parse_component_values("min(" + args + ")", parse_mode::kNested);
  std::size_t i = 0;
  MathValue v;
  EXPECT_FALSE(css_math_eval(t, i, v, 0));
  // Seventeen nested pairs of brackets inside calc() go past the depth bound, so the evaluation
  // fails instead of recursing further.
  std::string deep = std::string(17, '(') + "1px" + std::string(17, ')');
  t = css_parse_component_values("calc(" + deep + ")", parse_mode::kNested);
  i = 0;
  EXPECT_FALSE(css_math_eval(t, i, v, 0));
  EXPECT_EQ(css_unit_viewport_class(one("3dvh")), 2);
  EXPECT_EQ(css_unit_viewport_class(one("3VH")), 2);
  EXPECT_EQ(css_unit_viewport_class(one("3vi")), 0);
}

// The percentage may stand on either side of the colour, but only once and not above 100. A
// missing one is reported as -1, which keeps it apart from a written 0%.
TEST_F(Css, ColorMixOperands) {
  auto read = [&](std::string_view css) -> std::string {
    WebColor c;
    float p;
    if (!color_mix_operand(css_parse_component_values(css, parse_mode::kNestedNoWhitespace), c, p, nullptr)) {
      return "fail";
    }
    return css_dump_color(c) + " " + std::to_string(static_cast<int>(p));
  };
  EXPECT_EQ(read("red 30%"), "rgba(255,0,0,255) 30");
  EXPECT_EQ(read("30% red"), "rgba(255,0,0,255) 30");
  EXPECT_EQ(read("red"), "rgba(255,0,0,255) -1");
  EXPECT_EQ(read("red 30% 40%"), "fail");
  EXPECT_EQ(read("currentcolor"), "fail");
  EXPECT_EQ(read("red 100%"), "rgba(255,0,0,255) 100");
  EXPECT_EQ(read("red 120%"), "fail");
}

TEST_F(Css, PreEvaluationWithoutContainerKeepsViewportUnits) {
  CssTokens t = css_parse_component_values("10vw env(foo) env(foo, 1px 2px)", parse_mode::kNestedNoWhitespace);
  // Without a container nothing is replaced, not even env() with a fallback. The expected text has
  // one more space than the input, because the writer separates the comma from the name before it.
  EXPECT_FALSE(css_pre_evaluate(names, t, nullptr, 0));
  EXPECT_EQ(css_tokens_to_text(t, -1, true), "10vw env(foo) env(foo , 1px 2px)");
}

// ---- supports ----

TEST_F(Css, Supports) {
  FilteringContainer c;
  SupportsContext ctx{names, &c};
  // An unsupported declaration or selector() makes its part false, and an or beside it can still
  // succeed. Text that is no condition gives -1, and so does mixing and with or without brackets.
  // The container's refusal counts as missing support, which makes display: list-item false.
  struct Case {
    const char* css;
    int want;  // 0 false, 1 true, -1 not a condition or left over
  } cases[] = {
      {"(display: flex)", 1},
      {"(display: nonsense)", 0},
      {"(foo: bar)", 0},
      {"(--x: 1)", 1},
      {"(color: red;)", 0},
      {"not (display: flex)", 0},
      {"(display: flex) and (color: red)", 1},
      {"(foo: 1) or (color: red)", 1},
      {"(display: flex) and (color: red) or (x: y)", -1},
      {"((display: flex))", 1},
      {"(not (display: flex))", 0},
      {"selector(a)", 0},
      {"selector(a) or (display: flex)", 1},
      {"display: flex", -1},
      {"(display: list-item)", 0},
      {"not", -1},
  };
  for (const Case& cs : cases) {
    CssTokens v = css_parse_component_values(cs.css, parse_mode::kNested);
    std::size_t pos = 0;
    bool result = false;
    int got = -1;
    if (supports_condition_eval(v, pos, result, ctx)) {
      while (pos < v.size() && v[pos].kind == tok::kWhitespace) ++pos;
      if (pos == v.size()) got = result ? 1 : 0;
    }
    EXPECT_EQ(got, cs.want) << cs.css;
  }
}

// ---- media queries ----

std::string media(StringIdTable& names, std::string_view css) {
  MediaParseContext ctx(names);
  return css_dump_media_query_list(media_query_list_parse(css_tokenize(css_preprocess(css)), ctx), names);
}

TEST_F(Css, MediaQueryParse) {
  // Prefixes and reversed comparisons are brought to one form: 600px <= width becomes width >=
  // 600. Lengths end up in px and resolutions in dpi, so 1em + 2px is 16 + 2 = 18 and 2dppx is 2 *
  // 96 = 192. An unknown feature keeps its query with an unknown part. A malformed query turns
  // into the form of "not all", and its neighbours in the list survive.
  struct Case {
    const char* css;
    const char* want;
  } cases[] = {
      {"screen and (min-width: 600px)", "[type 3 and(width >= 600)]"},
      {"(600px <= width)", "[type 1 and(width >= 600)]"},
      {"(400px < width <= 800px)", "[type 1 and(400 < width <= 800)]"},
      {"SCREEN", "[type 3]"},
      {"only print", "[type 2]"},
      {"not tv", "[not type 5]"},
      {"foo", "[type 0]"},
      {"screen and (color) or (monochrome)", "[not type 1]"},
      {"(color) or (monochrome)", "[type 1 or(color != 0, monochrome != 0)]"},
      {"(min-orientation: portrait)", "[type 1 and(unknown)]"},
      {"(orientation > portrait)", "[type 1 and(unknown)]"},
      {"(orientation: portrait)", "[type 1 and(orientation = 373)]"},
      {"(width < = 600px)", "[type 1 and(unknown)]"},
      {"(aspect-ratio: 16/9)", "[type 1 and(aspect-ratio = 1.777778)]"},
      {"(resolution: 2dppx)", "[type 1 and(resolution = 192)]"},
      {"(resolution: 96DPI)", "[type 1 and(resolution = 96)]"},
      {"(resolution: 1dpcm)", "[type 1 and(resolution = 2.54)]"},
      {"(color: 8.0)", "[type 1 and(unknown)]"},
      {"(width: 50%)", "[type 1 and(unknown)]"},
      {"(width: calc(1px + 2px))", "[type 1 and(width = 3)]"},
      {"(min-width: calc(1em + 2px))", "[type 1 and(width >= 18)]"},
      {"(width: calc(50%))", "[type 1 and(unknown)]"},
      {"(width: 2em)", "[type 1 and(width = 32)]"},
      {"print, , screen", "[type 2, not type 1, type 3]"},
      {"", "[]"},
      {"(width: ])", "[not type 1]"},
      {"not all", "[not type 1]"},
      {"only", "[not type 1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(media(names, c.css), c.want) << c.css;
}

TEST_F(Css, MediaQueryMatch) {
  MediaFeatures f;
  f.width = f.device_width = 800;
  f.height = f.device_height = 600;
  auto matches = [&](std::string_view css, const MediaFeatures& features) {
    MediaParseContext ctx(names);
    return media_query_list_matches(media_query_list_parse(css_tokenize(css_preprocess(css)), ctx), names, features);
  };
  // Equal width and height count as portrait. With a height of 0 there is no ratio to compare, so
  // the aspect-ratio query has to be false.
  MediaFeatures square = f;
  square.height = 800;
  MediaFeatures flat = f;
  flat.height = 0;
  // hover is neither true nor false here: not (hover) fails just as screen and (hover) does, yet
  // an or with a true part succeeds. Comparisons allow for rounding, which makes 800 > 799.99995
  // false.
  struct Case {
    const char* css;
    const MediaFeatures* features;
    bool want;
  } cases[] = {
      {"(min-width: 800px)", &f, true},       {"(width > 800px)", &f, false},
      {"(width > 799.99995px)", &f, false},   {"(799px < width < 801px)", &f, true},
      {"(orientation: landscape)", &f, true}, {"(orientation: portrait)", &square, true},
      {"(aspect-ratio: 4/3)", &f, true},      {"(aspect-ratio: 4/3)", &flat, false},
      {"(color)", &f, true},                  {"(monochrome)", &f, false},
      {"(hover) or (color)", &f, true},       {"screen and (hover)", &f, false},
      {"not (hover)", &f, false},             {"not screen and (hover)", &f, false},
      {"print", &f, false},                   {"not print", &f, true},
      {"not tv", &f, true},                   {"tv", &f, false},
      {"all", &f, true},                      {"not all", &f, false},
      {"print, screen", &f, true},            {"", &f, true},
      {"(800px <= width <= 800px)", &f, true}, {"(1000px > width > 700px)", &f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.css, *c.features), c.want) << c.css;
  // Each entry of a MediaList is one nesting level and all of them have to match, so screen with
  // print fails. Within a single query list one match is enough. Without entries there is no
  // condition.
  MediaList both;
  MediaParseContext ctx(names);
  both.lists.push_back(media_query_list_parse(css_tokenize("screen"), ctx));
  both.lists.push_back(media_query_list_parse(css_tokenize("print"), ctx));
  EXPECT_FALSE(media_list_matches(both, names, f));
  EXPECT_TRUE(media_list_matches(MediaList{}, names, f));
}

// ---- selectors ----

std::string selectors(StringIdTable& names, std::string_view css, int quirks = 0) {
  SelectorCounters counters;
  CssSelectorList list = selector_list_parse(names, css_parse_component_values(css, parse_mode::kNested), 0, quirks,
                                             counters);
  if (list.empty()) return "invalid";
  std::string out;
  for (auto& s : list) {
    // Computed here before it is read. The figures printed are ids, classes and types; entry 0 is
    // left out.
    selector_compute_specificity(*s);
    const auto& sp = s->specificity;
    out += (out.empty() ? "" : " | ") + css_dump_selector(*s, names) + " (" + std::to_string(sp[1]) + "," +
           std::to_string(sp[2]) + "," + std::to_string(sp[3]) + ")";
  }
  return out;
}

// One bad selector makes a plain list or :not() invalid, while :is() drops the bad entry and keeps
// the rest, even when nothing is left. After a pseudo-element neither a second one nor a
// descendant may follow, though :hover may.
TEST_F(Css, SelectorParse) {
  // In the figures ::before counts as a class, so p:before is (0,1,1). :is(#a) counts as one
  // class, the same as :is(a, b), and :where(#a) adds nothing. The slider and placeholder
  // pseudo-elements are rewritten as elements with fo- names below the input and count as types.
  // The value of type or lang ignores case by default, that of data-x does not.
  struct Case {
    const char* css;
    const char* want;
  } cases[] = {
      {"a, , b", "invalid"},
      {":is(a, , b)", "*:is(a, b) (0,1,0)"},
      {"a >", "invalid"},
      {"a + ", "invalid"},
      {"a > b", "a > b (0,0,2)"},
      {"a>b", "a > b (0,0,2)"},
      {"a   b ", "a b (0,0,2)"},
      {"> a", "invalid"},
      {"a)", "invalid"},
      {"div.a#b[x]", "div.a#b[x] (1,2,1)"},
      {"#1a", "invalid"},
      {". a", "invalid"},
      {"ns|div", "ns|div (0,0,1)"},
      {"|div", "div (0,0,1)"},
      {"svg|.x", "invalid"},
      {"[data-x]", "*[data-x] (0,1,0)"},
      {"[type=Text i]", "*[type=\"text\" i] (0,1,0)"},
      {"[Type=Text]", "*[type=\"text\" i] (0,1,0)"},
      {"[data-x=Text]", "*[data-x=\"Text\"] (0,1,0)"},
      {"[data-x=Text s]", "*[data-x=\"Text\"] (0,1,0)"},
      {"[lang|=en]", "*[lang|=\"en\" i] (0,1,0)"},
      {"[svg|href]", "*[svg|href] (0,1,0)"},
      {"[a=b c]", "invalid"},
      {"[a==b]", "invalid"},
      {"[a=b x]", "invalid"},
      {".Foo", "*.Foo (0,1,0)"},
      {"::before:hover", "*::before:hover (0,2,0)"},
      {"::before span", "invalid"},
      {"div:before:after", "invalid"},
      {"::before::after", "invalid"},
      {"::unknown", "invalid"},
      {"p:before", "p::before (0,1,1)"},
      {"p:foo", "invalid"},
      {":HOVER", "*:hover (0,1,0)"},
      {":hover2", "invalid"},
      {":Focus-Ring", "invalid"},
      {":is()", "*:is (0,1,0)"},
      {":not()", "invalid"},
      {":not(::before)", "invalid"},
      {":is(a, ::before, b)", "*:is(a, b) (0,1,0)"},
      {":not(a, b)", "*:not(a, b) (0,1,0)"},
      {":not(a, 1)", "invalid"},
      {":lang(en)", "*:lang(\"en\") (0,1,0)"},
      {":lang(), div", "invalid"},
      {":lang( )", "invalid"},
      {":where(#a) p", "*:where(*#a) p (0,0,1)"},
      {":is(#a) p", "*:is(*#a) p (0,1,1)"},
      {"a b c", "a b c (0,0,3)"},
      {"::before", "*::before (0,1,0)"},
      {"*", "* (0,0,0)"},
      {"*.a", "*.a (0,1,0)"},
      {"input::placeholder", "input > fo-placeholder (0,0,2)"},
      {"input::-webkit-slider-runnable-track", "input > fo-range-track (0,0,2)"},
      {"input::-webkit-slider-thumb:hover", "input fo-range-thumb:hover (0,1,2)"},
      {":nth-child(2n of .a, p)", "*:nth-child(2n+0 of *.a, p) (0,1,0)"},
      {":nth-of-type(2n of .a)", "invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(selectors(names, c.css), c.want) << c.css;
  // With quirks set to 1, class and id names are stored in lower case, so .Foo and .foo become the
  // same name.
  EXPECT_EQ(selectors(names, ".Foo", 1), "*.foo (0,1,0)");
  EXPECT_EQ(selectors(names, "#Bar", 1), "*#bar (1,0,0)");
}

TEST_F(Css, NthExpressions) {
  // The pair is step and offset: odd is 2n+1 and even is 2n. A number too large for an int is held
  // at 2147483647 instead of wrapping. A sign or suffix that leads nowhere, as in n+ or n-a, makes
  // the expression invalid.
  struct Case {
    const char* arg;
    const char* want;
  } cases[] = {
      {"odd", "2,1"},   {"EVEN", "2,0"},  {"2n+1", "2,1"}, {" 2n + 1 ", "2,1"}, {"2n+ 1", "2,1"},
      {"-n+3", "-1,3"}, {"n", "1,0"},     {"+n-2", "1,-2"}, {"5", "0,5"},      {"-5", "0,-5"},
      {"2 n", "none"},  {"n+", "none"},   {"n-a", "none"}, {"", "none"},       {"3n 1", "3,1"},
      {"99999999999", "0,2147483647"},
  };
  for (const Case& c : cases) {
    CssTokens v = css_parse_component_values(std::string(":nth-child(") + c.arg + ")", parse_mode::kNested);
    SelectorCounters counters;
    std::size_t pos = 0;
    CssSimpleSelector s = pseudo_class_parse(names, v, pos, 0, counters);
    std::string got = s.name == names::kEmptyName ? "none"
                                                  : std::to_string(s.nth_step) + "," + std::to_string(s.nth_offset);
    EXPECT_EQ(got, c.want) << c.arg;
  }
}

TEST_F(Css, SelectorCompoundLimit) {
  auto chain = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += i ? " a" : "a";
    return s;
  };
  EXPECT_NE(selectors(names, chain(128)), "invalid");
  EXPECT_EQ(selectors(names, chain(129)), "invalid");
  // Compounds inside :is() count towards the same selector's limit.
  EXPECT_EQ(selectors(names, chain(127) + ":is(b c)"), "invalid");
  EXPECT_NE(selectors(names, chain(126) + ":is(b c)"), "invalid");
}

// ---- style sheets ----

class ImportingContainer : public DocumentContainer {
 public:
  std::string import_css(std::string_view url, std::string& base_url) override {
    imports.emplace_back(url);
    base_url = "imported/";
    if (url == "self.css") return "@import url(self.css); b{}";
    return answer;
  }
  std::vector<std::string> imports;
  std::string answer;
};

TEST_F(Css, StyleSheetImports) {
  auto run = [&](std::string_view css, ImportingContainer& c) {
    SheetContext ctx(names, &c);
    StyleSheet sheet;
    css_parse_stylesheet(sheet, css, "", ctx, nullptr, true);
    return sheet.selectors.size();
  };
  ImportingContainer a;
  run("@import url(x.css); a{}", a);
  EXPECT_EQ(a.imports, std::vector<std::string>{"x.css"});
  ImportingContainer b;
  run("a{} @import url(x.css);", b);
  EXPECT_TRUE(b.imports.empty());
  ImportingContainer c;
  // Neither @charset nor the @layer statement ends the import section, so the last rule is still
  // loaded.
  run("@charset 'utf-8'; @layer base; @import 'x.css';", c);
  EXPECT_EQ(c.imports.size(), 1u);
  ImportingContainer d;
  // An @media block ends the import section even when it is empty and adds no rule.
  run("@media print { } @import url(x.css);", d);
  EXPECT_TRUE(d.imports.empty());
  // A sheet that imports itself stops at the depth bound.
  ImportingContainer e;
  // Imports are read at depths 0 to 7 and refused at 8. Each of the eight texts also adds its b{}
  // rule, which makes both counts equal.
  EXPECT_EQ(run("@import url(self.css);", e), static_cast<std::size_t>(kMaxImportDepth));
  EXPECT_EQ(e.imports.size(), static_cast<std::size_t>(kMaxImportDepth));
}

TEST_F(Css, StyleSheetImportMedia) {
  ImportingContainer c;
  c.answer = "p{}";
  SheetContext ctx(names, &c);
  StyleSheet sheet;
  css_parse_stylesheet(sheet, "@import url(x.css) screen and (min-width: 600px);", "", ctx, nullptr, true);
  ASSERT_EQ(sheet.selectors.size(), 1u);
  ASSERT_TRUE(sheet.selectors[0]->media);
  EXPECT_EQ(sheet.selectors[0]->media->lists.size(), 1u);
  EXPECT_FALSE(ctx.media_lists.empty());
}

TEST_F(Css, StyleSheetStructure) {
  DocumentContainer c;
  SheetContext ctx(names, &c);
  StyleSheet sheet;
  css_parse_stylesheet(sheet,
                       "h1, h2 { color: red } @layer x { a {} } b {} @media print { @media (color) { i{} } } "
                       "@supports (display: grid) { s{} } @supports (display: grid) junk { u{} }",
                       "", ctx, nullptr, true);
  // The six are h1, h2, a, b, i and s; u is dropped because junk follows its condition.
  ASSERT_EQ(sheet.selectors.size(), 6u);
  // Selectors of one rule share a single Style object, so a change made through one shows in the
  // other.
  EXPECT_EQ(sheet.selectors[0]->style, sheet.selectors[1]->style);
  EXPECT_EQ(sheet.selectors[1]->order, 1u);
  EXPECT_EQ(sheet.selectors[2]->in_layer, 1);
  EXPECT_EQ(sheet.selectors[3]->in_layer, 0);
  EXPECT_EQ(sheet.selectors[4]->media->lists.size(), 2u);
  EXPECT_EQ(*names.name(sheet.selectors[5]->tag), "s");
  EXPECT_EQ(sheet.layer_depth, 0);
}

TEST_F(Css, SheetDecoding) {
  std::string le("\xFF\xFE", 2);
  for (char ch : std::string("a{color:red}")) {
    le.push_back(ch);
    le.push_back('\0');
  }
  DocumentContainer c;
  SheetContext ctx(names, &c);
  StyleSheet sheet;
  css_parse_stylesheet(sheet, le, "", ctx, nullptr, true);
  EXPECT_EQ(sheet.selectors.size(), 1u);
  // Without the mark the bytes read as UTF-8: each NUL becomes U+FFFD.
  StyleSheet plain;
  css_parse_stylesheet(plain, le.substr(2), "", ctx, nullptr, true);
  ASSERT_EQ(plain.selectors.size(), 1u);
  EXPECT_EQ(*names.name(plain.selectors[0]->tag), "a\xEF\xBF\xBD");
  EXPECT_TRUE(plain.selectors[0]->style->values.empty());
  EXPECT_EQ(css_decode_sheet_bytes("a\xC3("), "a\xEF\xBF\xBD(");
  EXPECT_EQ(css_decode_sheet_bytes("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(css_decode_sheet_bytes("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(css_decode_sheet_bytes("\xEF\xBB\xBFx"), "x");
  // The explicit length is needed because the text ends in a NUL byte that a plain C string would
  // lose.
  EXPECT_EQ(css_decode_sheet_bytes(std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)), "\xF0\x9F\x98\x80");
  // The literal is split because the a would otherwise be read as another hex digit of the escape
  // before it. The lone high surrogate and the odd last byte give one U+FFFD each.
  EXPECT_EQ(css_decode_sheet_bytes(std::string("\xFF\xFE\x00\xD8" "a", 5)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---- var() substitution ----

class VarTest : public Css {
 protected:
  VarResolver resolver() {
    // The lambda keeps this, so it sees later changes to props and stop_on_missing. Names are
    // looked up by their text, which is case-sensitive, and out is filled only when it returns
    // true.
    return [this](StringId id, CssTokens& out, bool& stop) {
      auto it = props.find(*names.name(id));
      if (it == props.end()) {
        stop = stop_on_missing;
        return false;
      }
      out = css_parse_component_values(it->second, parse_mode::kNestedNoWhitespace);
      return true;
    };
  }
  // The text after substitution, or "fail" when the run failed or a var()
  // is left.
  std::string run(std::string_view css, VarBudget* budget_in = nullptr) {
    CssTokens v = css_parse_component_values(css, parse_mode::kNestedNoWhitespace);
    std::set<StringId> visiting;
    VarBudget local;
    VarBudget& budget = budget_in ? *budget_in : local;
    css_substitute_var(names, v, resolver(), visiting, 0, budget);
    if (budget.failed || css_tokens_have_var(v)) return "fail";
    return css_tokens_to_text(v, -1, true);
  }
  std::map<std::string, std::string> props;
  bool stop_on_missing = false;
};

TEST_F(VarTest, Substitution) {
  // --a and --A are different properties, though the function name var may be in either case.
  // --self refers to itself, and --p and --q to each other, so these have to end as failures and
  // not recurse.
  props = {{"--a", "1px solid"}, {"--A", "big"}, {"--self", "var(--self)"}, {"--p", "var(--q)"},
           {"--q", "var(--p)"}};
  // A fallback is checked even when it is not used: a top-level semicolon or exclamation mark, or
  // an empty function, fails the run although --a exists. An empty fallback after the comma is
  // valid and leaves nothing, while a missing property without a fallback fails.
  struct Case {
    const char* css;
    const char* want;
  } cases[] = {
      {"var(--a) x", "1px solid x"},
      {"VAR(--a)", "1px solid"},
      {"Var(--A)", "big"},
      {"var(--missing, 2px)", "2px"},
      {"var(--missing,)", ""},
      {"var(--missing)", "fail"},
      {"var(--a, foo;bar)", "fail"},
      {"var(--a, 1px!)", "fail"},
      {"var(--a, f(x;y))", "1px solid"},
      {"var(--a, f())", "fail"},
      {"var(--p)", "fail"},
      {"var(--self)", "fail"},
      {"calc(var(--a) + 1px)", "calc(1px solid + 1px)"},
      {"var(a)", "fail"},
      {"var(--)", "fail"},
      {"var()", "fail"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.css), c.want) << c.css;
  CssTokens spaced = css_parse_component_values("var(--a , 1px)", parse_mode::kNested);
  std::set<StringId> visiting;
  VarBudget budget;
  css_substitute_var(names, spaced, resolver(), visiting, 0, budget);
  EXPECT_TRUE(css_tokens_have_var(spaced));  // the whitespace is not the comma
}

TEST_F(VarTest, StopIsForwarded) {
  stop_on_missing = true;
  CssTokens v = css_parse_component_values("var(--missing)", parse_mode::kNested);
  std::set<StringId> visiting;
  VarBudget budget;
  // The resolver's stop ends the run with false and also marks the budget as failed, so a caller
  // can learn of it from either.
  EXPECT_FALSE(css_substitute_var(names, v, resolver(), visiting, 0, budget));
  EXPECT_TRUE(budget.failed);
}

TEST_F(VarTest, DepthAndBudget) {
  // A chain of 33 references stops at the depth bound.
  for (int i = 0; i < 40; ++i) props["--v" + std::to_string(i)] = "var(--v" + std::to_string(i + 1) + ")";
  props["--v40"] = "end";
  EXPECT_EQ(run("var(--v0)"), "fail");
  props["--v20"] = "end";
  EXPECT_EQ(run("var(--v0)"), "end");
  // Growth: each level doubles; --gN substitutes 5 * 2^N - 4 values in all.
  props["--g0"] = "x";
  // A level's own text holds four values, two var() and the two names in them, plus twice the
  // level below: 4 + 2 * 1 = 6 for --g1, the same as 5 * 2 - 4.
  for (int i = 1; i <= 16; ++i) props["--g" + std::to_string(i)] = "var(--g" + std::to_string(i - 1) + ") var(--g" + std::to_string(i - 1) + ")";
  EXPECT_NE(run("var(--g11)"), "fail");  // 10236
  EXPECT_EQ(run("var(--g12)"), "fail");  // 20476 > 16384
  // The restyle's shared budget fails later runs once used up.
  VarDocumentBudget doc;
  doc.remaining = 6000;  // room for one run of --g10 (5116)
  VarBudget first;
  first.document = &doc;
  // Leaves 6000 - 5116 = 884 in the shared budget, too little for the second run even though that
  // has an unused budget of its own.
  EXPECT_NE(run("var(--g10)", &first), "fail");
  VarBudget second;
  second.document = &doc;
  EXPECT_EQ(run("var(--g10)", &second), "fail");
  EXPECT_TRUE(second.failed);
}

// ---- attr() substitution ----

TEST(AttrSubstitution, TypedValuesAndFallbacks) {
  const std::map<std::string, std::string> attributes = {
      {"data-n", " 300 "}, {"data-l", "300px"}, {"data-c", "#0f0"}, {"data-w", "qqffuutt"}, {"data-i", "2.5"},
      {"data-t", "a b"},   {"data-s", "x\"y"}, {"data-r", "a\r\nb"}};
  // The views point into attributes, which outlives the lookup. A missing attribute gives nullopt,
  // which is different from an empty one.
  const AttrLookup lookup = [&](std::string_view name) -> std::optional<std::string_view> {
    auto it = attributes.find(std::string(name));
    if (it == attributes.end()) return std::nullopt;
    return std::string_view(it->second);
  };
  // A unit needs a plain number: 300 with spaces around it becomes 300px, but the text 300px
  // itself falls back. Without a type the result is a string, where the quote, CR and LF are
  // escaped. A broken fallback or type fails the run even when the attribute exists, and so does a
  // missing attribute without a fallback.
  struct Case {
    const char* css;
    const char* want;  // "fail" when the run fails
  } cases[] = {
      {"attr(data-n px)", "300px"},
      {"attr(data-n %)", "300%"},
      {"attr(data-n deg, 1deg)", "300deg"},
      {"attr(data-l px, 200px)", "200px"},  // not a number
      {"attr(data-l px)", "fail"},
      {"attr(data-l type(<length>))", "300px"},
      {"attr(data-l length)", "300px"},
      {"attr(data-n type(<length> | <number>))", "300"},
      {"attr(data-c type(<color>), red)", "#0f0"},
      {"attr(data-w color, green)", "green"},
      {"attr(data-w type(<color>))", "fail"},
      {"attr(data-w type(<custom-ident>))", "qqffuutt"},
      {"attr(data-i type(<integer>), 1)", "1"},
      {"attr(data-i number)", "2.5"},
      {"attr(data-t type(*))", "a b"},
      {"attr(data-t type(<length>), 0 calc(1px + 2px))", "0 calc(1px + 2px)"},
      {"attr(data-t)", "\"a b\""},
      {"attr(DATA-T raw-string)", "\"a b\""},
      {"attr(data-s)", "\"x\\\"y\""},
      {"attr(data-r)", "\"a\\d \\a b\""},
      {"attr(data-missing px, 4px) 1px", "4px 1px"},
      {"attr(data-missing)", "fail"},
      {"attr(data-missing type(<nonsense>), 1px)", "fail"},
      {"attr(data-n type(<length>, 1px)", "fail"},
      {"attr(data-n px, 1px!)", "fail"},
      {"attr()", "fail"},
      {"attr(1px)", "fail"},
      {"calc(attr(data-n px) + 1px)", "calc(300px + 1px)"},
  };
  for (const Case& c : cases) {
    CssTokens v = css_parse_component_values(c.css, parse_mode::kNested);
    VarBudget budget;
    const bool ok = css_substitute_attr(v, lookup, nullptr, budget);
    // The expected text goes through the same parser and writer as the result, so spacing
    // differences in the table do not count.
    const std::string want = c.want == std::string_view("fail") ? c.want
                             : css_tokens_to_text(css_parse_component_values(c.want, parse_mode::kNested), -1, true);
    EXPECT_EQ(ok ? css_tokens_to_text(v, -1, true) : "fail", want) << c.css;
    EXPECT_EQ(ok, !css_tokens_have_attr(v)) << c.css;
  }
  // A value too long for the run's budget fails it.
  VarBudget small;
  small.remaining = 1;
  CssTokens v = css_parse_component_values("attr(data-t type(*))", parse_mode::kNested);
  EXPECT_FALSE(css_substitute_attr(v, lookup, nullptr, small));
  EXPECT_TRUE(small.exhausted);
}

TEST_F(Css, CountComponentValues) {
  CssTokens v = css_parse_component_values("a f(b c(d)) e", parse_mode::kNestedNoWhitespace);
  // A function counts as one and its arguments are added: a, f, b, c, d, e. With a limit of 2 the
  // count stops at 3, which is enough to show that the limit is passed.
  EXPECT_EQ(css_count_component_values(v, 100), 6u);
  EXPECT_EQ(css_count_component_values({}, 100), 0u);
  EXPECT_EQ(css_count_component_values(v, 2), 3u);
}

}  // namespace
}  // namespace folia
