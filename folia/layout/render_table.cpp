// Table layout: collapsed borders, column sizing, the cells in their
// columns, row heights, vertical alignment of cell content and captions.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "folia/document/document.h"
#include "folia/layout/layout.h"
#include "folia/layout/length.h"
#include "folia/layout/render_table.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/render_item.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_at(const Document& doc, ElementId element) {
  return doc.elements[element].computed.read();
}

float vertical_extents(const RenderItem& it) { return item_top_extents(it) + item_bottom_extents(it); }

// The table's own border widths from its style (a border of style none or
// hidden is 0): its item holds the collapsed widths during layout.
struct TableBorderWidths {
  float left = 0, top = 0, right = 0, bottom = 0;
};
TableBorderWidths table_border_widths(const Document& doc, RenderItemRef table) {
  const ComputedStyle& s = style_at(doc, layout_item(doc, table).element);
  const auto px = [](const BorderSide& side) {
    if (side.style == BorderStyle::kNone || side.style == BorderStyle::kHidden) return 0.0f;
    return css_length_against_base(side.width, 0);
  };
  return {px(s.border_left), px(s.border_top), px(s.border_right), px(s.border_bottom)};
}

}  // namespace

float border_conflict(BorderStyle sa, BorderStyle sb, float wa, float wb) {
  if (sa == BorderStyle::kHidden) return 1;
  if (sb == BorderStyle::kHidden) return -1;
  if (sa == BorderStyle::kNone) wa = 0;
  if (sb == BorderStyle::kNone) wb = 0;
  if (std::fabs(wa - wb) >= kLayoutTolerance) return wa - wb;
  const auto rank = [](BorderStyle s) -> float {
    switch (s) {
      case BorderStyle::kDotted: return 5;
      case BorderStyle::kDashed: return 6;
      case BorderStyle::kSolid: return 7;
      case BorderStyle::kDouble: return 8;
      case BorderStyle::kGroove: return 2;
      case BorderStyle::kRidge: return 4;
      case BorderStyle::kInset: return 1;
      case BorderStyle::kOutset: return 3;
      default: return 0;
    }
  };
  return rank(sa) - rank(sb);
}

void table_grid_collapse_borders(Document& doc, RenderItemRef table, TableGrid& grid) {
  for (std::vector<TableCell>& row : grid.rows) {
    for (TableCell& cell : row) {
      if (cell.is_cell) layout_item(doc, cell.item).border_flags = 0;
    }
  }
  const ComputedStyle& ts = style_at(doc, layout_item(doc, table).element);
  const TableBorderWidths t = table_border_widths(doc, table);
  const std::size_t nr = grid.rows.size(), nc = grid.columns.size();
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t j = 0; j < grid.rows[r].size(); ++j) {
      const TableCell& cell = grid.rows[r][j];
      if (!cell.is_cell) continue;
      RenderItem& ci = layout_item(doc, cell.item);
      const ComputedStyle& cs = style_at(doc, ci.element);
      const std::size_t last_col = j + static_cast<std::size_t>(cell.colspan) - 1;
      const std::size_t last_row = r + static_cast<std::size_t>(cell.rowspan) - 1;
      if (j == 0 && border_conflict(ts.border_left.style, cs.border_left.style, t.left, cell.border_left) > 0)
        ci.border_flags |= 0x1;
      if (r == 0 && border_conflict(ts.border_top.style, cs.border_top.style, t.top, cell.border_top) > 0)
        ci.border_flags |= 0x2;
      if (last_col + 1 >= nc &&
          border_conflict(ts.border_right.style, cs.border_right.style, t.right, cell.border_right) > 0)
        ci.border_flags |= 0x4;
      if (last_row + 1 >= nr &&
          border_conflict(ts.border_bottom.style, cs.border_bottom.style, t.bottom, cell.border_bottom) > 0)
        ci.border_flags |= 0x8;
      // The edge shared with the next cell (right or below): the border that
      // loses the conflict is flagged on its own cell.
      const auto shared_edge = [&](const TableCell& other, BorderSide ComputedStyle::*other_side,
                                   float TableCell::*other_width, BorderSide ComputedStyle::*own_side,
                                   float TableCell::*own_width, std::uint8_t own_flag, std::uint8_t other_flag) {
        if (!other.is_cell || other.item == cell.item) return;
        RenderItem& oi = layout_item(doc, other.item);
        const ComputedStyle& os = style_at(doc, oi.element);
        RenderItem& own = layout_item(doc, cell.item);
        if (border_conflict((os.*other_side).style, (cs.*own_side).style, other.*other_width, cell.*own_width) > 0) {
          own.border_flags |= own_flag;
        } else {
          oi.border_flags |= other_flag;
        }
      };
      if (last_col + 1 < grid.rows[r].size()) {
        shared_edge(grid.rows[r][last_col + 1], &ComputedStyle::border_left, &TableCell::border_left,
                    &ComputedStyle::border_right, &TableCell::border_right, 0x4, 0x1);
      }
      if (last_row + 1 < nr && j < grid.rows[last_row + 1].size()) {
        shared_edge(grid.rows[last_row + 1][j], &ComputedStyle::border_top, &TableCell::border_top,
                    &ComputedStyle::border_bottom, &TableCell::border_bottom, 0x8, 0x2);
      }
    }
  }
}

