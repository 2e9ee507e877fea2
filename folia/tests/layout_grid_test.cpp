/*
 * Checks grid placement, track sizing, alignment and baselines. The GridPlacement tests call the
 * line resolver and the occupancy marking directly; the rest lay out small pages through
 * GridFixture, which has the layout record its grids so that a test can read track positions and
 * item cells as well as boxes. lay_out_grids has to run before grid(id), which searches the
 * records of that layout. In a list of positions the first entry is the start of the first track,
 * the inner ones are the starts of the following tracks with any gap before them included, and the
 * last is the end of the last track.
 */
#include <gtest/gtest.h>

#include <string>

#include "folia/layout/render_grid.h"
#include "folia/render_item/geometry.h"
#include "folia/tests/layout_fixture.h"

namespace folia {
namespace {

// Results are 0-based while the input counts lines from 1, with 0 standing for auto; a start of -1
// means the item is left to auto-placement.
TEST(GridPlacement, LinesResolveToStartAndSpan) {
  struct Case {
    GridPlacement p;
    std::int32_t start, span;
  };
  const Case cases[] = {
      {{2, 4, 0}, 1, 2},   {{4, 2, 0}, 1, 2},  {{-1, 0, 0}, 3, 1}, {{0, 3, 1}, 1, 1},
      {{0, 1, 3}, 0, 3},   {{0, 0, 0}, -1, 1}, {{0, 0, 2}, -1, 2}, {{3, 3, 0}, 2, 1},
  };
  for (const Case& c : cases) {
    const auto [start, span] = resolve_grid_placement(c.p, 3);
    EXPECT_EQ(start, c.start) << c.p.start << " / " << c.p.end << " span " << c.p.span;
    EXPECT_EQ(span, c.span) << c.p.start << " / " << c.p.end << " span " << c.p.span;
  }
}

TEST(GridPlacement, OccupancyBudgetStopsMarking) {
  OccupancyGrid g;
  g.columns = 2;
  occupancy_mark(g, 1, 0, 1, 2);
  // The row list grows as far as a mark reaches; the size is asserted because the next checks
  // index into it.
  ASSERT_EQ(g.rows.size(), 2u);
  EXPECT_EQ(g.rows[1][1], 1);
  EXPECT_EQ(g.rows[0][0], 0);
  // A 2 by 2 area has four cells, more than the budget of 3. The mark is then dropped without
  // growing the row list, so a huge placement cannot make the table grow without bound.
  g.budget = 3;
  occupancy_mark(g, 4, 0, 2, 2);
  EXPECT_EQ(g.rows.size(), 2u) << "a spent budget marks nothing";
}

// Adds grid recording to the layout fixture. References returned by grid() point into the
// document's records and last until the next lay_out_grids, which replaces them.
struct GridFixture : LayoutFixture {
  // Column and row positions of the recorded grid of element `id`.
  const GridLayout& grid(std::string_view want) {
    // Records are matched by the container's render item, so the element must have been laid out
    // as a grid.
    const RenderItemRef r = item(want);
    for (const GridLayout& g : *doc.grid_records) {
      if (g.container == r) return g;
    }
    ADD_FAILURE() << "no grid record for " << want;
    // ADD_FAILURE does not leave the function, so something must be returned; a static object
    // keeps the reference valid after the call.
    static const GridLayout none;
    return none;
  }
  bool lay_out_grids(const std::string& body) {
    build(body);
    // Gives the layout an empty list to fill, and drops the records of an earlier layout. It must
    // be there before grid() is called, which dereferences it unchecked.
    doc.grid_records.emplace();
    return testing::layout_document(doc, ctx, 360, 640, std::nullopt);
  }
};

TEST(GridLayoutTest, ColumnsFromTemplatesAndRepeats) {
  struct Case {
    const char* style;
    std::vector<float> columns;
  };
  // The 1fr column gets 400 - 100 - 10 = 290, while 0.5fr takes half of the space since the
  // factors sum to less than 1. Auto-fill repeats while whole tracks fit, 3 x 100 + 2 x 10 = 320
  // in 350, but at least once even at width 0. Auto columns stretch to 50 each unless
  // justify-content is set; then they stay empty at the center. Auto-fit makes six tracks and
  // collapses the five without items. A minimum of 120 needs three 50 px tracks, a maximum of 120
  // holds two, and a ratio of 2 turns min-height 30 into a minimum width of 60: two tracks.
  const Case cases[] = {
      {"width:400px;grid-template-columns:100px 1fr;column-gap:10px", {0, 110, 400}},
      {"width:300px;grid-template-columns:0.5fr", {0, 150}},
      {"width:350px;grid-template-columns:repeat(auto-fill,100px)", {0, 100, 200, 300}},
      {"width:350px;grid-template-columns:repeat(auto-fill,100px);column-gap:10px", {0, 110, 220, 320}},
      {"width:0;grid-template-columns:repeat(auto-fill,100px)", {0, 100}},
      {"width:100px;grid-template-columns:auto auto", {0, 50, 100}},
      {"width:100px;grid-template-columns:auto auto;justify-content:center", {50, 50, 50}},
      {"width:300px;grid-template-columns:repeat(auto-fit,50px)", {0, 50, 50, 50, 50, 50, 50}},
      // A container shrinking to fit repeats once, or as often as its
      // definite minimum needs, or as its definite maximum allows.
      {"float:left;grid-template-columns:repeat(auto-fill,50px)", {0, 50}},
      {"position:absolute;left:0;grid-template-columns:repeat(auto-fill,50px)", {0, 50}},
      {"display:inline-grid;min-width:120px;grid-template-columns:repeat(auto-fill,50px)", {0, 50, 100, 150}},
      {"display:inline-grid;max-width:120px;grid-template-columns:repeat(auto-fill,50px)", {0, 50, 100}},
      {"display:inline-grid;aspect-ratio:2;min-height:30px;grid-template-columns:repeat(auto-fill,50px)",
       {0, 50, 100}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;") + c.style + "'><div></div></div>"));
    EXPECT_EQ(f.grid("g").column_positions, c.columns) << c.style;
  }
  GridFixture f;
  // Shares of 100 and 200 would break the first item's minimum. Its column is fixed at 150, and
  // the 2fr column gets the remaining 150 instead of 200.
  ASSERT_TRUE(f.lay_out_grids("<div id=g style='display:grid;width:300px;grid-template-columns:1fr 2fr'>"
                              "<div style='min-width:150px'></div><div></div></div>"));
  EXPECT_EQ(f.grid("g").column_positions, (std::vector<float>{0, 150, 300})) << "the clamped column freezes";
}

TEST(GridLayoutTest, AutoPlacementFillsRowsForward) {
  GridFixture f;
  // Grid s puts p in the first cell, leaving one free column in row 0, too few for a span of 2, so
  // q goes to row 1. Grid w has two explicit columns, and an item on column 6 makes the layout add
  // four more.
  ASSERT_TRUE(f.lay_out_grids(
      "<div id=g style='display:grid;grid-template-columns:50px 50px'><div id=a></div><div id=b></div>"
      "<div id=c></div></div><div id=s style='display:grid;grid-template-columns:50px 50px'><div id=p></div>"
      "<div id=q style='grid-column:span 2'></div></div>"
      "<div id=w style='display:grid;grid-template-columns:50px 50px'><div style='grid-column:6'></div></div>"));
  const GridLayout& g = f.grid("g");
  ASSERT_EQ(g.items.size(), 3u);
  // Pairs are (row, column), counted from 0; the third item no longer fits in row 0 and starts the
  // next row.
  EXPECT_EQ(std::make_pair(g.items[1].row_start, g.items[1].column_start), std::make_pair(0, 1));
  EXPECT_EQ(std::make_pair(g.items[2].row_start, g.items[2].column_start), std::make_pair(1, 0));
  EXPECT_EQ(f.grid("s").items[1].row_start, 1) << "the cursor does not go back to fill row 0";
  EXPECT_EQ(f.grid("w").columns.size(), 6u);
}

TEST(GridLayoutTest, RowsSizeAndAlign) {
  struct Case {
    const char* style;
    const char* items;
    std::vector<float> rows;
  };
  // The 1fr row gets 200 - 50 - 10 = 140. The two auto row sizes repeat in turn over five rows:
  // 20, 40, 20, 40, 20. Of the spanning item's 100 px, the fixed row covers 30 and the auto row
  // takes the other 70. Space-between spreads 60 px over two gaps, so each row starts 20 + 30 = 50
  // px after the one before.
  const Case cases[] = {
      {"grid-template-rows:50px 1fr;height:200px;row-gap:10px", "<div></div><div></div>", {0, 60, 200}},
      {"grid-auto-rows:20px 40px", "<div></div><div></div><div></div><div></div><div></div>",
       {0, 20, 60, 80, 120, 140}},
      // Fixed rows keep their size under a taller spanning item.
      {"grid-template-rows:30px 30px", "<div style='grid-row:span 2;height:100px'></div>", {0, 30, 60}},
      {"grid-template-rows:30px auto", "<div style='grid-row:span 2;height:100px'></div>", {0, 30, 100}},
      {"grid-template-rows:20px 20px 20px;height:120px;align-content:space-between",
       "<div></div><div></div><div></div>",
       {0, 50, 100, 120}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    // Without column templates there is one column, so each plain item makes a row of its own.
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;width:100px;") + c.style + "'>" +
                                c.items + "</div>"));
    EXPECT_EQ(f.grid("g").row_positions, c.rows) << c.style;
  }
}

TEST(GridLayoutTest, ItemsAlignInTheirAreas) {
  GridFixture f;
  // In grid p the items fill two columns in source order: q and an empty div share the 40 px row,
  // and u and v share the auto row.
  ASSERT_TRUE(f.lay_out_grids(
      "<div id=g style='display:grid;width:200px;grid-template-columns:200px;grid-template-rows:100px'>"
      "<div id=c style='justify-self:center;width:80px;height:10px'></div></div>"
      "<div id=h style='display:grid;width:200px;grid-template-rows:100px'><div id=s style='height:20px'></div>"
      "</div><div id=k style='display:grid;width:200px;grid-template-rows:100px'><div id=t></div></div>"
      "<div id=p style='display:grid;width:200px;grid-template-columns:100px 100px;grid-template-rows:40px auto'>"
      "<div id=q style='height:50%'><div id=r style='height:100%'></div></div><div></div>"
      "<div id=u style='height:30px'></div><div id=v style='height:100%'></div></div>"));
  // Centered in its area: (200 - 80) / 2 = 60.
  EXPECT_EQ(f.box("c")[0] - f.box("g")[0], 60);
  EXPECT_EQ(f.box("s")[3], 20) << "a fixed height is not stretched";
  EXPECT_EQ(f.box("t")[3], 100) << "an auto height stretches to the row";
  EXPECT_EQ(f.box("g")[3], 100);
  // Half of the 40 px row is 20; r then takes 100 % of q, which needs q's height to count as
  // definite.
  EXPECT_EQ(f.box("q")[3], 20) << "a percentage height resolves against the grid area";
  EXPECT_EQ(f.box("r")[3], 20);
  // A percentage of an auto row cannot help to size that row. The 30 px item u sets it, and v
  // resolves against the result.
  EXPECT_EQ(f.box("v")[3], 30) << "an area sized by its row's other items";
}

TEST(GridLayoutTest, RowsShareAMinimumOrPercentageHeight) {
  struct Case {
    const char* style;
    std::vector<float> rows;
  };
  const char* items = "<div style='height:14px'></div><div style='height:14px'></div>";
  // The two items need 28 px. With 44 px to fill, the 16 px left over are shared equally, 8 per
  // auto row, so each is 22. The ratio reaches the same 44 from the width of 100. A minimum of 100
  // gives the 1fr and 3fr rows 25 and 75. Under align-content:center the rows stay 14 px and start
  // at (48 - 28) / 2 = 10.
  const Case cases[] = {
      {"height:44px", {0, 22, 44}},
      {"min-height:44px", {0, 22, 44}},
      {"aspect-ratio:100/44", {0, 22, 44}},
      {"height:100%", {0, 22, 44}},
      {"min-height:20px", {0, 14, 28}},  // the content is taller than the minimum
      {"min-height:100px;grid-template-rows:1fr 3fr", {0, 25, 100}},
      {"min-height:48px;align-content:center", {10, 24, 38}},
      {"min-height:40px;grid-template-rows:10px 10px;row-gap:5px", {0, 15, 25}},  // fixed rows keep their size
  };
  for (const Case& c : cases) {
    GridFixture f;
    // The wrapper's definite 44 px height is what height:100% resolves against.
    ASSERT_TRUE(f.lay_out_grids(std::string("<div style='height:44px'><div id=g style='display:grid;width:100px;") +
                                c.style + "'>" + items + "</div></div>"));
    EXPECT_EQ(f.grid("g").row_positions, c.rows) << c.style;
  }
}

TEST(GridLayoutTest, ImplicitColumnsAndColumnFlow) {
  struct Case {
    const char* style;
    const char* items;
    std::vector<float> columns;
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;  // (row, column) per item
  };
  // These items name their columns, so columns beyond the template have to be created for them;
  // those in the next string leave both axes to the flow.
  const char* three = "<i style='grid-column:1'></i><i style='grid-column:2'></i><i style='grid-column:3'></i>";
  const char* autos = "<i></i><i></i><i></i>";
  // Implicit sizes repeat in turn: 10, 20, 10 puts the lines at 0, 10, 30 and 40. They start after
  // the template, so a 5 px explicit column is followed by two of 10. Column flow with two
  // explicit rows fills downwards before it opens a new column: (0,0), (1,0), (0,1).
  const Case cases[] = {
      {"grid-auto-columns:12px", three, {0, 12, 24, 36}, {{0, 0}, {0, 1}, {0, 2}}},
      {"grid-auto-columns:10px 20px", three, {0, 10, 30, 40}, {{0, 0}, {0, 1}, {0, 2}}},
      {"grid-template-columns:5px;grid-auto-columns:10px", three, {0, 5, 15, 25}, {{0, 0}, {0, 1}, {0, 2}}},
      {"grid-auto-flow:column;grid-auto-columns:12px", autos, {0, 12, 24, 36}, {{0, 0}, {0, 1}, {0, 2}}},
      {"grid-auto-flow:column;grid-template-rows:5px 5px;grid-auto-columns:12px", autos, {0, 12, 24},
       {{0, 0}, {1, 0}, {0, 1}}},
      // A row-locked item in column flow moves on to the next column; the
      // cursor goes on after it.
      {"grid-auto-flow:column;grid-template-rows:5px 5px;grid-auto-columns:12px",
       "<i></i><i style='grid-row:1'></i><i></i>", {0, 12, 24}, {{0, 0}, {0, 1}, {1, 1}}},
      // Sparse placement leaves the hole the wide item skipped; dense fills it.
      {"grid-template-columns:10px 10px", "<i></i><i style='grid-column:span 2'></i><i></i>", {0, 10, 20},
       {{0, 0}, {1, 0}, {2, 0}}},
      {"grid-template-columns:10px 10px;grid-auto-flow:row dense",
       "<i></i><i style='grid-column:span 2'></i><i></i>", {0, 10, 20}, {{0, 0}, {1, 0}, {0, 1}}},
      {"grid-template-columns:10px 10px;grid-auto-flow:dense column column",  // not a value: rows, sparse
       "<i></i><i style='grid-column:span 2'></i><i></i>", {0, 10, 20}, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    // The columns are narrower than the 100 px container; justify-content:start packs them from 0
    // without spreading the rest.
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;width:100px;justify-content:start;") +
                                c.style + "'>" + c.items + "</div>"));
    const GridLayout& g = f.grid("g");
    EXPECT_EQ(g.column_positions, c.columns) << c.style;
    // The size is asserted because the loop indexes the recorded items by the expected cells.
    ASSERT_EQ(g.items.size(), c.cells.size()) << c.style;
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(std::make_pair(g.items[i].row_start, g.items[i].column_start), c.cells[i]) << c.style << " #" << i;
    }
  }
}

