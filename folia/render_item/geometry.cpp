/*
 * Answers questions about laid-out render items: stacking index, baselines, absolute position and
 * the bounds of split text. The baseline queries go through baseline_of, which recurses into
 * in-flow children, flex items or table cells. A child's y is its content box top inside its
 * parent's content box, so each level turns a child's result into its own margin-box distance with
 * top_decorations. Layout has to have filled in sizes, lines and box records first. The rest
 * shifts items vertically, switches hover state along a chain of ancestors and grows a union of
 * rectangles.
 */
#include "folia/render_item/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "folia/layout/layout.h"
#include "folia/render_item/paint_geometry.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}

bool fixed(const Document& doc, const RenderItem& item) {
  return style_of(doc, item.element).position == Position::kFixed;
}

}  // namespace

std::int32_t render_item_z_index(const Document& doc, RenderItemRef ref) {
  const RenderItem& it = layout_item(doc, ref);
  const CssLength& z = style_of(doc, it.element).z_index;
  // A keyword and an explicit 0 give the same index, so callers cannot tell them apart here.
  if (z.is_keyword) return 0;
  // z-index applies to positioned boxes and to flex and grid items only.
  if (style_of(doc, it.element).position == Position::kStatic && !stacks_as_item(doc, it)) return 0;
  double v = z.value;
  if (z.unit == unit::kCalc) {
    // A calc without an expression, or one that comes out infinite or NaN, counts as 0. A plain
    // infinite value is not caught here and ends at the limits below.
    v = z.calc ? css_length_to_px(*z.calc, nullptr, 0) : 0;
    if (!std::isfinite(v)) v = 0;
  }
  // NaN fails both limit comparisons below and would reach the integer cast, where its conversion
  // is undefined.
  if (std::isnan(v)) return 0;
  // Fractions are cut towards zero: 2.7 gives 2 and -2.7 gives -2.
  v = std::trunc(v);
  // The limits are applied before the cast because converting an out-of-range double is undefined:
  // 3e9 gives 2147483647.
  if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

namespace {

float top_decorations(const RenderItem& it) { return it.margin_top + it.padding_top + it.border_top; }

// Distance from the margin box top to the bottom border edge. The bottom margin is left out, and
// callers that want the margin edge add it. With height 20, top margin 5, paddings 2 and 2 and
// borders 1 and 1 it is 31.
float box_baseline(const RenderItem& it) {
  return it.height + it.margin_top + it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
}

// `lineless` is set where a block or inline context falls back to its box
// because it holds no line box.
float baseline_of(const Document& doc, RenderItemRef ref, bool first, bool* lineless = nullptr);

// Whether the item is displayed in the normal flow (not floated or taken out of it).
bool in_flow(const Document& doc, RenderItemRef ref) {
  // Relative and sticky boxes still count as in flow, since they keep their place there.
  const ComputedStyle& s = style_of(doc, layout_item(doc, ref).element);
  return s.display != Display::kNone && s.float_ == Float::kNone && s.position != Position::kAbsolute &&
         s.position != Position::kFixed;
}

// The baseline of a marker line, from the top of the line.
float marker_line_baseline(const Document& doc, const RenderItem& item, float h) {
  const FontMetrics& m = style_of(doc, item.element).font.metrics;
  // The font's box is centred in the line, then its descent is taken off the bottom. A line of 20
  // with font height 16 and descent 4 gives 2 + 16 - 4 = 14.
  return (h - m.height) / 2 + m.height - m.descent;
}

// Whether a line box lies in the item's in-flow content.
bool holds_line_box(const Document& doc, const RenderItem& item) {
  // An inline context is judged by its own lines alone; its children are not searched. Other kinds
  // recurse and stop at the first hit.
  if (item.kind == RenderItemKind::kInlineContext) return item.inline_context && !item.inline_context->lines.empty();
  for (RenderItemRef c : item.children)
    if (in_flow(doc, c) && holds_line_box(doc, layout_item(doc, c))) return true;
  return false;
}

// Whether the item is a form control, which has a baseline without lines.
bool form_control(const Document& doc, const RenderItem& item) {
  const ElementKind k = document_element(doc, item.element).kind;
  return k == ElementKind::kInput || k == ElementKind::kSelect || k == ElementKind::kButton ||
         k == ElementKind::kTextArea || k == ElementKind::kMeter;
}

// The first or last baseline of a block's in-flow children, from its margin
// box top; none when no child has one: a block or table child holding no
// line box (empty, or only floats and positioned boxes) is passed over.
std::optional<float> block_children_baseline(const Document& doc, RenderItemRef ref, bool first) {
  const RenderItem& item = layout_item(doc, ref);
  const std::size_t n = item.children.size();
  for (std::size_t k = 0; k < n; ++k) {
    // The last baseline walks the children backwards: with three of them, k = 0 reads index 2. The
    // first child that yields a baseline ends the search in either direction.
    const RenderItemRef c = item.children[first ? k : n - 1 - k];
    if (!in_flow(doc, c)) continue;
    const RenderItem& child = layout_item(doc, c);
    std::optional<float> b;
    const ComputedStyle& cs = style_of(doc, child.element);
    // Overflow `clip` is excluded, so such a child still gives the baseline of its content.
    const bool clips = cs.overflow_x != Overflow::kVisible && cs.overflow_x != Overflow::kClip;
    if (!first && clips && (child.kind == RenderItemKind::kBlockContext || child.kind == RenderItemKind::kInlineContext) &&
        !form_control(doc, child)) {
      // A last child that clips its content (a scroll container) gives the
      // last baseline at its bottom margin edge, not from the lines it hides.
      b = box_baseline(child) + child.margin_bottom;
    } else if (child.kind == RenderItemKind::kBlockContext) {
      // The recursion skips baseline_of, whose box fallback would look like a real baseline. An
      // empty result moves on to the next sibling instead.
      b = block_children_baseline(doc, c, first);
      if (!b) continue;
    } else if ((child.kind == RenderItemKind::kTable ||
                (child.kind == RenderItemKind::kInlineContext && !form_control(doc, child))) &&
               !holds_line_box(doc, child)) {
      continue;
    } else {
      b = baseline_of(doc, c, first);
    }
    // Moves the baseline from the child's margin box to this item's. With b = 12, own decorations
    // 10, child.y = 8 and child decorations 3 the result is 12 + 10 + 5 = 27.
    return *b + top_decorations(item) + (child.y - top_decorations(child));
  }
  return std::nullopt;
}

float baseline_of(const Document& doc, RenderItemRef ref, bool first, bool* lineless) {
  const RenderItem& item = layout_item(doc, ref);
  switch (item.kind) {
    case RenderItemKind::kBlockContext:
      // An inside marker's line counts for the first baseline only. A height of 0 means there is
      // no such line and the children decide.
      if (const float h = first ? render_item_marker_line_height(doc, ref) : 0; h > 0) {
        return top_decorations(item) + marker_line_baseline(doc, item, h);
      }
      if (std::optional<float> b = block_children_baseline(doc, ref, first)) return *b;
      if (lineless) *lineless = true;
      return box_baseline(item);
    case RenderItemKind::kInlineContext:
      if (item.inline_context && !item.inline_context->lines.empty()) {
        const LineBox& line = first ? item.inline_context->lines.front() : item.inline_context->lines.back();
        // The line's top counts from the content box, hence the added decorations: top 0, height
        // 20, descent 5 and decorations 4 give 19.
        return line.top + line.height - line.descent + top_decorations(item);
      }
      if (lineless) *lineless = true;
      // Without lines the box's bottom border edge stands in, raised by 2 for checkboxes and radio
      // buttons.
      return box_baseline(item) - input_check_baseline_lift(doc, ref);
    case RenderItemKind::kInline:
    case RenderItemKind::kText: {
      const FontMetrics& m = style_of(doc, item.element).font.metrics;
      return m.height - m.descent;
    }
    case RenderItemKind::kFlex:
      if (item.box_records.read().flex_lines && !item.box_records.read().flex_lines->empty()) {
        // The first line's baseline group, else its first item's baseline.
        const FlexLine& line = item.box_records.read().flex_lines->front();
        // A request for the last baseline falls back to the first group when the line has no last
        // one.
        const bool use_first = first || line.last_baseline_side == 0;
        // Side 0 means the line has no such baseline group. Side 1 measures from the line's cross
        // start, any other value back from its cross end.
        const std::uint8_t side = use_first ? line.first_baseline_side : line.last_baseline_side;
        const float b = use_first ? line.first_baseline : line.last_baseline;
        if (side != 0) {
          // With cross_position 10, cross_size 40 and b = 15, side 1 gives 25 and the other side
          // 35, before the decorations are added.
          return top_decorations(item) + line.cross_position + (side == 1 ? b : line.cross_size - b);
        }
        // The line stores item references that may no longer resolve, so the first one is looked
        // up before use. If it is gone, the margin box bottom below is the answer.
        if (!line.items.empty() && doc.render_items.get(line.items.front().item)) {
          const RenderItemRef c = line.items.front().item;
          const RenderItem& child = layout_item(doc, c);
          return baseline_of(doc, c, first) + top_decorations(item) + (child.y - top_decorations(child));
        }
      }
      // Without flex lines: the bottom of the margin box.
      return box_baseline(item) + item.margin_bottom;
    // The stored grid baseline serves both the first and the last request; without one the bottom
    // border edge is used.
    case RenderItemKind::kGrid: return item.box_records.read().grid_baseline.value_or(box_baseline(item));
    case RenderItemKind::kTable:
      // The first row's: the first of its cells that holds a line, else the
      // lowest bottom content edge of its cells.
      if (const auto& tg = item.box_records.read().table_grid; tg && tg->grid && !tg->grid->rows.empty()) {
        std::optional<float> lowest;
        for (const TableCell& cell : tg->grid->rows.front()) {
          if (!cell.is_cell || !doc.render_items.get(cell.item)) continue;
          // The cell's margin-box top in the table's content box, through
          // its row and row group.
          const RenderItem& c = layout_item(doc, cell.item);
          float y = c.y - top_decorations(c);
          // Each ancestor's y is relative to the next one up, so they are summed until the table
          // itself is reached. A cell with y 6 and decorations 4 starts at 2; a row at 10 in a
          // group at 20 makes it 32.
          for (std::optional<RenderItemRef> up = c.parent; up && *up != ref && doc.render_items.get(*up);
               up = layout_item(doc, *up).parent) {
            y += layout_item(doc, *up).y;
          }
          // Set by baseline_of when the cell holds no line. Such a cell only competes for the
          // lowest content edge, and the loop goes on to look for a cell with a line.
          bool none = false;
          const float b = baseline_of(doc, cell.item, true, &none);
          if (!none) return top_decorations(item) + y + b;
          const float content_bottom = y + top_decorations(c) + c.height;
          // Content bottoms at 30 and 45 leave 45.
          lowest = lowest ? std::max(*lowest, content_bottom) : content_bottom;
        }
        if (lowest) return top_decorations(item) + *lowest;
      }
      return box_baseline(item);
    default: return box_baseline(item);
  }
}

}  // namespace

float render_item_first_baseline(const Document& doc, RenderItemRef item) { return baseline_of(doc, item, true); }

// Height of the line that an inside list marker takes up by itself, or 0 when there is none. It
// reads styles and children only, so baseline_of can call it without recursing back.
float render_item_marker_line_height(const Document& doc, RenderItemRef ref) {
  const RenderItem& item = layout_item(doc, ref);
  if (item.kind != RenderItemKind::kBlockContext) return 0;
  const ComputedStyle& s = style_of(doc, item.element);
  if (s.display != Display::kListItem || s.list_style_position != ListStylePosition::kInside ||
      (s.list_style_type == ListStyleType::kNone && s.list_style_image.empty())) {
    return 0;
  }
  // Inline content first (an anonymous block of it) holds the marker on its
  // own first line.
  for (RenderItemRef c : item.children) {
    // The first in-flow child settles the answer; floats and positioned boxes before it do not
    // count.
    if (!in_flow(doc, c)) continue;
    if (document_element(doc, layout_item(doc, c).element).is_anonymous) return 0;
    return std::max(0.0f, s.line_height_px);
  }
  // With no in-flow child at all, no separate marker line is reported.
  return 0;
}
float render_item_last_baseline(const Document& doc, RenderItemRef item) { return baseline_of(doc, item, false); }
// Unlike render_item_first_baseline, this reports a missing line as an empty result. The flag is
// set just for block and inline contexts, so flex, grid and table items give a value even when it
// comes from their box.
std::optional<float> render_item_first_line_baseline(const Document& doc, RenderItemRef item) {
  bool lineless = false;
  const float b = baseline_of(doc, item, true, &lineless);
  if (lineless) return std::nullopt;
  return b;
}

float render_item_inline_block_baseline(const Document& doc, RenderItemRef ref) {
  const RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item.element);
  // Form controls keep the baselines their own text gives them.
  if (form_control(doc, item)) return render_item_last_baseline(doc, ref);
  // The bottom margin edge serves two cases below: content that is not visibly overflowing, and a
  // box without any line.
  const float margin_edge = box_baseline(item) + item.margin_bottom;
  if (s.overflow_x != Overflow::kVisible || s.overflow_y != Overflow::kVisible) return margin_edge;
  bool lineless = false;
  const float b = baseline_of(doc, ref, false, &lineless);
  return lineless ? margin_edge : b;
}

