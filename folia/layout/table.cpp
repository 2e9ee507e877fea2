/*
 * Builds a table's grid from its render items and works out column widths over it.
 * build_table_grid gathers rows, cells and captions, pads or trims every row to one column count,
 * and stores the result in the table's holder. The grid owns one reference on each row, cell and
 * caption it lists, given back by table_grid_release. Column widths then take two steps:
 * table_measure_cells fills the minimum and maximum widths, and table_fixed_widths or
 * table_distribute_auto_widths turns them into final ones, so measuring must come first. Spanned
 * slots and padding draw on a cell budget shared by the whole document.
 */
#include "folia/layout/table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "cstd/cstd.h"
#include "folia/document/document.h"
#include "folia/layout/render_table.h"
#include "folia/layout/length.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/render_item.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_at(const Document& doc, ElementId element) {
  return doc.elements[element].computed.read();
}
Display display_at(const Document& doc, ElementId element) { return style_at(doc, element).display; }

// For refs that must still resolve, where going on without the item makes no sense; walks over
// children use get() instead and skip items that are gone.
RenderItem& live(Document& doc, RenderItemRef ref) {
  RenderItem* it = doc.render_items.get(ref);
  if (!it) kelvo::fatal("a live render item");
  return *it;
}

bool is_row_group(Display d) {
  return d == Display::kTableHeaderGroup || d == Display::kTableFooterGroup || d == Display::kTableRowGroup;
}

// The flag sits on the document, so many oversized tables still give a single report. The cast is
// needed because the container is passed as const through grid building while report_limit is
// called on a non-const one.
void report_table_limit(Document& doc, const DocumentContainer& container) {
  if (doc.table_limit_reported) return;
  doc.table_limit_reported = 1;
  const_cast<DocumentContainer&>(container).report_limit("table");
}

// A missing attribute and a non-tag element both give 1. The clamp also turns "0" and negative
// numbers into 1 and cuts large ones to kTableMaxSpan, so callers can multiply, subtract 1 and
// resize without checking for zero.
std::int32_t span_attribute(const Document& doc, ElementId element, std::string_view name) {
  std::int32_t v = 1;
  if (doc.elements[element].is_tag()) {
    if (std::optional<std::string_view> text = element_attribute_value(doc, element, name)) {
      // The attribute text is a view with no promised terminator, so it is copied into a string
      // before its c_str() is parsed.
      const std::string copy(*text);
      v = cstd::cstd_atoi(copy.c_str(), copy.size()).value;
    }
  }
  return std::clamp(v, 1, kTableMaxSpan);
}

// Placeholders needed to bring every row up to `x` entries.
std::int64_t padding_for(const TableGrid& grid, std::int64_t x) {
  std::int64_t n = 0;
  for (const std::vector<TableCell>& row : grid.rows) n += std::max<std::int64_t>(0, x - static_cast<std::int64_t>(row.size()));
  return n;
}

// The largest column count up to `widest` whose padding the budget allows.
std::int32_t affordable_columns(Document& doc, const DocumentContainer& container, const TableGrid& grid,
                                std::int32_t widest) {
  // Adds falling powers of two to 1, keeping each step that fits. With `widest` 6 and enough
  // budget the steps go 1 to 5 (step 4), skip 7 (step 2), then reach 6 (step 1). Padding never
  // shrinks as the count grows, so a refused step leaves smaller ones worth trying.
  std::int32_t x = 1;
  for (std::int32_t step = static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(widest))); step >= 1;
       step /= 2) {
    const std::int64_t candidate = static_cast<std::int64_t>(x) + step;
    if (candidate > widest) continue;
    // Only the padding beyond the columns already accepted is charged, so the accepted steps add
    // up to the padding of the final count and nothing is paid twice.
    const std::int64_t more = padding_for(grid, candidate) - padding_for(grid, x);
    if (more == 0) {
      x = static_cast<std::int32_t>(candidate);
    } else if (more <= 0x3fffffff && doc.table_cells_used + more <= kTableCellBudget) {
      doc.table_cells_used += static_cast<std::int32_t>(more);
      x = static_cast<std::int32_t>(candidate);
    } else {
      report_table_limit(doc, container);
    }
  }
  return x;
}

// A border value the column or row takes from a cell: the first non-zero
// one, then only a thinner one.
void take_border(float& stored, float cell) {
  // Cells of 3, 2 and 4 leave 2: the 3 fills the empty slot, the 2 is thinner, the 4 is ignored.
  // The tolerance keeps rounding noise from counting as a thinner border.
  if (std::fabs(stored) < 0.0001f || cell <= stored - 0.0001f) stored = cell;
}

// Initialises the child at `position` of `parent` and puts the result in
// its place. A replaced item the fix-up list still holds gives up its
// children, which now belong to the new item.
RenderItemRef init_child_in_place(Document& doc, RenderItemRef parent, std::size_t position, RenderItemRef child,
                                  const TableChildInit& init) {
  const RenderItemRef fresh = init(child);
  if (fresh != child) render_item_replace_children(doc, child, {});
  render_item_set_child(doc, parent, position, fresh);
  return fresh;
}

