#include <gtest/gtest.h>

#include <limits>

#include "folia/css/document_container.h"
#include "folia/css/declaration.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "folia/style/declarations.h"
#include "folia/style/variables.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

using namespace names;

struct Decl {
  Decl() { seed_name_table(names); }
  Style add(std::string_view text, const DocumentContainer* container = nullptr) {
    Style s;
    style_add_declarations(s, names, cache, text, container);
    return s;
  }
  StringIdTable names;
  DeclarationCache cache;
};

TEST(StyleDeclarations, SplittingImportanceAndGeneralPath) {
  Decl d;
  Style s = d.add("color: red;; ; content: 'a;b'; background-image: url(a;b.png) ;width:1px");
  EXPECT_EQ(s.values.size() >= 4, true);
  ASSERT_NE(s.find(kContent), nullptr);
  EXPECT_NE(s.find(kWidth), nullptr);
  EXPECT_EQ(d.cache.size(), 4u);

  Style red = d.add("color:red !important; color:blue");
  EXPECT_EQ(red.find(kColor)->get<WebColor>(), WebColor::rgba(255, 0, 0));
  Style blue = d.add("color:red; color:blue !important");
  EXPECT_EQ(blue.find(kColor)->get<WebColor>(), WebColor::rgba(0, 0, 255));
  EXPECT_TRUE(blue.find(kColor)->important);

  // Comments and unbalanced brackets parse the text whole, uncached.
  std::size_t before = d.cache.size();
  Style commented = d.add("width: 3px /* x */; height: 2px");
  EXPECT_NE(commented.find(kHeight), nullptr);
  d.add("width: calc(1px;");
  EXPECT_EQ(d.cache.size(), before);
  // Viewport units are never cached.
  d.add("width: calc(100vw - 10px)");
  d.add("width: calc(100vw - 10px)");
  EXPECT_EQ(d.cache.size(), before);
  EXPECT_TRUE(tokens_use_viewport_units(css_parse_component_values("calc(1svmax + 2px)", parse_mode::kNested)));
  EXPECT_FALSE(tokens_use_viewport_units(css_parse_component_values("3deg 4px", parse_mode::kNested)));
}

TEST(StyleDeclarations, QuarterMillimetresInAnyCase) {
  Decl d;
  for (const char* text : {"width: 8q", "width: 8Q"}) {
    const CssLength& w = d.add(text).find(kWidth)->get<CssLength>();
    EXPECT_EQ(w.unit, unit::kMm) << text;
    EXPECT_FLOAT_EQ(w.value, 2) << text;
  }
  // Inside calc() too, beside another unit.
  const CssLength& sum = d.add("width: calc(4Q + 1px)").find(kWidth)->get<CssLength>();
  ASSERT_EQ(sum.unit, unit::kCalc);
  ASSERT_EQ(sum.calc->operands.size(), 2u);
  EXPECT_EQ(sum.calc->operands[0].unit, unit::kMm);
  EXPECT_FLOAT_EQ(sum.calc->operands[0].value, 1);
}

TEST(StyleDeclarations, AnimationMarker) {
  Decl d;
  // The animated values after the marker apply, in the split path as in the
  // whole-text one (a comment forces it), for every animated property.
  for (const char* text : {"-fo-anim: 1; opacity: 0.5; width: 7px; background-color: #0f0; display: block",
                           "-fo-anim: 1; opacity: 0.5; width: 7px; background-color: #0f0; display: block /**/"}) {
    Style first = d.add(text);
    ASSERT_NE(first.find(kOpacity), nullptr) << text;
    ASSERT_NE(first.find(kWidth), nullptr) << text;
    EXPECT_NE(first.find(kBackgroundColor), nullptr) << text;
    EXPECT_NE(first.find(kDisplay), nullptr) << text;
    EXPECT_EQ(first.find(css_raw_property_table(d.names).raw_of.at(kWidth)), nullptr) << text;
  }
  Style after = d.add("opacity: 0.5; -fo-anim: 1");
  EXPECT_NE(after.find(kOpacity), nullptr);
  // The raw copy of a declaration before the marker stays; none is made after it.
  const StringId raw = css_raw_property_table(d.names).raw_of.at(d.names.intern("opacity"));
  for (auto [text, copy] : {std::pair{"opacity: 0.5; -fo-anim: 1; opacity: 0.9", "0.5"}, {"-fo-anim: 1; opacity: 0.9", ""}}) {
    Style s = d.add(text);
    const PropertyValue* v = s.find(raw);
    EXPECT_EQ(v ? css_tokens_to_text(v->get<CssTokens>(), -1, true) : "", copy) << text;
  }
}

TEST(StyleDeclarations, CacheEmptiesPastItsLimit) {
  Decl d;
  for (int i = 0; i <= 50000; ++i) d.add("width:" + std::to_string(i) + "px");
  EXPECT_EQ(d.cache.size(), 50001u);
  EXPECT_EQ(d.cache.clears, 0u);
  d.add("width:1px");  // a hit changes nothing
  EXPECT_EQ(d.cache.clears, 0u);
  d.add("height:1px");
  EXPECT_EQ(d.cache.clears, 1u);
  EXPECT_EQ(d.cache.size(), 1u);
  // The container byte is part of the key.
  DocumentContainer container;
  d.add("height:1px", &container);
  EXPECT_EQ(d.cache.size(), 2u);
}

