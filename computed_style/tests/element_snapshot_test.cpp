// Snapshots of laid-out elements: the inherited and raw declarations, SVG
// paints, pseudo boxes, z-index and length forms, and the node's answer.
#include "computed_style/element_snapshot.h"

#include <vector>

#include <gtest/gtest.h>

#include "computed_style/computed_style_text.h"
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
  lay_out("<body id=b style='overflow:hidden'><div id=c style='overflow-x:inherit;overflow-y:inherit'>x</div>"
          "<div id=s style='overflow:inherit'>x</div></body>");
  constexpr auto hidden = static_cast<std::uint32_t>(folia::Overflow::kHidden);
  EXPECT_EQ(snap("b").overflow_y, hidden);
  EXPECT_EQ(snap("c").overflow_y, hidden);
  EXPECT_EQ(snap("s").overflow_x, hidden);
  EXPECT_EQ(snap("s").overflow_y, hidden);
  EXPECT_EQ(folia::document_element(doc, id("s")).computed.read().overflow, folia::Overflow::kHidden);
  EXPECT_EQ(folia::document_element(doc, id("b")).computed.read().overflow, folia::Overflow::kVisible);
  EXPECT_EQ(folia::document_element(doc, id("c")).computed.read().overflow, folia::Overflow::kHidden);
}

// A CSS-wide keyword given to a shorthand sets every longhand it covers, as
// getComputedStyle answers them: `inherit` the parent's, `initial` those of
// an unstyled element, `unset` and `revert` (no default rule sets these) the
// one or the other by whether the property inherits. The child's sheet gives
// each longhand a third value the keyword must replace. (The decoration lines
// a child shows include those it is drawn under, so they are left out.)
TEST_F(Snap, ACssWideKeywordOnAShorthandSetsEveryLonghand) {
  struct Case {
    const char* shorthand;
    const char* parent;  // on the parent
    const char* sheet;   // on the child, beneath the keyword
    bool inherited;
    std::vector<const char*> members;
  } cases[] = {
      {"overflow", "hidden scroll", "auto", false, {"overflow-x", "overflow-y", "overflow"}},
      {"inset", "1px 2px 3px 4px", "5px", false, {"top", "right", "bottom", "left"}},
      {"outline", "2px dashed rgb(1, 2, 3)", "4px solid rgb(9, 9, 9)", false,
       {"outline-style", "outline-width", "outline-color"}},
      {"gap", "1px 2px", "5px", false, {"row-gap", "column-gap", "gap"}},
      {"grid-gap", "1px 2px", "5px", false, {"row-gap", "column-gap"}},
      {"place-items", "center end", "end", false, {"align-items"}},
      {"place-self", "center end", "end", false, {"align-self"}},
      {"place-content", "center space-between", "end", false, {"align-content", "justify-content"}},
      {"border-spacing", "3px 4px", "7px", true, {"border-spacing"}},
      {"border-radius", "3px 4px", "7px", false, {"border-radius"}},
      {"margin", "1px 2px 3px 4px", "9px", false, {"margin-top", "margin-right", "margin-bottom", "margin-left"}},
      {"padding", "1px 2px 3px 4px", "9px", false, {"padding-top", "padding-left"}},
      {"border", "2px dashed rgb(1, 2, 3)", "4px solid", false,
       {"border-top-width", "border-left-style", "border-bottom-color"}},
      {"border-top", "2px dashed rgb(1, 2, 3)", "4px solid", false,
       {"border-top-width", "border-top-style", "border-top-color"}},
      {"font", "italic bold 20px/30px serif", "12px monospace", true,
       {"font-style", "font-weight", "font-size", "line-height", "font-family"}},
      {"list-style", "square inside", "circle", true, {"list-style-type", "list-style-position"}},
      {"flex", "2 3 10px", "4", false, {"flex-grow", "flex-shrink", "flex-basis"}},
      {"flex-flow", "column wrap", "row-reverse", false, {"flex-direction", "flex-wrap"}},
      {"background", "rgb(1, 2, 3) repeat-x", "rgb(4, 5, 6)", false, {"background-color", "background-repeat"}},
  };
  const auto member = [&](const std::string& element, std::string_view name) {
    const sandbox::JsonValue texts = computed_style_text(snap(element), "", {});
    for (const sandbox::JsonEntry& e : texts.as_object()) {
      if (e.key == name) return e.value.as_string();
    }
    ADD_FAILURE() << "no member " << name;
    return std::string();
  };
  const char* keywords[] = {"inherit", "initial", "unset", "revert"};
  // Every box is a flex container and item, so that the flex and alignment
  // values are kept.
  std::string sheet = "div{position:relative;display:flex}", body = "<div>";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string sh = cases[i].shorthand, n = std::to_string(i);
    sheet += " #p" + n + "{" + sh + ":" + cases[i].parent + "} .c" + n + "{" + sh + ":" + cases[i].sheet + "}";
    body += "<div id=p" + n + ">";
    for (std::size_t k = 0; k < std::size(keywords); ++k) {
      body += "<div class=c" + n + " id=c" + n + "_" + std::to_string(k) + " style='" + sh + ":" + keywords[k] +
              "'>x</div>";
    }
    body += "</div>";
  }
  lay_out("<style>" + sheet + "</style>" + body + "<div id=plain>x</div></div>");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string n = std::to_string(i);
    for (std::size_t k = 0; k < std::size(keywords); ++k) {
      const bool from_parent = k == 0 || (k != 1 && c.inherited);
      for (const char* m : c.members) {
        const std::string want = member(from_parent ? "p" + n : "plain", m);
        EXPECT_EQ(member("c" + n + "_" + std::to_string(k), m), want) << c.shorthand << ":" << keywords[k] << " " << m;
        if (k == 0) {
          EXPECT_NE(want, member("plain", m)) << c.shorthand << " " << m;
        }
      }
    }
  }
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