// Every real cell with colspan 1 takes its column's width as its own; its
// specified width stays its declared one. A length a column element gives
// is the column's (the cells' border boxes), not the cell's: such a cell
// keeps its own.
void give_cells_column_widths(Document& doc, const TableGrid& grid) {
  for (const std::vector<TableCell>& row : grid.rows) {
    for (std::size_t c = 0; c < row.size() && c < grid.columns.size(); ++c) {
      const TableCell& cell = row[c];
      if (!cell.is_cell || cell.colspan != 1) continue;
      const RenderItem* item = doc.render_items.get(cell.item);
      if (!item) continue;
      const ElementId element = item->element;
      const TableColumn& column = grid.columns[c];
      // With a column element of 200px the cell is set back to its specified width, which also
      // undoes a column width written by an earlier pass. With a percentage there, or no column
      // element width, the cell takes the column's width_length.
      const bool columns_own = !column.element_width.is_keyword && !table_is_percent(column.element_width);
      const CssLength& want = columns_own ? style_at(doc, element).specified_width : column.width_length;
      // Styles are written only where the width differs, so repeating this pass over unchanged
      // cells makes no style writes.
      if (style_at(doc, element).width == want) continue;
      doc.elements[element].computed.write(doc.style_writes).width = want;
    }
  }
}

// Drops the grid's reference before the slot is cleared, since clearing loses the ref.
// Placeholders hold no item and are just reset.
void release_cell(Document& doc, TableCell& cell) {
  if (cell.is_cell) render_item_release(doc, cell.item);
  cell = TableCell{};
}

// The widths the table's column elements give their columns, in order: each
// col spans its "span" columns, and a column group without cols spans its own.
void read_column_elements(const Document& doc, ElementId table, std::vector<TableColumn>& columns) {
  std::size_t next = 0;
  // Gives columns `next` up to `next + span` the element's width and moves on by the full span,
  // even past the last column, which the caller's loop takes as the sign to stop. A span of 2
  // followed by a plain col fills columns 0 and 1, then 2.
  const auto give = [&](ElementId element) {
    const CssLength& width = style_at(doc, element).width;
    const std::size_t span = static_cast<std::size_t>(span_attribute(doc, element, "span"));
    for (std::size_t c = next; c < next + span && c < columns.size(); ++c) {
      columns[c].element_width = width;
      columns[c].width_element = element;
    }
    next += span;
  };
  for (ElementId child : document_element(doc, table).children) {
    if (next >= columns.size()) return;
    if (display_at(doc, child) == Display::kTableColumn) {
      give(child);
    } else if (display_at(doc, child) == Display::kTableColumnGroup) {
      bool cols = false;
      for (ElementId col : document_element(doc, child).children) {
        if (!doc.elements[col].is_tag() || display_at(doc, col) != Display::kTableColumn) continue;
        cols = true;
        give(col);
      }
      // A group's own width and span count only when it holds no cols; otherwise its cols have
      // already moved `next` on and using the group too would shift every later column.
      if (!cols) give(child);
    }
  }
}

}  // namespace

// Walks the table's render items with the same span rules as read_column_elements, so boxes and
// column widths agree on which columns an element covers. Ranges are half open and cut at
// `columns`: in a 3-column table, a group of two cols with span 2 each gives the group 0 to 3 and
// the cols 0 to 2 and 2 to 3. A missing table gives an empty list.
std::vector<TableColumnBox> table_column_boxes(const Document& doc, RenderItemRef table, std::size_t columns) {
  std::vector<TableColumnBox> out;
  const RenderItem* t = doc.render_items.get(table);
  if (!t) return out;
  std::size_t next = 0;
  const auto add = [&](RenderItemRef ref, ElementId element, std::optional<RenderItemRef> group) {
    const std::size_t first = next;
    next += static_cast<std::size_t>(span_attribute(doc, element, "span"));
    if (first < columns) out.push_back({ref, first, std::min(next, columns), group});
  };
  for (const RenderItemRef ref : t->children) {
    if (next >= columns) break;
    const RenderItem* c = doc.render_items.get(ref);
    if (!c) continue;
    const Display d = display_at(doc, c->element);
    if (d == Display::kTableColumn) {
      add(ref, c->element, std::nullopt);
    } else if (d == Display::kTableColumnGroup) {
      const std::size_t at = out.size();
      const std::size_t first = next;
      // The group's entry goes in ahead of its cols so that it precedes them in the result; its
      // end is not known yet and is filled in once the cols have been counted.
      out.push_back({ref, first, first, std::nullopt});
      bool cols = false;
      for (const RenderItemRef col_ref : c->children) {
        const RenderItem* col = doc.render_items.get(col_ref);
        if (!col || display_at(doc, col->element) != Display::kTableColumn) continue;
        cols = true;
        add(col_ref, col->element, ref);
      }
      if (!cols) next += static_cast<std::size_t>(span_attribute(doc, c->element, "span"));
      if (first >= columns || next == first) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        out[at].end = std::min(next, columns);
      }
    }
  }
  return out;
}

