#include <gtest/gtest.h>

#include <string>

#include "folia/layout/render_grid.h"
#include "folia/tests/layout_fixture.h"

namespace folia {
namespace {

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
  ASSERT_EQ(g.rows.size(), 2u);
  EXPECT_EQ(g.rows[1][1], 1);
  EXPECT_EQ(g.rows[0][0], 0);
  g.budget = 3;
  occupancy_mark(g, 4, 0, 2, 2);
  EXPECT_EQ(g.rows.size(), 2u) << "a spent budget marks nothing";
}

struct GridFixture : LayoutFixture {
  // Column and row positions of the recorded grid of element `id`.
  const GridLayout& grid(std::string_view want) {
    const RenderItemRef r = item(want);
    for (const GridLayout& g : *doc.grid_records) {
      if (g.container == r) return g;
    }
    ADD_FAILURE() << "no grid record for " << want;
    static const GridLayout none;
    return none;
  }
  bool lay_out_grids(const std::string& body) {
    build(body);
    doc.grid_records.emplace();
    return testing::layout_document(doc, ctx, 360, 640, std::nullopt);
  }
};

TEST(GridLayoutTest, ColumnsFromTemplatesAndRepeats) {
  struct Case {
    const char* style;
    std::vector<float> columns;
  };
  const Case cases[] = {
      {"width:400px;grid-template-columns:100px 1fr;column-gap:10px", {0, 110, 400}},
      {"width:300px;grid-template-columns:0.5fr", {0, 150}},
      {"width:350px;grid-template-columns:repeat(auto-fill,100px)", {0, 100, 200, 300}},
      {"width:350px;grid-template-columns:repeat(auto-fill,100px);column-gap:10px", {0, 110, 220, 320}},
      {"width:0;grid-template-columns:repeat(auto-fill,100px)", {0, 100}},
      {"width:100px;grid-template-columns:auto auto", {0, 50, 100}},
      {"width:100px;grid-template-columns:auto auto;justify-content:center", {50, 50, 50}},
      {"width:300px;grid-template-columns:repeat(auto-fit,50px)", {0, 50, 50, 50, 50, 50, 50}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;") + c.style + "'><div></div></div>"));
    EXPECT_EQ(f.grid("g").column_positions, c.columns) << c.style;
  }
  GridFixture f;
  ASSERT_TRUE(f.lay_out_grids("<div id=g style='display:grid;width:300px;grid-template-columns:1fr 2fr'>"
                              "<div style='min-width:150px'></div><div></div></div>"));
  EXPECT_EQ(f.grid("g").column_positions, (std::vector<float>{0, 150, 300})) << "the clamped column freezes";
}

TEST(GridLayoutTest, AutoPlacementFillsRowsForward) {
  GridFixture f;
  ASSERT_TRUE(f.lay_out_grids(
      "<div id=g style='display:grid;grid-template-columns:50px 50px'><div id=a></div><div id=b></div>"
      "<div id=c></div></div><div id=s style='display:grid;grid-template-columns:50px 50px'><div id=p></div>"
      "<div id=q style='grid-column:span 2'></div></div>"
      "<div id=w style='display:grid;grid-template-columns:50px 50px'><div style='grid-column:6'></div></div>"));
  const GridLayout& g = f.grid("g");
  ASSERT_EQ(g.items.size(), 3u);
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
    ASSERT_TRUE(f.lay_out_grids(std::string("<div id=g style='display:grid;width:100px;") + c.style + "'>" +
                                c.items + "</div>"));
    EXPECT_EQ(f.grid("g").row_positions, c.rows) << c.style;
  }
}

TEST(GridLayoutTest, ItemsAlignInTheirAreas) {
  GridFixture f;
  ASSERT_TRUE(f.lay_out_grids(
      "<div id=g style='display:grid;width:200px;grid-template-columns:200px;grid-template-rows:100px'>"
      "<div id=c style='justify-self:center;width:80px;height:10px'></div></div>"
      "<div id=h style='display:grid;width:200px;grid-template-rows:100px'><div id=s style='height:20px'></div>"
      "</div><div id=k style='display:grid;width:200px;grid-template-rows:100px'><div id=t></div></div>"
      "<div id=p style='display:grid;width:200px;grid-template-columns:100px 100px;grid-template-rows:40px auto'>"
      "<div id=q style='height:50%'><div id=r style='height:100%'></div></div><div></div>"
      "<div id=u style='height:30px'></div><div id=v style='height:100%'></div></div>"));
  EXPECT_EQ(f.box("c")[0] - f.box("g")[0], 60);
  EXPECT_EQ(f.box("s")[3], 20) << "a fixed height is not stretched";
  EXPECT_EQ(f.box("t")[3], 100) << "an auto height stretches to the row";
  EXPECT_EQ(f.box("g")[3], 100);
  EXPECT_EQ(f.box("q")[3], 20) << "a percentage height resolves against the grid area";
  EXPECT_EQ(f.box("r")[3], 20);
  EXPECT_EQ(f.box("v")[3], 30) << "an area sized by its row's other items";
}

}  // namespace
}  // namespace folia