namespace {

// How far below a baseline-aligned cell's border-box top its first line's
// baseline lies, with the content where it was before any alignment shift;
// nothing for another alignment or a cell without lines.
std::optional<float> cell_baseline(const Document& doc, RenderItemRef ref) {
  const RenderItem& it = layout_item(doc, ref);
  if (style_at(doc, it.element).vertical_align != VerticalAlign::kBaseline) return std::nullopt;
  if (it.kind == RenderItemKind::kBlockContext) {
    // The first line box among its in-flow blocks; a cell has no margins.
    const std::optional<float> b = render_item_first_line_baseline(doc, ref);
    if (!b) return std::nullopt;
    return *b - it.margin_top - it.content_offset_y;
  }
  if (it.kind != RenderItemKind::kInlineContext || !it.inline_context || it.inline_context->lines.empty()) {
    return std::nullopt;
  }
  const LineBox& first = it.inline_context->lines.front();
  return it.padding_top + it.border_top + first.top + first.height - first.descent - it.inline_context->content_shift;
}

// A collapsed border: the winner of the conflict between two borders, 0
// wide when hidden wins or the winner's style is none.
float collapsed_width(BorderStyle sa, float wa, BorderStyle sb, float wb) {
  if (sa == BorderStyle::kHidden || sb == BorderStyle::kHidden) return 0;
  const bool a_wins = border_conflict(sa, sb, wa, wb) > 0;
  const BorderStyle style = a_wins ? sa : sb;
  return style == BorderStyle::kNone ? 0 : a_wins ? wa : wb;
}

// Collapsed borders are shared: every cell's border box takes half of the
// border won on each of its edges, and the table's border box half of the
// borders won on its outer edges (on each side the largest over the cells
// on that edge of the table). The cells keep these widths through layout.
void share_collapsed_borders(Document& doc, RenderItemRef table, TableGrid& grid) {
  const ComputedStyle& ts = style_at(doc, layout_item(doc, table).element);
  const TableBorderWidths t = table_border_widths(doc, table);
  const std::size_t nr = grid.rows.size(), nc = grid.columns.size();
  struct Won {
    std::array<float, 4> width{};  // left, top, right, bottom
    std::array<bool, 4> shared{};
  };
  std::map<std::uint32_t, Won> won;  // by cell item index
  // A cell's side against the row, row group, column and column group
  // whose edges it lies on: the winner among them, and the part that wins
  // when it is not the cell (a tie goes to the cell, then in that order).
  struct Side {
    BorderStyle style = BorderStyle::kNone;
    float width = 0;
    std::optional<RenderItemRef> part;
  };
  std::map<std::uint32_t, std::array<Side, 4>> sides_of;  // by cell item index
  const auto row_item = [&](std::size_t r) -> std::optional<RenderItemRef> {
    return r < grid.row_infos.size() ? grid.row_infos[r].row : std::nullopt;
  };
  const auto group_of = [&](std::size_t r) -> std::optional<RenderItemRef> {
    const std::optional<RenderItemRef> row = row_item(r);
    if (!row) return std::nullopt;
    const std::optional<RenderItemRef> up = layout_item(doc, *row).parent;
    if (!up || *up == table) return std::nullopt;
    const RenderItem* g = doc.render_items.get(*up);
    return g && g->kind == RenderItemKind::kTablePart ? up : std::nullopt;
  };
  const auto part_side = [&](RenderItemRef part, int side) {
    const ComputedStyle& ps = style_at(doc, layout_item(doc, part).element);
    const BorderSide* sides[] = {&ps.border_left, &ps.border_top, &ps.border_right, &ps.border_bottom};
    const TableBorderWidths w = table_border_widths(doc, part);
    const float widths[] = {w.left, w.top, w.right, w.bottom};
    return std::pair<BorderStyle, float>{sides[side]->style, widths[side]};
  };
  // Every part's sides stay hidden until one of them wins on a cell's edge.
  std::vector<RenderItemRef> groups;
  for (std::size_t r = 0; r < nr; ++r) {
    if (const std::optional<RenderItemRef> row = row_item(r)) layout_item(doc, *row).border_flags = 0xF;
    if (const std::optional<RenderItemRef> g = group_of(r); g && std::find(groups.begin(), groups.end(), *g) == groups.end()) {
      groups.push_back(*g);
      layout_item(doc, *g).border_flags = 0xF;
    }
  }
  const std::vector<TableColumnBox> column_boxes = table_column_boxes(doc, table, nc);
  for (const TableColumnBox& box : column_boxes) layout_item(doc, box.item).border_flags = 0xF;
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t j = 0; j < grid.rows[r].size(); ++j) {
      const TableCell& cell = grid.rows[r][j];
      if (!cell.is_cell) continue;
      const ComputedStyle& cs = style_at(doc, layout_item(doc, cell.item).element);
      const BorderSide* sides[] = {&cs.border_left, &cs.border_top, &cs.border_right, &cs.border_bottom};
      const float widths[] = {cell.border_left, cell.border_top, cell.border_right, cell.border_bottom};
      const std::size_t last_row = std::min(nr - 1, r + static_cast<std::size_t>(cell.rowspan) - 1);
      const bool row_end = j + static_cast<std::size_t>(cell.colspan) >= grid.rows[r].size();
      std::array<Side, 4>& out = sides_of[cell.item.index];
      for (int side = 0; side < 4; ++side) {
        Side& x = out[static_cast<std::size_t>(side)];
        x = {sides[side]->style, widths[side], std::nullopt};
        const std::size_t at = side == 3 ? last_row : r;
        const bool on_row_edge = side == 1 || side == 3 || (side == 0 && j == 0) || (side == 2 && row_end);
        const auto take = [&](RenderItemRef part) {
          const auto [style, width] = part_side(part, side);
          if (border_conflict(style, x.style, width, x.width) > 0) x = {style, width, part};
        };
        if (on_row_edge) {
          if (const std::optional<RenderItemRef> row = row_item(at)) take(*row);
          const std::optional<RenderItemRef> g = group_of(at);
          const bool on_group_edge =
              side == 0 || side == 2 || (side == 1 && (r == 0 || group_of(r - 1) != g)) ||
              (side == 3 && (last_row + 1 >= nr || group_of(last_row + 1) != g));
          if (g && on_group_edge) take(*g);
        }
        // Columns before their groups: a group's box comes first in the list.
        const std::size_t end = j + static_cast<std::size_t>(cell.colspan);
        for (int pass = 0; pass < 2; ++pass) {
          for (const TableColumnBox& box : column_boxes) {
            const bool is_group =
                style_at(doc, layout_item(doc, box.item).element).display == Display::kTableColumnGroup;
            if (is_group != (pass == 1)) continue;
            const bool meets = side == 0   ? box.first == j
                               : side == 2 ? box.end == end
                               : side == 1 ? r == 0 && box.first < end && box.end > j
                                           : last_row + 1 >= nr && box.first < end && box.end > j;
            if (meets) take(box.item);
          }
        }
      }
    }
  }
  const auto own = [&](const TableCell& cell, int side) {
    const Side& x = sides_of[cell.item.index][static_cast<std::size_t>(side)];
    return std::pair<BorderStyle, float>{x.style, x.width};
  };
  const auto set = [&](const TableCell& cell, int side, float w) {
    Won& x = won[cell.item.index];
    const std::size_t k = static_cast<std::size_t>(side);
    x.width[k] = x.shared[k] ? std::max(x.width[k], w) : w;
    x.shared[k] = true;
  };
  const BorderSide* table_sides[] = {&ts.border_left, &ts.border_top, &ts.border_right, &ts.border_bottom};
  const float table_widths[] = {t.left, t.top, t.right, t.bottom};
  grid.table_edges_won = 0;
  const auto against_table = [&](const TableCell& cell, int side) {
    const auto [style, width] = own(cell, side);
    if (border_conflict(table_sides[side]->style, style, table_widths[side], width) > 0) {
      grid.table_edges_won |= static_cast<std::uint8_t>(1u << side);
    }
    set(cell, side, collapsed_width(table_sides[side]->style, table_widths[side], style, width));
  };
  // Two cells meeting at an edge: `a`'s side `sa` against `b`'s side `sb`.
  const auto between = [&](const TableCell& a, int sa, const TableCell& b, int sb) {
    const auto [style_a, width_a] = own(a, sa);
    const auto [style_b, width_b] = own(b, sb);
    const float w = collapsed_width(style_b, width_b, style_a, width_a);
    set(a, sa, w);
    set(b, sb, w);
  };
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t j = 0; j < grid.rows[r].size(); ++j) {
      const TableCell& cell = grid.rows[r][j];
      if (!cell.is_cell) continue;
      Won& x = won[cell.item.index];
      for (int side = 0; side < 4; ++side) {
        if (!x.shared[static_cast<std::size_t>(side)]) {
          const auto [style, width] = own(cell, side);
          x.width[static_cast<std::size_t>(side)] =
              style == BorderStyle::kNone || style == BorderStyle::kHidden ? 0 : width;
        }
      }
      const std::size_t last_col = j + static_cast<std::size_t>(cell.colspan) - 1;
      const std::size_t last_row = r + static_cast<std::size_t>(cell.rowspan) - 1;
      if (j == 0) against_table(cell, 0);
      if (r == 0) against_table(cell, 1);
      if (last_col + 1 >= nc) against_table(cell, 2);
      if (last_row + 1 >= nr) against_table(cell, 3);
      if (last_col + 1 < grid.rows[r].size()) {
        const TableCell& next = grid.rows[r][last_col + 1];
        if (next.is_cell && next.item != cell.item) between(cell, 2, next, 0);
      }
      if (last_row + 1 < nr && j < grid.rows[last_row + 1].size()) {
        const TableCell& next = grid.rows[last_row + 1][j];
        if (next.is_cell && next.item != cell.item) between(cell, 3, next, 1);
      }
    }
  }
  std::array<float, 4> outer{};
  for (std::size_t r = 0; r < nr; ++r) {
    const std::vector<TableCell>& row = grid.rows[r];
    for (std::size_t j = 0; j < row.size(); ++j) {
      const TableCell& cell = row[j];
      if (!cell.is_cell) continue;
      const Won& x = won[cell.item.index];
      RenderItem& it = layout_item(doc, cell.item);
      it.border_left = x.width[0] / 2;
      it.border_top = x.width[1] / 2;
      it.border_right = x.width[2] / 2;
      it.border_bottom = x.width[3] / 2;
      it.border_flags |= kBordersCollapsed;
      const std::size_t last_col = j + static_cast<std::size_t>(cell.colspan) - 1;
      if (j == 0) outer[0] = std::max(outer[0], x.width[0]);
      if (last_col + 1 >= nc || (r == 0 && last_col + 1 >= row.size())) outer[2] = std::max(outer[2], x.width[2]);
      if (r == 0) outer[1] = std::max(outer[1], x.width[1]);
      if (r + static_cast<std::size_t>(cell.rowspan) >= nr) outer[3] = std::max(outer[3], x.width[3]);
    }
  }
  // A part draws each side of its own that won on some cell's edge; the
  // cell gives that side up.
  for (std::size_t r = 0; r < nr; ++r) {
    for (const TableCell& cell : grid.rows[r]) {
      if (!cell.is_cell) continue;
      const std::array<Side, 4>& sides = sides_of[cell.item.index];
      const Won& x = won[cell.item.index];
      for (std::size_t side = 0; side < 4; ++side) {
        const Side& from = sides[side];
        if (!from.part) continue;
        layout_item(doc, cell.item).border_flags |= static_cast<std::uint8_t>(1u << side);
        if (!approx_eq(x.width[side], from.width) || approx_eq(from.width, 0)) continue;
        layout_item(doc, *from.part).border_flags &= static_cast<std::uint8_t>(~(1u << side));
      }
    }
  }
  RenderItem& ti = layout_item(doc, table);
  ti.border_left = outer[0] / 2;
  ti.border_top = outer[1] / 2;
  ti.border_right = outer[2] / 2;
  ti.border_bottom = outer[3] / 2;
}

