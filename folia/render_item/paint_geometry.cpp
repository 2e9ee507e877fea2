/*
 * Derives from laid-out boxes the geometry that painting works with. An item's x and y place its
 * content box relative to its parent's content box, so most results first widen to the border box,
 * and the recursive walks move the origin by each item's position on the way down. Scroll offsets
 * and sizes come from the scroll state that the scroll overflow walk fills after layout, so both
 * must have run before. The visual extent walk joins the shadow, filter and transform helpers
 * bottom-up and caches its results in the items; the other functions leave the document as it is.
 */
#include "folia/render_item/paint_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "folia/background/borders.h"
#include "folia/css/length.h"
#include "folia/layout/layout.h"
#include "folia/render_item/render_item_access.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, const RenderItem& item) {
  return document_element(doc, item.element).computed.read();
}

bool scrolled(const RenderItem& it) { return it.scroll.has_value(); }
// In the order the scroll overflow walk fills `values`, 4 and 5 are the scroll width and height, 6
// and 7 the left and top offsets. An item without scroll state counts as unscrolled.
float scroll_x(const RenderItem& it) { return it.scroll ? it.scroll->values[6] : 0; }
float scroll_y(const RenderItem& it) { return it.scroll ? it.scroll->values[7] : 0; }

// Null both for an item without a parent and for one whose parent reference is no longer live.
const RenderItem* live_parent(const Document& doc, const RenderItem& it) {
  return it.parent ? doc.render_items.get(*it.parent) : nullptr;
}

// One axis of the sticky offset.
struct StickyAxis {
  const CssLength* start;
  const CssLength* end;
  // In the scroller's content space: `a` is the border box's start, `o` its size, `c` the scroll
  // offset, `d` the start of the scroller's padding box (minus its padding) and `e` that box's
  // size. In the parent's content space: `f` is the border box's start and `g` the extent it may
  // move within.
  float a, o, c, d, e, f, g;
};
// The shift that keeps the box inside the visible part of the scroller, then held within the
// parent. With scroll offset 100, no padding, top 10, a box at 50 of size 20 and a parent 90 high
// that starts with the scroller's content, the start rule asks for 100 + 10 - 50 = 60, but the
// parent leaves 90 - 50 - 20 = 20, so the answer is 20.
float sticky_axis(const StickyAxis& x) {
  const bool start_auto = x.start->is_keyword, end_auto = x.end->is_keyword;
  if (start_auto && end_auto) return 0;
  float r = 0;
  if (!end_auto) {
    const float end = css_length_against_base(*x.end, x.e);
    // Negative when the box's end lies past the visible end less its offset; only then is the box
    // pulled back.
    const float v = x.c + x.d + x.e - end - x.a - x.o;
    if (v <= -kPaintEpsilon) r = v;
  }
  if (!start_auto) {
    const float start = css_length_against_base(*x.start, x.e);
    const float s = x.c + x.d + start - x.a;
    // Tested after the end rule and replacing its result, so the start offset wins when the two
    // conflict.
    if (s - r >= kPaintEpsilon) r = s;
  }
  float t = x.g - x.f - x.o;
  // Written as a negated comparison so that a NaN room becomes 0 too.
  if (!(t >= kPaintEpsilon)) t = 0;
  if (r - t >= kPaintEpsilon) r = t;
  // The box may move back at most to the parent's start, which is `f` away.
  const float m = x.f >= kPaintEpsilon ? -x.f : 0;
  return r - m >= kPaintEpsilon ? r : m;
}