TEST(GridLayoutTest, FitContentColumnsStopAtTheirContent) {
  struct Case {
    const char* item;
    std::vector<float> columns;
  };
  // Below the 60 px limit the column is as wide as its content, 52, and the 1fr column ends at 300
  // in each case. An 80 px item cannot be narrower, so the column exceeds the limit. Without an
  // item the column is 0, not 60.
  const Case cases[] = {
      {"<div style='width:52px'></div>", {0, 52, 300}},
      {"<div style='width:80px'></div>", {0, 80, 300}},  // the content's minimum wins over the limit
      {"", {0, 0, 300}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    // The item fixed in column 2 keeps the second track in use and leaves the first to the item
    // under test.
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;width:300px;"
                                            "grid-template-columns:fit-content(60px) 1fr'>") +
                                c.item + "<div style='grid-column:2'></div></div>"));
    EXPECT_EQ(f.grid("g").column_positions, c.columns) << c.item;
  }
  GridFixture f;
  ASSERT_TRUE(f.lay_out_grids("<div id=g style='display:grid;float:left;grid-template-columns:fit-content(60px)'>"
                              "<div style='width:52px'></div></div>"));
  EXPECT_EQ(f.box("g")[2], 52) << "the preferred width is the content's, below the limit";
}

TEST(GridLayoutTest, PercentageWidthImagesDoNotWidenTheirColumn) {
  GridFixture f;
  // A percentage width depends on the column it sits in, so it must not count toward that column's
  // minimum. The 1fr column therefore stays at 300 - 100 = 200, and the images then resolve
  // against the finished columns, also through the nested block m.
  ASSERT_TRUE(f.lay_out_grids(
      "<div id=g style='display:grid;width:300px;grid-template-columns:100px 1fr'><img id=a style='width:100%'>"
      "<div id=m><img id=i style='display:block;width:100%;max-width:100%'></div></div>"));
  EXPECT_EQ(f.grid("g").column_positions, (std::vector<float>{0, 100, 300}));
  EXPECT_EQ(f.box("m")[2], 200);
  EXPECT_EQ(f.box("i")[2], 200);
}