// Moves an item by dy. A block-level item needs only its own y changed, because its children are
// placed relative to it. Inline and text items carry fragments and pieces with their own
// coordinates, and each of these has to move as well.
void render_item_shift_y(Document& doc, RenderItemRef ref, float dy) {
  RenderItem& item = layout_item(doc, ref);
  if (item.kind != RenderItemKind::kInline && item.kind != RenderItemKind::kText) {
    item.y += dy;
    return;
  }
  if (style_of(doc, item.element).display == Display::kInlineText) item.y += dy;
  for (RenderRect& f : item.fragments) f.y += dy;
  if (item.kind == RenderItemKind::kText && item.text_run) {
    // The loop runs over a copy, so it holds no iterator into the item while the recursion changes
    // render items.
    const std::vector<RenderItemRef> pieces = item.text_run->pieces;
    for (RenderItemRef p : pieces) render_item_shift_y(doc, p, dy);
  }
}

// Sets the item's box to the bounds of its text pieces. Pieces at x 10 with width 30 and at x 50
// with width 20 give x 10 and width 60. An item without pieces is left as it is.
void render_item_fit_pieces(RenderArena& arena, RenderItemRef ref) {
  RenderItem* item = arena.get(ref);
  if (!item || !item->text_run || item->text_run->pieces.empty()) return;
  float left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (RenderItemRef p : item->text_run->pieces) {
    const RenderItem* piece = arena.get(p);
    if (!piece) continue;
    // The first live piece seeds the bounds; starting from the zeros would stretch the box to the
    // origin.
    if (first) {
      left = piece->x, top = piece->y, right = piece->x + piece->width, bottom = piece->y + piece->height;
      first = false;
    }
    right = std::max(right, piece->x + piece->width);
    bottom = std::max(bottom, piece->y + piece->height);
    left = std::min(left, piece->x);
    top = std::min(top, piece->y);
  }
  // When no piece resolves, the old geometry stays.
  if (first) return;
  item->x = left;
  item->y = top;
  item->width = right - left;
  item->height = bottom - top;
}