void extent_add(VisualExtent& e, float l, float t, float r, float b) {
  // A NaN taken as the first rectangle would stay for good, since min and max keep their first
  // argument when a comparison with NaN fails. Infinite edges do pass.
  if (std::isnan(l) || std::isnan(t) || std::isnan(r) || std::isnan(b)) return;
  // The first rectangle replaces the zeros of an empty extent, which would otherwise pull the
  // origin in. The unbounded flag is kept.
  if (e.empty) {
    e = {l, t, r, b, false, e.unbounded};
    return;
  }
  e.left = std::min(e.left, l);
  e.top = std::min(e.top, t);
  e.right = std::max(e.right, r);
  e.bottom = std::max(e.bottom, b);
}
void extent_add_rect(VisualExtent& e, const RenderRect& r, float grow) {
  extent_add(e, r.x - grow, r.y - grow, r.x + r.width + grow, r.y + r.height + grow);
}
void extent_add_moved(VisualExtent& e, const VisualExtent& c, float dx, float dy) {
  if (c.empty) return;
  extent_add(e, c.left + dx, c.top + dy, c.right + dx, c.bottom + dy);
}

// The cached rectangle holds edges, not a size: its width and height fields carry right and
// bottom. Bit 0 of the state means empty, bit 1 unbounded; from_entry must read them the same way.
PaintCacheEntry to_entry(const VisualExtent& e) {
  return {{e.left, e.top, e.right, e.bottom}, (e.empty ? 1 : 0) | (e.unbounded ? 2 : 0)};
}
VisualExtent from_entry(const PaintCacheEntry& c) {
  return {c.rect.x, c.rect.y, c.rect.width, c.rect.height, (c.state & 1) != 0, (c.state & 2) != 0};
}

}  // namespace

RenderRect render_item_border_box(const RenderItem& it, float x, float y) {
  // With a content box at 30, padding 5 and border 2, the border box starts at 23.
  return {x + it.x - it.padding_left - it.border_left, y + it.y - it.padding_top - it.border_top,
          it.width + it.padding_left + it.padding_right + it.border_left + it.border_right,
          it.height + it.padding_top + it.padding_bottom + it.border_top + it.border_bottom};
}

std::array<float, 2> table_caption_heights(const Document& doc, const RenderItem& it) {
  if (it.kind != RenderItemKind::kTable || !it.box_records.read().table_grid || !it.box_records.read().table_grid->grid) return {0, 0};
  const TableGrid& grid = *it.box_records.read().table_grid->grid;
  float below = 0;
  for (RenderItemRef ref : grid.captions) {
    const RenderItem* c = doc.render_items.get(ref);
    // Only bottom captions are summed, each by its margin box; the height above the rows comes
    // from the grid's caption_offset.
    if (!c || style_of(doc, *c).caption_side != CaptionSide::kBottom) continue;
    below += c->height + c->padding_top + c->padding_bottom + c->border_top + c->border_bottom + c->margin_top +
             c->margin_bottom;
  }
  return {grid.caption_offset, below};
}

RenderRect render_item_frame_box(const Document& doc, const RenderItem& it, float x, float y) {
  RenderRect box = render_item_border_box(it, x, y);
  const auto [above, below] = table_caption_heights(doc, it);
  box.y += above;
  // Captions taller than the box leave a height of 0, never a negative one.
  box.height = std::max(0.0f, box.height - above - below);
  return box;
}

bool clips_overflow(const Document& doc, const RenderItem& it) {
  const ComputedStyle& s = style_of(doc, it);
  return (s.overflow != Overflow::kVisible && it.parent) || (s.contain & 16) != 0;
}

bool creates_stacking_context(const ComputedStyle& s) {
  return s.clip_path_kind != ClipPathKind::kNone || s.position == Position::kSticky ||
         s.position == Position::kFixed || s.opacity < 1.0f ||
         !s.transform.empty() || s.backface_visibility != 0 || !s.filter.empty() || !s.backdrop_filter.empty();
}

bool stacks_as_item(const Document& doc, const RenderItem& it) {
  const ComputedStyle& s = style_of(doc, it);
  if (s.z_index.is_keyword || s.position != Position::kStatic || !it.parent) return false;
  const RenderItem* parent = doc.render_items.get(*it.parent);
  if (!parent) return false;
  const Display d = style_of(doc, *parent).display;
  return d == Display::kFlex || d == Display::kInlineFlex || d == Display::kGrid || d == Display::kInlineGrid;
}