TEST(GridLayoutTest, PercentageHeightInAFlexibleRowResolvesAgainstItsArea) {
  // The 1fr row is 70 px; the item's 100 % is of that row, not of the grid.
  GridFixture f;
  // The empty div occupies the 30 px row, which moves p into the flexible one.
  ASSERT_TRUE(f.lay_out_grids("<div id=g style='display:grid;width:100px;height:100px;"
                              "grid-template-rows:30px 1fr'><div></div><div id=p style='height:100%'></div></div>"));
  EXPECT_EQ(f.grid("g").row_positions, (std::vector<float>{0, 30, 100}));
  EXPECT_EQ(f.box("p")[3], 70);
}

TEST(GridLayoutTest, FlexibleColumnsShareOneFrAtMaxContent) {
  // Shrunk to fit, 1fr 1fr columns are equal: each as wide as the widest content asks.
  GridFixture f;
  ASSERT_TRUE(f.lay_out_grids("<div id=g style='float:left;display:grid;grid-template-columns:1fr 1fr'>"
                              "<div style='width:30px'></div><div id=b style='width:80px'></div></div>"));
  // Two columns of 80 make 160; sizing each to its own content would give 30 + 80 = 110.
  EXPECT_EQ(f.box("g")[2], 160);
  // The second column starts at 80 although the first one's content is 30 wide.
  EXPECT_EQ(f.box("b")[0] - f.box("g")[0], 80);
}