// A parent reference that no longer resolves is reported as no parent, so upward walks end there
// instead of reading a missing item.
std::optional<RenderItemRef> render_item_parent(const RenderArena& arena, RenderItemRef ref) {
  const RenderItem* item = arena.get(ref);
  if (!item || !item->parent || !arena.get(*item->parent)) return std::nullopt;
  return item->parent;
}

// Adds up the offsets of the item and its ancestors and returns x, y, width and height. The size
// is passed through unchanged.
std::array<float, 4> render_item_position(const Document& doc, const DocumentContainer& container,
                                          RenderItemRef ref) {
  // Sticky boxes are where painting moves them.
  const RenderItem& item = layout_item(doc, ref);
  const std::array<float, 2> sticky = render_item_sticky_offset(doc, ref);
  float x = item.x + sticky[0], y = item.y + sticky[1];
  const auto viewport_origin = [&] {
    const std::array<float, 4> v = container.get_viewport();
    x += v[0];
    y += v[1];
  };
  // A fixed item is placed against the viewport, so none of its ancestors' offsets or scroll
  // values apply.
  if (fixed(doc, item)) {
    viewport_origin();
    return {x, y, item.width, item.height};
  }
  for (std::optional<RenderItemRef> up = render_item_parent(doc.render_items, ref); up;
       up = render_item_parent(doc.render_items, *up)) {
    const RenderItem& a = *doc.render_items.get(*up);
    const std::array<float, 2> moved = render_item_sticky_offset(doc, *up);
    x += a.x + moved[0];
    y += a.y + moved[1];
    // Scroll values are taken from ancestors only; the item's own do not enter its position.
    if (a.scroll) {
      x -= a.scroll->values[6];
      y -= a.scroll->values[7];
    }
    // A fixed ancestor ends the walk in the same way: its own offset is already added, and the
    // viewport origin replaces everything above it.
    if (fixed(doc, a)) {
      viewport_origin();
      break;
    }
  }
  return {x, y, item.width, item.height};
}

