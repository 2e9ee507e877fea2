/*
 * Checks flex layout at two levels: the FlexItems tests call the factor conversions, the order
 * sort and the line breaker on hand-made values, while the FlexLayout tests lay out small pages
 * and read the boxes back. For the latter, row() writes the markup of a 300 px container,
 * LayoutFixture::lay_out lays it out, and box(id) gives x, y, width and height at indices 0 to 3.
 * Boxes are read after lay_out has succeeded. Each row of a case table gets its own fixture, so no
 * layout state passes from one row to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "folia/layout/render_flex.h"
#include "folia/tests/layout_fixture.h"

namespace folia {
namespace {

// The caller's style comes after the fixed declarations, so it can add to them or override the
// width. The container takes the id c, which is why items are named a, b, d and e. The text goes
// in unescaped inside single quotes, so a style must not contain one.
std::string row(const std::string& style, const std::string& items) {
  return "<div id=c style='display:flex;width:300px;" + style + "'>" + items + "</div>";
}

TEST(FlexItems, FactorsInThousandthsRoundInFloat) {
  // Ties go to the even neighbour: 0.5 thousandths gives 0 and 1.5 gives 2. A factor too large for
  // 32 bits saturates at the largest int. The fallbacks differ: a negative grow becomes 0, but a
  // negative or NaN shrink becomes 1000, a factor of 1, while a shrink of exactly 0 is kept.
  EXPECT_EQ(flex_grow_thousandths(0.0005f), 0) << "0.5 rounds to even";
  EXPECT_EQ(flex_grow_thousandths(0.0015f), 2);
  EXPECT_EQ(flex_grow_thousandths(-1.0f), 0);
  EXPECT_EQ(flex_grow_thousandths(1e12f), 2147483647);
  EXPECT_EQ(flex_shrink_thousandths(-2.0f), 1000);
  EXPECT_EQ(flex_shrink_thousandths(std::nanf("")), 1000);
  EXPECT_EQ(flex_shrink_thousandths(0.0f), 0);
}

TEST(FlexItems, OrderSortIsStableInBothSorts) {
  for (std::size_t n : {3u, 21u, 60u}) {
    std::vector<FlexItem> items(n);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < n; ++i) {
      // Three items get the orders 2, 1, 2, so the expected source order is 1, 0, 2. The longer
      // lists draw from just four values, which makes ties plentiful; without ties an unstable
      // sort would pass as well. The fixed seed repeats the same orders on every run.
      items[i].order = n == 3 ? (i == 1 ? 1 : 2) : static_cast<std::int32_t>(rng() % 4);
      items[i].source_index = static_cast<std::uint32_t>(i);
    }
    std::vector<FlexItem> want = items;
    std::stable_sort(want.begin(), want.end(), [](const FlexItem& a, const FlexItem& b) { return a.order < b.order; });
    sort_flex_items_by_order(items);
    // Comparing source_index rather than order is what shows stability, since items of equal order
    // differ in nothing else set here.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(items[i].source_index, want[i].source_index) << n << " at " << i;
  }
}

TEST(FlexItems, LinesBreakBeforeAnItemThatDoesNotFit) {
  const auto sized = [](std::initializer_list<float> sizes) {
    std::vector<FlexItem> v;
    for (float s : sizes) {
      FlexItem fi;
      fi.target_main_size = s;
      v.push_back(fi);
    }
    return v;
  };
  // With a gap of 10 in 300 px, 120 + 10 + 120 = 250 fits, and adding the 400 does not. The 400
  // then overflows a line of its own instead of being dropped, and the 50 starts a third line.
  std::vector<FlexLine> lines = break_flex_lines(sized({120, 120, 400, 50}), false, false, false, 10, 300);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].main_size, 250) << "sums with the gap";
  EXPECT_EQ(lines[1].items.size(), 1u) << "an item wider than the line fills one alone";
  EXPECT_EQ(lines[2].items.size(), 1u);
  // The third flag keeps everything on one line although 600 exceeds 300. Empty input gives no
  // line at all, not one empty line.
  EXPECT_EQ(break_flex_lines(sized({200, 200, 200}), false, false, true, 0, 300).size(), 1u);
  EXPECT_TRUE(break_flex_lines({}, false, false, false, 0, 300).empty());
}

TEST(FlexLayout, GrowAndShrinkDistributeFreeSpace) {
  struct Case {
    const char* items;
    std::vector<float> widths;  // border boxes
  };
  // Grow factors summing to 0.5 hand out half of the 200 px free: 100 px split 40 and 60 gives 90
  // and 110. Shrinking weighs each factor by its basis: 60 px too much over bases 200 and 160
  // takes 33.33 and 26.67. An item stopped by a limit is frozen and the rest shared again: with
  // min-width 180 the other item gets 120, and with max-width 60 it gets 240. In the last case
  // both items start at 24 px of padding and border and gain 126 each.
  const Case cases[] = {
      {"<div id=a style='flex:0.2 1 50px'></div><div id=b style='flex:0.3 1 50px'></div>", {90, 110}},
      {"<div id=a style='flex:0 1 200px'></div><div id=b style='flex:0 1 160px'></div>", {166.6667f, 133.3333f}},
      {"<div id=a style='flex:0 1 200px;min-width:180px'></div><div id=b style='flex:0 1 200px'></div>", {180, 120}},
      {"<div id=a style='flex:1;max-width:60px'></div><div id=b style='flex:1'></div>", {60, 240}},
      {"<div id=a style='flex-basis:50%'></div><div id=b style='flex:0 0 40px;padding:0 5px'></div>", {150, 50}},
      {"<div id=a style='flex:1;box-sizing:border-box;padding:0 10px;border:2px solid'></div>"
       "<div id=b style='flex:1;padding:0 10px;border:2px solid'></div>",
       {150, 150}},  // border boxes; the border-box basis never drops below its paddings
  };
  for (const Case& c : cases) {
    LayoutFixture f;
    ASSERT_TRUE(f.lay_out(row("", c.items)));
    const char* ids[] = {"a", "b", "d"};
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      // The thirds in the shrink case have no exact float, hence the tolerance.
      EXPECT_NEAR(f.box(ids[i])[2], c.widths[i], 0.001) << c.items << " item " << ids[i];
    }
  }
}

TEST(FlexLayout, GrowInSixHundredPixels) {
  LayoutFixture f;
  ASSERT_TRUE(f.lay_out("<div style='display:flex;width:600px'><div id=a style='flex:1 1 100px'></div>"
                        "<div id=b style='flex:1 1 100px'></div><div id=d style='flex:2 1 100px'></div></div>"));
  // The bases leave 300 px free for four shares of 75 px: one share makes 175, two make 250. Whole
  // numbers allow an exact comparison.
  EXPECT_EQ(f.box("a")[2], 175);
  EXPECT_EQ(f.box("b")[2], 175);
  EXPECT_EQ(f.box("d")[2], 250);
}

TEST(FlexLayout, JustifyContentAndAutoMargins) {
  struct Case {
    const char* style;
    std::vector<float> xs;  // of items a, b, d
  };
  const std::string three = "<div id=a style='width:50px'></div><div id=b style='width:50px'></div>"
                            "<div id=d style='width:50px'></div>";
  // The three items use 150 of 300 px. Space-between puts 75 px in each of two gaps; space-around
  // gives each item 50 px, half on either side, so the first starts at 25; space-evenly makes four
  // gaps of 37.5. Under row-reverse the first item lies against the right edge.
  const Case cases[] = {
      {"flex-direction:row-reverse", {250, 200, 150}},
      {"justify-content:flex-end", {150, 200, 250}},
      {"justify-content:center", {75, 125, 175}},
      {"justify-content:space-between", {0, 125, 250}},
      {"justify-content:space-around", {25, 125, 225}},
      {"justify-content:space-evenly", {37.5f, 125, 212.5f}},
      {"column-gap:10px", {0, 60, 120}},
  };
  for (const Case& c : cases) {
    LayoutFixture f;
    ASSERT_TRUE(f.lay_out(row(c.style, three)));
    // box() answers in document coordinates, so the container's own x is taken off.
    const float x0 = f.box("c")[0];
    EXPECT_EQ(f.box("a")[0] - x0, c.xs[0]) << c.style;
    EXPECT_EQ(f.box("b")[0] - x0, c.xs[1]) << c.style;
    EXPECT_EQ(f.box("d")[0] - x0, c.xs[2]) << c.style;
  }
  LayoutFixture f;
  // The 200 px left over are split between the two auto margins, 100 each: a starts at 100, and b
  // at 100 + 50 + 100 = 250. Nothing remains for centering.
  ASSERT_TRUE(f.lay_out(row("justify-content:center", "<div id=a style='width:50px;margin-left:auto'></div>"
                                                        "<div id=b style='width:50px;margin-left:auto'></div>")));
  EXPECT_EQ(f.box("a")[0] - f.box("c")[0], 100) << "auto margins take the free space before justify-content";
  EXPECT_EQ(f.box("b")[0] - f.box("c")[0], 250);
}

TEST(FlexLayout, SafeAlignmentFallsBackToStartOnOverflow) {
  struct Case {
    const char* style;
    const char* items;
    int axis;  // 0: the x of item a, 1: its y
    float want;
  };
  // Without flex-shrink:0 the three items would shrink to 100 px each and nothing would overflow.
  const std::string wide = "<div id=a style='width:150px;flex-shrink:0'></div><div style='width:150px;flex-shrink:0'>"
                           "</div><div style='width:150px;flex-shrink:0'></div>";
  const std::string narrow = "<div id=a style='width:50px'></div><div style='width:50px'></div>";
  const std::string lines = "<div id=a style='width:200px;height:20px'></div><div style='width:200px;height:20px'></div>";
  const std::string tall = "<div id=a style='width:10px;height:100px'></div>";
  // Centering 450 px of items in 300 leaves -150 px, half of it before the first item: -75. With
  // safe, negative space falls back to the start edge, and positive space is distributed as usual:
  // 100 px of items center at 100. The two 20 px lines overflow 30 px by 10, and the 100 px tall
  // item overflows 60 px by 40, so it centers at -20. The cases point into the strings above,
  // which must outlive them.
  const Case cases[] = {
      {"justify-content:center", wide.c_str(), 0, -75},
      {"justify-content:unsafe center", wide.c_str(), 0, -75},
      {"justify-content:safe center", wide.c_str(), 0, 0},
      {"justify-content:safe flex-end", wide.c_str(), 0, 0},
      {"justify-content:safe center", narrow.c_str(), 0, 100},
      {"justify-content:safe right", narrow.c_str(), 0, 200},
      {"justify-content:safe space-between", wide.c_str(), 0, 0},  // not a value: the initial flex-start
      {"flex-wrap:wrap;height:30px;align-content:flex-end", lines.c_str(), 1, -10},
      {"flex-wrap:wrap;height:30px;align-content:safe flex-end", lines.c_str(), 1, 0},
      {"flex-wrap:wrap;height:60px;align-content:safe flex-end", lines.c_str(), 1, 20},
      {"height:60px;align-items:center", tall.c_str(), 1, -20},
      {"height:60px;align-items:safe center", tall.c_str(), 1, 0},
      {"height:60px;align-items:safe flex-end", tall.c_str(), 1, 0},
  };
  for (const Case& c : cases) {
    LayoutFixture f;
    ASSERT_TRUE(f.lay_out(row(c.style, c.items)));
    EXPECT_EQ(f.box("a")[c.axis] - f.box("c")[c.axis], c.want) << c.style << " " << c.items;
  }
}

TEST(FlexLayout, CrossAlignmentAndStretch) {
  LayoutFixture f;
  // One item per way of using the 60 px line: a has no height and stretches, b centers at (60 -
  // 20) / 2 = 20, d keeps its definite 50, and the auto top margin of e takes 60 - 20 = 40.
  ASSERT_TRUE(f.lay_out(row("height:60px", "<div id=a style='width:10px'></div>"
                                           "<div id=b style='width:10px;height:20px;align-self:center'></div>"
                                           "<div id=d style='width:10px;height:50px'></div>"
                                           "<div id=e style='width:10px;height:20px;margin-top:auto'></div>")));
  const float y0 = f.box("c")[1];
  EXPECT_EQ(f.box("a")[3], 60) << "stretched to the line";
  EXPECT_EQ(f.box("b")[1] - y0, 20);
  EXPECT_EQ(f.box("d")[3], 50) << "a definite height is not stretched";
  EXPECT_EQ(f.box("e")[1] - y0, 40) << "an auto cross margin takes the room";
}

TEST(FlexLayout, WrappedLinesAndAlignContent) {
  struct Case {
    const char* style;
    float second_line_y;
  };
  // Two 200 px items do not fit in 300, so there are two 20 px lines and 60 px free. Stretch and
  // center both give 50 by different routes: 20 + 30 as the stretched height of the first line, or
  // 30 px of offset plus a 20 px line. Wrap-reverse stacks from the bottom, the first line at 80
  // and the second at 60.
  const Case cases[] = {
      {"flex-wrap:wrap;height:100px", 50},  // stretch: 50 + 50
      {"flex-wrap:wrap;height:100px;align-content:flex-start", 20},
      {"flex-wrap:wrap;height:100px;align-content:center", 50},
      {"flex-wrap:wrap;height:100px;align-content:space-between", 80},
      {"flex-wrap:wrap;height:100px;align-content:space-evenly", 60},  // 20 before, between and after
      {"flex-wrap:wrap-reverse;height:100px;align-content:flex-start", 60},
  };
  for (const Case& c : cases) {
    LayoutFixture f;
    ASSERT_TRUE(f.lay_out(row(c.style, "<div id=a style='width:200px;height:20px'></div>"
                                       "<div id=b style='width:200px;height:20px'></div>")));
    EXPECT_EQ(f.box("b")[1] - f.box("c")[1], c.second_line_y) << c.style;
  }
}

TEST(FlexLayout, ColumnContainers) {
  LayoutFixture f;
  ASSERT_TRUE(f.lay_out("<div id=c style='display:flex;flex-direction:column;height:100px;box-sizing:border-box;"
                        "padding:10px 0;width:200px'><div id=a style='flex:1'></div><div id=b style='flex:1'></div>"
                        "</div><div id=auto style='display:flex;flex-direction:column;width:100px'>"
                        "<div id=p style='flex-basis:50%'>x</div><div id=q>x</div></div>"));
  EXPECT_EQ(f.box("a")[3], 40) << "main size 80 after the paddings";
  EXPECT_EQ(f.box("b")[1] - f.box("a")[1], 40);
  EXPECT_EQ(f.box("a")[2], 200) << "stretched across";
  // Guards the two comparisons below, which would also hold if every height were 0.
  EXPECT_GT(f.box("q")[3], 0);
  EXPECT_EQ(f.box("p")[3], f.box("q")[3]) << "a percentage basis in an auto-height column gives 0, then the content";
  EXPECT_EQ(f.box("auto")[3], 2 * f.box("q")[3]);
}

// A shrink-to-fit box around a flex container: an item whose size is a
// percentage of the width being found gives its content's width (within
// its fixed limits), one with a length basis its basis (raised to its
// content's minimum), as Chromium sizes them.
TEST(FlexLayout, PercentItemsGiveTheirContentToAShrinkToFitWidth) {
  // The text measures 90 px on one line and 40 px at its longer word. That is why a 10 px basis
  // comes out as 40, and why only the min-width of 120 exceeds the content.
  const struct {
    const char* container;
    const char* item;
    float width;
  } cases[] = {{"", "width:100%", 90},
               {"", "width:50%", 90},
               {"", "flex-basis:50%", 90},
               {"", "flex-basis:10px", 40},
               {"", "", 90},
               {"flex-direction:column", "width:100%", 90},
               {"flex-direction:column", "width:100%;min-width:120px", 120}};
  for (const auto& c : cases) {
    LayoutFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=s style='float:left'><div style='display:flex;") + c.container +
                          "'><div style='" + c.item + "'>XXXX XXXX</div></div></div>"));
    EXPECT_EQ(f.box("s")[2], c.width) << c.container << " " << c.item;
  }
}

TEST(FlexLayout, RelayoutKeepsItemsAliveAndBaselinesAlign) {
  LayoutFixture f;
  ASSERT_TRUE(f.lay_out(row("align-items:baseline", "<div id=a style='padding-top:10px'>A</div>"
                                                    "<div id=b style='font-size:32px'>B</div>")));
  const float a_base = f.box("a")[1];
  // The same markup goes through the same fixture a second time and must put the item at the same
  // height.
  ASSERT_TRUE(f.lay_out(row("align-items:baseline", "<div id=a style='padding-top:10px'>A</div>"
                                                    "<div id=b style='font-size:32px'>B</div>")));
  EXPECT_EQ(f.box("a")[1], a_base);
  // The larger text's baseline lies lower even than that of the small text with its 10 px top
  // padding, so it is a that moves.
  EXPECT_GT(f.box("a")[1], f.box("b")[1]) << "the small text moves down to the large text's baseline";
}

}  // namespace
}  // namespace folia