// Hands the grid's references over to the caller, who must release each of them once. Every slot
// is emptied as it is read, so a second call on the same grid adds nothing.
void table_grid_take_refs(TableGrid& grid, std::vector<RenderItemRef>& out) {
  for (TableRowInfo& info : grid.row_infos) {
    if (std::optional<RenderItemRef> row = std::exchange(info.row, std::nullopt)) out.push_back(*row);
  }
  for (std::vector<TableCell>& row : grid.rows) {
    for (TableCell& cell : row) {
      if (cell.is_cell) out.push_back(cell.item);
      cell = TableCell{};
    }
  }
  for (RenderItemRef caption : std::exchange(grid.captions, {})) out.push_back(caption);
}

// Repeats the last styling step of build_table_grid on grids that already exist, for each render
// item of the element. Items without a holder, or whose holder has no grid at the moment, are
// passed over.
void table_give_cells_column_widths(Document& doc, ElementId table) {
  for (const RenderItemRef ref : document_element(doc, table).render_items) {
    const RenderItem* item = doc.render_items.get(ref);
    if (item && item->box_records.read().table_grid && item->box_records.read().table_grid->grid) give_cells_column_widths(doc, *item->box_records.read().table_grid->grid);
  }
}

// All refs leave the grid before the first release, so while items are being released the grid no
// longer names any of them.
void table_grid_release(Document& doc, TableGrid& grid) {
  std::vector<RenderItemRef> refs;
  table_grid_take_refs(grid, refs);
  for (RenderItemRef r : refs) render_item_release(doc, r);
}

// Appends the cell to the last row, after the columns that cells from rows above still cover, and
// takes a reference on it. The row's next free column is simply its size, so cells have to be
// added in source order, row by row.
void table_add_cell(Document& doc, const DocumentContainer& container, TableGrid& grid, RenderItemRef cell) {
  RenderItem& item = live(doc, cell);
  std::int32_t colspan = span_attribute(doc, item.element, "colspan");
  std::int32_t rowspan = span_attribute(doc, item.element, "rowspan");
  // A cell pays for its whole area: colspan 3 with rowspan 2 costs 6. The check subtracts from the
  // budget rather than adding to the count, so the count is not pushed past its limit just to test
  // it.
  const std::int32_t cells = colspan * rowspan;
  if (doc.table_cells_used <= kTableCellBudget - cells) {
    doc.table_cells_used += cells;
  } else {
    report_table_limit(doc, container);
    // Over the budget the cell is still kept, but as a 1 by 1 cell; content is not dropped here,
    // only its spans are.
    if (doc.table_cells_used < kTableCellBudget) ++doc.table_cells_used;
    colspan = rowspan = 1;
  }
  ++item.refcount;

  if (grid.rows.empty()) grid.rows.emplace_back();
  const std::size_t r = grid.rows.size() - 1;
  std::vector<TableCell>& row = grid.rows[r];
  // Spans are at most kTableMaxSpan rows, so no row farther up can reach
  // this one.
  const std::size_t reach = std::min<std::size_t>(r, kTableMaxSpan);
  // Each placeholder added makes the row longer, so the next column must be checked against the
  // rows above again, until one is free. A cell of rowspan 3 in row 0 covers row 1 (3 > 1) and row
  // 2 (3 > 2) but leaves row 3 free (3 > 3 fails).
  for (bool moved = true; moved;) {
    moved = false;
    const std::size_t col = row.size();
    for (std::size_t d = 1; d <= reach; ++d) {
      const std::vector<TableCell>& above = grid.rows[r - d];
      if (col < above.size() && above[col].rowspan > 1 && static_cast<std::size_t>(above[col].rowspan) > d) {
        row.emplace_back();
        moved = true;
        break;
      }
    }
  }
  TableCell entry;
  entry.is_cell = 1;
  entry.item = cell;
  entry.colspan = colspan;
  entry.rowspan = rowspan;
  entry.border_left = item.border_left;
  entry.border_right = item.border_right;
  entry.border_top = item.border_top;
  entry.border_bottom = item.border_bottom;
  row.push_back(entry);
  // The span's other columns carry its rowspan, so that the rows below keep
  // every column of the span free, not only its first.
  TableCell covered;
  covered.rowspan = rowspan;
  row.resize(row.size() + static_cast<std::size_t>(colspan - 1), covered);
}

void table_collect_cells(Document& doc, const DocumentContainer& container, RenderItemRef row, TableGrid& grid,
                         const TableChildInit& init) {
  // Uses an index and looks the row up anew each round, because init_child_in_place swaps entries
  // of this child list and init may do more to the items; an iterator or a kept reference could go
  // stale.
  for (std::size_t i = 0;; ++i) {
    const RenderItem& r = live(doc, row);
    if (i >= r.children.size()) break;
    const RenderItemRef child = r.children[i];
    const RenderItem* c = doc.render_items.get(child);
    if (!c) continue;
    const Display d = display_at(doc, c->element);
    const bool group = is_row_group(d);
    if (d != Display::kTableCell && !group) continue;
    const RenderItemRef fresh = init_child_in_place(doc, row, i, child, init);
    table_add_cell(doc, container, grid, fresh);
    // A row group inside a row is added as a cell itself, and its own cells then follow in the
    // same grid row, since no new row is started here.
    if (group) table_collect_cells(doc, container, fresh, grid, init);
  }
}