// A strict comparison: items of equal index are equivalent, so a sort has to be stable to keep
// their order.
bool render_item_z_order_less(const Document& doc, RenderItemRef a, RenderItemRef b) { return render_item_z_index(doc, a) < render_item_z_index(doc, b); }

float input_check_baseline_lift(const Document& doc, RenderItemRef ref) {
  const Element& e = document_element(doc, layout_item(doc, ref).element);
  if (e.kind != ElementKind::kInput) return 0;
  auto it = e.attributes.find("type");
  if (it == e.attributes.end()) return 0;
  std::string type(cut_at_nul(it->second));
  // Folds ASCII letters by hand, independent of the locale, so "CheckBox" matches too.
  for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return type == "checkbox" || type == "radio" ? 2.0f : 0.0f;
}

// Adds the hover class to the element and its tag ancestors. The result tells whether any of them
// lacked it, so setting the same chain twice returns false the second time.
bool element_hover_chain_set(Document& doc, ElementId element) {
  if (!document_element(doc, element).is_tag()) return false;
  bool changed = false;
  for (std::optional<ElementId> id = element; id; id = document_element(doc, *id).parent) {
    Element& e = document_element(doc, *id);
    // An ancestor that is not a tag is skipped, but the walk goes on above it.
    if (!e.is_tag()) continue;
    // The search keeps the class from being added twice, which matters because clearing erases a
    // single entry.
    if (std::find(e.pseudo_classes.begin(), e.pseudo_classes.end(), names::kHover) == e.pseudo_classes.end()) {
      e.pseudo_classes.push_back(names::kHover);
      changed = true;
    }
  }
  return changed;
}

