#include "folia/render_item/restyle.h"

#include <gtest/gtest.h>

#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

void hover(StyleFixture& f, ElementId id) {
  const StringId name = f.names.intern("hover");
  for (std::optional<ElementId> at = id; at; at = document_element(f.doc, *at).parent) {
    document_element(f.doc, *at).pseudo_classes.push_back(name);
  }
}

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

TEST(Restyle, AMediaFlipAppliesTheRulesAgainAndKeepsAttributeHints) {
  StyleFixture f;
  f.style("<style>@media (min-width: 300px){p{color:red}}</style><p id=p>x</p><img id=i width=100>");
  EXPECT_EQ(f.cs("p").color, WebColor::rgba(255, 0, 0));
  const float width = px(f.cs("i").width);
  ASSERT_EQ(width, 100);
  const std::uint32_t generation = f.doc.media_generation;
  f.container.viewport_width = 200;
  EXPECT_TRUE(document_media_changed(f.doc, f.ctx));
  EXPECT_EQ(f.doc.media_generation, generation + 2);
  EXPECT_EQ(f.cs("p").color, WebColor::rgba(0, 0, 0));
  EXPECT_EQ(px(f.cs("i").width), width);
  EXPECT_FALSE(document_media_changed(f.doc, f.ctx));
}

}  // namespace
}  // namespace folia
