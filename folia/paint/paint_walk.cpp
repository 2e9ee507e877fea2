/*
 * Draws the render tree in stacking order by walking the same subtree once per pass.
 * paint_stacking_context opens a layer, draws the box and runs paint_passes: negative z-indexes,
 * then blocks, floats and inline content, then the z-indexes from zero up. Each pass goes through
 * paint_children_pass, which picks a block, inline or table walk, and the walks hand most children
 * to paint_child_in_pass, which decides whether the box belongs to the current pass and recurses.
 * The coordinates passed down are the content origin of the item's parent. The z-index lists come
 * from collectors that must agree with paint_child_in_pass on which boxes are ordered by z-index.
 * Clips and layers on the container are pushed and popped in pairs, and a few border fields on
 * items are changed for one draw call and then put back.
 */
#include "folia/paint/paint_walk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "folia/background/borders.h"
#include "folia/background/box_decorations.h"
#include "folia/css_effects/clip_path_shape.h"
#include "folia/element/replaced_content.h"
#include "folia/layout/formatting_context.h"
#include "folia/layout/layout.h"
#include "folia/paint/snap.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/paint_geometry.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, const RenderItem& it) {
  return document_element(doc, it.element).computed.read();
}

bool displayed(const Document& doc, const RenderItem& it) {
  const ComputedStyle& s = style_of(doc, it);
  return s.display != Display::kNone && s.visibility == Visibility::kVisible && !it.skipped;
}
bool positioned(const ComputedStyle& s) { return s.position != Position::kStatic; }
bool floating(const ComputedStyle& s) { return s.float_ != Float::kNone; }
bool inline_level(const ComputedStyle& s) {
  switch (s.display) {
    case Display::kInline:
    case Display::kInlineBlock:
    case Display::kInlineTable:
    case Display::kInlineText:
    case Display::kInlineFlex:
    case Display::kInlineGrid: return true;
    default: return false;
  }
}
// A subset of inline_level, so paint_child_in_pass tests it before the plain inline case. These
// boxes paint their content together with themselves, while the content of kInline and kInlineText
// boxes is spread over the passes of the surroundings.
bool atomic_inline(const ComputedStyle& s) {
  return s.display == Display::kInlineBlock || s.display == Display::kInlineTable ||
         s.display == Display::kInlineFlex || s.display == Display::kInlineGrid;
}
// Callers dereference the clip only after this returns true, so the test for a present clip has to
// stay part of it. With cull_to_clip off the clip is still handed on to the drawing calls, but no
// child is dropped by its extent.
bool culling(const Document& doc, const std::optional<RenderRect>& clip) { return clip && doc.cull_to_clip; }

// Whether a child whose in-parent extent is `e`, at origin (x, y), reaches
// the clip; touching edges count.
bool extent_meets(const VisualExtent& e, const RenderRect& clip, float x, float y) {
  if (e.unbounded) return true;
  if (e.empty) return false;
  // The comparisons are strict: with clip.x at 100, an extent whose right edge lands at 100 is
  // kept and one ending at 99 is dropped.
  return !(x + e.right < clip.x || x + e.left > clip.x + clip.width || y + e.bottom < clip.y ||
           y + e.top > clip.y + clip.height);
}

// Called just before a box is drawn, so the list, when there is one, is in paint order.
void note_painted(Document& doc, RenderItemRef item) {
  if (doc.painted_items) doc.painted_items->push_back(item);
}

// Draws the box alone; the caller still has to walk its children, in this pass or in others.
void draw_own(Document& doc, DocumentContainerHandle& h, void* target, const std::optional<RenderRect>& clip,
              RenderItemRef child, float x, float y) {
  note_painted(doc, child);
  draw_replaced_content(doc, h, layout_item(doc, child).element, target, clip, child, x, y);
}

// Clips to the padding box, while the item's own position and size are those of its content box.
// Before snapping, content 100 wide at 20 with a padding of 10 on each side gives a clip from 10
// with a width of 120. The caller must pop the clip.
void push_overflow_clip(Document& doc, DocumentContainer& container, void* target, RenderItemRef ref, float x,
                        float y) {
  const RenderItem& it = layout_item(doc, ref);
  // On the pixel grid, as the box's background and borders are drawn.
  const RenderRect p = snap_box({x + it.x - it.padding_left, y + it.y - it.padding_top,
                                 it.width + it.padding_left + it.padding_right,
                                 it.height + it.padding_top + it.padding_bottom},
                                doc.pixel_ratio);
  // The style's radii belong to the border box, so the border widths are added back to the size to
  // resolve them; radii_inside then takes the borders off to get the curve of the inner edge.
  const PaintRadii r = border_radii_for_box(style_of(doc, it).border_radius,
                                            p.width + it.border_left + it.border_right,
                                            p.height + it.border_top + it.border_bottom);
  container.push_clip(target, p, radii_inside(r, it.border_left, it.border_top, it.border_right, it.border_bottom));
}

void paint_child_in_pass(Document& doc, DocumentContainerHandle& h, RenderItemRef child, void* target,
                         const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x, float y);

void paint_block_children(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                          const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x, float y) {
  // Runs for one pass and one z-index, so the overflow clip is pushed and popped again on each
  // visit. x and y are the origin of the parent's content; ox and oy become the origin the
  // children are placed from.
  const RenderItem& it = layout_item(doc, ref);
  // Only the content is left out: the box itself is drawn by the caller, outside this function.
  if (doc.unpainted_content_elements.contains(it.element)) return;
  float ox = x + it.x, oy = y + it.y;
  if (it.scroll) {
    // Scrolling moves the children's origin but not the clip, which is built from the unshifted x
    // and y. With values[7] at 30, a child at 50 paints 20 below the box's content top. The
    // culling below uses the shifted origin too.
    ox -= it.scroll->values[6];
    oy -= it.scroll->values[7];
  }
  const ComputedStyle& s = style_of(doc, it);
  // The result is kept so that the pop at the end matches the push, whatever the children do in
  // between. An inline box and the document's unclipped_element push nothing.
  const bool clip_pushed = clips_overflow(doc, it) && s.display != Display::kInline &&
                           !(doc.unclipped_element && *doc.unclipped_element == it.element);
  if (clip_pushed) push_overflow_clip(doc, h.container, target, ref, x, y);
  const bool cull = culling(doc, clip);
  // Painting never changes child lists or the arena's size, so the list is
  // read in place unless reordered.
  std::vector<RenderItemRef> reordered;
  for (RenderItemRef c : render_item_paint_order(doc, it, reordered)) {
    const RenderItem& child = layout_item(doc, c);
    // Such a child is passed over with all it holds, in every pass. paint_stacking_context makes
    // no such test, so it can still be called directly on that element.
    if (!doc.layer_elements.empty() && doc.layer_elements.contains(child.element)) continue;
    if (cull && !extent_meets(render_item_visual_extent(doc, c, doc.paint_stamp, true), *clip, ox, oy)) continue;
    if (!displayed(doc, child)) continue;
    paint_child_in_pass(doc, h, c, target, clip, pass, z, ox, oy);
  }
  if (clip_pushed) h.container.pop_clip(target);
}

