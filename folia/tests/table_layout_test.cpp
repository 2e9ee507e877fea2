#include <gtest/gtest.h>

#include "folia/layout/render_table.h"
#include "folia/tests/laid_out_fixture.h"

namespace folia {
namespace {

TableColumn column(float mn, float mx, CssLength width = CssLength::keyword_at(0)) {
  TableColumn c;
  c.min_width = mn;
  c.max_width = mx;
  c.width_length = width;
  return c;
}

std::vector<float> widths(const TableGrid& g) {
  std::vector<float> out;
  for (const TableColumn& c : g.columns) out.push_back(c.width);
  return out;
}

TEST(TableColumns, AutoWidthsShareTheRoomByPreferredWidth) {
  struct Case {
    bool auto_width;
    float room;
    std::vector<float> want;
  };
  for (const Case& c : {Case{true, 1000, {100, 300}}, Case{true, 200, {50, 150}}, Case{true, 50, {50, 50}},
                        Case{false, 800, {200, 600}}}) {
    SCOPED_TRACE(c.room);
    TableGrid g;
    g.columns = {column(50, 100), column(50, 300)};
    float mn = 0, mx = 0;
    const float sum = table_distribute_auto_widths(g, c.auto_width, mn, mx, c.room);
    EXPECT_EQ(widths(g), c.want);
    EXPECT_FLOAT_EQ(sum, c.want[0] + c.want[1]);
    EXPECT_FLOAT_EQ(mn, 100);
    EXPECT_FLOAT_EQ(mx, 400);
  }
}

TEST(TableColumns, PercentageColumns) {
  const CssLength half = CssLength::make(unit::kPercent, 50);
  TableGrid g;
  g.columns = {column(0, 10, half), column(0, 10)};
  float mn = 0, mx = 0;
  table_distribute_auto_widths(g, false, mn, mx, 400);
  EXPECT_EQ(widths(g), (std::vector<float>{200, 200}));

  // 150 % in all: the excess comes back from the last percentage column.
  g.columns = {column(0, 10, CssLength::make(unit::kPercent, 100)), column(0, 10, half), column(0, 10)};
  table_distribute_auto_widths(g, false, mn, mx, 400);
  EXPECT_EQ(widths(g), (std::vector<float>{400, 0, 0}));
}

TEST(TableColumns, PercentagesWidenOnlyATableSizedByItsRoom) {
  // A 25 % column of 40 asks for 160 in all; 100 % leaves the others no
  // room, so it asks for as much as there is. Sized by its content alone the
  // table is as wide as its columns' preferred widths.
  struct Case {
    float percent;
    bool widen;
    float want_max;
    std::vector<float> want;
  };
  for (const Case& c : {Case{25, true, 160, {40, 120}}, Case{25, false, 80, {40, 40}},
                        Case{100, false, 80, {40, 40}}}) {
    SCOPED_TRACE(::testing::Message() << c.percent << " " << c.widen);
    TableGrid g;
    g.columns = {column(40, 40, CssLength::make(unit::kPercent, c.percent)), column(40, 40)};
    float mn = 0, mx = 0;
    table_distribute_auto_widths(g, true, mn, mx, 500, c.widen);
    EXPECT_FLOAT_EQ(mx, c.want_max);
    EXPECT_EQ(widths(g), c.want);
  }
  TableGrid g;
  g.columns = {column(40, 40, CssLength::make(unit::kPercent, 100)), column(40, 40)};
  float mn = 0, mx = 0;
  table_distribute_auto_widths(g, true, mn, mx, 500);
  EXPECT_GT(mx, 500);
  EXPECT_EQ(widths(g), (std::vector<float>{460, 40}));
}

TEST(TableColumns, FixedLayoutGivesTheRestToAutoColumns) {
  TableGrid g;
  g.columns = {column(0, 100, CssLength::px(100)), column(0, 0, CssLength::make(unit::kPercent, 20)), column(0, 0)};
  EXPECT_FLOAT_EQ(table_fixed_widths(g, 500), 500);
  EXPECT_EQ(widths(g), (std::vector<float>{100, 100, 300}));
}

TEST(TableColumns, WidthsRoundUpToSixtyFourths) {
  EXPECT_FLOAT_EQ(table_round_up(10.001f), 10.015625f);
  EXPECT_FLOAT_EQ(table_round_up(10.0001f), 10);
  EXPECT_FLOAT_EQ(table_round_up(12.5f), 12.5f);
}

TEST(TableBorders, ConflictRanks) {
  struct Case {
    BorderStyle a, b;
    float wa, wb;
    int sign;
  };
  for (const Case& c : {Case{BorderStyle::kSolid, BorderStyle::kDashed, 2, 2, 1},
                        Case{BorderStyle::kDotted, BorderStyle::kDouble, 3, 2, 1},
                        Case{BorderStyle::kHidden, BorderStyle::kDouble, 0, 10, 1},
                        Case{BorderStyle::kSolid, BorderStyle::kHidden, 10, 0, -1},
                        Case{BorderStyle::kNone, BorderStyle::kSolid, 5, 1, -1},
                        Case{BorderStyle::kSolid, BorderStyle::kSolid, 2, 2, 0},
                        Case{BorderStyle::kRidge, BorderStyle::kOutset, 1, 1, 1}}) {
    const float r = border_conflict(c.a, c.b, c.wa, c.wb);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << static_cast<int>(c.a) << " " << static_cast<int>(c.b);
  }
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

TEST(TableLayout, MiddleAlignedCellMovesItsLinesOnce) {
  LaidOutFixture f;
  f.lay_out("<table id=t style='border-spacing:0'><tr><td id=c style='height:100px;padding:0;vertical-align:middle;"
            "line-height:40px'>x</td></tr></table>");
  const RenderItem& cell = f.it("c");
  ASSERT_TRUE(cell.inline_context);
  ASSERT_FALSE(cell.inline_context->lines.empty());
  EXPECT_FLOAT_EQ(cell.inline_context->content_shift, 30);
  const float top = cell.inline_context->lines[0].top;
  TableGrid& grid = *f.it("t").box_records.read().table_grid->grid;
  table_place_cells(f.doc, f.ctx, grid);
  EXPECT_FLOAT_EQ(f.it("c").inline_context->lines[0].top, top) << "placing again moves nothing";
}

TEST(TableLayout, TopCaptionMovesTheRowsDown) {
  LaidOutFixture f;
  const std::string rows = "<tr id=r><td id=c style='padding:0;height:50px'>x</td></tr></table>";
  f.lay_out("<table id=t style='border-spacing:0'>" + rows);
  LaidOutFixture g;
  g.lay_out("<table id=t style='border-spacing:0'><caption style='display:table-caption;height:20px'></caption>" +
            rows);
  EXPECT_FLOAT_EQ(g.it("t").box_records.read().table_grid->grid->caption_offset, 20);
  EXPECT_FLOAT_EQ(g.it("t").height, f.it("t").height + 20);
  const auto row_top = [](LaidOutFixture& x) {
    const RenderItem& row = x.it("r");
    return row.y + x.doc.render_items.get(*row.parent)->y;  // in its row group
  };
  EXPECT_FLOAT_EQ(row_top(g), row_top(f) + 20);
  EXPECT_FLOAT_EQ(g.it("c").y, f.it("c").y) << "the cell keeps its place in the row";
}

// A relatively positioned row group, row or cell moves with what it holds,
// a row beside it staying; laying out again does not move it twice.
TEST(TableLayout, RelativelyPositionedRowGroupsRowsAndCellsMove) {
  struct Case {
    const char* on;  // the element given the offset: g the row group, r the row, c its cell
    const char* style;
    float dx, dy;
  };
  const Case cases[] = {{"g", "top:30px", 0, 30}, {"r", "left:20px", 20, 0}, {"c", "top:-10px;left:5px", 5, -10}};
  const auto page = [](const std::string& on, const std::string& style) {
    const auto attr = [&](const char* id) {
      return std::string(" id=") + id + " style='padding:0;" + (on == id ? "position:relative;" + style : "") + "'";
    };
    const std::string square = "<div style='width:50px;height:50px'></div>";
    return "<table style='border-spacing:0'><tbody" + attr("g") + "><tr" + attr("r") + "><td" + attr("c") + ">" +
           square + "</td></tr><tr id=s><td style='padding:0'>" + square + "</td></tr></tbody></table>";
  };
  for (const Case& c : cases) {
    LaidOutFixture plain, moved;
    plain.lay_out(page("", ""));
    moved.lay_out(page(c.on, c.style));
    moved.again();
    const auto p = plain.box(c.on), m = moved.box(c.on);
    EXPECT_FLOAT_EQ(m[0], p[0] + c.dx) << c.on;
    EXPECT_FLOAT_EQ(m[1], p[1] + c.dy) << c.on;
    // The next row moves only with its row group.
    const bool group = c.on == std::string("g");
    EXPECT_FLOAT_EQ(moved.box("s")[1], plain.box("s")[1] + (group ? c.dy : 0)) << c.on;
    EXPECT_FLOAT_EQ(moved.box("c")[0] - m[0], plain.box("c")[0] - p[0]) << c.on << ": the cell moves with it";
  }
}

// A percentage offset of a row group, row or cell resolves against the
// height its parent specifies, not the parent's used height; with none it
// counts as auto. The cell's content keeps its place in the cell.
TEST(TableLayout, PercentageOffsetsOfTablePartsAgainstTheParentsSpecifiedHeight) {
  struct Case {
    const char* name;
    const char* page;
    const char* moved;
    float dy;
  };
  const std::string square = "<div id=d style='width:50px;height:50px'></div>";
  const Case cases[] = {
      {"a row group in a table of a given height",
       "<table style='border-spacing:0;height:10px'><tbody id=g style='position:relative;top:100%'><tr><td "
       "style='padding:0'>",
       "g", 10},
      {"a row in a row group of a given height",
       "<table style='border-spacing:0'><tbody style='height:10px'><tr id=r style='position:relative;top:100%'><td "
       "style='padding:0'>",
       "r", 10},
      {"a cell in a row of a given height",
       "<table style='border-spacing:0'><tbody><tr style='height:10px'><td id=c style='position:relative;top:100%;"
       "padding:0'>",
       "c", 10},
      {"a row whose parent gives no height",
       "<table style='border-spacing:0'><tbody><tr id=r style='position:relative;top:50%'><td style='padding:0'>", "r",
       0},
  };
  for (const Case& c : cases) {
    LaidOutFixture plain, moved;
    const std::string page = std::string(c.page) + square + "</td></tr></tbody></table>";
    std::string still = page;
    still.replace(still.find("position:relative"), std::string("position:relative").size(), "position:static");
    plain.lay_out(still);
    moved.lay_out(page);
    EXPECT_FLOAT_EQ(moved.box(c.moved)[1], plain.box(c.moved)[1] + c.dy) << c.name;
    EXPECT_FLOAT_EQ(moved.box("d")[1], plain.box("d")[1] + c.dy) << c.name;
  }
}

TEST(TableLayout, RowHeights) {
  LaidOutFixture f;
  f.lay_out("<table id=t style='border-spacing:0'><tr><td rowspan=3 style='padding:0'><div style='height:100px'></div>"
            "</td><td style='padding:0'>b</td></tr><tr><td style='padding:0'>c</td></tr>"
            "<tr><td style='padding:0'>d</td></tr></table>");
  const TableGrid& g = *f.it("t").box_records.read().table_grid->grid;
  ASSERT_EQ(g.row_infos.size(), 3u);
  EXPECT_FLOAT_EQ(g.row_infos[0].height, 16);
  EXPECT_FLOAT_EQ(g.row_infos[1].height, 16);
  EXPECT_FLOAT_EQ(g.row_infos[2].height, 68) << "only the last spanned row grows";

  LaidOutFixture tall;
  tall.lay_out("<table id=t style='border-spacing:0'><tr><td style='padding:3px;height:2000000px'></td></tr></table>");
  EXPECT_FLOAT_EQ(tall.it("t").box_records.read().table_grid->grid->row_infos[0].height, 1048576 + 6);
}

// Collapsed borders are shared, spans take the spacing between their columns
// and rows, captions widen the table and sit outside its border, and a
// percentage cell of a fixed table adds its decorations when its width is its
// content box's.
TEST(TableLayout, BordersSpansCaptionsAndPercentageCells) {
  struct Case {
    const char* body;
    const char* id;
    int field;  // of the border box: 0 x, 1 y, 2 width, 3 height, relative to #t's for x and y
    float want;
  };
  const std::string span_row =
      "<table id=t style='border-spacing:4px 2px'><tr><td colspan=2 id=w style='padding:0'>"
      "<div style='width:104px'></div></td></tr><tr><td id=a style='padding:0'><div style='width:10px'></div></td>"
      "<td style='padding:0'><div style='width:10px'></div></td></tr></table>";
  const std::string span_rows =
      "<table id=t style='border-spacing:2px'><tr><td rowspan=2 id=s style='padding:0;height:60px'></td>"
      "<td style='padding:0'>x</td></tr><tr><td id=y style='padding:0'>y</td></tr></table>";
  const std::string wide_caption =
      "<table id=t style='border-spacing:0'><caption style='display:table-caption'><div style='width:200px'></div>"
      "</caption><tr><td id=a style='padding:0'>x</td><td style='padding:0'>x</td></tr></table>";
  const std::string caption_only =
      "<table id=t style='border-spacing:0'><caption style='display:table-caption'><div style='width:120px'></div>"
      "</caption></table>";
  const std::string bottom_caption =
      "<table id=t style='border:3px solid;border-spacing:0'><caption id=c style='display:table-caption;"
      "caption-side:bottom;height:10px'></caption><tr><td style='padding:0;height:20px'></td></tr></table>";
  const std::string fixed_percent =
      "<table id=t style='table-layout:fixed;width:200px;border-spacing:0'><tr><td id=p style='width:25%;"
      "padding:0 5px'></td><td></td></tr></table>";
  // Collapsed borders: each cell's box holds half of the border won on each
  // edge, the table's box half of the outer ones.
  const std::string collapsed =
      "<table id=t style='border-collapse:collapse;border:4px solid'><tr><td id=a style='padding:0;border:2px solid'>"
      "<div style='width:10px;height:10px'></div></td><td id=b style='padding:0;border:6px solid'>"
      "<div style='width:10px;height:10px'></div></td></tr></table>";
  // A row group's border takes part in the collapse on the cells of its edges.
  const std::string collapsed_group =
      "<table id=t style='border-collapse:collapse'><tbody style='border-left:10px solid'><tr><td id=g "
      "style='padding:0'><div style='width:10px;height:10px'></div></td></tr></tbody></table>";
  // Cells on the row's baseline: the row takes the deepest part above it and
  // the deepest below.
  const std::string baseline =
      "<table id=t style='border-spacing:0'><tr><td style='padding:10px 0 0;vertical-align:baseline'>x</td>"
      "<td id=b style='padding:0 0 10px;vertical-align:baseline'>y</td></tr></table>";
  // A collapsing table has no padding.
  const std::string collapsed_padded =
      "<table id=t style='border-collapse:collapse;border:4px solid;padding:10px'><tr><td id=a "
      "style='padding:0;border:2px solid'><div style='width:10px;height:10px'></div></td></tr></table>";
  // A table taller than its rows: the height goes to the rows of auto
  // height, not to one a cell of fixed height sizes, unless all are such.
  const std::string fixed_cell_rows =
      "<table id=t style='border-spacing:0;height:100px'><tr><td id=f style='padding:0;height:30px'></td></tr>"
      "<tr><td id=a style='padding:0'></td></tr></table>";
  const std::string only_fixed_cell_rows =
      "<table id=t style='border-spacing:0;height:100px'><tr><td id=f style='padding:0;height:30px'></td></tr>"
      "<tr><td id=a style='padding:0;height:10px'></td></tr></table>";
  for (const Case& c : {
           Case{baseline.c_str(), "t", 3, 36}, Case{baseline.c_str(), "b", 3, 36},
           Case{collapsed_padded.c_str(), "a", 0, 2}, Case{collapsed_padded.c_str(), "a", 1, 2},
           Case{collapsed_padded.c_str(), "t", 3, 18},
           Case{fixed_cell_rows.c_str(), "f", 3, 30}, Case{fixed_cell_rows.c_str(), "a", 3, 70},
           Case{only_fixed_cell_rows.c_str(), "f", 3, 60}, Case{only_fixed_cell_rows.c_str(), "a", 3, 40},
           Case{collapsed.c_str(), "a", 0, 2}, Case{collapsed.c_str(), "a", 2, 15}, Case{collapsed.c_str(), "b", 2, 16},
           Case{collapsed.c_str(), "t", 2, 36}, Case{collapsed.c_str(), "t", 3, 22},
           Case{collapsed_group.c_str(), "g", 2, 15}, Case{collapsed_group.c_str(), "t", 2, 20},
           Case{span_row.c_str(), "w", 2, 104}, Case{span_row.c_str(), "a", 2, 50}, Case{span_row.c_str(), "t", 2, 112},
           Case{span_rows.c_str(), "s", 3, 60}, Case{span_rows.c_str(), "y", 3, 42},
           Case{wide_caption.c_str(), "t", 2, 200}, Case{wide_caption.c_str(), "a", 2, 100},
           Case{caption_only.c_str(), "t", 2, 120},
           Case{bottom_caption.c_str(), "c", 1, 26}, Case{bottom_caption.c_str(), "t", 3, 36},
           Case{fixed_percent.c_str(), "p", 2, 60},
       }) {
    SCOPED_TRACE(std::string(c.body) + " #" + c.id);
    LaidOutFixture f;
    f.lay_out(c.body);
    const std::array<float, 4> b = f.box(c.id), t = f.box("t");
    EXPECT_FLOAT_EQ(b[c.field] - (c.field < 2 && std::string_view(c.id) != "t" ? t[c.field] : 0), c.want);
  }
  LaidOutFixture f;
  f.lay_out(baseline);
  ASSERT_TRUE(f.it("b").inline_context);
  EXPECT_FLOAT_EQ(f.it("b").inline_context->content_shift, 10) << "its line moves down to the first cell's baseline";
  f.again();
  EXPECT_FLOAT_EQ(f.it("b").inline_context->lines.at(0).top, 10);
}

// A cell whose content is blocks takes its baseline from the first line in
// them: the cells' lines line up however deep each sits, and laying out
// again moves nothing.
TEST(TableLayout, BaselineOfCellsHoldingBlocks) {
  LaidOutFixture f;
  f.lay_out("<table id=t style='border-spacing:0'><tr><td style='padding:0;height:80px;vertical-align:baseline'><div id=a "
            "style='padding-top:40px'>x</div></td><td style='padding:12px 0 0;height:120px;vertical-align:baseline'>"
            "<div id=b style='padding-top:3px'>y</div></td><td id=c style='padding:0;vertical-align:baseline'>"
            "<div style='height:5px'></div><div id=d style='float:left;height:50px;width:5px'></div></td></tr></table>");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const float top = f.box("t")[1];
    EXPECT_FLOAT_EQ(f.box("a")[1] - top, 0) << "the deepest line stays";
    EXPECT_FLOAT_EQ(f.box("b")[1] - top, 37) << "12 px of padding and 25 px of shift";
    EXPECT_FLOAT_EQ(f.box("d")[1] - top, 5) << "a cell without lines stays at the top";
    f.again();
  }
}

}  // namespace
}  // namespace folia
