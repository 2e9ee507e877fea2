#include "folia/layout/table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "cstd/cstd.h"
#include "folia/document/document.h"
#include "folia/layout/length.h"
#include "folia/render_item/render_item.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_at(const Document& doc, ElementId element) {
  return doc.elements[element].computed.read();
}
Display display_at(const Document& doc, ElementId element) { return style_at(doc, element).display; }

RenderItem& live(Document& doc, RenderItemRef ref) {
  RenderItem* it = doc.render_items.get(ref);
  if (!it) kelvo::fatal("a live render item");
  return *it;
}

bool is_row_group(Display d) {
  return d == Display::kTableHeaderGroup || d == Display::kTableFooterGroup || d == Display::kTableRowGroup;
}

void report_table_limit(Document& doc, const DocumentContainer& container) {
  if (doc.table_limit_reported) return;
  doc.table_limit_reported = 1;
  const_cast<DocumentContainer&>(container).report_limit("table");
}

std::int32_t span_attribute(const Document& doc, ElementId element, std::string_view name) {
  std::int32_t v = 1;
  if (doc.elements[element].is_tag()) {
    if (std::optional<std::string_view> text = element_attribute_value(doc, element, name)) {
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
  std::int32_t x = 1;
  for (std::int32_t step = static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(widest))); step >= 1;
       step /= 2) {
    const std::int64_t candidate = static_cast<std::int64_t>(x) + step;
    if (candidate > widest) continue;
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

void release_cell(Document& doc, TableCell& cell) {
  if (cell.is_cell) render_item_release(doc, cell.item);
  cell = TableCell{};
}

}  // namespace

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

void table_grid_release(Document& doc, TableGrid& grid) {
  std::vector<RenderItemRef> refs;
  table_grid_take_refs(grid, refs);
  for (RenderItemRef r : refs) render_item_release(doc, r);
}

void table_add_cell(Document& doc, const DocumentContainer& container, TableGrid& grid, RenderItemRef cell) {
  RenderItem& item = live(doc, cell);
  std::int32_t colspan = span_attribute(doc, item.element, "colspan");
  std::int32_t rowspan = span_attribute(doc, item.element, "rowspan");
  const std::int32_t cells = colspan * rowspan;
  if (doc.table_cells_used <= kTableCellBudget - cells) {
    doc.table_cells_used += cells;
  } else {
    report_table_limit(doc, container);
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
  row.resize(row.size() + static_cast<std::size_t>(colspan - 1));
}

void table_collect_cells(Document& doc, const DocumentContainer& container, RenderItemRef row, TableGrid& grid,
                         const TableChildInit& init) {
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
    if (group) table_collect_cells(doc, container, fresh, grid, init);
  }
}

void table_collect_rows(Document& doc, const DocumentContainer& container, RenderItemRef item, TableGrid& grid,
                        const TableChildInit& init) {
  const std::vector<RenderItemRef> children = live(doc, item).children;
  for (RenderItemRef child : children) {
    RenderItem* c = doc.render_items.get(child);
    if (!c) continue;
    const Display d = display_at(doc, c->element);
    if (is_row_group(d)) {
      render_item_register(doc, c->element, child);
      table_collect_rows(doc, container, child, grid, init);
    } else if (d == Display::kTableRow) {
      render_item_register(doc, c->element, child);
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
    if (!t.table_grid) t.table_grid = std::make_unique<TableGridHolder>();
    if (std::unique_ptr<TableGrid> old = std::move(t.table_grid->grid)) table_grid_release(doc, *old);
  }
  auto grid = std::make_unique<TableGrid>();
  table_collect_rows(doc, container, table, *grid, init);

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
  const std::int32_t x =
      widest >= 2 && grid->row_count > 0 ? affordable_columns(doc, container, *grid, widest) : widest;
  grid->column_count = x;
  if (x < widest) {
    for (std::vector<TableCell>& row : grid->rows) {
      for (std::size_t k = static_cast<std::size_t>(x); k < row.size(); ++k) release_cell(doc, row[k]);
      if (row.size() > static_cast<std::size_t>(x)) row.resize(static_cast<std::size_t>(x));
      for (std::size_t k = 0; k < row.size(); ++k) {
        row[k].colspan = std::min(row[k].colspan, x - static_cast<std::int32_t>(k));
      }
    }
  }
  for (std::vector<TableCell>& row : grid->rows) {
    if (row.size() < static_cast<std::size_t>(x)) row.resize(static_cast<std::size_t>(x));
  }
  grid->columns.assign(static_cast<std::size_t>(x), TableColumn{});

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
      const CssLength& own = style_at(doc, live(doc, cell.item).element).specified_width;
      if (!own.is_keyword) column.width_length = own;
    }
  }
  for (std::size_t r = 0; r < grid->rows.size(); ++r) {
    for (std::size_t c = 0; c < grid->rows[r].size(); ++c) {
      const TableCell& cell = grid->rows[r][c];
      if (!cell.is_cell || cell.colspan != 1) continue;
      const ElementId element = live(doc, cell.item).element;
      if (style_at(doc, element).width == grid->columns[c].width_length) continue;
      doc.elements[element].computed.write().width = grid->columns[c].width_length;
    }
  }

  RenderItem& t = live(doc, table);
  const ComputedStyle& s = style_at(doc, t.element);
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
  TableGridHolder& holder = *live(doc, table).table_grid;
  holder.grid = std::move(grid);
  holder.spacing_x = sx;
  holder.spacing_y = sy;
  render_item_register(doc, live(doc, table).element, table);
  return table;
}

}  // namespace folia
