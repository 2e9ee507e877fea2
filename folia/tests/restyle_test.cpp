#include "folia/render_item/restyle.h"

#include <gtest/gtest.h>

#include "folia/css/dump.h"
#include "folia/render_item/render_item.h"
#include "folia/testing/layout_driver.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

void hover(StyleFixture& f, ElementId id) { testing::add_pseudo_class_chain(f.doc, id, f.names.intern("hover")); }

TEST(Restyle, AHoverRuleRestylesTheLinkAndKeepsItsAttributeStyle) {
  StyleFixture f;
  f.style("<style>a:hover{text-decoration:underline} a:hover{color:blue}</style>"
          "<p id=p><a id=a href=x><font id=f color=red>t</font></a></p>");
  EXPECT_EQ(f.cs("f").color, WebColor::rgba(255, 0, 0));
  hover(f, f.id("f"));
  EXPECT_TRUE(matched_rules_changed(f.doc, f.ctx, f.id("a")));
  EXPECT_FALSE(matched_rules_changed(f.doc, f.ctx, f.id("p")));
  EXPECT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
  EXPECT_EQ(f.cs("a").color, WebColor::rgba(0, 0, 255));
  EXPECT_EQ(f.cs("f").color, WebColor::rgba(255, 0, 0));  // the attribute's colour survives
  EXPECT_FALSE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
  const ElementId text = document_element(f.doc, f.id("f")).children.front();
  EXPECT_FALSE(restyle_subtree(f.doc, f.ctx, text, {}));
  EXPECT_EQ(f.doc.restyle_depth, 0);
}

// The rectangles reported before a restyle are the border boxes of the
// element and of its direct children only, in document coordinates.
TEST(Restyle, ReportedRectsAreTheBorderBoxesOfTheElementAndItsChildren) {
  StyleFixture f;
  f.style("<div id=d style='margin:5px;padding:3px;border:2px solid;height:10px'>"
          "<div id=c style='margin-left:7px;height:4px'><div id=g style='height:1px'></div></div></div>");
  ASSERT_TRUE(testing::layout_document(f.doc, f.ctx, 360, 640));
  std::vector<Rect> rects;
  report_element_rects(f.doc, f.ctx, f.id("d"), [&](const Rect& r) { rects.push_back(r); });
  ASSERT_EQ(rects.size(), 2u) << "the grandchild is not visited";
  for (std::size_t i = 0; i < 2; ++i) {
    const std::array<float, 4> box = testing::document_border_box(
        f.doc, *element_first_render_item(f.doc, f.id(i == 0 ? "d" : "c")));
    EXPECT_EQ((std::array<float, 4>{rects[i].x, rects[i].y, rects[i].width, rects[i].height}), box) << i;
  }
  EXPECT_EQ(rects[1].x - rects[0].x, 12) << "border, padding and the child's margin";
  EXPECT_EQ(rects[0].height, 20);
}

TEST(Restyle, AMediaFlipAppliesTheRulesAgainAndKeepsAttributeHints) {
  StyleFixture f;
  f.style("<style>@media (min-width: 300px){p{color:red}}</style><p id=p>x</p><img id=i width=100>");
  EXPECT_EQ(f.cs("p").color, WebColor::rgba(255, 0, 0));
  const float width = px(f.cs("i").width);
  ASSERT_EQ(width, 100);
  const std::uint32_t generation = f.doc.media_generation;
  const std::uint64_t builds = f.doc.render_tree_builds;
  f.container.viewport_width = 200;
  EXPECT_TRUE(document_media_changed(f.doc, f.ctx));
  EXPECT_EQ(f.doc.media_generation, generation + 2);
  EXPECT_EQ(f.doc.render_tree_builds, builds + 1) << "a flip rebuilds the render tree";
  EXPECT_EQ(f.cs("p").color, WebColor::rgba(0, 0, 0));
  EXPECT_EQ(px(f.cs("i").width), width);
  EXPECT_FALSE(document_media_changed(f.doc, f.ctx));
  EXPECT_EQ(f.doc.render_tree_builds, builds + 1);
}

TEST(Restyle, AHoverRuleForTheBeforeBoxAloneIsNoChangeButIsAppliedWithTheElement) {
  // Results for the ::before box never count as a change, so the hover
  // rule for it alone restyles nothing.
  const char* before_only = "<style>p::before{content:'x'} p:hover::before{color:red}</style><p id=p>y</p>";
  const char* with_own = "<style>p::before{content:'x'} p:hover::before{color:red} p:hover{color:blue}</style>"
                         "<p id=p>y</p>";
  for (const char* page : {before_only, with_own}) {
    SCOPED_TRACE(page);
    StyleFixture f;
    f.style(page);
    const ElementId box = document_element(f.doc, f.id("p")).children.front();
    ASSERT_EQ(document_element(f.doc, box).kind, ElementKind::kBefore);
    hover(f, f.id("p"));
    const bool own = page == with_own;
    EXPECT_EQ(matched_rules_changed(f.doc, f.ctx, f.id("p")), own);
    EXPECT_EQ(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}), own);
    const WebColor box_color = document_element(f.doc, box).computed.read().color;
    EXPECT_EQ(box_color, own ? WebColor::rgba(255, 0, 0) : WebColor::rgba(0, 0, 0));
    int seen = 0;
    for (const MatchedRule& m : document_element(f.doc, f.id("p")).matched_rules) {
      if (css_dump_selector(*m.rule, f.names) != "p:hover::before") continue;
      ++seen;
      EXPECT_FALSE(m.applied);
    }
    EXPECT_EQ(seen, 1);
  }
}

}  // namespace
}  // namespace folia