// Counterpart of element_hover_chain_set that also drops the active class, so an element leaving
// the hover chain does not stay active.
bool element_hover_chain_clear(Document& doc, ElementId element) {
  if (!document_element(doc, element).is_tag()) return false;
  bool changed = false;
  for (std::optional<ElementId> id = element; id; id = document_element(doc, *id).parent) {
    Element& e = document_element(doc, *id);
    if (!e.is_tag()) continue;
    for (StringId name : {names::kHover, names::kActive}) {
      auto at = std::find(e.pseudo_classes.begin(), e.pseudo_classes.end(), name);
      if (at != e.pseudo_classes.end()) {
        e.pseudo_classes.erase(at);
        changed = true;
      }
    }
  }
  return changed;
}

// Grows the union by one rectangle, shifted by the offsets and widened on all sides by the sum of
// both outsets. The result is true on every path, also for a skipped rectangle.
bool rect_union_outset(RectUnion& ctx, float left, float top, float right, float bottom) {
  // A NaN edge stored by the first rectangle would stick, since std::min and std::max keep a NaN
  // first argument.
  if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) return true;
  const float o = ctx.outset_a + ctx.outset_b;
  // With offset 5 and outsets 2 and 1, left 10 becomes 12 and right 30 becomes 38.
  const float l = left + ctx.offset_x - o, t = top + ctx.offset_y - o;
  const float r = right + ctx.offset_x + o, b = bottom + ctx.offset_y + o;
  // The first rectangle replaces the stored edges, so whatever they held before does not join the
  // union.
  if (ctx.empty) {
    ctx.left = l, ctx.top = t, ctx.right = r, ctx.bottom = b;
    ctx.empty = false;
  } else {
    ctx.left = std::min(ctx.left, l);
    ctx.top = std::min(ctx.top, t);
    ctx.right = std::max(ctx.right, r);
    ctx.bottom = std::max(ctx.bottom, b);
  }
  return true;
}

}  // namespace folia
