#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "folia/document/document_from_html.h"
#include "folia/element/style_subtree.h"
#include "folia/patch/attribute_refill.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/recording_container.h"
#include "folia/tests/fixture.h"

namespace folia {
namespace {

constexpr std::string_view kSheet = "div,p,td,table,tr,tbody{display:block}";

struct Refill {
  explicit Refill(std::string_view html) {
    seed_name_table(names);
    doc = document_from_html(html, kSheet, names, ctx);
  }
  ElementId tagged(std::string_view tag) { return first_with_tag(doc, names, tag); }
  // Sets "class" (and any `also`) and refills in class-only mode, then
  // restyles the element; the answer and the level.
  std::pair<bool, std::uint32_t> refill(ElementId id, std::string_view cls,
                                        const std::map<std::string, std::string>& also = {}) {
    std::map<std::string, std::string> map = doc.elements[id].attributes;
    map.insert_or_assign("class", std::string(cls));
    for (const auto& [k, v] : also) map.insert_or_assign(k, v);
    std::uint32_t level = 99;
    UpdateScope scope(doc);
    const bool light = element_refill_attributes(doc, ctx, id, map, true, &level);
    style_subtree(doc, ctx, id, true);
    return {light, level};
  }
  const ComputedStyle& style(ElementId id) { return doc.elements[id].computed.read(); }