TEST(GridLayoutTest, RightToLeftGridsRunFromTheRight) {
  GridFixture f;
  // From the right edge at 200, the first column covers 150 to 200 and the second 50 to 150. The
  // third item wraps into the first column of a second row.
  ASSERT_TRUE(f.lay_out_grids(
      "<div id=g style='display:grid;direction:rtl;width:200px;grid-template-columns:50px 100px'>"
      "<div id=a style='height:10px'></div><div id=b style='width:20px;justify-self:start;height:10px'></div>"
      "<div id=c style='width:20px;justify-self:left;height:10px'></div></div>"));
  const float left = f.box("g")[0];
  EXPECT_EQ(f.box("a")[0] - left, 150) << "the first column is at the right";
  EXPECT_EQ(f.box("a")[2], 50);
  // The area of b ends at 150, and its 20 px width puts its left side at 130.
  EXPECT_EQ(f.box("b")[0] - left, 130) << "start is the right edge of its area, the second column";
  // The area of c begins at 150, so left places it there; start would have given 180.
  EXPECT_EQ(f.box("c")[0] - left, 150) << "left is the left edge, whatever the direction";
}

TEST(GridLayoutTest, NamedLinesPlaceItems) {
  struct Case {
    const char* placement;
    // A 0-based line counted from the first explicit line; -1 is one track before it.
    std::int32_t start, span;
  };
  // Lines: 0 [a], 1 [b a], 2 [x a], 3 [x c], 4 (the repeat's names merge with their neighbours).
  const Case cases[] = {
      {"grid-column:a", 0, 1},       {"grid-column:a 2 / c", 1, 2}, {"grid-column:x -1", 3, 1},
      {"grid-column:b / x 2", 1, 2}, {"grid-column:nope", 5, 1},     {"grid-column:x 3", 5, 1},
      {"grid-column:-6 / 2", -1, 2},
  };
  for (const Case& c : cases) {
    GridFixture f;
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;width:400px;"
                                            "grid-template-columns:[a] 10px [b] repeat(2, [a] 10px [x]) [c] 10px'>"
                                            "<div style='") +
                                c.placement + "'></div></div>"));
    // For -6 / 2 a column is added in front, so the recorded start is 0; taking off the leading
    // columns gives the expected -1.
    const GridLayout& g = f.grid("g");
    ASSERT_EQ(g.items.size(), 1u);
    // A line before the explicit grid adds tracks at the start: the explicit lines move right.
    EXPECT_EQ(g.items[0].column_start - static_cast<std::int32_t>(g.leading_columns), c.start) << c.placement;
    EXPECT_EQ(g.items[0].column_span, c.span) << c.placement;
  }
}