// The table's children in the order their rows are laid out: its first
// header group leads and its first footer group closes, wherever they stand
// in the source; every other child keeps its place.
std::vector<RenderItemRef> children_in_row_order(const Document& doc, const RenderItem& table) {
  std::vector<RenderItemRef> children = table.children;
  const auto first_of = [&](Display want) {
    return std::find_if(children.begin(), children.end(), [&](RenderItemRef ref) {
      const RenderItem* c = doc.render_items.get(ref);
      return c && display_at(doc, c->element) == want;
    });
  };
  // Rotating moves one child and keeps the order of the rest: footer, body, header becomes header,
  // footer, body, and then header, body, footer. The footer is searched for after the first
  // rotation because that one changes positions.
  if (auto head = first_of(Display::kTableHeaderGroup); head != children.end()) {
    std::rotate(children.begin(), head, head + 1);
  }
  if (auto foot = first_of(Display::kTableFooterGroup); foot != children.end()) {
    std::rotate(foot, foot + 1, children.end());
  }
  return children;
}

void table_collect_rows(Document& doc, const DocumentContainer& container, RenderItemRef item, TableGrid& grid,
                        const TableChildInit& init) {
  const RenderItem& parent = live(doc, item);
  // Works on a copy of the child list, so recursion and cell setup cannot disturb the loop. Header
  // and footer reordering applies to the table's direct children only; rows within a group keep
  // their source order.
  const std::vector<RenderItemRef> children =
      is_row_group(display_at(doc, parent.element)) ? parent.children.vector() : children_in_row_order(doc, parent);
  for (RenderItemRef child : children) {
    RenderItem* c = doc.render_items.get(child);
    if (!c) continue;
    const Display d = display_at(doc, c->element);
    if (is_row_group(d)) {
      render_item_register(doc, c->element, child);
      table_collect_rows(doc, container, child, grid, init);
    } else if (d == Display::kTableRow) {
      render_item_register(doc, c->element, child);
      // The row and its row_infos entry are added together, which keeps both lists the same
      // length; build_table_grid indexes them with the same row number. The grid row must exist
      // before the cells are collected, as table_add_cell fills the last one.
      grid.rows.emplace_back();
      ++c->refcount;
      TableRowInfo info;
      info.height_length = style_at(doc, c->element).height;
      info.row = child;
      grid.row_infos.push_back(std::move(info));
      table_collect_cells(doc, container, child, grid, init);
    }
  }
}