// A separate-borders table gives its cells back their own border widths.
void restore_cell_borders(Document& doc, TableGrid& grid) {
  for (const std::vector<TableCell>& row : grid.rows) {
    for (const TableCell& cell : row) {
      if (!cell.is_cell) continue;
      RenderItem& it = layout_item(doc, cell.item);
      if (!(it.border_flags & kBordersCollapsed)) continue;
      it.border_flags &= static_cast<std::uint8_t>(~kBordersCollapsed);
      it.border_left = cell.border_left;
      it.border_top = cell.border_top;
      it.border_right = cell.border_right;
      it.border_bottom = cell.border_bottom;
    }
  }
}

}  // namespace

bool table_layout_cells(Document& doc, DocumentContainerHandle& handle, TableGrid& grid, const ContainingBlock& ccb,
                        FormattingContext& fc) {
  bool spans = false;
  const std::size_t nc = grid.columns.size();
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    TableRowInfo& info = grid.row_infos[r];
    info.height = 0;
    info.fixed_cell = false;
    // Cells aligned on the row's baseline: the largest parts above and
    // below it.
    float above = 0, below_baseline = 0;
    for (std::size_t j = 0; j < grid.rows[r].size(); ++j) {
      const TableCell& cell = grid.rows[r][j];
      if (!cell.is_cell) continue;
      const std::size_t k = std::min(j + static_cast<std::size_t>(cell.colspan) - 1, nc - 1);
      const float span = grid.columns[k].right - grid.columns[j].left;
      layout_render_item(doc, handle, cell.item, table_span_constraint(ccb, span), &fc, true, grid.columns[j].left, 0);
      RenderItem& it = layout_item(doc, cell.item);
      it.width = span - item_left_extents(it) - item_right_extents(it);
      float h = item_outer_height(it);
      const ComputedStyle& cs = style_at(doc, it.element);
      if (!cs.height.is_keyword && !table_is_percent(cs.height)) {
        float v = table_length_px(doc, handle.container, it.element, cs.height, 0);
        if (std::isfinite(v) && v > 0) {
          lower_to(v, 1048576.0f);
          float want = v + vertical_extents(it);
          if (cs.box_sizing == BoxSizing::kBorderBox) {
            want -= it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
          }
          raise_to(h, want);
          if (cell.rowspan == 1) info.fixed_cell = true;
        }
      }
      if (cell.rowspan > 1) {
        // The box of a cell spanning rows takes its height now; the rows
        // it spans are grown to it afterwards.
        it.height = h - vertical_extents(it);
        spans = true;
        continue;
      }
      raise_to(info.height, h);
      if (const std::optional<float> b = cell_baseline(doc, cell.item)) {
        raise_to(above, *b);
        raise_to(below_baseline, item_outer_height(it) - *b);
      }
    }
    raise_to(info.height, above + below_baseline);
  }
  return spans;
}