void paint_inline_context_children(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                                   const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x,
                                   float y) {
  // The children go first, so the ellipses land over their text. The box's own overflow clip is
  // already popped when this returns, and the marks are drawn without it.
  paint_block_children(doc, h, ref, target, clip, pass, z, x, y);
  // The children are walked in every pass, but the marks belong to one; without this return they
  // would be drawn again in each of the others.
  if (pass != PaintPass::kInline) return;
  const RenderItem& it = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, it);
  if (!it.inline_context || s.font.handle == 0) return;
  const std::vector<EllipsisMark> marks = it.inline_context->ellipsis_marks;
  for (const EllipsisMark& m : marks) {
    h.container.draw_text(target, "\xE2\x80\xA6", s.font.handle, s.color,
                          {m.x + x + it.x, m.y + y + it.y, m.width, m.height});
  }
}

bool meets_touching(const RenderRect& r, const std::optional<RenderRect>& clip) {
  // Unlike culling, this does not look at cull_to_clip: a clip that is present is always tested,
  // and without one everything counts as met.
  if (!clip) return true;
  return rect_overlaps(LayoutRect{r.x, r.y, r.width, r.height},
                       LayoutRect{clip->x, clip->y, clip->width, clip->height}, false);
}

// A table part that makes a stacking context of its own and is not
// positioned: it paints as one layer in the table's blocks pass.
bool own_table_layer(const ComputedStyle& s) { return creates_stacking_context(s) && !positioned(s); }