RenderItemRef build_table_grid(Document& doc, const DocumentContainer& container, RenderItemRef table,
                               const TableChildInit& init) {
  {
    RenderItem& t = live(doc, table);
    if (!t.box_records.read().table_grid) t.box_records.write().table_grid = std::make_unique<TableGridHolder>();
    // The old grid gives its references back before the new one is collected. From here until the
    // new grid is stored at the end, the holder has no grid.
    if (std::unique_ptr<TableGrid> old = std::move(t.box_records.read().table_grid->grid)) table_grid_release(doc, *old);
  }
  auto grid = std::make_unique<TableGrid>();
  table_collect_rows(doc, container, table, *grid, init);

  // Captions come from the table's direct children and are initialised in place like cells, with
  // the same index walk because the child list changes under it. The grid's reference is taken on
  // the new item, not the one it may have replaced.
  for (std::size_t i = 0;; ++i) {
    const RenderItem& t = live(doc, table);
    if (i >= t.children.size()) break;
    const RenderItem* c = doc.render_items.get(t.children[i]);
    if (!c || display_at(doc, c->element) != Display::kTableCaption) continue;
    const RenderItemRef fresh = init_child_in_place(doc, table, i, t.children[i], init);
    ++live(doc, fresh).refcount;
    grid->captions.push_back(fresh);
  }

  grid->row_count = static_cast<std::int32_t>(grid->rows.size());
  std::int32_t widest = 0;
  for (const std::vector<TableCell>& row : grid->rows) widest = std::max(widest, static_cast<std::int32_t>(row.size()));
  // affordable_columns starts from 1, so a table without columns must not go through it: it would
  // come back with one column instead of none.
  const std::int32_t x =
      widest >= 2 && grid->row_count > 0 ? affordable_columns(doc, container, *grid, widest) : widest;
  grid->column_count = x;
  // Cells starting past the kept columns are released before their slots go. Remaining spans are
  // cut to the edge: with 4 columns kept, a colspan of 5 at column 2 becomes 2.
  if (x < widest) {
    for (std::vector<TableCell>& row : grid->rows) {
      for (std::size_t k = static_cast<std::size_t>(x); k < row.size(); ++k) release_cell(doc, row[k]);
      if (row.size() > static_cast<std::size_t>(x)) row.resize(static_cast<std::size_t>(x));
      for (std::size_t k = 0; k < row.size(); ++k) {
        row[k].colspan = std::min(row[k].colspan, x - static_cast<std::int32_t>(k));
      }
    }
  }
  // After this each row has exactly `x` entries, which the column loop below relies on when it
  // reads rows[r][c] without a bounds check.
  for (std::vector<TableCell>& row : grid->rows) {
    if (row.size() < static_cast<std::size_t>(x)) row.resize(static_cast<std::size_t>(x));
  }
  grid->columns.assign(static_cast<std::size_t>(x), TableColumn{});
  read_column_elements(doc, live(doc, table).element, grid->columns);
  // A column element's width wins over the cells'. Where it is a keyword, the loop below takes the
  // first cell from the top that has colspan 1 and a width of its own.
  for (TableColumn& column : grid->columns) column.width_length = column.element_width;

  for (std::size_t c = 0; c < grid->columns.size(); ++c) {
    TableColumn& column = grid->columns[c];
    for (std::size_t r = 0; r < grid->rows.size(); ++r) {
      const TableCell& cell = grid->rows[r][c];
      if (!cell.is_cell) continue;
      take_border(column.border_left, cell.border_left);
      take_border(column.border_right, cell.border_right);
      take_border(grid->row_infos[r].border_top, cell.border_top);
      take_border(grid->row_infos[r].border_bottom, cell.border_bottom);
      if (cell.colspan != 1 || !column.width_length.is_keyword) continue;
      // Reads the specified width, not the computed one: give_cells_column_widths overwrites the
      // latter, and a rebuild would otherwise take an earlier column width for the cell's own.
      const CssLength& own = style_at(doc, live(doc, cell.item).element).specified_width;
      if (!own.is_keyword) column.width_length = own;
    }
  }
  give_cells_column_widths(doc, *grid);

  RenderItem& t = live(doc, table);
  const ComputedStyle& s = style_at(doc, t.element);
  // Both spacings stay 0 in the collapsing model, and a length that does not resolve to an
  // absolute value also counts as 0.
  float sx = 0, sy = 0;
  if (s.border_collapse == BorderCollapse::kSeparate) {
    const auto px = [&](const CssLength& l) {
      SizeValue v{0, SizeKind::kAbsolute};
      size_value_from_length(doc, container, t.element, l, 0, v);
      return v.kind == SizeKind::kAbsolute ? v.value : 0.0f;
    };
    sx = px(s.border_spacing_x);
    sy = px(s.border_spacing_y);
  }
  TableGridHolder& holder = *live(doc, table).box_records.read().table_grid;
  holder.grid = std::move(grid);
  holder.spacing_x = sx;
  holder.spacing_y = sy;
  render_item_register(doc, live(doc, table).element, table);
  return table;
}

bool table_is_percent(const CssLength& l) { return !l.is_keyword && l.unit == unit::kPercent; }

float table_length_px(Document& doc, const DocumentContainer& container, ElementId element, const CssLength& l,
                      float base) {
  return layout_resolve_length_clamped(layout_units_context(doc, container), l, style_at(doc, element).font.metrics,
                                       base);
}

// Keeps the gap between the full and the used width: from a width of 500 with 480 used, a span of
// 100 gets a used width of 80. The flags of the outer constraint are not carried over.
ContainingBlock table_span_constraint(const ContainingBlock& ccb, float width) {
  ContainingBlock c = ccb;
  c.flags = 0;
  c.width = {width, SizeKind::kAbsolute};
  c.used_width = {width - (ccb.width.value - ccb.used_width.value), SizeKind::kAbsolute};
  return c;
}