TEST(GridLayoutTest, FirstBaselineComesFromTheFirstRow) {
  struct Case {
    const char* body;
    float baseline;  // below the grid's margin-box top
  };
  const Case cases[] = {
      // No baseline in the item: its border box's bottom stands for one.
      {"<div id=g style='display:grid;padding-top:5px;grid-template-rows:30px 20px'>"
       "<div style='margin-top:7px;height:10px'></div><div></div></div>",
       22},
      // The first row holding items, its first column.
      {"<div id=g style='display:grid;grid-template-columns:10px 10px;grid-template-rows:8px 30px'>"
       "<div style='grid-row:2;grid-column:2;height:4px'></div><div style='grid-row:2;grid-column:1;height:6px'>"
       "</div></div>",
       14},
      // Baseline-aligned items of the row share their baseline.
      {"<div id=g style='display:grid;grid-template-columns:10px 10px;align-items:baseline'>"
       "<div style='height:6px'></div><div style='height:9px'></div></div>",
       9},
      {"<div id=g style='display:grid;height:30px;border-top:2px solid'></div>", 32},  // no items: the bottom
  };
  // The first grid adds 5 of padding, 7 of margin and the 10 px item to 22. In the second, row 0
  // is empty, so the answer comes from the row at 8: its first column holds the 6 px item, giving
  // 14, although the 4 px item comes first in the source. The taller of two baseline-aligned items
  // sets 9, and an empty grid gives 2 + 30 = 32.
  for (const Case& c : cases) {
    GridFixture f;
    ASSERT_TRUE(f.lay_out_grids(c.body));
    EXPECT_EQ(render_item_first_baseline(f.doc, f.item("g")), c.baseline) << c.body;
  }
}

}  // namespace
}  // namespace folia