void table_rowspan_heights(RenderArena& arena, TableGrid& grid, float spacing_y) {
  const std::size_t nr = grid.rows.size();
  for (std::size_t j = 0; j < grid.columns.size(); ++j) {
    for (std::size_t r = 0; r < nr; ++r) {
      if (j >= grid.rows[r].size()) continue;
      const TableCell& cell = grid.rows[r][j];
      if (!cell.is_cell) continue;
      const std::size_t k = std::min(r + static_cast<std::size_t>(cell.rowspan) - 1, nr - 1);
      if (k == r) continue;
      const RenderItem* it = arena.get(cell.item);
      if (!it) kelvo::fatal("a live render item");
      float sum = spacing_y * static_cast<float>(k - r);  // the spacing between its rows is part of it
      for (std::size_t i = r; i <= k; ++i) sum += grid.row_infos[i].height;
      const float outer = item_outer_height(*it);
      if (below(sum, outer)) grid.row_infos[k].height += outer - sum;
    }
  }
}

namespace {

// Moves the lines of an inline context by dy and refits split texts.
void shift_lines(Document& doc, RenderItemRef ref, float dy) {
  RenderItem& it = layout_item(doc, ref);
  if (!it.inline_context) it.inline_context = doc.render_items.inline_contexts.make();
  for (LineBox& line : it.inline_context->lines) line_shift(doc, line, dy);
  const std::vector<RenderItemRef> words = layout_item(doc, ref).inline_context->broken_words;
  for (RenderItemRef w : words) render_item_fit_pieces(doc.render_items, w);
}

// Moves the cell's content down by its share of the free space, or for a
// baseline-aligned cell by `baseline_shift`.
void align_cell(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref, std::optional<float> baseline_shift) {
  RenderItem& it = layout_item(doc, ref);
  const VerticalAlign va = style_at(doc, it.element).vertical_align;
  const float factor = va == VerticalAlign::kMiddle ? 0.5f : va == VerticalAlign::kBottom ? 1.0f : 0.0f;
  const auto free_space = [&](float content) {
    if (baseline_shift) return *baseline_shift < kLayoutTolerance ? 0.0f : *baseline_shift;
    float f = it.height > content ? it.height - content : 0;
    if (f < kLayoutTolerance) f = 0;
    return f * factor;
  };
  if (it.kind == RenderItemKind::kInlineContext) {
    if (!it.inline_context) it.inline_context = doc.render_items.inline_contexts.make();
    if (it.inline_context->lines.empty()) return;
    const LineBox& last = it.inline_context->lines.back();
    const float s = it.inline_context->content_shift;
    const float c = last.top + last.height;
    const float free = free_space(c - s);
    const float d = free - s;
    if (d != 0) {
      if (s == 0 || !it.cache_valid) {
        shift_lines(doc, ref, d);
      } else {
        // Lay the content out afresh where it was, keeping the box.
        const LayoutCacheRecord& kept = *it.layout_cache;
        const std::array<float, 16> box = kept.cached_box;
        const float x = it.x, y = it.y, w = it.width, h = it.height;
        const ContainingBlock cb = kept.cached_constraints;
        const bool pass = it.cached_pass_flag != 0;
        const std::array<float, 2> origin = kept.cached_origin;
        it.needs_layout = 1;
        layout_render_item(doc, handle, ref, cb, nullptr, pass, origin[0], origin[1]);
        RenderItem& again = layout_item(doc, ref);
        again.layout_cache->cached_box = box;
        again.x = x;
        again.y = y;
        again.width = w;
        again.height = h;
        shift_lines(doc, ref, free);
      }
    }
    layout_item(doc, ref).inline_context->content_shift = free;
    return;
  }
  if (it.kind != RenderItemKind::kBlockContext || it.children.empty()) return;
  bool any = false;
  float bottom = 0;
  for (RenderItemRef child : it.children) {
    const RenderItem* c = doc.render_items.get(child);
    if (!c) continue;
    const ComputedStyle& cs = style_at(doc, c->element);
    if (cs.display == Display::kNone || cs.position == Position::kAbsolute || cs.position == Position::kFixed)
      continue;
    // The flow's bottom: a relative offset moves a box after layout.
    const float moved = cs.position == Position::kRelative ? relative_inset_offset(cs.top, cs.bottom, std::nullopt) : 0;
    const float b = c->y - moved + c->height + item_bottom_extents(*c);
    bottom = any ? std::max(bottom, b) : b;
    any = true;
  }
  if (!any) return;
  const float s = it.content_offset_y;
  const float free = free_space(bottom - s);
  if (free != s) {
    const std::vector<RenderItemRef> children = it.children;
    for (RenderItemRef child : children) {
      const RenderItem* c = doc.render_items.get(child);
      if (!c) continue;
      const Position p = style_at(doc, c->element).position;
      if (p != Position::kAbsolute && p != Position::kFixed) render_item_shift_y(doc, child, free - s);
    }
  }
  layout_item(doc, ref).content_offset_y = free;
}

}  // namespace