// Has three ways of working. Automatic layout measures every cell; automatic layout with a single
// column and a known table width needs just one measurement per row; fixed layout measures no
// content and reads declared widths from column elements and the first row. `extra` is the total
// border spacing across the table, taken off the room cells are measured in.
void table_measure_cells(Document& doc, DocumentContainerHandle& handle, TableGrid& grid, bool fixed,
                         const ContainingBlock& ccb, FormattingContext& fc, float extra) {
  const std::size_t nc = grid.columns.size();
  const auto hc_of = [&](RenderItemRef cell) {
    const RenderItem& it = live(doc, cell);
    return item_left_extents(it) + item_right_extents(it);
  };
  const bool width_auto = ccb.width.kind == SizeKind::kAuto;
  const ContainingBlock wide = table_span_constraint(ccb, ccb.used_width.value - extra);
  // A cell's width (its content box's, or its border box's under
  // border-box) bounded by its own max-width and then min-width lengths.
  const auto bounded = [&](ElementId element, float v) {
    const ComputedStyle& st = style_at(doc, element);
    if (!st.max_width.is_keyword && !table_is_percent(st.max_width)) {
      lower_to(v, clamp25(table_length_px(doc, handle.container, element, st.max_width, ccb.width.value)));
    }
    // Applied after the maximum, so the minimum wins when they conflict: 50 with a maximum of 40
    // and a minimum of 60 ends at 60.
    if (!st.min_width.is_keyword && !table_is_percent(st.min_width)) {
      raise_to(v, clamp25(table_length_px(doc, handle.container, element, st.min_width, ccb.width.value)));
    }
    return v;
  };
  if (!fixed && (nc != 1 || width_auto)) {
    for (std::vector<TableCell>& row : grid.rows) {
      for (std::size_t j = 0; j < row.size(); ++j) {
        TableCell& cell = row[j];
        if (!cell.is_cell) continue;
        const float hc = hc_of(cell.item);
        const CssLength& w = grid.columns[j].width_length;
        if (w.is_keyword && style_at(doc, live(doc, cell.item).element).width.is_keyword) {
          // A cell without a width of its own: one measurement in the whole
          // room gives both its widths.
          const LayoutWidths both = layout_measure_render_item(doc, handle, cell.item, wide, &fc);
          cell.min_width = both.minimum;
          cell.max_width = both.preferred;
          const ElementId element = live(doc, cell.item).element;
          const ComputedStyle& st = style_at(doc, element);
          if (!st.min_width.is_keyword && !table_is_percent(st.min_width)) {
            // Starting from 0 makes the result the min-width itself. Cell widths are compared as
            // border boxes, so a content-box minimum of 80 with 12 of padding and borders raises
            // both widths to at least 92.
            const float least = bounded(element, 0) + (st.box_sizing == BoxSizing::kContentBox ? hc : 0);
            raise_to(cell.min_width, least);
            raise_to(cell.max_width, least);
          }
          continue;
        }
        // Room for the decorations alone leaves the content no width, so the width this layout
        // asks for is the narrowest the cell can take.
        cell.min_width =
            layout_measure_render_item(doc, handle, cell.item, table_span_constraint(ccb, hc), &fc).preferred;
        if (table_is_percent(w)) {
          cell.max_width = layout_measure_render_item(doc, handle, cell.item, wide, &fc).preferred;
        } else {
          const ElementId element = live(doc, cell.item).element;
          const TableColumn& column = grid.columns[j];
          const bool columns_own = !column.element_width.is_keyword;  // a border-box width
          // The length is resolved against the element that declared it, because font-relative
          // units depend on that element's font.
          const ElementId from = columns_own ? column.width_element : element;
          float v = clamp25(table_length_px(doc, handle.container, from, w, ccb.width.value));
          if (!columns_own) v = bounded(element, v);
          // A cell's content-box width of 100 with 20 of decorations makes 120; a column element's
          // 100 is already a border-box width and stays 100. The minimum still wins when the
          // content needs more.
          if (!columns_own && style_at(doc, element).box_sizing == BoxSizing::kContentBox) v += hc;
          cell.max_width = std::max(cell.min_width, v);
        }
      }
    }
    return;
  }
  if (!fixed) {
    for (std::vector<TableCell>& row : grid.rows) {
      if (row.empty() || !row[0].is_cell) continue;
      const LayoutWidths w = layout_measure_render_item(doc, handle, row[0].item, wide, &fc);
      row[0].min_width = w.minimum;
      row[0].max_width = w.preferred;
    }
    return;
  }
  // A column element's width comes first; the first row's cells give the others.
  for (TableColumn& column : grid.columns) {
    column.width_length = column.element_width;
    column.min_width = column.max_width = 0;
    if (!column.element_width.is_keyword && !table_is_percent(column.element_width)) {
      column.max_width =
          clamp25(table_length_px(doc, handle.container, column.width_element, column.element_width, ccb.width.value));
    }
  }
  if (grid.rows.empty()) return;
  // The first row's cells give the column widths; a cell spanning k columns
  // gives each of them a k-th of its width, less the spacing between them.
  const float spacing = nc > 0 ? extra / (static_cast<float>(nc) + 1) : 0;
  const std::vector<TableCell>& first = grid.rows[0];
  for (std::size_t j = 0; j < nc && j < first.size(); ++j) {
    const TableCell& cell = first[j];
    if (!cell.is_cell) continue;
    const std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(cell.colspan, 1)), 1, nc - j);
    const float n = static_cast<float>(k);
    const ElementId element = live(doc, cell.item).element;
    const ComputedStyle& st = style_at(doc, element);
    CssLength length = st.specified_width;
    float max_width;
    // A percentage sizes the cell's content box unless box-sizing says
    // otherwise: the columns also take the cell's decorations then.
    if (table_is_percent(length)) {
      length.value /= n;
      max_width = st.box_sizing == BoxSizing::kContentBox ? hc_of(cell.item) / n : 0;
    } else {
      float v = length.is_keyword
                    ? 0
                    : clamp25(table_length_px(doc, handle.container, element, length, ccb.width.value));
      if (st.box_sizing == BoxSizing::kContentBox) v += hc_of(cell.item);
      // A border-box cell of 320 over 3 columns with spacing 10 gives (320 - 20) / 3 = 100 to
      // each. The floor at 0 covers cells narrower than the gaps they span.
      max_width = k > 1 ? std::max(0.0f, v - spacing * (n - 1)) / n : v;
    }
    for (std::size_t c = j; c < j + k; ++c) {
      if (!grid.columns[c].element_width.is_keyword) continue;
      grid.columns[c].width_length = length;
      grid.columns[c].max_width = max_width;
    }
  }
}

