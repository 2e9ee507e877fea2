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

// The text of the element's last child when it is an ::after box, or "-"
// when it has none.
std::string after_box_text(StyleFixture& f, ElementId id) {
  const Element& e = document_element(f.doc, id);
  if (e.children.empty() || document_element(f.doc, e.children.back()).kind != ElementKind::kAfter) return "-";
  std::string text;
  for (const ElementId c : document_element(f.doc, e.children.back()).children) text += document_element(f.doc, c).text;
  return text;
}

void unhover(StyleFixture& f, ElementId id) {
  for (std::optional<ElementId> at = id; at; at = document_element(f.doc, *at).parent) {
    document_element(f.doc, *at).pseudo_classes.clear();
  }
}

// A hover rule for an element's ::before or ::after box is a change of the
// element: the box is made, filled, restyled or removed, and a change past
// paint leaves the render tree built again for a layout; un-hovering gives
// the first state back.
TEST(Restyle, HoverRulesOfGeneratedBoxesMakeRestyleAndRemoveThem) {
  struct Case {
    const char* sheet;
    std::string before, hovered;  // the ::after box's text, "-" for no box
    bool layout;
  };
  const Case cases[] = {
      {"p::after{content:'x'} p:hover::after{color:red}", "x", "x", false},
      {"p:hover::after{content:'label'}", "-", "label", true},
      {"p::after{content:''} p:hover::after{content:'label';width:9px}", "", "label", true},
      {"p::after{content:'x'} p:hover::after{content:none}", "x", "-", true},
      {"p:hover::after{color:red}", "-", "-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    StyleFixture f;
    f.style(std::string("<style>") + c.sheet + "</style><p id=p>y</p>");
    const ElementId p = f.id("p");
    EXPECT_EQ(after_box_text(f, p), c.before);
    const std::uint64_t builds = f.doc.render_tree_builds;
    hover(f, p);
    EXPECT_TRUE(matched_rules_changed(f.doc, f.ctx, p));
    EXPECT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
    EXPECT_EQ(after_box_text(f, p), c.hovered);
    EXPECT_EQ(f.doc.restyle_layout_due, c.layout);
    EXPECT_EQ(f.doc.render_tree_builds, builds + (c.layout ? 1 : 0));
    const Element& e = document_element(f.doc, p);
    if (c.hovered == "x") {
      EXPECT_EQ(document_element(f.doc, e.children.back()).computed.read().color, WebColor::rgba(255, 0, 0));
    }
    EXPECT_FALSE(matched_rules_changed(f.doc, f.ctx, p)) << "the match is recorded";
    unhover(f, p);
    EXPECT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
    EXPECT_EQ(after_box_text(f, p), c.before);
  }
}

// Of the rules a pointer state flips, only those that set more than paint
// leave a layout due, also below an element whose own change paints only.
TEST(Restyle, OnlyRulesPastPaintLeaveALayoutDue) {
  const std::pair<const char*, bool> cases[] = {
      {"p:hover i{color:red;background:blue;opacity:.5}", false},
      {"p:hover i{width:120px}", true},
      {"p:hover i{display:none}", true},
      {"p:hover{font-size:20px}", true},
  };
  for (const auto& [sheet, layout] : cases) {
    SCOPED_TRACE(sheet);
    StyleFixture f;
    f.style(std::string("<style>p:hover{color:blue}") + sheet + "</style><p id=p><i id=i>y</i></p>");
    hover(f, f.id("p"));
    EXPECT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
    EXPECT_EQ(f.doc.restyle_layout_due, layout);
  }
}

// A q's marks come from the quotes it declares, whichever rule comes first:
// none gives empty boxes, strings (with an escape and the white space that
// ends it) give themselves, and content: none on the boxes leaves none; a
// hover restyle of the q keeps them so.
TEST(Restyle, QuoteMarksFollowTheQuotesOfTheirQ) {
  StyleFixture f;
  f.style("<style>q::before{content:open-quote} q::after{content:close-quote} q:hover{color:red}"
          ".a{quotes:none} .b{quotes:'\\3c ' '>'} .c::before,.c::after{content:none}</style>"
          "<q id=a class=a>x</q><q id=b class=b>x</q><q id=c class=c>x</q><q id=d>x</q>");
  const auto marks = [&](const char* id) {
    std::string out;
    for (const ElementId child : document_element(f.doc, f.id(id)).children) {
      const Element& c = document_element(f.doc, child);
      if (c.kind != ElementKind::kBefore && c.kind != ElementKind::kAfter) continue;
      out += "[";
      for (const ElementId t : c.children) out += document_element(f.doc, t).text;
      out += "]";
    }
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "styled" : "hovered");
    EXPECT_EQ(marks("a"), "[][]");
    EXPECT_EQ(marks("b"), "[<][>]");
    EXPECT_EQ(marks("c"), "");
    EXPECT_EQ(marks("d"), "[\xE2\x80\x9C][\xE2\x80\x9D]");
    if (round == 1) break;
    for (const char* id : {"a", "b", "c", "d"}) hover(f, f.id(id));
    EXPECT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
  }
}

// A hover restyle of an ancestor applies the descendants' rules again: their
// ::before and ::after boxes keep their content, counters included.
TEST(Restyle, AnAncestorsHoverKeepsTheGeneratedBoxesBelowIt) {
  StyleFixture f;
  f.style("<style>.s:hover{color:red} .s{counter-reset:c} .t{counter-increment:c} .t::before{content:counter(c) '.'}"
          ".u::after{content:'x'}</style><div class=s id=s><div class=t id=t>y</div><div class=u id=u>z</div></div>");
  const auto box_text = [&](const char* id, bool after) {
    const Element& e = document_element(f.doc, f.id(id));
    if (e.children.empty()) return std::string("-");
    const Element& b = document_element(f.doc, after ? e.children.back() : e.children.front());
    if (b.kind != (after ? ElementKind::kAfter : ElementKind::kBefore)) return std::string("-");
    std::string text;
    for (const ElementId c : b.children) text += document_element(f.doc, c).text;
    return text;
  };
  EXPECT_EQ(box_text("t", false), "1.");
  EXPECT_EQ(box_text("u", true), "x");
  hover(f, f.id("s"));
  EXPECT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
  EXPECT_EQ(box_text("t", false), "1.");
  EXPECT_EQ(box_text("u", true), "x");
}

}  // namespace
}  // namespace folia