// Declarations past the small map's key length have a map of their own,
// bounded by the estimate of their texts and tokens: a large custom property
// parsed once gives the same values from the cache, one too dense in tokens
// for the bound is parsed every time, and the map empties once it is full.
TEST(StyleDeclarations, LongDeclarationsHaveABoundedMapOfTheirOwn) {
  Decl d;
  const std::string long_value = "--a:" + std::string(3000, 'x');
  const Style first = d.add(long_value + ";color:red");
  const std::uint64_t hits = d.cache.hits;
  const Style again = d.add(long_value + ";color:blue");
  EXPECT_EQ(d.cache.hits, hits + 1);  // the long one; blue is new
  EXPECT_EQ(first.values.size(), again.values.size());
  EXPECT_EQ(d.cache.large_entries.size(), 1u);

  std::string dense = "--d:";
  for (int i = 0; i < 20000; ++i) dense += "1 ";
  d.add(dense);
  d.add(dense);
  EXPECT_EQ(d.cache.large_entries.size(), 1u);

  const std::uint64_t clears = d.cache.clears;
  for (int i = 0; i < 400 && d.cache.clears == clears; ++i) d.add("--b" + std::to_string(i) + ":" + std::string(8000, 'y'));
  EXPECT_EQ(d.cache.clears, clears + 1);
  EXPECT_LE(d.cache.large_bytes, kDeclarationCacheLargeBytes);
  EXPECT_EQ(d.cache.large_entries.size(), 1u);
}

TEST(StyleDeclarations, OrderCounterRenumbersNearItsLimit) {
  Decl d;
  Style s = d.add("color:red; width:1px");
  s.counter = std::numeric_limits<std::int32_t>::max() - 2;
  s.values[kWidth].order = static_cast<std::uint32_t>(s.counter);
  style_add_declarations(s, d.names, d.cache, "height:2px", nullptr);
  style_add_declarations(s, d.names, d.cache, "color:blue", nullptr);
  EXPECT_LT(s.counter, 10);
  EXPECT_LT(s.find(kWidth)->order, s.find(kHeight)->order);
  EXPECT_LT(s.find(kHeight)->order, s.find(kColor)->order);
}

// A large declared value matched by many elements is held once.
TEST(StyleDeclarations, DeclaredPayloadsAreSharedNotCopied) {
  Decl d;
  std::string transform = "transform: translate(1px)";
  while (transform.size() < 1024 * 1024) transform += " translate(1px)";
  Style rule;
  css_parse_style_block(rule, d.names, css_parse_component_values(transform, parse_mode::kNested), "", nullptr);
  ASSERT_NE(rule.find(names::kTransform), nullptr);
  std::vector<Style> elements(10000);
  const std::int64_t before = kelvo::meter_counter(kelvo::meter_current_slot());
  for (Style& e : elements) {
    for (const auto& [id, value] : rule.values) style_add_property(e, id, value);
  }
  const std::int64_t grown = kelvo::meter_counter(kelvo::meter_current_slot()) - before;
  EXPECT_GT(grown, 0);  // the map nodes are counted
  EXPECT_LT(grown, 2 * 1024 * 1024);
}

// var() and custom properties through a styled page.
TEST(StyleVariables, ShorthandProtectionChainAndFailures) {
  StyleFixture f;
  f.style(
      "<div style='--s: 7px'>"
      "<div id=later style='--m: 4px; margin: var(--m); margin-left: 9px'></div>"
      "<div id=important style='--m: 4px; margin: var(--m) !important; margin-left: 9px'></div>"
      "<div id=chain style='width: var(--s)'></div>"
      "<div id=bad style='--a: var(--missing); --b: 3px; width: var(--a); height: var(--b)'></div></div>");
  EXPECT_EQ(px(f.cs("later").margin_left), 9);
  EXPECT_EQ(px(f.cs("later").margin_top), 4);
  EXPECT_EQ(px(f.cs("important").margin_left), 4);
  EXPECT_EQ(px(f.cs("chain").width), 7);
  EXPECT_TRUE(f.cs("bad").width.is_keyword);  // unset: auto
  EXPECT_EQ(px(f.cs("bad").height), 3);
  const PropertyValue* a = document_element(f.doc, f.id("bad")).declarations.find(f.names.intern("--a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, ValueKind::Global);
}

TEST(StyleVariables, BudgetCrossingFailsTheRest) {
  // --a doubles --b ten times: far past 16384 values when expanded.
  std::string decls = "--v0: 1px";
  for (int i = 1; i <= 16; ++i) {
    decls += "; --v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ") var(--v" +
             std::to_string(i - 1) + ")";
  }
  decls += "; width: var(--v16); height: 5px; min-width: var(--v0)";
  StyleFixture f;
  f.style("<div id=x style='" + decls + "'></div>");
  EXPECT_TRUE(f.cs("x").width.is_keyword);
  EXPECT_TRUE(f.cs("x").min_width.is_keyword);  // after the budget ran out, unset too
  EXPECT_EQ(px(f.cs("x").height), 5);
}

}  // namespace
}  // namespace folia