float table_place_cells(Document& doc, DocumentContainerHandle& handle, TableGrid& grid) {
  const std::size_t nr = grid.rows.size();
  // Each row's baseline: the lowest first-line baseline of the
  // baseline-aligned cells that start in it.
  std::vector<float> baselines(nr, 0);
  for (std::size_t r = 0; r < nr; ++r) {
    for (const TableCell& cell : grid.rows[r]) {
      if (!cell.is_cell) continue;
      if (const std::optional<float> b = cell_baseline(doc, cell.item)) raise_to(baselines[r], *b);
    }
  }
  float lowest = 0;
  for (std::size_t j = 0; j < grid.columns.size(); ++j) {
    for (std::size_t r = 0; r < nr; ++r) {
      if (j >= grid.rows[r].size()) continue;
      const TableCell& cell = grid.rows[r][j];
      if (!cell.is_cell) continue;
      const std::size_t k = std::min(r + static_cast<std::size_t>(cell.rowspan) - 1, nr - 1);
      RenderItem& it = layout_item(doc, cell.item);
      it.y = grid.row_infos[r].top + item_top_extents(it);
      it.height = grid.row_infos[k].bottom - grid.row_infos[r].top - vertical_extents(it);
      lowest = std::max(lowest, grid.row_infos[k].bottom);
      const std::optional<float> b = cell_baseline(doc, cell.item);
      align_cell(doc, handle, cell.item, b ? std::optional<float>(baselines[r] - *b) : std::nullopt);
    }
  }
  return lowest;
}

namespace {

// Rows and row groups get the boxes their rows take in the table's content
// box; the cells, laid out in the table's coordinates, are moved into their
// row's.
void place_row_boxes(Document& doc, TableGrid& grid, float offset_y) {
  const std::vector<TableColumn>& cols = grid.columns;
  const float left = cols.empty() ? 0 : cols.front().left;
  const float width = cols.empty() ? 0 : cols.back().right - left;
  std::map<std::uint32_t, std::array<float, 4>> boxes;  // item index: x, y, right, bottom in the table
  for (const TableRowInfo& info : grid.row_infos) {
    if (!info.row) continue;
    const std::array<float, 4> box{left, info.top + offset_y, left + width, info.bottom + offset_y};
    boxes[info.row->index] = box;
    const std::optional<RenderItemRef> up = layout_item(doc, *info.row).parent;
    const RenderItem* group = up ? doc.render_items.get(*up) : nullptr;
    if (!group || group->kind != RenderItemKind::kTablePart) continue;
    auto [it, fresh] = boxes.try_emplace(up->index, box);
    if (!fresh) {
      it->second[1] = std::min(it->second[1], box[1]);
      it->second[3] = std::max(it->second[3], box[3]);
    }
  }
  const auto origin = [&](const RenderItem& item) -> std::array<float, 2> {
    if (!item.parent) return {0, 0};
    auto it = boxes.find(item.parent->index);
    if (it == boxes.end()) return {0, 0};
    return {it->second[0], it->second[1]};
  };
  std::vector<RenderItemRef> placed;  // the rows and row groups, each once
  for (const TableRowInfo& info : grid.row_infos) {
    if (!info.row) continue;
    RenderItem& row = layout_item(doc, *info.row);
    for (RenderItemRef ref : {*info.row, row.parent.value_or(*info.row)}) {
      RenderItem& it = layout_item(doc, ref);
      auto box = boxes.find(ref.index);
      if (box == boxes.end() || it.live == 0) continue;
      const std::array<float, 2> o = ref == *info.row ? origin(it) : std::array<float, 2>{0, 0};
      it.x = box->second[0] - o[0];
      it.y = box->second[1] - o[1];
      it.width = box->second[2] - box->second[0];
      it.height = box->second[3] - box->second[1];
      if (std::find(placed.begin(), placed.end(), ref) == placed.end()) placed.push_back(ref);
    }
  }
  for (const std::vector<TableCell>& row : grid.rows) {
    for (const TableCell& cell : row) {
      if (!cell.is_cell) continue;
      RenderItem& it = layout_item(doc, cell.item);
      if (!it.parent) continue;
      auto box = boxes.find(it.parent->index);
      if (box == boxes.end()) continue;
      it.x -= box->second[0];
      it.y -= box->second[1];
    }
  }
  // Relatively positioned row groups, rows and cells move as a unit with
  // what they hold, their percentages against the table grid's width and
  // the height their parent (row, row group or table) specifies; without
  // one a percentage inset counts as auto.
  const auto parent_height = [&](RenderItemRef ref) -> std::optional<float> {
    const std::optional<RenderItemRef> up = layout_item(doc, ref).parent;
    if (!up || !doc.render_items.get(*up)) return std::nullopt;
    const CssLength& h = style_at(doc, layout_item(doc, *up).element).height;
    if (h.is_keyword || css_length_has_percentage(h)) return std::nullopt;
    return css_length_plain_px(h);
  };
  for (const RenderItemRef ref : placed) apply_relative_offset(doc, ref, width, parent_height(ref));
  for (const std::vector<TableCell>& row : grid.rows) {
    for (const TableCell& cell : row) {
      if (cell.is_cell) apply_relative_offset(doc, cell.item, width, parent_height(cell.item));
    }
  }
}

// Column groups and columns get the boxes their columns take from the first
// row's top to the last row's bottom, a column inside a group in the
// group's coordinates. Their sides are hidden until a collapsed border of
// theirs wins.
void place_column_boxes(Document& doc, RenderItemRef table, const TableGrid& grid, float offset_y) {
  const std::vector<TableRowInfo>& rows = grid.row_infos;
  const float top = rows.empty() ? 0 : rows.front().top;
  const float bottom = rows.empty() ? 0 : rows.back().bottom;
  for (const TableColumnBox& box : table_column_boxes(doc, table, grid.columns.size())) {
    RenderItem& it = layout_item(doc, box.item);
    it.x = grid.columns[box.first].left;
    it.y = top + offset_y;
    it.width = grid.columns[box.end - 1].right - it.x;
    it.height = std::max(0.0f, bottom - top);
    if (box.group) {
      const RenderItem& g = layout_item(doc, *box.group);
      it.x -= g.x;
      it.y -= g.y;
    }
  }
}

// The largest minimum outer width of the table's captions.
float widest_caption(Document& doc, DocumentContainerHandle& handle, const TableGrid& grid, const ContainingBlock& ccb,
                     FormattingContext& fc) {
  float widest = 0;
  for (RenderItemRef cap : grid.captions) {
    const RenderItem& it = layout_item(doc, cap);
    const float hc = item_left_extents(it) + item_right_extents(it);
    widest = std::max(widest, layout_measure_render_item(doc, handle, cap, table_span_constraint(ccb, hc), &fc).preferred);
    // Laid out with no room, overflow-wrap: break-word splits words and
    // separates texts with no break between them, which the min-content
    // width keeps whole: the minimum of a measure in the table's room does.
    const float room = std::max(hc, ccb.used_width.value);
    raise_to(widest, layout_measure_render_item(doc, handle, cap, table_span_constraint(ccb, room), &fc).minimum);
  }
  return widest;
}

}  // namespace

