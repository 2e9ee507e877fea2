/*
 * Checks how widget code turns a laid-out page into numbers: bounding and client rectangles,
 * offset positions, scroll extents and node ids. Each layout test writes inline-styled markup,
 * lays it out through the fixture, finds elements or render items by their id attribute and
 * compares the answer with values worked out from the CSS. Nearly all comparisons are exact, so
 * the page sizes are chosen to give round results; the transform cases allow a small tolerance.
 * One test overwrites a render item after layout, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "folia/render_item/geometry.h"
#include "folia/tests/laid_out_fixture.h"
#include "folia/widget/geometry.h"
#include "folia/widget/node_ids.h"

namespace folia {
namespace {

using Rect4 = std::array<float, 4>;

// Puts the fields in the order x, y, width, height, so that one EXPECT_EQ compares a whole
// rectangle and prints all four numbers on failure.
Rect4 four(const RenderRect& r) { return {r.x, r.y, r.width, r.height}; }

TEST(WidgetGeometry, SvgContentMapsThroughTheViewBox) {
  // Left as an open tag with a trailing space: a case appends further attributes and must close
  // the tag itself.
  const std::string svg100 = "<svg id=s style='display:block;width:100px;height:100px' ";
  struct Case {
    const char* name;
    std::string page;
    Rect4 want;
  };
  // With viewBox 0 0 10 20 the scales are 10 and 5; the smaller gives a 50 wide drawing, and half
  // of the 50 left over puts it at x 25. With slice and 0 0 20 10 the larger scale, 10, makes the
  // drawing 200 wide, and xMax aligns the right edges, so x is 100 - 200 = -100.
  const Case cases[] = {
      {"viewBox 0 0 10 10", svg100 + "viewBox='0 0 10 10'><rect id=r width=10 height=10 /></svg>", {0, 0, 100, 100}},
      {"viewBox 0 0 10 20: the smaller scale, centred",
       svg100 + "viewBox='0 0 10 20'><rect id=r width=10 height=10 /></svg>", {25, 0, 50, 50}},
      {"xMaxYMin slice: the larger scale, right and top",
       svg100 + "viewBox='0 0 20 10' preserveAspectRatio='xMaxYMin slice'><rect id=r width=10 height=10 /></svg>",
       {-100, 0, 100, 100}},
      {"none: each axis apart", svg100 + "viewBox='0 0 10 20' preserveAspectRatio='none xMaxYMax'><rect id=r "
                                         "width=10 height=10 /></svg>",
       {0, 0, 100, 50}},
      {"three numbers are no viewBox", svg100 + "viewBox='0 0 10'><rect id=r width=10 height=10 /></svg>",
       {0, 0, 10, 10}},
      {"a zero height is no viewBox", svg100 + "viewBox='0 0 10 0'><rect id=r x=2 width=10 height=10 /></svg>",
       {2, 0, 10, 10}},
      {"a margin moves the viewport",
       "<svg style='display:block;margin:7px 0 0 9px;width:100px;height:100px' viewBox='0 0 50 50'><line id=r x1=0 "
       "y1=0 x2=50 y2=25 /></svg>",
       {9, 7, 100, 50}},
      {"a zero-size svg maps by translation alone",
       "<div style='height:4px'></div><svg style='display:block;width:0;height:0'><rect id=r x=3 width=10 "
       "height=10 /></svg>",
       {3, 4, 10, 10}},
      {"a polyline inside a group", svg100 + "viewBox='0 0 10 10'><g><polyline id=r points='1,1 3,1 3,5'/></g></svg>",
       {10, 10, 20, 40}},
      {"rounded corners have their path",
       svg100 + "viewBox='0 0 10 10'><rect id=r width=10 height=10 rx=4 /></svg>", {0, 0, 100, 100}},
      {"a transform attribute maps the shape",
       svg100 + "viewBox='0 0 10 10'><rect id=r width=2 height=2 transform='translate(3 1) scale(2)'/></svg>",
       {30, 10, 40, 40}},
      {"a zero width falls back to the layout box", svg100 + "><rect id=r width=0 height=10 /></svg>", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    LaidOutFixture f;
    f.lay_out(c.page);
    const Rect4 got = four(element_bounding_rect(f.doc, f.ctx, f.id("r")));
    // NaN equals nothing, so the comparison below would fail as well; this check names the cause.
    for (float v : got) EXPECT_FALSE(std::isnan(v)) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The viewBox maps 1:1 but shifts by -5. Rotating the square 5..7 by 90 degrees about (0, 0) gives
// x -7..-5 and y 5..7, hence -12, 0 after the shift. About (5, 5) x becomes 3..5, hence -2. In the
// last case 5 * 2 + 1 - 5 = 6 and 5 * 2 + 2 - 5 = 7, because the scale applies before the
// translation.
TEST(WidgetGeometry, SvgTransformsTurnAboutTheViewBoxOrTheDeclaredOrigin) {
  const std::string head = "<svg style='display:block;width:10px;height:10px' viewBox='5 5 10 10'>";
  struct Case {
    const char* name;
    const char* style;
    Rect4 want;
  };
  const Case cases[] = {
      {"no origin: about (0, 0)", "transform:rotate(90deg)", {-12, 0, 2, 2}},
      {"origin 0 0: about the viewBox origin (5, 5)", "transform:rotate(90deg);transform-origin:0 0", {-2, 0, 2, 2}},
      {"translate and scale", "transform:translate(1px,2px) scale(2)", {6, 7, 4, 4}},
  };
  for (const Case& c : cases) {
    LaidOutFixture f;
    f.lay_out(head + "<rect id=r x=5 y=5 width=2 height=2 style='" + c.style + "'/></svg>");
    const Rect4 got = four(element_bounding_rect(f.doc, f.ctx, f.id("r")));
    // A rotation goes through sine and cosine, whose float results are not exact at 90 degrees.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-4) << c.name << " " << i;
  }
}

TEST(WidgetGeometry, OffsetPositions) {
  LaidOutFixture f;
  f.lay_out("<div id=rel data-qwid=77 style='position:relative;margin:10.4px;padding:5px;border:2px solid'>"
            "<div id=in style='margin-left:3.5px;height:4px'></div></div>"
            "<div id=fx style='position:fixed;left:1.25px;top:2.5px'></div>"
            "<table><tr><td id=td data-qwid=9><div id=st></div><div id=ab style='position:absolute'></div></td></tr>"
            "</table>");
  // The positioned ancestor's 10.4px margin and 2px border do not enter the offset, and the node
  // reported is that ancestor's data-qwid.
  OffsetPosition p = element_offset_position(f.doc, f.ctx, f.item("in"));
  EXPECT_EQ(p.x, 9) << "5 + 3.5 from the padding edge, halves away from zero";
  EXPECT_EQ(p.y, 5);
  EXPECT_EQ(p.node, 77);
  p = element_offset_position(f.doc, f.ctx, f.item("fx"));
  EXPECT_EQ(p.x, 1.25) << "fixed: not rounded";
  // Rounding would have made this 3. A fixed element also reports no ancestor node, which is 0.
  EXPECT_EQ(p.y, 2.5);
  EXPECT_EQ(p.node, 0);
  EXPECT_EQ(element_offset_position(f.doc, f.ctx, f.item("st")).node, 9) << "a static element takes its td";
  EXPECT_EQ(element_offset_position(f.doc, f.ctx, f.item("ab")).node, 0) << "an absolute one passes it by";
}

TEST(WidgetGeometry, ScrollExtentClientRectsAndNodeIds) {
  LaidOutFixture f;
  f.lay_out("<div id=top data-qwid=' 12x'><div style='height:30px;margin-bottom:5px'></div>"
            "<div style='display:none;height:900px'></div>"
            "<div style='overflow:hidden;height:10px'><div style='height:500px'></div></div>"
            "<div><div id=deep style='height:20px;width:50px;margin-right:4px'></div></div></div>");
  float right = 0, bottom = 0;
  // The first child adds 30 + 5 for its bottom margin, and the hidden overflow counts with its own
  // 10px height. The right edge comes from the blocks filling their container, not from the 50 + 4
  // of the inner box.
  render_item_scroll_extent(f.doc, f.ctx, f.item("top"), right, bottom, true);
  EXPECT_EQ(bottom, 35 + 10 + 20 + 0) << "no display:none child, nothing inside the hidden overflow";
  EXPECT_EQ(right, 360);

  RenderRect where;
  // The search climbs from the inner element to the ancestor that has the attribute, and the
  // rectangle filled in is that ancestor's. The text ' 12x' reads as 12: leading space is skipped
  // and parsing stops at the x.
  EXPECT_EQ(element_data_node_id(f.doc, f.ctx, f.id("deep"), &where), 12);
  EXPECT_EQ(four(where), four(element_bounding_rect(f.doc, f.ctx, f.id("top"))));
  EXPECT_EQ(element_data_node_id(f.doc, f.ctx, std::nullopt), 0);
  EXPECT_EQ(element_data_node_id(f.doc, f.ctx, *f.doc.root), 0);

  // Replaces the layout result by hand with three line fragments, the middle one empty. This has
  // to come after the checks above, which use the block as it was laid out.
  RenderItem& deep = f.it("deep");
  deep.kind = RenderItemKind::kInline;
  deep.fragments = {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}};
  const std::vector<RenderRect> rects = element_client_rects(f.doc, f.ctx, f.id("deep"));
  ASSERT_EQ(rects.size(), 2u) << "empty rectangles are dropped";
  const std::array<float, 4> origin = render_item_position(f.doc, f.container, f.item("deep"));
  // Fragments share the coordinate base of the item's own x and y, so the shift to the page is the
  // item's page position less its own x and y.
  EXPECT_EQ(rects[0].x, 1 + origin[0] - deep.x);
  EXPECT_EQ(rects[1].y, 6 + origin[1] - deep.y);
  // The fragments span x 1..12 and y 2..14, which gives 11 by 12. Had the empty one counted, the
  // union would start at 0, 0 and measure 12 by 14.
  EXPECT_EQ(four(element_bounding_rect(f.doc, f.ctx, f.id("deep"))),
            (Rect4{rects[0].x, rects[0].y, 11, 12})) << "the lines' union";
}

// Leading white space and one sign are accepted, digits are read up to the first other character,
// and no digits give 0. Values out of range stop at the 64-bit limits instead of wrapping.
TEST(WidgetGeometry, DocumentAtoi) {
  EXPECT_EQ(document_atoi("  -42abc"), -42);
  EXPECT_EQ(document_atoi("+"), 0);
  EXPECT_EQ(document_atoi("99999999999999999999"), 9223372036854775807);
  EXPECT_EQ(document_atoi("-99999999999999999999"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(document_atoi("\t\n7"), 7);
}

}  // namespace
}  // namespace folia
