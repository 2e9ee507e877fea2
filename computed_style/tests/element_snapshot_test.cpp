// Snapshots of laid-out elements: the inherited and raw declarations, SVG
// paints, pseudo boxes, z-index and length forms, and the node's answer.
#include "computed_style/element_snapshot.h"

#include <gtest/gtest.h>

#include "folia/tests/laid_out_fixture.h"
#include "folia/widget/node_index.h"

namespace computed_style {
namespace {

struct Snap : ::testing::Test, folia::LaidOutFixture {
  StyleSnapshot snap(std::string_view element, std::int32_t depth = 0) {
    return element_style_snapshot(doc, ctx, id(element), depth);
  }
  static std::string z(const char* value) { return std::string("<p id=p style='position:relative;z-index:") + value + "'>x</p>"; }
};

TEST_F(Snap, InheritedEntriesRawDeclarationsAndPaints) {
  lay_out("<div style='pointer-events:none;quotes:none'><p id=p style='touch-action:pan-x;box-shadow:1px 1px red'>t</p></div>");
  const StyleSnapshot s = snap("p");
  EXPECT_EQ(s.is_element, 1);
  ASSERT_GE(s.inherited.size(), 3u);
  EXPECT_EQ(s.inherited[0].pointer_events, "");
  EXPECT_EQ(s.inherited[1].pointer_events, "none");
  EXPECT_EQ(s.inherited[1].quotes, "none");
  ASSERT_EQ(s.raw.size(), 11u);
  EXPECT_EQ(s.raw[0].name, "touch-action");
  EXPECT_EQ(s.raw[0].value, "pan-x");
  EXPECT_EQ(s.raw[1].value, "");  // font-variant-numeric has no raw copy
  EXPECT_EQ(s.raw[4].value, "1px 1px red");
  ASSERT_TRUE(s.fill);
  EXPECT_EQ(*s.fill, folia::WebColor::rgba(0, 0, 0, 255));
  EXPECT_FALSE(s.stroke);
  EXPECT_FALSE(s.before);

  // The root has exactly one entry; a text node is no element.
  EXPECT_EQ(element_style_snapshot(doc, ctx, *doc.root, 0).inherited.size(), 1u);
  const folia::ElementId text = folia::document_element(doc, id("p")).children.front();
  const StyleSnapshot t = element_style_snapshot(doc, ctx, text, 0);
  EXPECT_EQ(t.is_element, 0);
  EXPECT_EQ(t.inherited[0].is_element, 0);
  EXPECT_EQ(t.inherited[2].pointer_events, "none");
  EXPECT_EQ(t.raw[0].value, "");
}

// The body whose overflow the viewport takes answers its computed value, and
// a child's `inherit` takes that value, not the used visible.
TEST_F(Snap, TheBodysComputedOverflowStaysWhenTheViewportTakesIt) {
  lay_out("<body id=b style='overflow:hidden'><div id=c style='overflow-x:inherit;overflow-y:inherit'>x</div></body>");
  constexpr auto hidden = static_cast<std::uint32_t>(folia::Overflow::kHidden);
  EXPECT_EQ(snap("b").overflow_y, hidden);
  EXPECT_EQ(snap("c").overflow_y, hidden);
  EXPECT_EQ(folia::document_element(doc, id("b")).computed.read().overflow, folia::Overflow::kVisible);
  EXPECT_EQ(folia::document_element(doc, id("c")).computed.read().overflow, folia::Overflow::kHidden);
}

TEST_F(Snap, OnlyTheFirstPseudoBoxesAndOnlyAtDepthZero) {
  lay_out("<style>#p::before{content:'a';color:red} #p::after{content:'b'}</style><p id=p>x</p>");
  const StyleSnapshot s = snap("p");
  ASSERT_TRUE(s.before);
  ASSERT_TRUE(s.after);
  EXPECT_FALSE(s.before->before);
  EXPECT_EQ(s.before->color, folia::WebColor::rgba(255, 0, 0));
  EXPECT_FALSE(snap("p", 1).before);
}

TEST_F(Snap, ZIndexConversions) {
  const struct {
    const char* value;
    std::int32_t z;
  } cases[] = {{"auto", 0}, {"3000000000", 2147483647}, {"-3000000000", -2147483647 - 1}, {"3", 3}};
  for (const auto& c : cases) {
    lay_out(z(c.value));
    EXPECT_EQ(snap("p").z_index, c.z) << c.value;
  }
}

TEST_F(Snap, LengthForms) {
  lay_out("<p id=p style='width:calc(1px / 0);height:auto;min-width:5px'>x</p>");
  const StyleSnapshot s = snap("p");
  EXPECT_EQ(s.height.predefined, 1);
  EXPECT_EQ(s.height.value, 0);
  EXPECT_EQ(s.min_width.value, 5);
  if (s.width.unit == 16) {
    EXPECT_EQ(s.width.value, 0);
  }
}

TEST_F(Snap, NodeComputedStyleFillsGeometryAndAnswersEmptyForUnknownNodes) {
  lay_out("<p id=p data-qwid=4 style='margin:3px;padding:2px;opacity:.5'>x</p>");
  std::map<std::int64_t, folia::ElementId> map;
  folia::index_node_ids(doc, ctx, map);
  EXPECT_EQ(node_computed_style(&doc, ctx, map, 9, "", {}).as_object().size(), 0u);
  EXPECT_EQ(node_computed_style(nullptr, ctx, map, 4, "", {}).as_object().size(), 0u);
  const sandbox::JsonValue v = node_computed_style(&doc, ctx, map, 4, "", {});
  EXPECT_EQ(v.as_object().size(), 122u);
}

}  // namespace
}  // namespace computed_style