// The result refers either to the item's own list or to `scratch`, so it is good only while both
// stay alive and unchanged. Children A (order 2), B (absolute) and C (order 1) paint as C, B, A: A
// and C are sorted among themselves and put back into the slots that items held.
const std::vector<RenderItemRef>& render_item_paint_order(const Document& doc, const RenderItem& it,
                                                          std::vector<RenderItemRef>& scratch) {
  const Display d = style_of(doc, it).display;
  if (d != Display::kFlex && d != Display::kInlineFlex && d != Display::kGrid && d != Display::kInlineGrid) {
    return it.children;
  }
  const auto item = [&](RenderItemRef c) {
    const Position p = style_of(doc, layout_item(doc, c)).position;
    return p != Position::kAbsolute && p != Position::kFixed;
  };
  const auto order_of = [&](RenderItemRef c) { return style_of(doc, layout_item(doc, c)).order; };
  const auto reordering = [&](RenderItemRef c) { return item(c) && order_of(c) != 0; };
  if (std::none_of(it.children.begin(), it.children.end(), reordering)) return it.children;
  std::vector<RenderItemRef> items;
  for (RenderItemRef c : it.children) {
    if (item(c)) items.push_back(c);
  }
  std::stable_sort(items.begin(), items.end(),
                   [&](RenderItemRef a, RenderItemRef b) { return order_of(a) < order_of(b); });
  scratch = it.children;
  std::size_t next = 0;
  for (RenderItemRef& c : scratch) {
    // The child is tested before its slot is overwritten, so exactly as many slots are refilled as
    // were collected and `next` cannot run past the end.
    if (item(c)) c = items[next++];
  }
  return scratch;
}

std::array<float, 2> render_item_sticky_offset(const Document& doc, RenderItemRef ref) {
  const RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item);
  if (s.position != Position::kSticky) return {0, 0};
  const RenderItem* parent = live_parent(doc, item);
  if (!parent) return {0, 0};
  float h = item.x, v = item.y;
  const RenderItem* scroller = parent;
  for (;;) {
    const Overflow o = style_of(doc, *scroller).overflow;
    // Hidden overflow counts as a scroll container, clip does not. Each ancestor passed adds its
    // position, so h and v end up in the scroller's content space: an item at 10 in a plain parent
    // at 20 gives 30.
    if (o != Overflow::kVisible && o != Overflow::kClip) break;
    h += scroller->x;
    v += scroller->y;
    scroller = live_parent(doc, *scroller);
    if (!scroller) return {0, 0};
  }
  const RenderItem& S = *scroller;
  const RenderItem& P = *parent;
  const auto parent_extent = [&](float content, float scroll_size, float pad_a, float pad_b) {
    // A parent that scrolls itself offers its whole scrolled content as room. The scroll size
    // includes the padding, so a scroll height of 420 with paddings of 10 gives 400, used when it
    // exceeds the content height.
    if (scrolled(P) && scroll_size - pad_a - pad_b - content >= kPaintEpsilon) return scroll_size - pad_a - pad_b;
    return content;
  };
  const float bw = item.width + item.padding_left + item.padding_right + item.border_left + item.border_right;
  const float bh = item.height + item.padding_top + item.padding_bottom + item.border_top + item.border_bottom;
  const float pw = P.scroll ? P.scroll->values[4] : 0, ph = P.scroll ? P.scroll->values[5] : 0;
  const float dx = sticky_axis({&s.left, &s.right, h - item.padding_left - item.border_left, bw, scroll_x(S),
                                -S.padding_left, S.width + S.padding_left + S.padding_right,
                                item.x - item.padding_left - item.border_left,
                                parent_extent(P.width, pw, P.padding_left, P.padding_right)});
  const float dy = sticky_axis({&s.top, &s.bottom, v - item.padding_top - item.border_top, bh, scroll_y(S),
                                -S.padding_top, S.height + S.padding_top + S.padding_bottom,
                                item.y - item.padding_top - item.border_top,
                                parent_extent(P.height, ph, P.padding_top, P.padding_bottom)});
  return {dx, dy};
}