// Sizes columns from declared widths alone. With `v` 400, a fixed 100, a 25% column and two auto
// columns, the first two take 100 each and the autos split the other 200. Returns the sum of the
// rounded widths, which can differ from `v`.
float table_fixed_widths(TableGrid& grid, float v) {
  std::vector<TableColumn>& cols = grid.columns;
  enum class Kind { kAuto, kPercent, kFixed };
  std::vector<Kind> kinds(cols.size());
  std::vector<float> percents(cols.size(), 0);
  float sf = 0, sp = 0, pt = 0;
  std::size_t autos = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    TableColumn& c = cols[i];
    if (c.width_length.is_keyword) {
      kinds[i] = Kind::kAuto;
      // Marks a column not yet sized; if the fixed and percentage columns leave no room, it is
      // still -1 at the end and becomes 0 there.
      c.width = -1;
      ++autos;
    } else if (table_is_percent(c.width_length)) {
      kinds[i] = Kind::kPercent;
      percents[i] = std::max(c.width_length.value, 0.0f);
      c.width = v * percents[i] / 100 + c.max_width;
      sp += c.width;
      pt += percents[i];
    } else {
      kinds[i] = Kind::kFixed;
      c.width = c.max_width;
      sf += c.width;
    }
  }
  // Fixed columns are not squeezed to fit, so their sum can push the total above `v`.
  float h = std::max(v, sf);
  float g = sf + sp;
  if (autos > 0 && !exceeds(g, h)) {
    float rest = h - sf - sp;
    std::size_t left = autos;
    std::size_t last = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (kinds[i] != Kind::kAuto) continue;
      const float share = rest / static_cast<float>(left--);
      cols[i].width = share;
      rest -= share;
      last = i;
    }
    // What rounding left over goes to the last auto column, so the shares add up to the room.
    cols[last].width += rest;
  } else if (!approx_eq(h, g)) {
    // With no auto column to take the spare room, fixed columns grow in proportion: two of 100 in
    // 400 become 200 each.
    if (sf > 0 && h > g) {
      float fixed_sum = 0;
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (kinds[i] != Kind::kFixed) continue;
        cols[i].width = h * cols[i].width / g;
        fixed_sum += cols[i].width;
      }
      sf = fixed_sum;
    }
    float psum = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (kinds[i] != Kind::kPercent) continue;
      // Percentages here act as ratios of what the fixed columns leave. In 300 with a fixed 200,
      // columns of 50% and 25% share 100 as about 66.7 and 33.3.
      if (pt > 0) cols[i].width = (h - sf) * percents[i] / pt;
      psum += cols[i].width;
    }
    g = sf + psum;
    // Room can remain when no column gave a ratio to grow by: two fixed columns of width 0 in 300
    // get 150 each.
    if (g < h) {
      float rest = h - g;
      for (std::size_t i = cols.size(); i > 0; --i) {
        const float share = rest / static_cast<float>(i);
        cols[i - 1].width = std::max(cols[i - 1].width, 0.0f) + share;
        rest -= share;
      }
    }
  }
  float sum = 0;
  for (TableColumn& c : cols) {
    c.width = table_round_up(std::max(c.width, 0.0f));
    sum += c.width;
  }
  return sum;
}