// Tables: captions, then row by row the row groups' and rows' backgrounds and
// the cells; the grid reaches the rows of the row groups between.
void paint_table_children(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                          const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x, float y) {
  const RenderItem& table = layout_item(doc, ref);
  const float ox = x + table.x, oy = y + table.y;
  const bool cull = culling(doc, clip);
  // Without a grid nothing of the table's inside is painted, captions included, in any pass.
  if (!table.box_records.read().table_grid || !table.box_records.read().table_grid->grid) return;
  const TableGrid& grid = *table.box_records.read().table_grid->grid;
  const bool collapse = style_of(doc, table).border_collapse == BorderCollapse::kCollapse;
  const std::vector<RenderItemRef> captions = grid.captions;
  // A caption's own box is drawn in the blocks pass, and its content is walked in every pass, from
  // the table's content origin.
  for (RenderItemRef c : captions) {
    if (!displayed(doc, layout_item(doc, c))) continue;
    if (cull && !extent_meets(render_item_visual_extent(doc, c, doc.paint_stamp, false), *clip, ox, oy)) continue;
    // A caption that makes a stacking context (a transform, an opacity, a
    // filter) paints whole, as one layer, as a row does.
    if (own_table_layer(style_of(doc, layout_item(doc, c)))) {
      // The continue below applies to every pass, not just the blocks pass: paint_stacking_context
      // has run all the passes for the caption, so walking into it again would paint its content
      // twice.
      const bool layered = !doc.layer_elements.empty() && doc.layer_elements.contains(layout_item(doc, c).element);
      if (pass == PaintPass::kBlocks && !layered) paint_stacking_context(doc, h, target, clip, c, ox, oy);
      continue;
    }
    if (pass == PaintPass::kBlocks) draw_own(doc, h, target, clip, c, ox, oy);
    paint_children_pass(doc, h, c, target, clip, pass, z, ox, oy);
  }
  // The content origin of a row's parent (its row group, or the table).
  const auto row_origin = [&](const RenderItem& row) -> std::array<float, 2> {
    // With the table's content at 100, a group at 50 and a row at 20 inside it, the result is 150
    // and the caller adds the row's 20. A row directly in the table, or one whose parent is no
    // longer found, starts from the table's origin.
    if (row.parent && *row.parent != ref) {
      if (const RenderItem* group = doc.render_items.get(*row.parent)) return {ox + group->x, oy + group->y};
    }
    return {ox, oy};
  };
  // A positioned row group, row or cell paints in the positioned layer with
  // what it holds, as a positioned block does; a group paints once, where
  // the walk meets its first row.
  const auto positioned_part = [&](RenderItemRef part) { return positioned(style_of(doc, layout_item(doc, part))); };
  // A part that has a layer of its own is drawn there, not with the table.
  const auto in_layer = [&](RenderItemRef part) {
    return !doc.layer_elements.empty() && doc.layer_elements.contains(layout_item(doc, part).element);
  };
  // Column groups, then columns, paint their backgrounds through the cells
  // that start in their columns, under the row groups' and rows'.
  const std::vector<TableColumnBox> column_boxes = table_column_boxes(doc, ref, grid.columns.size());
  const auto column_origin = [&](const TableColumnBox& box) -> std::array<float, 2> {
    // A column inside a column group is placed relative to that group; a box without a group is
    // placed relative to the table.
    if (!box.group) return {ox, oy};
    const RenderItem& g = layout_item(doc, *box.group);
    return {ox + g.x, oy + g.y};
  };
  if (pass == PaintPass::kBlocks && !column_boxes.empty()) {
    // Two sweeps over the same boxes, the groups first, so that a column's background covers that
    // of its group wherever the two stand in the list.
    for (const bool groups : {true, false}) {
      for (const TableColumnBox& box : column_boxes) {
        const RenderItem& part = layout_item(doc, box.item);
        if ((style_of(doc, part).display == Display::kTableColumnGroup) != groups || !displayed(doc, part)) continue;
        const auto [px, py] = column_origin(box);
        std::vector<RenderRect> pieces;
        for (std::size_t r = 0; r < grid.rows.size() && r < grid.row_infos.size(); ++r) {
          if (!grid.row_infos[r].row) continue;
          const RenderItem& row = layout_item(doc, *grid.row_infos[r].row);
          const auto [gx, gy] = row_origin(row);
          // The row's own length bounds the loop as well as the column range, since a row may hold
          // fewer slots than the table has columns.
          for (std::size_t j = box.first; j < box.end && j < grid.rows[r].size(); ++j) {
            const TableCell& cell = grid.rows[r][j];
            if (!cell.is_cell || !displayed(doc, layout_item(doc, cell.item))) continue;
            const RenderRect b = render_item_border_box(layout_item(doc, cell.item), gx + row.x, gy + row.y);
            // Pieces are relative to the column's origin, not to the target: a cell at 130 under a
            // column origin of 100 gives a piece at 30.
            pieces.push_back({b.x - px, b.y - py, b.width, b.height});
          }
        }
        paint_background_through(doc, h.container, part.element, target, clip, box.item, px, py, pieces);
      }
    }
  }
  std::optional<RenderItemRef> group_painted;
  std::vector<std::pair<RenderItemRef, std::array<float, 2>>> collapsed_cells;
  std::vector<RenderItemRef> layered_groups;
  std::optional<RenderItemRef> last_group;
  std::vector<RenderItemRef> collapsed_groups;
  std::vector<std::pair<RenderItemRef, std::array<float, 2>>> collapsed_rows;
  for (std::size_t r = 0; r < grid.rows.size() && r < grid.row_infos.size(); ++r) {
    // A grid row with no render item behind it has nothing to draw or to place cells by.
    if (!grid.row_infos[r].row) continue;
    const RenderItemRef row_ref = *grid.row_infos[r].row;
    const RenderItem& row = layout_item(doc, row_ref);
    if (!displayed(doc, row)) continue;
    // A row, or the group holding it, that has a layer is drawn there.
    if (in_layer(row_ref) || (row.parent && *row.parent != ref && in_layer(*row.parent))) continue;
    // A positioned group is handled before its rows, which are painted by the walk inside the
    // group and must not be painted here as well. The group's origin is the table's, while a row's
    // is that of its group.
    if (row.parent && *row.parent != ref && positioned_part(*row.parent)) {
      const RenderItemRef group = *row.parent;
      // Compares with the latest group alone, so painting a group once per pass rests on its rows
      // following one another in the grid.
      if (group_painted && *group_painted == group) continue;
      group_painted = group;
      if (displayed(doc, layout_item(doc, group))) paint_child_in_pass(doc, h, group, target, clip, pass, z, ox, oy);
      continue;
    }
    const auto [gx, gy] = row_origin(row);
    if (positioned_part(row_ref)) {
      // Called in every pass; paint_child_in_pass returns without drawing until the positioned
      // pass for the row's z-index comes.
      paint_child_in_pass(doc, h, row_ref, target, clip, pass, z, gx, gy);
      continue;
    }
    // A row group or row that makes a stacking context (a transform, an
    // opacity, a filter) paints whole, as one layer, where its first row comes.
    if (row.parent && *row.parent != ref) {
      const RenderItem* group = doc.render_items.get(*row.parent);
      if (group && own_table_layer(style_of(doc, *group))) {
        // The pass is tested here and the continue stands outside, so the group's rows are left
        // out of the later passes too: its layer has already painted their floats, text and
        // positioned boxes.
        if (pass == PaintPass::kBlocks &&
            std::find(layered_groups.begin(), layered_groups.end(), *row.parent) == layered_groups.end()) {
          layered_groups.push_back(*row.parent);
          if (displayed(doc, *group)) paint_stacking_context(doc, h, target, clip, *row.parent, ox, oy);
        }
        continue;
      }
    }
    if (own_table_layer(style_of(doc, row))) {
      if (pass == PaintPass::kBlocks) paint_stacking_context(doc, h, target, clip, row_ref, gx, gy);
      continue;
    }
    // A row group's background and borders go under its first row's.
    if (pass == PaintPass::kBlocks && row.parent && *row.parent != ref && row.parent != last_group) {
      // Set even when the group turns out not to be drawn, so the test is made once per run of
      // rows. As with positioned groups, the rows of a group have to be adjacent, or its
      // background would be painted again over rows already drawn.
      last_group = row.parent;
      const RenderItem* group = doc.render_items.get(*row.parent);
      if (group && displayed(doc, *group) && is_tag_element(document_element(doc, group->element).kind)) {
        // Its borders are drawn only as collapsed borders, after the cells.
        const std::uint8_t before = group->table_borders;
        // The field tells the drawing code to leave the borders out. It lives on the item itself,
        // so it is saved before the call and put back straight after, and the change does not
        // outlast this draw.
        layout_item(doc, *row.parent).table_borders = 1;
        paint_box_decorations(doc, h.container, group->element, target, clip, *row.parent, ox, oy);
        layout_item(doc, *row.parent).table_borders = before;
        if (collapse) collapsed_groups.push_back(*row.parent);
      }
    }
    if (pass == PaintPass::kBlocks && is_tag_element(document_element(doc, row.element).kind)) {
      // In a collapsing table its borders are drawn as collapsed borders, after the cells.
      const std::uint8_t before = row.table_borders;
      // In a table with separate borders the row keeps the value it had; only a collapsing table
      // overrides it for the call.
      layout_item(doc, row_ref).table_borders = collapse ? 1 : before;
      paint_box_decorations(doc, h.container, row.element, target, clip, row_ref, gx, gy);
      layout_item(doc, row_ref).table_borders = before;
      // The origin is kept with the row because the loop that draws the collapsed borders runs
      // after this one, when gx and gy are gone.
      if (collapse) collapsed_rows.push_back({row_ref, {gx, gy}});
    }
    // The cells' origin: the row's own position added to its parent's origin.
    const float cx = gx + layout_item(doc, row_ref).x, cy = gy + layout_item(doc, row_ref).y;
    const std::vector<TableCell> cells = grid.rows[r];
    for (const TableCell& cell : cells) {
      if (!cell.is_cell) continue;
      if (!displayed(doc, layout_item(doc, cell.item)) || in_layer(cell.item)) continue;
      if (cull && !extent_meets(render_item_visual_extent(doc, cell.item, doc.paint_stamp, true), *clip, cx, cy))
        continue;
      // Tested before the layer case, so a positioned cell that also makes a stacking context is
      // ordered by its z-index and not painted in the blocks pass.
      if (positioned_part(cell.item)) {
        paint_child_in_pass(doc, h, cell.item, target, clip, pass, z, cx, cy);
        continue;
      }
      const bool layered = own_table_layer(style_of(doc, layout_item(doc, cell.item)));
      if (layered) {
        // Its own borders go with it, collapsed or not, so that they move with the layer.
        if (pass == PaintPass::kBlocks) paint_stacking_context(doc, h, target, clip, cell.item, cx, cy);
        continue;
      }
      if (pass == PaintPass::kBlocks) {
        note_painted(doc, cell.item);
        const std::uint8_t before = layout_item(doc, cell.item).table_borders;
        // In a collapsing table the cell is drawn without its borders and remembered for the
        // border loop at the end; otherwise the value 0 lets it draw them with its box.
        layout_item(doc, cell.item).table_borders = collapse ? 1 : 0;
        draw_replaced_content(doc, h, layout_item(doc, cell.item).element, target, clip, cell.item, cx, cy);
        layout_item(doc, cell.item).table_borders = before;
        if (collapse) collapsed_cells.push_back({cell.item, {cx, cy}});
      }
      // Outside the blocks test on purpose of the passes: the cell's box is drawn once, but its
      // floats, text and positioned content are reached only by walking it in the later passes.
      paint_children_pass(doc, h, cell.item, target, clip, pass, z, cx, cy);
    }
  }
  // What follows draws collapsed borders, after all the backgrounds, so that a neighbouring cell's
  // background does not cover a border shared with it. The lists it reads are filled in the blocks
  // pass of a collapsing table.
  if (pass != PaintPass::kBlocks || !collapse) return;
  // The table draws a side of its own only where some cell along it gives
  // way to the table's border; a side every cell wins is the cells' to draw.
  const std::uint8_t drawn = grid.table_edges_won;
  RenderRect box = render_item_frame_box(doc, layout_item(doc, ref), x, y);
  if (meets_touching(box, clip)) {
    const std::uint8_t before = layout_item(doc, ref).border_flags;
    // A set bit in the low four means the side is not drawn, so the sides to draw are inverted
    // before they are stored. The bits stand for left, top, right and bottom from the lowest up:
    // drawn = 0101 stores 1010, which leaves left and right to be painted. The higher bits are
    // kept, and the whole field is restored after the call.
    layout_item(doc, ref).border_flags = static_cast<std::uint8_t>((before & ~0xF) | (~drawn & 0xF));
    paint_borders(doc, h.container, ref, target, box);
    layout_item(doc, ref).border_flags = before;
  }
  // A cell's box holds half of each collapsed border: the border it draws is
  // centred on the box's edge, so half of it lies outside the box. A row
  // group's box runs along the grid lines, and so do the sides it draws.
  const auto centred = [&](RenderItemRef part, RenderRect b) {
    const RenderItem& it = layout_item(doc, part);
    const std::array<BorderSide, 4> sides = style_border_sides(style_of(doc, it));
    std::array<float, 4> half{};
    for (std::size_t i = 0; i < 4; ++i) {
      // A side whose bit is set is not drawn by this part and so does not widen the box. Negative
      // widths count as zero.
      if (!(it.border_flags & (1u << i))) half[i] = std::max(0.0f, css_length_plain_px(sides[i].width)) / 2;
    }
    // For a box at 100 with a width of 50, a left border of 4 and a right one of 2, both drawn,
    // this gives a box at 98 with a width of 53, so each border straddles its original edge.
    b = {b.x - half[0], b.y - half[1], b.width + half[0] + half[2], b.height + half[1] + half[3]};
    if (meets_touching(b, clip)) paint_collapsed_borders(doc, h.container, part, target, b);
  };
  // Columns come first, then row groups, rows and cells, so where borders meet the cells' are on
  // top. A part with all four low bits set in border_flags draws no side and is passed over.
  for (const TableColumnBox& box : column_boxes) {
    const RenderItem& c = layout_item(doc, box.item);
    const auto [px, py] = column_origin(box);
    if ((c.border_flags & 0xF) != 0xF && displayed(doc, c)) centred(box.item, {px + c.x, py + c.y, c.width, c.height});
  }
  for (const RenderItemRef group : collapsed_groups) {
    const RenderItem& g = layout_item(doc, group);
    if ((g.border_flags & 0xF) != 0xF) centred(group, {ox + g.x, oy + g.y, g.width, g.height});
  }
  for (const auto& [row, origin] : collapsed_rows) {
    const RenderItem& it = layout_item(doc, row);
    if ((it.border_flags & 0xF) != 0xF) centred(row, {origin[0] + it.x, origin[1] + it.y, it.width, it.height});
  }
  for (const auto& [cell, origin] : collapsed_cells) {
    centred(cell, render_item_border_box(layout_item(doc, cell), origin[0], origin[1]));
  }
}