LayoutWidths layout_table(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref, TableGrid& grid,
                          const ContainingBlock& cb, FormattingContext& fc, float x, float y) {
  const ElementId element = layout_item(doc, ref).element;
  const ComputedStyle& ts = style_at(doc, element);
  const bool collapse = ts.border_collapse == BorderCollapse::kCollapse;
  if (collapse) {
    table_grid_collapse_borders(doc, ref, grid);
    share_collapsed_borders(doc, ref, grid);
  } else {
    restore_cell_borders(doc, grid);
  }
  ContainingBlock ccb = containing_block_for_children(doc, handle.container, ref, cb);
  // min-width and max-width bound the table's width (min-width winning), a
  // specified one or, for an automatic one, the room it may take; max-height
  // bounds the height it asks for.
  const auto absolute = [](const SizeValue& v) { return v.kind == SizeKind::kAbsolute && std::isfinite(v.value); };
  if (absolute(ccb.max_width)) {
    const float before = ccb.used_width.value;
    lower_to(ccb.used_width.value, std::max(0.0f, ccb.max_width.value));
    if (ccb.width.kind != SizeKind::kAuto) ccb.width.value -= before - ccb.used_width.value;
  }
  if (absolute(ccb.min_width) && ccb.width.kind != SizeKind::kAuto) {
    const float before = ccb.used_width.value;
    raise_to(ccb.used_width.value, ccb.min_width.value);
    ccb.width.value += ccb.used_width.value - before;
  }
  if (absolute(ccb.max_height) && ccb.height.kind != SizeKind::kAuto) {
    lower_to(ccb.height.value, std::max(0.0f, ccb.max_height.value) + ccb.height_inset);
  }
  RenderItem* t = &layout_item(doc, ref);
  if (!t->box_records.read().table_grid) kelvo::fatal("a table's own");
  std::vector<TableColumn>& cols = grid.columns;
  std::vector<TableRowInfo>& rows = grid.row_infos;
  const std::size_t nc = cols.size(), nr = rows.size();
  // A table without cells has no spacing either.
  const float sx = nc == 0 ? 0 : t->box_records.read().table_grid->spacing_x, sy = nc == 0 ? 0 : t->box_records.read().table_grid->spacing_y;

  // Collapsed borders lie inside the cells' boxes, which abut (the spacing
  // of a collapsing table is 0).
  const float extra = sx * (static_cast<float>(nc) + 1);
  const bool fixed = ts.table_layout == TableLayout::kFixed && ccb.width.kind != SizeKind::kAuto;
  table_measure_cells(doc, handle, grid, fixed, ccb, fc, extra);

  if (!fixed && nc > 0) {
    for (TableColumn& c : cols) c.min_width = c.max_width = 0;
    for (const std::vector<TableCell>& row : grid.rows) {
      for (std::size_t j = 0; j < row.size(); ++j) {
        if (!row[j].is_cell || row[j].colspan != 1) continue;
        cols[j].min_width = std::max(cols[j].min_width, row[j].min_width);
        cols[j].max_width = std::max(cols[j].max_width, row[j].max_width);
      }
    }
    for (std::size_t j = 0; j < nc; ++j) {
      for (const std::vector<TableCell>& row : grid.rows) {
        const TableCell& cell = row[j];
        if (!cell.is_cell || cell.colspan <= 1 || j + static_cast<std::size_t>(cell.colspan) > nc) continue;
        const std::size_t n = static_cast<std::size_t>(cell.colspan);
        float smin = 0, smax = 0;
        for (std::size_t i = j; i < j + n; ++i) smin += cols[i].min_width, smax += cols[i].max_width;
        // The spacing between the spanned columns is part of the span.
        const float inner = sx * static_cast<float>(n - 1);
        const auto spread = [&](float want, float sum, auto field) {
          want -= inner;
          if (!exceeds(want, sum)) return;
          const float excess = want - sum;
          float given = 0;
          for (std::size_t i = j; i < j + n; ++i) {
            const float share = smax > 0 ? excess * cols[i].max_width / smax : excess / static_cast<float>(n);
            cols[i].*field += share;
            given += share;
          }
          if (given < excess) cols[j].*field += excess - given;
        };
        spread(cell.min_width, smin, &TableColumn::min_width);
        spread(cell.max_width, smax, &TableColumn::max_width);
      }
    }
  }

  // A column's or column group's min-width widens the columns it spans.
  if (!fixed) {
    for (const TableColumnBox& box : table_column_boxes(doc, ref, nc)) {
      const ElementId e = layout_item(doc, box.item).element;
      const CssLength& least = style_at(doc, e).min_width;
      if (least.is_keyword || table_is_percent(least)) continue;
      const float share = clamp25(table_length_px(doc, handle.container, e, least, ccb.width.value)) /
                          static_cast<float>(box.end - box.first);
      for (std::size_t c = box.first; c < box.end; ++c) {
        raise_to(cols[c].min_width, share);
        raise_to(cols[c].max_width, share);
      }
    }
  }

  float min_total = 0, max_total = 0, sum = 0;
  // The narrowest the table can be made: its columns' minimums, its widest
  // caption's and its min-width; a fixed table is as wide as it is laid out.
  std::optional<float> least;
  if (fixed) {
    sum = table_fixed_widths(grid, ccb.used_width.value - extra);
  } else {
    // A table whose width is an intrinsic keyword, or that is a flex item,
    // is sized by its content: percentage columns do not widen it.
    const std::optional<RenderItemRef> up = layout_item(doc, ref).parent;
    const RenderItem* parent = up ? doc.render_items.get(*up) : nullptr;
    const Display pd = parent ? style_at(doc, parent->element).display : Display::kBlock;
    const bool content_sized =
        (ts.width.is_keyword && ts.width.keyword != 0) || pd == Display::kFlex || pd == Display::kInlineFlex;
    sum = table_distribute_auto_widths(grid, ccb.width.kind == SizeKind::kAuto, min_total, max_total,
                                       ccb.used_width.value - extra, !content_sized);
    // The table is at least as wide as its widest caption's minimum: the
    // columns share that width instead.
    const float caption = widest_caption(doc, handle, grid, ccb, fc);
    t = &layout_item(doc, ref);
    const float need = caption - t->border_left - t->border_right - extra;
    if (exceeds(need, sum)) {
      float unused_min = 0, unused_max = 0;
      sum = nc > 0 ? table_distribute_auto_widths(grid, false, unused_min, unused_max, need) : need;
      raise_to(max_total, need);
    }
    min_total += extra;
    max_total += extra;
    least = std::max(min_total, need + extra);
    // An automatic width below min-width is widened to it.
    if (absolute(ccb.min_width) && ccb.width.kind == SizeKind::kAuto && exceeds(ccb.min_width.value - extra, sum)) {
      float unused_min = 0, unused_max = 0;
      sum = nc > 0 ? table_distribute_auto_widths(grid, false, unused_min, unused_max, ccb.min_width.value - extra)
                   : ccb.min_width.value - extra;
      raise_to(max_total, ccb.min_width.value);
    }
    if (absolute(ccb.min_width)) raise_to(*least, ccb.min_width.value);
    // A given width is the narrowest too.
    if (ccb.width.kind == SizeKind::kAbsolute) raise_to(*least, extra + sum);
  }
  // A table without columns is as wide as its width says.
  if (nc == 0 && ccb.width.kind != SizeKind::kAuto) raise_to(sum, ccb.used_width.value - extra);

  t = &layout_item(doc, ref);
  for (std::size_t i = 0; i < nc; ++i) {
    cols[i].left = i == 0 ? sx : cols[i - 1].right + sx;
    cols[i].right = cols[i].left + cols[i].width;
  }

  if (table_layout_cells(doc, handle, grid, ccb, fc)) table_rowspan_heights(doc.render_items, grid, sy);

  t = &layout_item(doc, ref);
  // An imposed height (a stretched or flexed item's) is the table wrapper's:
  // the captions take their part of it.
  float imposed_captions = 0;
  if (cb.flags & cb_flag::kStretchHeight) {
    const ContainingBlock caption_cb = table_span_constraint(ccb, extra + sum + t->border_left + t->border_right);
    for (RenderItemRef cap : std::vector<RenderItemRef>(grid.captions)) {
      float outer = 0;
      layout_measure_render_item(doc, handle, cap, caption_cb, &fc, &outer);
      imposed_captions += outer;
    }
    t = &layout_item(doc, ref);
  }
  float g = 0;
  if (ccb.height.kind != SizeKind::kAuto && ccb.height.value > 0) {
    // the content height, whatever the box-sizing
    g = std::max(0.0f, ccb.height.value - ccb.height_inset - imposed_captions);
  }
  if (!ts.min_height.is_keyword && !(cb.flags & cb_flag::kAutoHeight)) {
    float m = table_is_percent(ts.min_height) ? clamp25(cb.height.value * ts.min_height.value / 100)
                                        : table_length_px(doc, handle.container, element, ts.min_height, 0);
    raise_to(g, m);
  }
  // A preferred aspect ratio gives an automatic height from the table's
  // width (border boxes under border-box sizing, else content boxes); the
  // rows may still make it taller.
  if (ts.aspect_ratio > 0 && ccb.height.kind == SizeKind::kAuto && !(cb.flags & cb_flag::kAutoHeight)) {
    const bool border_box = ts.box_sizing == BoxSizing::kBorderBox && !ts.aspect_ratio_auto;
    const float rx = border_box ? t->border_left + t->border_right + t->padding_left + t->padding_right : 0;
    const float ry = border_box ? t->border_top + t->border_bottom + t->padding_top + t->padding_bottom : 0;
    raise_to(g, std::max(0.0f, clamp25((extra + sum + rx) / ts.aspect_ratio - ry)));
  }
  float total = 0;
  for (TableRowInfo& row : rows) {
    if (!row.height_length.is_keyword && !table_is_percent(row.height_length) && row.row) {
      float v = table_length_px(doc, handle.container, layout_item(doc, *row.row).element, row.height_length, 0);
      if (!std::isfinite(v)) v = 0;
      raise_to(row.height, v);
    }
    row.min_height = row.height;
    total += row.height;
  }
  g -= sy * (static_cast<float>(nr) + 1);
  float room = g - total;
  if (exceeds(g, total) && nr > 0) {
    std::size_t counted = 0;
    std::vector<bool> is_counted(nr, false);
    for (std::size_t k = 0; k < nr; ++k) {
      TableRowInfo& row = rows[k];
      if (table_is_percent(row.height_length)) {
        const float want = std::max(clamp25(g * row.height_length.value / 100), row.min_height);
        room -= want - row.height;
        row.height = want;
        if (room <= 0) break;
      } else if (row.height_length.is_keyword && !row.fixed_cell) {
        is_counted[k] = true;
        ++counted;
      }
    }
    // Rows of auto height take the rest; a row that a cell of fixed height
    // sizes is one of them only when there is no other.
    if (counted == 0) {
      for (std::size_t k = 0; k < nr; ++k) {
        if (rows[k].height_length.is_keyword) {
          is_counted[k] = true;
          ++counted;
        }
      }
    }
    if (room >= kLayoutTolerance) {
      for (std::size_t k = 0; k < nr; ++k) {
        if (counted == 0) {
          rows[k].height += room / static_cast<float>(nr);
        } else if (is_counted[k]) {
          rows[k].height += room / static_cast<float>(counted);
        }
      }
    }
  } else if (room <= -kLayoutTolerance) {
    for (std::size_t k = nr; k > 0 && room < 0; --k) {
      TableRowInfo& row = rows[k - 1];
      const float give = std::min(row.height - row.min_height, -room);
      if (give <= 0) continue;
      row.height -= give;
      room += give;
    }
  }

  // A row collapsed by visibility (its own or its row group's) takes no
  // room, and no spacing.
  const auto collapsed = [&](const TableRowInfo& info) {
    if (!info.row) return false;
    const RenderItem& row = layout_item(doc, *info.row);
    if (style_at(doc, row.element).visibility == Visibility::kCollapse) return true;
    const RenderItem* group = row.parent ? doc.render_items.get(*row.parent) : nullptr;
    return group && group->kind == RenderItemKind::kTablePart &&
           style_at(doc, group->element).visibility == Visibility::kCollapse;
  };
  float next = sy;
  for (std::size_t k = 0; k < nr; ++k) {
    const bool gone = collapsed(rows[k]);
    if (gone) rows[k].height = 0;
    rows[k].top = k == 0 || !gone ? next : rows[k - 1].bottom;
    rows[k].bottom = rows[k].top + rows[k].height;
    if (!gone) next = rows[k].bottom + sy;
  }

  float h = table_place_cells(doc, handle, grid) + sy;
  // One without cells is as tall as its empty rows, or as its height says.
  if (nc == 0) raise_to(h, nr == 0 ? g : rows.back().bottom);
  t = &layout_item(doc, ref);
  const float w = extra + sum;

  // Captions above and below, as wide as the table's border box.
  const float bl = t->border_left, br = t->border_right, bt = t->border_top, bb = t->border_bottom;
  const ContainingBlock caption_cb = table_span_constraint(ccb, w + bl + br);
  float n = -bt;
  const std::vector<RenderItemRef> captions = grid.captions;
  for (RenderItemRef cap : captions) {
    if (style_at(doc, layout_item(doc, cap).element).caption_side != CaptionSide::kTop) continue;
    layout_render_item(doc, handle, cap, caption_cb, &fc, false, -bl, n);
    n += item_outer_height(layout_item(doc, cap));
  }
  grid.caption_offset = 0;
  if (!approx_eq(n, 0)) {
    n += bt;  // the top captions' outer height
    grid.caption_offset = n;
    for (const std::vector<TableCell>& row : grid.rows) {
      for (const TableCell& cell : row) {
        if (cell.is_cell) layout_item(doc, cell.item).y += n;
      }
    }
  }
  float b = 0;
  for (RenderItemRef cap : captions) {
    if (style_at(doc, layout_item(doc, cap).element).caption_side != CaptionSide::kBottom) continue;
    layout_render_item(doc, handle, cap, caption_cb, &fc, false, -bl, h + n + b + bb);  // below the table's bottom border
    b += item_outer_height(layout_item(doc, cap));
  }

  place_row_boxes(doc, grid, grid.caption_offset);
  place_column_boxes(doc, ref, grid, grid.caption_offset);
  t = &layout_item(doc, ref);
  t->width = w;
  t->x = x + item_left_extents(*t);
  t->y = y + item_top_extents(*t);
  t->height = h + n + b;
  float result = w;
  if (ccb.width.kind != SizeKind::kAbsolute) lower_to(result, max_total);
  const float sides = item_left_extents(*t) + item_right_extents(*t);
  result += sides;
  return {result, least ? std::min(*least + sides, result) : result};
}

