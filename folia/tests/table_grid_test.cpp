/*
 * Checks how a table's cells, spans, row groups and captions are placed in its TableGrid, before
 * layout gives them a position. Each test writes a page, has GridFixture style it and build the
 * render tree, and then reads the grid held by the table's render item. Placement is compared as a
 * line of text from print or, for random tables, with a slot model worked out in the test itself.
 * The budget tests use tables large enough to spend the document's allowance of grid cells and
 * look at what remains of the spans.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "folia/layout/table.h"
#include "folia/render_item/render_tree.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

constexpr std::string_view kTableUa =
    "caption{display:table-caption} thead{display:table-header-group} tbody{display:table-row-group} "
    "tfoot{display:table-footer-group}";

// The grids it hands out are borrowed from the render items, so they must not be used after the
// render tree is built again.
struct GridFixture : StyleFixture {
  void build(std::string_view body) {
    style(body, std::string(kTestUa) + std::string(kTableUa));
    build_render_tree(doc, ctx);
  }
  // The grids of the live table items, in arena order.
  std::vector<const TableGrid*> grids() {
    std::vector<const TableGrid*> out;
    for (const RenderItem& it : doc.render_items.slots) {
      // A slot may hold an item that is no longer live, and a live item need not have a table
      // record or a grid, so each link is tested before the next is followed.
      if (it.live && it.box_records.read().table_grid && it.box_records.read().table_grid->grid) out.push_back(it.box_records.read().table_grid->grid.get());
    }
    return out;
  }
  const TableGrid& grid() {
    const std::vector<const TableGrid*> all = grids();
    EXPECT_EQ(all.size(), 1u);
    return *all.front();
  }
  ElementId cell_element(const TableCell& cell) { return doc.render_items.get(cell.item)->element; }
};

// Rows separated by " / ": a cell is C (with "<colspan>x<rowspan>" when it
// spans), a placeholder ".", a run of n placeholders ".n".
std::string print(const TableGrid& g) {
  std::string out;
  for (const std::vector<TableCell>& row : g.rows) {
    if (!out.empty()) out += " / ";
    std::string line;
    for (std::size_t i = 0; i < row.size();) {
      if (!line.empty()) line += ' ';
      if (row[i].is_cell) {
        line += 'C';
        if (row[i].colspan != 1 || row[i].rowspan != 1) {
          line += std::to_string(row[i].colspan) + "x" + std::to_string(row[i].rowspan);
        }
        ++i;
        continue;
      }
      std::size_t n = 0;
      while (i < row.size() && !row[i].is_cell) ++i, ++n;
      line += n == 1 ? std::string(".") : "." + std::to_string(n);
    }
    out += line;
  }
  return out + " [" + std::to_string(g.column_count) + "]";
}

TEST(TableGrid, PlacesCellsWithTheirSpans) {
  struct Case {
    const char* body;
    const char* grid;
  };
  // Spans of zero, below zero or not a number count as 1, and larger ones are cut to 1000. A
  // rowspan is not cut to the rows there are: one row can hold C1x1000. In the fifth table a
  // covers columns 0 and 1 of both rows, so c and d land in columns 2 and 3, and the first row
  // gets a placeholder to reach 4 columns.
  for (const Case& c : {
           Case{"<table><tr><td colspan=0>a<td colspan=-1>b<td colspan=x>c<td colspan=2>d</table>", "C C C C2x1 . [5]"},
           Case{"<table><tr><td colspan=5000 rowspan=0>a</table>", "C1000x1 .999 [1000]"},
           Case{"<table><tr><td rowspan=5000>a</table>", "C1x1000 [1]"},
           Case{"<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d</table>", "C1x3 C / . C / . C [2]"},
           Case{"<table><tr><td colspan=2 rowspan=2>a<td>b<tr><td>c<td>d</table>", "C2x2 . C . / .2 C C [4]"},
           Case{"<table><tr><td>a<tr><td>b<td>c<td>d<tr><td>e<td>f</table>", "C .2 / C C C / C C . [3]"},
           Case{"<table><tr><td rowspan=2>a<td rowspan=2>b<tr><td>c<tr><td>d</table>", "C1x2 C1x2 . / .2 C / C .2 [3]"},
           Case{"<table></table>", " [0]"},
       }) {
    SCOPED_TRACE(c.body);
    GridFixture f;
    f.build(c.body);
    EXPECT_EQ(print(f.grid()), c.grid);
  }
}

// The first header group's rows come first and the first footer group's
// last, wherever the groups stand; the others keep document order.
TEST(TableGrid, PutsHeaderFirstAndFooterLastAndSetsCaptionsApart) {
  GridFixture f;
  f.build("<table><caption id=c>t</caption><tfoot><tr><td id=f>f</tfoot><tbody><tr><td id=b>b</tbody><thead><tr>"
          "<td id=h>h</thead><thead><tr><td id=h2>h</thead></table>");
  const TableGrid& g = f.grid();
  ASSERT_EQ(g.row_count, 4);
  EXPECT_EQ(f.cell_element(g.rows[0][0]), f.id("h"));
  EXPECT_EQ(f.cell_element(g.rows[1][0]), f.id("b"));
  EXPECT_EQ(f.cell_element(g.rows[2][0]), f.id("h2")) << "a second header group is a body group";
  EXPECT_EQ(f.cell_element(g.rows[3][0]), f.id("f"));
  ASSERT_EQ(g.captions.size(), 1u);
  const RenderItem* caption = f.doc.render_items.get(g.captions[0]);
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->element, f.id("c"));
  EXPECT_EQ(caption->refcount, 3u) << "its parent's child list, the grid and the fix-up list";
  // Rows, groups and cells are on their elements' item lists.
  for (const char* id : {"b", "h", "f", "c"}) EXPECT_TRUE(element_first_render_item(f.doc, f.id(id))) << id;
}

TEST(TableGrid, ColumnWidthsComeFromTheFirstSizedCellOfEachColumn) {
  GridFixture f;
  f.build("<table><tr><td id=a>a<td id=b style='width:30px'>b<td colspan=2 style='width:90px'>w"
          "<tr><td id=c style='width:20%'>c<td id=d style='width:50px'>d</table>");
  const TableGrid& g = f.grid();
  ASSERT_EQ(g.column_count, 4);
  // In column 0 the cell a has no width, so c in the next row gives its 20%. In column 1 b comes
  // first with 30px, and d's 50px is passed over.
  EXPECT_EQ(g.columns[0].width_length, CssLength::make(unit::kPercent, 20));
  EXPECT_EQ(g.columns[1].width_length, CssLength::px(30));
  EXPECT_TRUE(g.columns[2].width_length.is_keyword) << "a spanning cell gives no width";
  // The column's width is written back to the style of its cells, so a, which had none, now has
  // 20% as well.
  for (const char* id : {"a", "c"}) EXPECT_EQ(f.cs(id).width, CssLength::make(unit::kPercent, 20)) << id;
  EXPECT_EQ(f.cs("d").width, CssLength::px(30));
  EXPECT_EQ(f.cs("d").specified_width, CssLength::px(50)) << "the cell keeps its own value";
}

TEST(TableGrid, ColumnAndRowBordersTakeTheThinnestNonZeroCellBorder) {
  GridFixture f;
  f.build("<table><tr><td style='border:4px solid'>a<td style='border:1px solid'>b"
          "<tr><td style='border:2px solid'>c<td style='border:3px solid'>d<td>e</table>");
  const TableGrid& g = f.grid();
  // Column 0 has left borders of 4 and 2 and takes the 2. Row 1 has bottom borders of 2, 3 and 0,
  // and there the 0 wins.
  EXPECT_FLOAT_EQ(g.columns[0].border_left, 2);
  EXPECT_FLOAT_EQ(g.columns[1].border_left, 1);
  EXPECT_FLOAT_EQ(g.columns[2].border_right, 0) << "a cell without borders";
  EXPECT_FLOAT_EQ(g.row_infos[0].border_top, 1);
  EXPECT_FLOAT_EQ(g.row_infos[1].border_bottom, 0) << "a zero border is thinner";
}

// Each row is a single cell, so the table asks for rows times colspan grid cells.
std::string wide_rows(int rows, int colspan) {
  std::string s = "<table>";
  for (int i = 0; i < rows; ++i) s += "<tr><td colspan=" + std::to_string(colspan) + ">x";
  return s + "</table>";
}

TEST(TableGrid, BudgetCollapsesSpansAndIsReportedOncePerDocument) {
  GridFixture f;
  // The 200 x 1000 cells of the first table use up the budget and keep their spans. Nothing is
  // left for the second, so the colspan of 4 falls back to 1 and y and z stand in 2 columns.
  f.build(wide_rows(200, 1000) + "<table><tr><td colspan=4>y<td>z</table>");
  std::vector<const TableGrid*> g = f.grids();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0]->column_count, 1000);
  EXPECT_EQ(print(*g[1]), "C C [2]");
  EXPECT_EQ(f.doc.table_cells_used, kTableCellBudget);
  EXPECT_EQ(f.container.limit_notices, std::vector<std::string>{"table"});
  build_render_tree(f.doc, f.ctx);
  EXPECT_EQ(f.container.limit_notices.size(), 1u) << "one notice for the document's life";
  EXPECT_EQ(f.doc.table_cells_used, kTableCellBudget) << "every build counts afresh";
}

TEST(TableGrid, ColumnCountSearchStopsWhereTheBudgetEnds) {
  GridFixture f;
  // 199,600 cells placed; the short row's padding may take 399 more.
  f.build(wide_rows(199, 1000) + "<table><tr><td colspan=600>w<tr><td>n</table>");
  std::vector<const TableGrid*> g = f.grids();
  ASSERT_EQ(g.size(), 2u);
  // The first table takes 199,000 cells, w 600 and n 1, which leaves 399 of the 200,000 for
  // padding n's row. That row ends at 1 + 399 = 400 columns, so w's span is cut from 600 to 400 to
  // match.
  EXPECT_EQ(print(*g[1]), "C400x1 .399 / C .399 [400]");
  EXPECT_EQ(f.doc.table_cells_used, kTableCellBudget);
  EXPECT_EQ(f.container.limit_notices, std::vector<std::string>{"table"});
}

TEST(TableGrid, ExhaustedBudgetLeavesOneColumn) {
  GridFixture f;
  // One row more than the table of 200 rows that fits above. The spans collapse in all the rows,
  // not just in the one that goes over.
  f.build(wide_rows(201, 1000));
  const TableGrid& g = f.grid();
  EXPECT_EQ(g.column_count, 1);
  EXPECT_EQ(g.row_count, 201);
  for (const std::vector<TableCell>& row : g.rows) {
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].colspan, 1);
  }
}

// Random span tables against the slot model: every cell starts in the first
// column of its row that no span from above covers, and covers its colspan
// by rowspan rectangle. The long tables have rowspans of up to 1000 rows,
// as far as the search for spans from above reaches.
TEST(TableGrid, RandomSpansMatchTheSlotModel) {
  struct Shape {
    int rows, most_cells, most_rowspan, most_colspan, long_spans;
  };
  std::mt19937 random(71);
  int table = 0;
  // The generator is shared by all rounds, so the two equal shapes still give different tables.
  for (const Shape& shape : {Shape{40, 4, 5, 3, 0}, Shape{40, 4, 5, 3, 0}, Shape{40, 3, 12, 2, 0},
                             Shape{1100, 1, 1, 1, 6}}) {
    SCOPED_TRACE(table++);
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(1, most)(random); };
    std::string html = "<table>";
    std::vector<std::vector<std::pair<int, int>>> spans(static_cast<std::size_t>(shape.rows));
    for (auto& row : spans) {
      html += "<tr>";
      const int cells = pick(shape.most_cells);
      for (int k = 0; k < cells; ++k) {
        int rowspan = pick(shape.most_rowspan), colspan = pick(shape.most_colspan);
        // About one cell in 150 gets a rowspan from 996 to 1000. The other shapes skip the draw.
        if (shape.long_spans > 0 && pick(150) == 1) rowspan = 995 + pick(5);
        row.emplace_back(colspan, rowspan);
        html += "<td colspan=" + std::to_string(colspan) + " rowspan=" + std::to_string(rowspan) + ">";
      }
    }
    html += "</table>";

    // Where each cell lands in the slot model, by its place in document order.
    std::map<std::pair<int, int>, bool> taken;
    std::vector<std::pair<int, int>> want;  // row, column
    for (int r = 0; r < shape.rows; ++r) {
      int col = 0;
      for (const auto& [colspan, rowspan] : spans[static_cast<std::size_t>(r)]) {
        while (taken.count({r, col})) ++col;
        want.emplace_back(r, col);
        for (int dr = 0; dr < rowspan && r + dr < shape.rows; ++dr) {
          // Only a cell's first column has to be free. A wide cell may run over slots a span from
          // above already covers: starting at column 0 with a colspan of 3, it takes column 1 even
          // if that is covered, and marking the slot twice changes nothing.
          for (int dc = 0; dc < colspan; ++dc) taken[{r + dr, col + dc}] = true;
        }
        col += colspan;
      }
    }

    GridFixture f;
    f.build(html);
    const TableGrid& g = f.grid();
    std::vector<std::pair<int, int>> got;
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
      for (std::size_t c = 0; c < g.rows[r].size(); ++c) {
        // Walking rows and then columns gives document order, the order of want, so the two lists
        // can be compared entry by entry.
        if (g.rows[r][c].is_cell) got.emplace_back(static_cast<int>(r), static_cast<int>(c));
      }
    }
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace folia