// A positioned box with z-index auto makes no stacking context: the boxes of
// negative z-index inside it belong to the enclosing one, painted under
// this box's background.
bool auto_z_unit(const ComputedStyle& s) {
  return positioned(s) && s.z_index.is_keyword && !creates_stacking_context(s);
}

}  // namespace

bool layers_as_positioned(const Document& doc, const RenderItem& it, const ComputedStyle& s) {
  // A context without a position, such as one made by an opacity, takes its turn among the
  // positioned boxes. Table parts, rows and the direct children of tables, parts and rows are left
  // out below, because the table walk paints such contexts in its blocks pass; counting them here
  // as well would give them two places in the order.
  if (positioned(s) || !creates_stacking_context(s)) return false;
  if (it.kind == RenderItemKind::kTablePart || it.kind == RenderItemKind::kTableRow) return false;
  const RenderItem* parent = it.parent ? doc.render_items.get(*it.parent) : nullptr;
  return !parent || (parent->kind != RenderItemKind::kTable && parent->kind != RenderItemKind::kTablePart &&
                     parent->kind != RenderItemKind::kTableRow);
}

const Document::ZIndexMemo& tree_z_index_facts(const Document& doc) {
  Document::ZIndexMemo& memo = doc.z_index_facts;
  // The facts are recomputed when either counter has moved. Code that changes the live items or
  // their styles must therefore move one of them, or the collectors go on trusting old answers.
  const std::uint64_t shape = doc.render_items.tree_changes, styles = doc.style_writes.value;
  if (memo.valid && memo.tree_changes == shape && memo.style_writes == styles) return memo;
  bool negative = false, items = false, flow_contexts = false;
  const std::vector<RenderItem>& slots = doc.render_items.slots;
  // Looks at every live item of the document, not at one context, and stops once all three facts
  // are true. A false fact lets the callers skip a walk altogether; a true one only says that a
  // walk may find something.
  for (std::uint32_t i = 0; i < slots.size() && !(negative && items && flow_contexts); ++i) {
    if (!slots[i].live) continue;
    const RenderItemRef ref{i, slots[i].generation};
    const ComputedStyle& s = style_of(doc, slots[i]);
    // Wider than layers_as_positioned, since it also counts table parts that make a context. That
    // costs at most a walk that finds nothing.
    flow_contexts = flow_contexts || (!positioned(s) && creates_stacking_context(s));
    const bool item = stacks_as_item(doc, slots[i]);
    if (!item && !positioned(s)) continue;
    items = items || item;
    negative = negative || render_item_z_index(doc, ref) < 0;
  }
  memo = {1, static_cast<std::uint8_t>(negative), static_cast<std::uint8_t>(items), static_cast<std::uint8_t>(flow_contexts),
          shape, styles};
  return memo;
}