float table_captions_height(const Document& doc, RenderItemRef ref) {
  const RenderItem& t = layout_item(doc, ref);
  if (!t.box_records.read().table_grid || !t.box_records.read().table_grid->grid) return 0;
  float sum = 0;
  for (RenderItemRef cap : t.box_records.read().table_grid->grid->captions) sum += item_outer_height(layout_item(doc, cap));
  return sum;
}

void table_collapsed_edges(Document& doc, RenderItemRef ref) {
  RenderItem& t = layout_item(doc, ref);
  if (!t.box_records.read().table_grid || !t.box_records.read().table_grid->grid) return;
  if (style_at(doc, t.element).border_collapse != BorderCollapse::kCollapse) return;
  TableGrid& grid = *t.box_records.write().table_grid->grid;
  table_grid_collapse_borders(doc, ref, grid);
  share_collapsed_borders(doc, ref, grid);
}

LayoutWidths layout_table_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                              const ContainingBlock& cb, FormattingContext& fc, float x, float y) {
  RenderItem& t = layout_item(doc, ref);
  if (!t.box_records.read().table_grid) {
    t.box_records.write().table_grid = std::make_unique<TableGridHolder>();
    return {};
  }
  std::unique_ptr<TableGrid> grid = std::move(t.box_records.read().table_grid->grid);
  if (!grid) return {};
  const LayoutWidths result = layout_table(doc, handle, ref, *grid, cb, fc, x, y);
  RenderItem& after = layout_item(doc, ref);
  if (after.box_records.read().table_grid->grid) table_grid_release(doc, *after.box_records.read().table_grid->grid);
  layout_item(doc, ref).box_records.read().table_grid->grid = std::move(grid);
  return result;
}

}  // namespace folia
