// The table grid: a table's rows and cells arranged in columns, with their
// spans, the captions set apart and the column widths taken from the cells.
// The render tree builds it for every table item; table layout reads it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "folia/css/length.h"
#include "folia/element/element.h"
#include "folia/element/render_item_ref.h"

namespace folia {

struct Document;
class DocumentContainer;

// Grid cells one render-tree build may place across all its tables.
inline constexpr std::int32_t kTableCellBudget = 200000;
// Colspans and rowspans are clamped to this.
inline constexpr std::int32_t kTableMaxSpan = 1000;

struct TableCell {
  std::uint32_t is_cell = 0;  // 1: a cell starts here; 0: a span's or a short row's placeholder
  RenderItemRef item{};       // holds a reference when is_cell
  std::int32_t colspan = 1;
  std::int32_t rowspan = 1;
  // Six layout floats: layout reads the first (minimum outer width) and the
  // third (preferred outer width); the other four are kept unused.
  float min_width = 0;
  float unused_layout_second = 0;
  float max_width = 0;
  std::array<float, 3> unused_layout_rest{};
  float border_left = 0, border_right = 0, border_top = 0, border_bottom = 0;
};

struct TableColumn {
  CssLength width_length = CssLength::keyword_at(0);  // a keyword: no width yet
  CssLength element_width = CssLength::keyword_at(0);  // what a col or colgroup element gives
  ElementId width_element = 0;                          // that element
  float min_width = 0, max_width = 0;
  float width = 0;  // the used width
  float left = 0, right = 0;
  float border_left = 0, border_right = 0;
};

struct TableRowInfo {
  CssLength height_length = CssLength::keyword_at(0);  // the row element's height
  float height = 0, min_height = 0, top = 0, bottom = 0;
  float border_top = 0, border_bottom = 0;
  bool fixed_cell = false;  // one of its cells (spanning it alone) has a fixed height
  std::optional<RenderItemRef> row;  // holds a reference
};

struct TableGrid {
  std::vector<std::vector<TableCell>> rows;
  std::vector<TableColumn> columns;
  std::vector<TableRowInfo> row_infos;
  std::vector<RenderItemRef> captions;  // each entry holds a reference
  std::int32_t row_count = 0;
  std::int32_t column_count = 0;
  float caption_offset = 0;
  // The outer edges where a collapsed border of the table's own wins over
  // some cell's (0x1 left, 0x2 top, 0x4 right, 0x8 bottom).
  std::uint8_t table_edges_won = 0;
};

struct TableGridHolder {
  std::unique_ptr<TableGrid> grid;
  float spacing_x = 0, spacing_y = 0;
};

// A column or column-group box of a table: its item, the grid columns
// [first, end) it spans and, for a column inside a group, the group.
struct TableColumnBox {
  RenderItemRef item{};
  std::size_t first = 0, end = 0;
  std::optional<RenderItemRef> group;
};
// The table item's column and column-group boxes in document order (a group
// before its columns), each spanning at least one of the grid's `columns`.
std::vector<TableColumnBox> table_column_boxes(const Document& doc, RenderItemRef table, std::size_t columns);

// Initialises a child item of the render tree and returns the item to put
// in its place.
using TableChildInit = std::function<RenderItemRef(RenderItemRef)>;

// The table branch of render-tree initialisation: rebuilds the item's grid
// (releasing the old one's references), registers the item and returns it.
RenderItemRef build_table_grid(Document& doc, const DocumentContainer& container, RenderItemRef table,
                               const TableChildInit& init);
// Appends the rows of a table or row group, in document order but for a
// table's first header group (first) and first footer group (last).
void table_collect_rows(Document& doc, const DocumentContainer& container, RenderItemRef item, TableGrid& grid,
                        const TableChildInit& init);
// Places the cells of one row.
void table_collect_cells(Document& doc, const DocumentContainer& container, RenderItemRef row, TableGrid& grid,
                         const TableChildInit& init);
// Places one cell in the last row, past the rowspans that reach it.
void table_add_cell(Document& doc, const DocumentContainer& container, TableGrid& grid, RenderItemRef cell);
// After a restyle that keeps the render tree: the real cells of the
// element's table grids take their columns' widths again.
void table_give_cells_column_widths(Document& doc, std::uint32_t table);
// Moves every reference the grid holds onto `out`, in release order.
void table_grid_take_refs(TableGrid& grid, std::vector<RenderItemRef>& out);
// Gives up every reference the grid holds: row items, then cells row by
// row, then captions.
void table_grid_release(Document& doc, TableGrid& grid);

}  // namespace folia

namespace folia {

struct DocumentContainerHandle;
struct ContainingBlock;
struct FormattingContext;

// Column sizing. The cells' minimum and preferred outer widths (and for a
// fixed table the columns' widths from the first row).
void table_measure_cells(Document& doc, DocumentContainerHandle& handle, TableGrid& grid, bool fixed,
                         const ContainingBlock& ccb, FormattingContext& fc, float extra);
// Fixed layout: columns sized from the first row, the rest shared by the
// auto columns. Returns the sum of the widths.
float table_fixed_widths(TableGrid& grid, float available);
// Automatic layout over the columns' minimum and preferred widths. Returns
// the sum of the widths. Percentage columns widen the preferred width (the
// rest must fit in what they leave) unless `percentages_widen` is false: a
// table sized by its own content (an intrinsic width keyword, a flex item)
// is as wide as its columns' preferred widths.
float table_distribute_auto_widths(TableGrid& grid, bool auto_width, float& min_total, float& max_total,
                                   float available, bool percentages_widen = true);
// Rounded up to a multiple of 1/64 px.
inline float table_round_up(float w) { return std::ceil(w * 64 - 0.01f) / 64; }

}  // namespace folia