namespace {

// Whether a box below `ref` layers as a positioned one in the order of the
// context `ref` paints (no positioned box or stacking context between).
bool holds_layered_box(const Document& doc, RenderItemRef ref) {
  if (!tree_z_index_facts(doc).flow_contexts) return false;
  for (RenderItemRef c : layout_item(doc, ref).children) {
    const RenderItem& it = layout_item(doc, c);
    const ComputedStyle& s = style_of(doc, it);
    if (layers_as_positioned(doc, it, s)) return true;
    // Positioned boxes and other stacking contexts order their own content, so the search does not
    // go into them.
    if (!positioned(s) && !creates_stacking_context(s) && holds_layered_box(doc, c)) return true;
  }
  return false;
}

// Whether the child takes a place in its stacking context's order by its
// z-index: a positioned box, a flex or grid item with a z-index, or a box
// that layers as a positioned one.
bool z_placed(const Document& doc, RenderItemRef ref) {
  // The same test as the one for ordered boxes in paint_child_in_pass, and the two must stay
  // alike. If only this one accepted a box, a pass would run for a z-index that nothing paints at;
  // if only the other did, the box would wait for a pass that may not come.
  const RenderItem& it = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, it);
  return positioned(s) || stacks_as_item(doc, it) || layers_as_positioned(doc, it, s);
}

bool tree_has_negative_z(const Document& doc) { return tree_z_index_facts(doc).negative != 0; }

// The negative z-indexes of the boxes that belong to the stacking context
// around `ref` through boxes of z-index auto.
void collect_negative_z_indexes(const Document& doc, RenderItemRef ref, std::set<std::int32_t>& out) {
  if (!tree_has_negative_z(doc)) return;
  for (RenderItemRef c : layout_item(doc, ref).children) {
    const ComputedStyle& s = style_of(doc, layout_item(doc, c));
    // A box ordered by z-index adds its own value if negative, and is entered only when its
    // z-index is auto. So a box at -2 inside a relative box of auto z-index is found, while one
    // inside a box at 3 is not, being ordered within that box.
    if (z_placed(doc, c)) {
      if (render_item_z_index(doc, c) < 0) out.insert(render_item_z_index(doc, c));
      if (auto_z_unit(s)) collect_negative_z_indexes(doc, c, out);
    } else if (!creates_stacking_context(s)) {
      collect_negative_z_indexes(doc, c, out);
    }
  }
}

// The z-indexes of the flex and grid items below `ref` that no positioned
// box or stacking context between holds.
void collect_item_z_indexes(const Document& doc, RenderItemRef ref, std::vector<std::int32_t>& out) {
  for (RenderItemRef c : layout_item(doc, ref).children) {
    const RenderItem& child = layout_item(doc, c);
    const ComputedStyle& s = style_of(doc, child);
    if (stacks_as_item(doc, child)) {
      // Values are pushed in tree order and may repeat; stacking_z_indexes sorts them and drops
      // the duplicates.
      out.push_back(render_item_z_index(doc, c));
    } else if (!positioned(s) && !creates_stacking_context(s)) {
      collect_item_z_indexes(doc, c, out);
    }
  }
}

void paint_positioned_unit(Document& doc, DocumentContainerHandle& h, RenderItemRef child, void* target,
                           const std::optional<RenderRect>& clip, bool sc, float x, float y) {
  // A stacking context paints as a layer. Without one the box is drawn directly and its content
  // follows through a pseudo context, which also paints the positioned boxes inside, except the
  // negative ones under a box of auto z-index.
  if (sc) {
    paint_stacking_context(doc, h, target, clip, child, x, y);
  } else {
    draw_own(doc, h, target, clip, child, x, y);
    paint_pseudo_stacking_context(doc, h, child, target, clip, true, x, y);
  }
}