  StringIdTable names;
  testing::RecordingContainer container;
  DocumentContainerHandle ctx{names, container};
  Document doc;
};

TEST(AttributeRefill, LightChangesAndTheirLevels) {
  struct Case {
    const char* to;
    bool light;
    std::uint32_t level;
  };
  // Each row refills from the previous row's class.
  const Case cases[] = {
      {"b", true, 1},   // one background colour for another
      {"f", true, 1},   // border and caret colours, cursor
      {"c", true, 3},   // the text colour too
      {"c", true, 1},   // nothing changed
      {"d", true, 0},   // opacity: light, more than a repaint
      {"g", true, 0},   // outline width
      {"e", false, 0},  // a margin
      {"h", false, 0},  // a custom property is no light property
  };
  Refill r("<style>.a{background-color:red}.b{background-color:blue}.c{color:red}.d{opacity:.5}"
           ".e{margin:1px}.f{border-color:red;caret-color:red;cursor:pointer}.g{outline-width:2px}.h{--x:1}</style>"
           "<div class=\"a\">t</div>");
  const ElementId div = r.tagged("div");
  r.refill(div, "a");
  for (const Case& c : cases) {
    const auto [light, level] = r.refill(div, c.to);
    EXPECT_EQ(light, c.light) << c.to;
    EXPECT_EQ(level, c.light ? c.level : 0u) << c.to;
  }
  EXPECT_EQ(r.doc.elements[div].class_ids, ClassIdList{r.names.intern("h")});
  EXPECT_EQ(r.refill(div, "a"), (std::pair<bool, std::uint32_t>{false, 0}));
  EXPECT_EQ(r.style(div).background_color, WebColor::rgba(255, 0, 0, 255));
}

TEST(AttributeRefill, OtherAttributesAndNonTagElements) {
  Refill r("<style>.b{color:red}</style><div class=\"a\" id=\"x\">t</div><script>s</script>");
  const ElementId div = r.tagged("div");
  EXPECT_FALSE(r.refill(div, "b", {{"title", "t"}}).first);
  EXPECT_EQ(r.doc.elements[div].attributes.at("title"), "t");  // refilled all the same
  EXPECT_EQ(r.style(div).color, WebColor::rgba(255, 0, 0, 255));
  EXPECT_EQ(r.doc.elements[div].id_name, r.names.intern("x"));
  // Class-only mode off: refilled, never light.
  std::map<std::string, std::string> map = r.doc.elements[div].attributes;
  std::uint32_t level = 5;
  EXPECT_FALSE(element_refill_attributes(r.doc, r.ctx, div, map, false, &level));
  EXPECT_EQ(level, 0u);
  // Text and script elements are left alone.
  const ElementId text = r.doc.elements[div].children.front();
  EXPECT_FALSE(element_refill_attributes(r.doc, r.ctx, text, {{"class", "b"}}, true, &level));
  EXPECT_EQ(r.doc.elements[text].text, "t");
  for (ElementId i = 0; i < r.doc.elements.size(); ++i) {
    if (r.doc.elements[i].kind != ElementKind::kScript) continue;
    EXPECT_FALSE(element_refill_attributes(r.doc, r.ctx, i, {{"class", "b"}}, true, nullptr));
    EXPECT_TRUE(r.doc.elements[i].attributes.empty());
  }
}

TEST(AttributeRefill, GeneratedBoxes) {
  Refill r("<style>.a::before{content:\"x\"}.b::after{content:\"y\"}</style><p class=\"a\"><b>t</b></p>");
  const ElementId p = r.tagged("p");
  ASSERT_EQ(r.doc.elements[p].children.size(), 2u);
  EXPECT_EQ(r.doc.elements[r.doc.elements[p].children.front()].kind, ElementKind::kBefore);
  const std::int32_t pieces = r.doc.generated_pieces;
  // With a ::before child the change is never light; the box goes and its
  // charge is given back, and the new class's ::after comes last.
  EXPECT_FALSE(r.refill(p, "b").first);
  const ChildList& children = r.doc.elements[p].children;
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(r.doc.elements[children.front()].tag_name, r.names.intern("b"));
  EXPECT_EQ(r.doc.elements[children.back()].kind, ElementKind::kAfter);
  EXPECT_EQ(r.doc.generated_pieces, pieces);  // one piece out, one in
  // Matching that makes a box answers false too.
  EXPECT_FALSE(r.refill(p, "a").first);
  EXPECT_EQ(r.doc.elements[r.doc.elements[p].children.front()].kind, ElementKind::kBefore);
  EXPECT_EQ(r.doc.elements[p].children.size(), 2u);
  EXPECT_TRUE(r.doc.elements[p].side.read().rule_match_cache.empty());  // matches that made boxes are not cached
}

TEST(AttributeRefill, RuleMatchCache) {
  Refill r("<style>.b{color:blue}.c{color:green}</style><div class=\"a\">t</div>");
  const ElementId div = r.tagged("div");
  r.refill(div, "b");
  r.refill(div, "c");
  ASSERT_EQ(r.doc.elements[div].side.read().rule_match_cache.size(), 2u);
  // A rule added without moving the generation is not seen by a cached map.
  document_add_sheet(r.doc, r.ctx, r.doc.author_sheet, ".b{color:red}", "", nullptr);
  r.refill(div, "b");
  EXPECT_EQ(r.style(div).color, WebColor::rgba(0, 0, 255, 255));
  advance_rule_cache_generation(r.doc);
  r.refill(div, "b");
  EXPECT_EQ(r.style(div).color, WebColor::rgba(255, 0, 0, 255));
  // Two entries at most, the oldest goes first.
  r.refill(div, "x");
  const auto& cache = r.doc.elements[div].side.read().rule_match_cache;
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[0].attributes.at("class"), "b");
  EXPECT_EQ(cache[1].attributes.at("class"), "x");
  EXPECT_EQ(cache[1].generation, r.doc.rule_cache_generation);
  // Without the option nothing is looked up or stored.
  r.ctx.patch.rule_match_cache = 0;
  r.refill(div, "y");
  EXPECT_EQ(cache.size(), 2u);
}

TEST(AttributeRefill, EqualMapIsLightAtLevelOne) {
  Refill r("<style>.a{color:red}</style><div class=\"a\" title=\"t\">t</div>");
  const ElementId div = r.tagged("div");
  EXPECT_EQ(r.refill(div, "a"), (std::pair<bool, std::uint32_t>{true, 1}));
  EXPECT_EQ(r.style(div).color, WebColor::rgba(255, 0, 0, 255));
}

TEST(AttributeRefill, PresentationalAttributesAreQueuedOnce) {
  Refill r("<style>.on{color:red}</style><table><tr><td bgcolor=\"#00ff00\" class=\"off\">x</td></tr></table>");
  const ElementId td = r.tagged("td");
  const std::size_t queued = r.doc.elements[td].pending_declarations.size();
  ASSERT_GT(queued, 0u);
  for (int i = 0; i < 1000; ++i) r.refill(td, i % 2 ? "off" : "on");
  EXPECT_EQ(r.doc.elements[td].pending_declarations.size(), queued);
  EXPECT_EQ(r.doc.elements[td].pending_applied, queued);
  EXPECT_EQ(r.style(td).background_color, WebColor::rgba(0, 255, 0, 255));
  EXPECT_EQ(r.style(td).color, WebColor::rgba(0, 0, 0, 255));
}

}  // namespace
}  // namespace folia