// `bounds` must come in holding a real rectangle, such as the item's own border box: a zero one
// would count as a point at the origin. Growth smaller than kPaintEpsilon is ignored.
void render_item_grow_layer_bounds(const Document& doc, RenderItemRef ref, RenderRect& bounds, float x, float y) {
  const RenderItem& it = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, it);
  if (it.skipped || s.display == Display::kNone || s.visibility != Visibility::kVisible) return;
  const RenderRect b = render_item_border_box(it, x, y);
  float left = bounds.x, top = bounds.y, right = bounds.x + bounds.width, bottom = bounds.y + bounds.height;
  if (left - b.x >= kPaintEpsilon) left = b.x;
  if (top - b.y >= kPaintEpsilon) top = b.y;
  if (b.x + b.width - right >= kPaintEpsilon) right = b.x + b.width;
  if (b.y + b.height - bottom >= kPaintEpsilon) bottom = b.y + b.height;
  bounds = {left, top, right - left, bottom - top};
  // What lies below a clip cannot show outside the box just added.
  if (clips_overflow(doc, it)) return;
  for (RenderItemRef c : it.children) {
    const RenderItem& child = layout_item(doc, c);
    // A fixed box placed against the viewport gets its own entry in fixed_item_bounds when it is
    // placed.
    if (style_of(doc, child).position == Position::kFixed) continue;
    render_item_grow_layer_bounds(doc, c, bounds, x + it.x, y + it.y);
  }
}