void paint_child_in_pass(Document& doc, DocumentContainerHandle& h, RenderItemRef child, void* target,
                         const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x, float y) {
  // Called for each pass and z-index; the box itself is drawn in only one of them. The cases are
  // tried from the strongest claim down: ordered by z-index, stacking context, float, atomic
  // inline, and last the ordinary box in the flow.
  const ComputedStyle& s = style_of(doc, layout_item(doc, child));
  const bool item = stacks_as_item(doc, layout_item(doc, child));
  const bool p = positioned(s) || item || layers_as_positioned(doc, layout_item(doc, child), s);
  const bool f = floating(s), il = inline_level(s), a = atomic_inline(s);
  const bool sc = creates_stacking_context(s) || item;
  if (p) {
    if (pass == PaintPass::kPositioned && z < 0 && auto_z_unit(s) && s.position != Position::kFixed) {
      // The negative layer reaches through a box of z-index auto.
      paint_children_pass(doc, h, child, target, clip, pass, z, x, y);
    }
    // Everything but the positioned pass for this box's own z-index ends here, so the box and its
    // content are painted at one place in the order.
    if (pass != PaintPass::kPositioned || render_item_z_index(doc, child) != z) return;
    if (s.position == Position::kFixed) {
      // A fixed box is painted from the origin 0, 0 and not from its parent's. With no stacking
      // context above it, the clips pushed on the way down are suspended around it and must be
      // resumed before returning.
      const bool escape = !has_stacking_context_ancestor(doc, child);
      if (escape) h.container.suspend_clips(target);
      paint_positioned_unit(doc, h, child, target, clip, sc, 0, 0);
      if (escape) h.container.resume_clips(target);
      return;
    }
    // An absolute box of the initial containing block is not clipped by
    // the overflow of the boxes between: none of them contains it.
    const bool escape = s.position == Position::kAbsolute && escapes_overflow_clips(doc, child);
    if (escape) h.container.suspend_clips(target);
    paint_positioned_unit(doc, h, child, target, clip, sc, x, y);
    if (escape) h.container.resume_clips(target);
    return;
  }
  if (sc) {
    // Positioned boxes, items and contexts that layer as positioned have left by now, so only
    // contexts among table parts, rows and their direct children get here. They paint as one layer
    // in the pass their box would have had.
    const PaintPass own = f ? PaintPass::kFloats : il ? PaintPass::kInline : PaintPass::kBlocks;
    if (pass == own) paint_stacking_context(doc, h, target, clip, child, x, y);
    return;
  }
  if (f) {
    // A float paints whole in its pass, with its blocks, floats and text inside it. The positioned
    // boxes it holds are left out there, because the pseudo context gets no z-indexes, and are
    // reached by walking the float again in the positioned passes.
    if (pass == PaintPass::kFloats) {
      draw_own(doc, h, target, clip, child, x, y);
      paint_pseudo_stacking_context(doc, h, child, target, clip, false, x, y);
    } else if (pass == PaintPass::kPositioned) {
      paint_children_pass(doc, h, child, target, clip, pass, z, x, y);
    }
    return;
  }
  if (a) {
    // The same split as for floats, but in the inline pass, so an inline block is painted in
    // sequence with the text around it.
    if (pass == PaintPass::kInline) {
      draw_own(doc, h, target, clip, child, x, y);
      paint_pseudo_stacking_context(doc, h, child, target, clip, false, x, y);
    } else if (pass == PaintPass::kPositioned) {
      paint_children_pass(doc, h, child, target, clip, pass, z, x, y);
    }
    return;
  }
  // The box is drawn in one pass while its children are walked in all of them. This is how the
  // text of one block comes to lie over the background of a block that follows it.
  const PaintPass own = il ? PaintPass::kInline : PaintPass::kBlocks;
  if (pass == own) draw_own(doc, h, target, clip, child, x, y);
  paint_children_pass(doc, h, child, target, clip, pass, z, x, y);
}

void paint_passes(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                  const std::optional<RenderRect>& clip, const std::vector<std::int32_t>& zs, float x, float y) {
  // The list must be sorted and free of duplicates, since each entry is a full walk. For -2, -1, 0
  // and 3 the order is -2, -1, blocks, floats, inline, 0, 3. With an empty list only the three
  // middle passes run.
  for (std::int32_t z : zs) {
    if (z < 0) paint_children_pass(doc, h, ref, target, clip, PaintPass::kPositioned, z, x, y);
  }
  for (PaintPass pass : {PaintPass::kBlocks, PaintPass::kFloats, PaintPass::kInline}) {
    paint_children_pass(doc, h, ref, target, clip, pass, 0, x, y);
  }
  for (std::int32_t z : zs) {
    if (z >= 0) paint_children_pass(doc, h, ref, target, clip, PaintPass::kPositioned, z, x, y);
  }
}

// The clip of a transformed layer, mapped into its space; none when it
// cannot be mapped reliably.
std::optional<RenderRect> clip_in_layer(const RenderRect& c, const std::array<float, 6>& m) {
  const double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
  // A determinant this close to zero would blow up the division below. Returning no clip means
  // that nothing in the layer is culled, which costs time but loses no box.
  if (!std::isfinite(det) || std::fabs(det) <= 1e-8) return std::nullopt;
  // One unit is added on each side as slack before mapping.
  const double l = c.x - 1.0, t = c.y - 1.0, r = c.x + c.width + 1.0, b = c.y + c.height + 1.0;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  // All four corners are mapped by the inverse matrix and their bounds taken, since a rotation or
  // skew can make any of them the outermost. With a scale of 2 and a clip from 0 to 100, the
  // padded edges -1 and 101 map to -0.5 and 50.5.
  for (double px : {l, r}) {
    for (double py : {t, b}) {
      const double dx = px - m[4], dy = py - m[5];
      const double ix = (m[3] * dx - m[2] * dy) / det, iy = (m[0] * dy - m[1] * dx) / det;
      if (!std::isfinite(ix) || !std::isfinite(iy) || std::fabs(ix) >= 1e6 || std::fabs(iy) >= 1e6) {
        return std::nullopt;
      }
      min_x = std::min(min_x, ix), max_x = std::max(max_x, ix);
      min_y = std::min(min_y, iy), max_y = std::max(max_y, iy);
    }
  }
  // Rounded outwards so the mapped clip does not shrink: -0.5 and 50.5 become -1 and 51, a width
  // of 52.
  const float x0 = static_cast<float>(std::floor(min_x)), y0 = static_cast<float>(std::floor(min_y));
  return RenderRect{x0, y0, static_cast<float>(std::ceil(max_x)) - x0, static_cast<float>(std::ceil(max_y)) - y0};
}