// Starts every column at its minimum and hands out the remaining room to percentage, fixed and
// then auto columns; `left` tracks what is unassigned and may go negative on the way, which the
// last pass corrects. min_total and max_total are outputs, reset here whatever the caller passed.
float table_distribute_auto_widths(TableGrid& grid, bool auto_width, float& min_total, float& max_total,
                                   float avail, bool percentages_widen) {
  std::vector<TableColumn>& cols = grid.columns;
  const std::size_t n = cols.size();
  enum class Kind { kAuto, kPercent, kFixed };
  std::vector<Kind> kinds(n);
  std::vector<float> mn(n), mx(n), p(n, 0);
  min_total = 0;
  float t = 100, q = 0, non_percent = 0, all = 0, psum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mn[i] = cols[i].min_width;
    mx[i] = std::max(cols[i].min_width, cols[i].max_width);
    const CssLength& w = cols[i].width_length;
    kinds[i] = w.is_keyword ? Kind::kAuto : table_is_percent(w) ? Kind::kPercent : Kind::kFixed;
    min_total += mn[i];
    all += mx[i];
    if (kinds[i] == Kind::kPercent) {
      p[i] = std::max(w.value, 0.0f);
      psum += p[i];
      const float share = std::min(t, p[i]);
      // The table width at which this column's percentage would hold its maximum: 25% with a
      // maximum of 100 asks for 400. The small floor avoids dividing by zero once earlier columns
      // have used up the 100 percent.
      q = std::max(q, mx[i] * 100 / std::max(share, 1.0f / 128));
      t -= share;
    } else {
      non_percent += mx[i];
    }
  }
  // The other columns must fit in the percentage left: 300 of them beside a 25% column ask for 300
  // * 100 / 75 = 400. Without percentages in play the plain sum of the maxima is enough.
  max_total = t >= 100 || !percentages_widen ? all : std::max({q, all, non_percent * 100 / std::max(t, 1.0f / 128)});

  float v = auto_width && max_total < avail ? max_total : avail;
  // The total never falls below the minima, so the shrinking pass at the end can always find
  // enough to take back.
  raise_to(v, min_total);
  float left = v;
  for (std::size_t i = 0; i < n; ++i) {
    cols[i].width = mn[i];
    left -= mn[i];
  }
  const auto count = [&](Kind k) { return std::count(kinds.begin(), kinds.end(), k); };
  if (count(Kind::kPercent) > 0 && left > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (kinds[i] != Kind::kPercent) continue;
      const float w = std::max(mn[i], v * p[i] / 100);
      left -= w - cols[i].width;
      cols[i].width = w;
    }
    // The excess over 100% comes off from the right: two 60% columns in 400 start at 240 each, and
    // the last gives up 80 to end at 160. A column stopped by its minimum still uses up its part
    // of the excess; that shortfall stays in `left`.
    if (psum > 100) {
      float x = v * (psum - 100) / 100;
      for (std::size_t i = n; i > 0; --i) {
        TableColumn& c = cols[i - 1];
        if (kinds[i - 1] != Kind::kPercent) continue;
        const float take = std::min(x, c.width);
        const float w = std::max(mn[i - 1], c.width - take);
        left += c.width - w;
        c.width = w;
        x -= take;
      }
    }
  }
  if (left > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (kinds[i] != Kind::kFixed || !exceeds(mx[i], cols[i].width)) continue;
      left -= mx[i] - cols[i].width;
      cols[i].width = mx[i];
    }
  }
  if (left > 0 && count(Kind::kAuto) > 0) {
    float d = 0;
    std::size_t unserved = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (kinds[i] != Kind::kAuto) continue;
      // The minima of the auto columns go back into the pool so that whole widths, not just the
      // growth, follow the maxima. With minima of 20, maxima of 100 and 300 and 160 left, the pool
      // is 200 and the columns get 50 and 150.
      left += mn[i];
      d += mx[i];
      ++unserved;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (kinds[i] != Kind::kAuto) continue;
      const float share = d > 0 ? left * mx[i] / d : left / static_cast<float>(unserved);
      // A column whose minimum is above its share keeps the minimum, and the columns after it
      // divide what is then left.
      cols[i].width = std::max(cols[i].width, share);
      left -= cols[i].width;
      d -= mx[i];
      --unserved;
    }
  }
  // Dividing by the weight still to be served lets the last column take the exact remainder: 90
  // over weights 100 and 200 gives 30, then 60.
  const auto grow_by_weight = [&](Kind k, const std::vector<float>& weight) {
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) total += kinds[i] == k ? weight[i] : 0;
    for (std::size_t i = 0; i < n && left > 0 && total > 0; ++i) {
      if (kinds[i] != k) continue;
      const float g = left * weight[i] / total;
      cols[i].width += g;
      left -= g;
      total -= weight[i];
    }
  };
  if (left > 0 && count(Kind::kFixed) > 0) grow_by_weight(Kind::kFixed, mx);
  // Percentage columns grow past their share only when they add up to less than 100 and no auto or
  // fixed column has taken the room.
  if (left > 0 && psum > 0 && psum < 100) grow_by_weight(Kind::kPercent, p);
  if (left > 0) {
    for (std::size_t i = n; i > 0; --i) {
      const float share = left / static_cast<float>(i);
      cols[i - 1].width += share;
      left -= share;
    }
  }
  if (left < 0) {
    // Takes the shortfall back from auto columns first, then fixed, then percentage ones, each in
    // proportion to what it has above its minimum. Short by 30 with 20 and 40 to spare, the right
    // column gives 20 and the left 10.
    for (Kind k : {Kind::kAuto, Kind::kFixed, Kind::kPercent}) {
      float room = 0;
      for (std::size_t i = 0; i < n; ++i) room += kinds[i] == k ? cols[i].width - mn[i] : 0;
      for (std::size_t i = n; i > 0 && left < 0; --i) {
        if (kinds[i - 1] != k || room <= 0) continue;
        const float spare = cols[i - 1].width - mn[i - 1];
        const float give = std::min(spare, -left * spare / room);
        room -= spare;  // the next share is of what the columns left can give
        cols[i - 1].width -= give;
        left += give;
      }
    }
  }
  float sum = 0;
  for (TableColumn& c : cols) {
    c.width = table_round_up(c.width);
    sum += c.width;
  }
  return sum;
}

}  // namespace folia