// Order matters: translate(10, 0) x scale(2) takes x = 3 to 16, while scale(2) x translate(10, 0)
// takes it to 26.
std::array<float, 6> affine_multiply(const std::array<float, 6>& m, const std::array<float, 6>& n) {
  return {m[0] * n[0] + m[2] * n[1],        m[1] * n[0] + m[3] * n[1],
          m[0] * n[2] + m[2] * n[3],        m[1] * n[2] + m[3] * n[3],
          m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

std::array<float, 6> element_transform_matrix(const ComputedStyle& s, const RenderRect& box) {
  std::array<float, 6> m{1, 0, 0, 1, 0, 0};
  if (s.transform.empty()) return m;
  // The matrix works in the space `box` is given in, so the origin is offset by the box's
  // position. For a box at 100, 200 wide, with origin 50%, the fixed point is 200, and scale(2)
  // takes the left edge from 100 to 0.
  const float ox = box.x + css_length_against_base(s.transform_origin_x, box.width);
  const float oy = box.y + css_length_against_base(s.transform_origin_y, box.height);
  for (const TransformFunction& f : s.transform) {
    std::array<float, 6> t{1, 0, 0, 1, 0, 0};
    const auto& v = f.values;
    switch (f.kind) {
      case TransformKind::kTranslate:
        t[4] = css_length_against_base(f.translate_x, box.width);
        t[5] = css_length_against_base(f.translate_y, box.height);
        break;
      case TransformKind::kScale: t = {v[0], 0, 0, v[1], 0, 0}; break;
      case TransformKind::kRotate: {
        // A whole number of quarter turns is exact: rotate(360deg) leaves
        // the box as a translation would, not drawn through a turn.
        const auto exact = [](float x) {
          // In floats the cosine of a quarter turn is a tiny non-zero number; snapping it to 0
          // keeps the rotated box's edges axis-aligned.
          for (const float k : {-1.0f, 0.0f, 1.0f}) {
            if (std::fabs(x - k) < 1e-6f) return k;
          }
          return x;
        };
        const float c = exact(std::cos(v[0])), sn = exact(std::sin(v[0]));
        t = {c, sn, -sn, c, 0, 0};
        break;
      }
      case TransformKind::kSkew: t = {1, std::tan(v[1]), std::tan(v[0]), 1, 0, 0}; break;
      case TransformKind::kMatrix: t = v; break;
      // A turn about the x or y axis, seen flat, squeezes the other axis.
      case TransformKind::kRotateX: t = {1, 0, 0, std::cos(v[0]), 0, 0}; break;
      case TransformKind::kRotateY: t = {std::cos(v[0]), 0, 0, 1, 0, 0}; break;
    }
    // Each function is multiplied on the right, so the last one listed applies to a point first.
    m = affine_multiply(m, t);
  }
  m = affine_multiply({1, 0, 0, 1, ox, oy}, m);
  return affine_multiply(m, {1, 0, 0, 1, -ox, -oy});
}

std::vector<FilterFunction> filter_list_copy(const std::vector<FilterFunction>& filters) { return filters; }

// Reaches add up because each filter works on the output of the one before: blur(4px) gives 12,
// and a drop shadow with blur 2 and offsets 5 and -3 adds 6 + 5, for 23 in all.
float filter_outset(std::span<const FilterFunction> filters) {
  float u = 0;
  for (const FilterFunction& f : filters) {
    if (f.kind == FilterKind::kBlur) {
      u += std::ceil(3 * std::fabs(css_length_against_base(f.blur, 0)));
    } else if (f.kind == FilterKind::kDropShadow) {
      u += std::ceil(3 * std::fabs(css_length_against_base(f.blur, 0))) +
           std::max(std::fabs(css_length_against_base(f.offset_x, 0)),
                    std::fabs(css_length_against_base(f.offset_y, 0)));
    }
  }
  return u;
}

// The largest reach is enough, since every shadow is cast from the same box. Blur 4, spread 2 and
// offsets 3 and -6 give 8 + 2 + 6 = 16, taken on all sides although the offset moves the shadow to
// one.
float shadow_outset(const std::vector<Shadow>& shadows) {
  float best = 0;
  for (const Shadow& sh : shadows) {
    if (sh.inset) continue;
    const float v = 2 * std::fabs(css_length_against_base(sh.blur, 0)) +
                    std::fabs(css_length_against_base(sh.spread, 0)) +
                    std::max(std::fabs(css_length_against_base(sh.offset_x, 0)),
                             std::fabs(css_length_against_base(sh.offset_y, 0)));
    best = std::max(best, v);
  }
  return best;
}

// While the stamp matches, the cached answer is returned without looking below the item, so a
// change in the subtree shows only under a new stamp or with paint_cache_set cleared. Both forms
// are relative to the parent's content origin; they differ only in the item's own transform.
VisualExtent render_item_visual_extent(Document& doc, RenderItemRef ref, std::uint32_t stamp, bool in_parent) {
  {
    const RenderItem& it = layout_item(doc, ref);
    if (it.paint_cache_set && it.paint_cache_stamp == stamp) return from_entry(it.paint_cache[in_parent ? 1 : 0]);
  }
  const RenderItem& it = layout_item(doc, ref);
  const Element& e = document_element(doc, it.element);
  const ComputedStyle& s = e.computed.read();
  VisualExtent raw;
  // The item's own boxes.
  if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) {
    // Room for glyphs that overhang their box: a text 20 high grows by 12, one 6 high by 6. The
    // shadow is read from the parent element's style.
    float g = std::max(0.5f * it.height, 4.0f) + 2;
    if (e.parent) g += shadow_outset(document_element(doc, *e.parent).computed.read().text_shadow);
    extent_add_rect(raw, {it.x, it.y, it.width, it.height}, g);
  }
  float t = shadow_outset(s.box_shadow);
  // An outline offset below 0 counts as 0, so it never shrinks the reach.
  const float outline = css_length_plain_px(s.outline_width) + std::max(css_length_plain_px(s.outline_offset), 0.0f);
  if (outline > 0) t += outline;
  extent_add_rect(raw, render_item_border_box(it, 0, 0), t + 2);
  if (it.kind == RenderItemKind::kInline) {
    // Fragments lie in the same space as the item's own x and y, so they are added unmoved.
    for (const RenderRect& f : it.fragments) extent_add_rect(raw, f, t);
  } else if (it.kind == RenderItemKind::kTableRow) {
    if (auto rows = render_item_fragments(doc, ref)) {
      for (const RenderRect& f : *rows) extent_add_rect(raw, f, t);
    }
  }
  // Children. Their refs are copied: computing a child writes its cache.
  const std::vector<RenderItemRef> children = it.children;
  // Children are relative to the content box and shift back by the scroll offset. Overflow clips
  // are not applied, so the extent can be larger than what shows.
  const float cx = it.x - scroll_x(it), cy = it.y - scroll_y(it);
  for (RenderItemRef c : children) {
    const VisualExtent ce = render_item_visual_extent(doc, c, stamp, true);
    if (ce.unbounded) {
      // The remaining children are neither added nor cached, so the rectangle is incomplete: test
      // `unbounded` before using the edges.
      raw.unbounded = true;
      break;
    }
    extent_add_moved(raw, ce, cx, cy);
  }
  const RenderItem& self = layout_item(doc, ref);
  VisualExtent local = raw;
  if (!s.filter.empty() && !local.empty && !local.unbounded) {
    // Done before the transform is applied, so that the spread is scaled and turned along with the
    // box.
    const float u = filter_outset(s.filter);
    local.left -= u;
    local.top -= u;
    local.right += u;
    local.bottom += u;
  }
  // A sticky box moves with the scroll offset and a fixed one is kept in the root's space, so no
  // extent relative to the parent holds for them. The flag passes to every ancestor through the
  // loop over the children.
  if (s.position == Position::kFixed || s.position == Position::kSticky) local.unbounded = true;
  if (s.display == Display::kListItem && (s.list_style_type != ListStyleType::kNone || !s.list_style_image.empty())) {
    if (!s.list_style_image.empty()) {
      local.unbounded = true;
    } else if (!local.empty) {
      const float fs = css_length_plain_px(s.font_size);
      const float second = s.font.metrics.height;
      // A text marker is not measured but given generous room: font size 16, font height 18 and
      // line height 20 give 44 above and below, no limit on the left, and at least 22 right of the
      // content's start.
      const float m = 2 * std::max({fs, second, s.line_height_px}) + 4;
      local.left = -std::numeric_limits<float>::infinity();
      local.top -= m;
      local.bottom += m;
      local.right = std::max(local.right, self.x + std::max(fs, second) + 4);
    }
  }
  VisualExtent parent = local;
  if (!s.transform.empty() && !local.empty && !local.unbounded) {
    const std::array<float, 6> m = element_transform_matrix(s, render_item_border_box(self, 0, 0));
    VisualExtent mapped;
    const float xs[2] = {local.left, local.right}, ys[2] = {local.top, local.bottom};
    for (float px : xs) {
      // The extent of the four mapped corners: a box from 0 to 100 by 0 to 20, turned 90 degrees
      // about the origin, spans -20 to 0 by 0 to 100.
      for (float py : ys) {
        const float mx = m[0] * px + m[2] * py + m[4], my = m[1] * px + m[3] * py + m[5];
        // A transformed list item with a text marker ends here too: its infinite left edge maps to
        // infinity or NaN.
        if (!std::isfinite(mx) || !std::isfinite(my)) mapped.unbounded = true;
        extent_add(mapped, mx, my, mx, my);
      }
    }
    parent = mapped;
  }
  RenderItem& w = layout_item(doc, ref);
  w.paint_cache_stamp = stamp;
  w.paint_cache_set = 1;
  // Both forms are stored whichever was asked for, so a later call with the other `in_parent`
  // needs no second walk.
  w.paint_cache[0] = to_entry(local);
  w.paint_cache[1] = to_entry(parent);
  return in_parent ? parent : local;
}

}  // namespace folia