RenderRect union_with_extent(const RenderRect& b, const VisualExtent& e, float x, float y) {
  // The extent is relative to x and y. The caller must first rule out an empty or unbounded one,
  // whose edges are not to be used.
  const float l = std::min(b.x, e.left + x), t = std::min(b.y, e.top + y);
  const float r = std::max(b.x + b.width, e.right + x), bt = std::max(b.y + b.height, e.bottom + y);
  return {l, t, r - l, bt - t};
}

}  // namespace

void collect_z_indexes(const Document& doc, RenderItemRef ref, std::set<std::int32_t>& out) {
  for (RenderItemRef c : layout_item(doc, ref).children) {
    const ComputedStyle& s = style_of(doc, layout_item(doc, c));
    if (z_placed(doc, c)) {
      out.insert(render_item_z_index(doc, c));
      // Under a positioned box of auto z-index only the negative values matter here, because the
      // others are painted along with that box by paint_positioned_unit.
      if (auto_z_unit(s)) collect_negative_z_indexes(doc, c, out);
    } else if (!creates_stacking_context(s)) {
      collect_z_indexes(doc, c, out);
    }
  }
}

bool paints_alone_in_order(const Document& doc, RenderItemRef ref) {
  const ComputedStyle& s = style_of(doc, layout_item(doc, ref));
  // These boxes keep all their content within their own place in the order, so there is no need to
  // look inside.
  if (creates_stacking_context(s) || (positioned(s) && !s.z_index.is_keyword) ||
      stacks_as_item(doc, layout_item(doc, ref))) {
    return true;
  }
  // A positioned box of auto z-index may hold boxes of z-index 0, as they paint with it. A box
  // that is not positioned may hold no box ordered by z-index at all, since that one is painted in
  // a later or earlier pass than the box around it.
  const bool unit = positioned(s);
  std::vector<RenderItemRef> stack{ref};
  while (!stack.empty()) {
    const RenderItemRef at = stack.back();
    stack.pop_back();
    for (const RenderItemRef c : layout_item(doc, at).children) {
      if (!doc.render_items.get(c)) continue;
      const ComputedStyle& cs = style_of(doc, layout_item(doc, c));
      if (z_placed(doc, c)) {
        if (!unit || render_item_z_index(doc, c) != 0) return false;
        if (auto_z_unit(cs)) stack.push_back(c);
      } else if (!creates_stacking_context(cs)) {
        // Ordinary boxes are searched through, but a stacking context is not, because what it
        // holds cannot leave it.
        stack.push_back(c);
      }
    }
  }
  return true;
}

bool has_stacking_context_ancestor(const Document& doc, RenderItemRef ref) {
  const RenderItem* it = doc.render_items.get(ref);
  // Starts with the parent, so a context made by the item itself does not count. A parent that is
  // no longer found ends the search with false.
  while (it && it->parent) {
    it = doc.render_items.get(*it->parent);
    if (!it) return false;
    if (creates_stacking_context(style_of(doc, *it))) return true;
  }
  return false;
}

bool escapes_overflow_clips(const Document& doc, RenderItemRef ref) {
  bool clipped = false;
  const RenderItem* it = doc.render_items.get(ref);
  while (it && it->parent) {
    it = doc.render_items.get(*it->parent);
    if (!it) return false;
    const ComputedStyle& s = style_of(doc, *it);
    // One such ancestor settles the answer as false, even when a clipping box was already met
    // below it.
    if (positioned(s) || creates_stacking_context(s) || (s.contain & (0x4 | 0x10))) return false;
    clipped = clipped || clips_overflow(doc, *it);
  }
  // Reached only at the root, with nothing on the way that holds the box. The result is still
  // false when no ancestor clips, as there is then nothing to suspend.
  return clipped;
}

void paint_children_pass(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                         const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x, float y) {
  // Table parts and rows take the default way, so a positioned row group walks its rows as block
  // children and not through the table's grid.
  switch (layout_item(doc, ref).kind) {
    case RenderItemKind::kInlineContext: paint_inline_context_children(doc, h, ref, target, clip, pass, z, x, y); break;
    case RenderItemKind::kTable: paint_table_children(doc, h, ref, target, clip, pass, z, x, y); break;
    default: paint_block_children(doc, h, ref, target, clip, pass, z, x, y); break;
  }
}

std::vector<std::int32_t> stacking_z_indexes(const Document& doc, RenderItemRef ref, bool stacking_context,
                                             bool with_positioned) {
  std::vector<std::int32_t> zs;
  // A stacking context orders everything that belongs to it, and the set already yields the values
  // sorted and unique.
  if (stacking_context) {
    std::set<std::int32_t> all;
    collect_z_indexes(doc, ref, all);
    zs.assign(all.begin(), all.end());
    return zs;
  }
  // Floats and atomic inlines come here: with no z-indexes, their positioned content is left to
  // the passes of the context around them.
  if (!with_positioned) return zs;
  const RenderItem& it = layout_item(doc, ref);
  const bool auto_z = auto_z_unit(style_of(doc, it));
  std::set<std::int32_t> negative;
  for (RenderItemRef p : it.positioned) {
    if (!doc.render_items.get(p)) continue;
    const std::int32_t pz = render_item_z_index(doc, p);
    // Under a box of z-index auto the negative layers are the enclosing
    // stacking context's.
    if (!(auto_z && pz < 0)) zs.push_back(pz);
    // A positioned box of auto z-index inside hands its negative layers up, so they have to be
    // listed here for a pass to reach them.
    if (!auto_z && auto_z_unit(style_of(doc, layout_item(doc, p)))) collect_negative_z_indexes(doc, p, negative);
  }
  zs.insert(zs.end(), negative.begin(), negative.end());
  // The layer of z-index 0 holds the boxes that layer as positioned ones.
  if (holds_layered_box(doc, ref)) zs.push_back(0);
  std::vector<std::int32_t> items;
  if (tree_z_index_facts(doc).items) collect_item_z_indexes(doc, ref, items);
  for (const std::int32_t z : items) {
    if (!(auto_z && z < 0)) zs.push_back(z);
  }
  std::sort(zs.begin(), zs.end());
  // A value listed twice would run its pass twice and paint the same boxes over themselves, which
  // shows as soon as they are translucent.
  zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
  return zs;
}

