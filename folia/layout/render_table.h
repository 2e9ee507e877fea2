// Table layout of a table item over its grid.
#pragma once

#include "folia/layout/layout.h"
#include "folia/layout/table.h"

namespace folia {

// The table entry of box layout: lays the table out over the grid its
// holder keeps (nothing without one).
LayoutWidths layout_table_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                              const ContainingBlock& cb, FormattingContext& fc, float x, float y);
LayoutWidths layout_table(Document& doc, DocumentContainerHandle& handle, RenderItemRef item, TableGrid& grid,
                          const ContainingBlock& cb, FormattingContext& fc, float x, float y);
// A table in the collapsing border model takes on its item the halves of the
// collapsed borders on its outer edges, as its layout gives them, for boxes
// that read its border widths before laying it out (a flex item's sizes).
void table_collapsed_edges(Document& doc, RenderItemRef table);
// The outer heights of the table's captions, as its last layout left them:
// what its wrapper box adds to the table box.
float table_captions_height(const Document& doc, RenderItemRef table);
// Lengths and constraints of table layout: a percentage length, a length
// of the element in px against `base`, and the table's content constraint
// narrowed to `width` for a cell or caption.
bool table_is_percent(const CssLength& l);
float table_length_px(Document& doc, const DocumentContainer& container, ElementId element, const CssLength& l,
                      float base);
ContainingBlock table_span_constraint(const ContainingBlock& ccb, float width);
// A cell's border_flags bit: its border widths are its shares of collapsed
// borders, kept when its box sides are resolved again.
inline constexpr std::uint8_t kBordersCollapsed = 0x10;
// Which of two collapsed borders wins: positive when a does, 0 when equal.
float border_conflict(BorderStyle sa, BorderStyle sb, float wa, float wb);
// Sets the cells' border_flags bits for the borders that give way to a
// neighbour's or the table's (0x1 left, 0x2 top, 0x4 right, 0x8 bottom).
void table_grid_collapse_borders(Document& doc, RenderItemRef table, TableGrid& grid);
// Lays each cell out in its columns and sizes the rows; true when some
// cell spans rows.
bool table_layout_cells(Document& doc, DocumentContainerHandle& handle, TableGrid& grid, const ContainingBlock& ccb,
                        FormattingContext& fc);
// Grows the last row of each row-spanning cell taller than its rows and
// the row spacing between them.
void table_rowspan_heights(RenderArena& arena, TableGrid& grid, float spacing_y);
// Places the cells on their rows and aligns their content; returns the
// lowest row bottom.
float table_place_cells(Document& doc, DocumentContainerHandle& handle, TableGrid& grid);

}  // namespace folia