void paint_stacking_context_content(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                                    const std::optional<RenderRect>& clip, float x, float y) {
  if (!displayed(doc, layout_item(doc, ref))) return;
  paint_passes(doc, h, ref, target, clip, stacking_z_indexes(doc, ref, true, false), x, y);
}

void paint_pseudo_stacking_context(Document& doc, DocumentContainerHandle& h, RenderItemRef ref, void* target,
                                   const std::optional<RenderRect>& clip, bool with_positioned, float x, float y) {
  if (!displayed(doc, layout_item(doc, ref))) return;
  paint_passes(doc, h, ref, target, clip, stacking_z_indexes(doc, ref, false, with_positioned), x, y);
}

void paint_stacking_context(Document& doc, DocumentContainerHandle& h, void* target,
                            const std::optional<RenderRect>& clip, RenderItemRef ref, float x, float y) {
  // Added before anything is measured, so the layer's bounds, the clip path, the box and its
  // content all move together.
  const std::array<float, 2> sticky = render_item_sticky_offset(doc, ref);
  x += sticky[0];
  y += sticky[1];
  const RenderItem& it = layout_item(doc, ref);
  const ElementId element = it.element;
  const ComputedStyle& s = style_of(doc, it);
  const RenderRect b = render_item_border_box(it, x, y);
  PaintLayer layer;
  layer.tracked = true;
  layer.element = element;
  layer.opacity = s.opacity;
  layer.bounds = b;
  layer.backface_hidden = s.backface_visibility != 0;
  render_item_grow_layer_bounds(doc, ref, layer.bounds, x, y);
  // A translucent layer is blended as a group, so its bounds are widened to take in content that
  // overflows the box. An empty or unbounded extent has no edges to add.
  if (s.opacity < 1) {
    const VisualExtent e = render_item_visual_extent(doc, ref, doc.paint_stamp, false);
    if (!e.empty && !e.unbounded) layer.bounds = union_with_extent(layer.bounds, e, x, y);
  }
  const ComputedStyle& st = style_of(doc, layout_item(doc, ref));
  if (!st.transform.empty()) {
    // The transform works about the box as it is drawn, on the pixel grid,
    // so that a scale keeps the snapped edges on it.
    const RenderRect drawn{snap_edge(b.x, doc.pixel_ratio), snap_edge(b.y, doc.pixel_ratio), b.width, b.height};
    layer.transform = element_transform_matrix(st, drawn);
    // A transform that cannot be inverted (scale(0), a matrix of
    // dependent columns) flattens the box to nothing: it is not drawn.
    if (layer.transform[0] * layer.transform[3] - layer.transform[1] * layer.transform[2] == 0) return;
  }
  const std::vector<FilterFunction> filters = filter_list_copy(st.filter);
  const std::vector<FilterFunction> backdrop = filter_list_copy(st.backdrop_filter);
  // For the composited element the filter and backdrop are not drawn here, but its opacity,
  // transform and content still are.
  const bool composited = doc.composited_element && *doc.composited_element == element;
  const bool filter_group = !filters.empty() && !composited;
  const bool backdrop_drawn = !backdrop.empty() && !composited;
  if (filter_group) {
    // The bounds grow on every side by the filters' reach: an outset of 6 turns a width of 100
    // into 112.
    const float u = filter_outset(filters);
    layer.bounds = {layer.bounds.x - u, layer.bounds.y - u, layer.bounds.width + 2 * u, layer.bounds.height + 2 * u};
  }
  std::optional<RenderRect> layer_clip = clip;
  const std::array<float, 6> identity{1, 0, 0, 1, 0, 0};
  // The incoming clip is in the space outside the transform, while the content is placed inside
  // it. Comparing the two directly could drop boxes that are visible, so the clip is mapped when
  // the conditions allow and otherwise given up.
  if (layer.transform != identity) {
    layer_clip.reset();
    if (filters.empty() && clip && h.clip_follows_transforms && doc.cull_to_clip && backdrop.empty()) {
      layer_clip = clip_in_layer(*clip, layer.transform);
    }
  }
  // From here on there is no early return: the clip path goes inside the layer, and both are
  // popped in reverse order at the end.
  h.container.push_layer(target, layer);
  const bool clip_path = st.clip_path_kind != ClipPathKind::kNone;
  if (clip_path) h.container.push_clip_path(target, clip_path_shape(st, b));
  note_painted(doc, ref);
  // Drawn before the box itself, since it works on what is already painted behind; the radii are
  // clamped to the border box so that the filtered area follows its corners.
  if (backdrop_drawn) {
    PaintRadii r = border_radii_for_box(st.border_radius, b.width, b.height);
    clamp_border_radii(r, b.width, b.height);
    PaintFilter f;
    f.tracked = true;
    f.element = element;
    f.filters = backdrop;
    f.bounds = b;
    f.radii = r;
    h.container.draw_backdrop_filter(target, f);
  }
  if (!filter_group) {
    draw_replaced_content(doc, h, element, target, layer_clip, ref, x, y);
    paint_stacking_context_content(doc, h, ref, target, layer_clip, x, y);
  } else {
    RenderRect group = b;
    const VisualExtent e = render_item_visual_extent(doc, ref, doc.paint_stamp, false);
    // When the extent is usable the filter's bounds cover all that the box and its content paint,
    // not just the border box.
    if (!e.empty && !e.unbounded) group = {e.left + x, e.top + y, e.right - e.left, e.bottom - e.top};
    PaintFilter f;
    f.tracked = true;
    f.element = element;
    f.filters = filters;
    f.bounds = group;
    // The content is painted into the target the container passes in, not into the outer one. No
    // clip is given, as a blur or shadow can bring into view pixels that come from outside it. The
    // document and the handle are captured by reference, so they must outlive any call of this
    // callback.
    const PaintCallback paint = [&doc, &h, element, ref, x, y](void* t) {
      draw_replaced_content(doc, h, element, t, std::nullopt, ref, x, y);
      paint_stacking_context_content(doc, h, ref, t, std::nullopt, x, y);
    };
    h.container.paint_with_filter(target, f, paint);
  }
  // pop_clip serves for clip paths as well as for overflow clips, so it must run exactly when a
  // path was pushed.
  if (clip_path) h.container.pop_clip(target);
  h.container.pop_layer(target);
}

}  // namespace folia
