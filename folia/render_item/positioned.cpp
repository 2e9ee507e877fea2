#include "folia/render_item/positioned.h"

#include "folia/render_item/paint_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "folia/layout/layout.h"
#include "folia/layout/render_grid.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/invalidation.h"
#include "folia/render_item/render_item_access.h"

namespace folia {

namespace {

// In line: the walks ask it of every item.
[[gnu::always_inline]] inline const ComputedStyle& style_of(const Document& doc, const RenderItem& item) {
  return document_element(doc, item.element).computed.read();
}

bool out_of_flow(Position p) { return p == Position::kAbsolute || p == Position::kFixed; }

bool replaced_element(const Document& doc, const RenderItem& item) {
  const ElementKind k = document_element(doc, item.element).kind;
  return k == ElementKind::kImage || k == ElementKind::kSvg;
}

bool has_live_parent(const Document& doc, RenderItemRef ref) {
  return render_item_parent(doc.render_items, ref).has_value();
}

// Whether a fixed box is held by a transformed or contained ancestor (then
// it scrolls with that box, as an absolute one would) rather than by the
// viewport.
bool fixed_box_held(const Document& doc, RenderItemRef ref) {
  for (std::optional<RenderItemRef> up = render_item_parent(doc.render_items, ref); up;
       up = render_item_parent(doc.render_items, *up)) {
    const ComputedStyle& s = style_of(doc, layout_item(doc, *up));
    if ((!s.transform.empty() || (s.contain & (0x4 | 0x10))) && has_live_parent(doc, *up)) return true;
  }
  return false;
}

// The containing block a positioned child of `start` is listed under.
RenderItemRef containing_block_of(const Document& doc, RenderItemRef start) {
  RenderItemRef at = start;
  for (;;) {
    const RenderItem& a = layout_item(doc, at);
    const ComputedStyle& s = style_of(doc, a);
    const std::optional<RenderItemRef> up = render_item_parent(doc.render_items, at);
    if (s.position != Position::kStatic || !up || !s.transform.empty() || (s.contain & (0x4 | 0x10))) return at;
    at = *up;
  }
}

float clamp_content(const Document& doc, RenderItemRef ref, float base, float size, bool vertical) {
  const RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item);
  const CssLength& max = vertical ? s.max_height : s.max_width;
  const CssLength& min = vertical ? s.min_height : s.min_width;
  if (!max.is_keyword) {
    const float m = css_length_against_base(max, base);
    if (exceeds(size, m)) size = m;
  }
  if (!min.is_keyword) {
    const float m = css_length_against_base(min, base);
    if (below(size, m)) size = m;
  }
  float outer = size + (vertical ? item.margin_top + item.margin_bottom : item.margin_left + item.margin_right);
  if (s.box_sizing != BoxSizing::kBorderBox) {
    outer += vertical ? item.padding_top + item.padding_bottom + item.border_top + item.border_bottom
                      : item.padding_left + item.padding_right + item.border_left + item.border_right;
  }
  return outer;
}

// One axis of the placement of an absolute or fixed box.
struct AxisInput {
  const CssLength* start;  // left or top
  const CssLength* end;    // right or bottom
  const CssLength* size;   // width or height
  const CssLength* max;    // max-width or max-height
  bool start_margin_auto, end_margin_auto;
  float base;            // the containing block's size on this axis
  float static_content;  // the static position of the content box
  float edges_before;    // padding and border before the content
  float edges_after;
  float laid_out_outer;  // the margin box size of the laid-out box
  float content;         // the laid-out content size
  bool horizontal;
  bool replaced;
  // Instead of static_content: the margin box is aligned in this span, at
  // `fraction` of the room it leaves (0 start, 1 end).
  struct Span {
    float start = 0, size = 0, fraction = 0;
  };
  std::optional<Span> static_span;
  // Over-constrained, the end offset holds and the start one gives way (a
  // right-to-left containing block's horizontal axis).
  bool end_anchored = false;
};

struct AxisResult {
  float content_start = 0;  // in the containing block's space
  float content_size = 0;
  float margin_start = 0, margin_end = 0;
};

AxisResult place_axis(const Document& doc, RenderItemRef ref, const AxisInput& in, float margin_start,
                      float margin_end) {
  // Auto margins count as 0 unless a rule below gives them a value.
  if (in.start_margin_auto) margin_start = 0;
  if (in.end_margin_auto) margin_end = 0;
  const bool start_auto = in.start->is_keyword, end_auto = in.end->is_keyword, size_auto = in.size->is_keyword;
  const float W = in.base;
  const float S = start_auto ? 0 : css_length_against_base(*in.start, W);
  const float E = end_auto ? 0 : css_length_against_base(*in.end, W);
  const auto given_outer = [&] {
    if (size_auto) return in.laid_out_outer;
    return clamp_content(doc, ref, W, css_length_against_base(*in.size, W), !in.horizontal);
  };
  // Shares `amount` between the auto margins: each half, or all to the one.
  const auto share = [&](float amount) {
    if (in.start_margin_auto && in.end_margin_auto) {
      margin_start += amount / 2;
      margin_end += amount / 2;
    } else if (in.start_margin_auto) {
      margin_start += amount;
    } else if (in.end_margin_auto) {
      margin_end += amount;
    }
  };
  const float edges = in.edges_before + in.edges_after;
  float box_start;  // margin box start
  float outer;
  float capped_content = -1;
  if (start_auto && end_auto) {
    outer = given_outer();
    box_start = in.static_span ? in.static_span->start + (in.static_span->size - outer) * in.static_span->fraction
                               : in.static_content - margin_start - in.edges_before;
  } else if (start_auto) {
    outer = given_outer();
    box_start = W - outer - E;
  } else if (end_auto) {
    outer = given_outer();
    box_start = S;
  } else if (size_auto) {
    box_start = S;
    outer = W - S - E;
    if (in.replaced) {
      outer = in.laid_out_outer;
      const float free = W - S - E - outer;
      if (in.horizontal ? !approx_eq(free, 0) : exceeds(free, 0)) {
        const float before = margin_start + margin_end;
        share(free);
        outer += margin_start + margin_end - before;
      }
    }
    if (!in.max->is_keyword) {
      const float max = css_length_against_base(*in.max, W);
      const float content = outer - margin_start - margin_end - edges;
      if (exceeds(content, max)) {
        capped_content = max;
        share(content - max);
      }
    }
  } else {
    outer = given_outer();
    const float P = W - outer - S - E;
    const float before = margin_start + margin_end;
    if (in.start_margin_auto && in.end_margin_auto && in.horizontal && P / 2 < 0) {
      (in.end_anchored ? margin_start : margin_end) += P;
    } else {
      share(P);
    }
    outer += margin_start + margin_end - before;
    box_start = S;
  }
  AxisResult r;
  r.margin_start = margin_start;
  r.margin_end = margin_end;
  r.content_size = capped_content >= 0 ? capped_content : outer - margin_start - margin_end - edges;
  if (in.end_anchored && !start_auto && !end_auto) {
    box_start = W - E - (r.content_size + margin_start + margin_end + edges);
  }
  r.content_start = box_start + margin_start + in.edges_before;
  return r;
}

// Where a positioned box's static position aligns its margin box instead of
// placing its content, per axis (horizontal, vertical), in the containing
// block's space; (sx, sy) is the parent's content box there. A child of a
// flex container is aligned as its sole item would be: justify-content on
// the main axis, align-self on the cross axis. Right-to-left, a block
// container's child anchors its right margin edge where its layout said.
std::array<std::optional<AxisInput::Span>, 2> static_spans(const Document& doc, RenderItemRef ref, float sx,
                                                           float sy) {
  std::array<std::optional<AxisInput::Span>, 2> out;
  const RenderItem& it = layout_item(doc, ref);
  const std::optional<RenderItemRef> up = render_item_parent(doc.render_items, ref);
  if (!up) return out;
  const RenderItem& parent = layout_item(doc, *up);
  const ComputedStyle& ps = style_of(doc, parent);
  if (ps.display != Display::kFlex && ps.display != Display::kInlineFlex) {
    if (it.box_records.read().static_right) out[0] = AxisInput::Span{*it.box_records.read().static_right + sx, 0, 1};
    return out;
  }
  const bool rtl = ps.direction == Direction::kRtl;
  const bool row = ps.flex_direction == FlexDirection::kRow || ps.flex_direction == FlexDirection::kRowReverse;
  const bool reverse = ps.flex_direction == FlexDirection::kRowReverse ||
                       ps.flex_direction == FlexDirection::kColumnReverse;
  // The fraction of each axis's start: 0 where it is the left or top edge.
  const float inline_start = rtl ? 1.0f : 0.0f;
  const float main_start = row ? ((rtl != reverse) ? 1.0f : 0.0f) : (reverse ? 1.0f : 0.0f);
  const bool wrap_reverse = ps.flex_wrap == FlexWrap::kWrapReverse;
  const float cross_start = row ? (wrap_reverse ? 1.0f : 0.0f) : (wrap_reverse ? 1 - inline_start : inline_start);
  float main = main_start;
  switch (ps.justify_content) {
    case JustifyContent::kFlexEnd: main = 1 - main_start; break;
    case JustifyContent::kCenter:
    case JustifyContent::kSpaceAround:
    case JustifyContent::kSpaceEvenly: main = 0.5f; break;
    case JustifyContent::kStart: main = row ? inline_start : 0; break;
    case JustifyContent::kEnd: main = row ? 1 - inline_start : 1; break;
    case JustifyContent::kLeft: main = 0; break;
    case JustifyContent::kRight: main = row ? 1 : 0; break;
    default: break;
  }
  std::uint32_t self = style_of(doc, it).align_self & 0xff;
  if (self == align::kAuto) self = ps.align_items & 0xff;
  // The writing mode's start of the cross axis: the top, or the inline start.
  const float mode_start = row ? 0.0f : inline_start;
  float cross = cross_start;
  switch (self) {
    case 4: cross = 0.5f; break;                  // center
    case 5: cross = mode_start; break;            // start
    case 6: cross = 1 - mode_start; break;        // end
    case 7: cross = mode_start; break;            // self-start
    case 8: cross = 1 - mode_start; break;        // self-end
    case 10: cross = 1 - cross_start; break;      // flex-end
    default: break;
  }
  const AxisInput::Span h{sx, parent.width, row ? main : cross};
  const AxisInput::Span v{sy, parent.height, row ? cross : main};
  out[0] = h;
  out[1] = v;
  return out;
}

ContainingBlock sized_block(float width, float height, std::uint32_t flags) {
  ContainingBlock cb = root_containing_block(width, height);
  cb.used_width = {width, SizeKind::kAbsolute};
  cb.flags = flags;
  return cb;
}

float margin_box_width(const RenderItem& it) {
  return it.width + it.margin_left + it.margin_right + it.padding_left + it.padding_right + it.border_left +
         it.border_right;
}

// Lays the item out again with its margin box where it is.
LayoutWidths relayout_at(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                         const ContainingBlock& cb) {
  const RenderItem& it = layout_item(doc, ref);
  const float x = it.x - it.margin_left - it.padding_left - it.border_left;
  const float y = it.y - it.margin_top - it.padding_top - it.border_top;
  return layout_render_item(doc, handle, ref, cb, nullptr, false, x, y);
}

}  // namespace

namespace {

// The uncacheable flag of an item with no positioned or uncacheable
// descendant: images and list items with a marker image.
bool uncacheable_alone(const Element& e, const ComputedStyle& s) {
  return e.kind == ElementKind::kImage || (s.display == Display::kListItem && !s.list_style_image.empty());
}

bool scroll_box(Overflow o) { return o == Overflow::kHidden || o == Overflow::kScroll || o == Overflow::kAuto; }

std::uint8_t walk_facts_of(const ComputedStyle& s) {
  using namespace walk_facts;
  return static_cast<std::uint8_t>(kRead | (scroll_box(s.overflow) ? kScrollBox : 0) |
                                   (s.display == Display::kNone || s.visibility != Visibility::kVisible ? kUnshown : 0) |
                                   (s.position == Position::kFixed ? kFixed : 0) |
                                   (s.transform.empty() ? 0 : kTransformed));
}

}  // namespace

namespace {

// The walk of collect_positioned_descendants; each entry it appends is also
// noted in `entries` (with its containing block) when that is given.
bool collect_positioned(Document& doc, RenderItemRef ref,
                        std::vector<std::pair<RenderItemRef, RenderItemRef>>* entries) {
  if (!layout_item(doc, ref).positioned.empty()) {
    const std::vector<RenderItemRef> old = std::exchange(layout_item(doc, ref).positioned, {});
    for (RenderItemRef e : old) render_item_release(doc, e);
  }
  bool result = false;
  bool children_flag = false;
  // The walk changes positioned lists and counts, never a children list,
  // and makes no item (it frees only items no list holds): the list is
  // read in place.
  const std::vector<RenderItemRef>& children = layout_item(doc, ref).children;
  const ComputedStyle* facts_style = nullptr;
  std::uint8_t facts = 0;
  bool marker = false;
  for (const RenderItemRef child : children) {
    RenderItem* c = doc.render_items.get(child);
    if (!c) continue;
    const Element& ce = document_element(doc, c->element);
    const ComputedStyle& cs = ce.computed.read();
    const Position position = cs.position;
    if (position != Position::kStatic) {
      if (c->refcount != std::numeric_limits<std::uint32_t>::max()) ++c->refcount;
      const RenderItemRef cb = containing_block_of(doc, ref);
      layout_item(doc, cb).positioned.push_back(child);
      if (entries) entries->emplace_back(cb, child);
      c = &layout_item(doc, child);
    }
    if (out_of_flow(position)) result = true;
    if (c->children.empty() && c->positioned.empty()) {
      // The scroll overflow walk reads a leaf's facts. Siblings mostly
      // share one style: its facts are worked out once.
      if (&cs != facts_style) {
        facts_style = &cs;
        facts = walk_facts_of(cs);
        marker = cs.display == Display::kListItem && !cs.list_style_image.empty();
      }
      c->walk_facts = facts;
      // A leaf, as text mostly is: what the walk below it would give
      // (uncacheable_alone).
      c->uncacheable = ce.kind == ElementKind::kImage || marker;
      if (c->uncacheable || ce.kind == ElementKind::kImage) children_flag = true;
      continue;
    }
    c->walk_facts = 0;
    if (collect_positioned(doc, child, entries)) result = true;
    const RenderItem& after = layout_item(doc, child);
    if (after.uncacheable || document_element(doc, after.element).kind == ElementKind::kImage) children_flag = true;
  }
  RenderItem& item = layout_item(doc, ref);
  if (result || children_flag) {
    item.uncacheable = 1;
  } else {
    const Element& e = document_element(doc, item.element);
    item.uncacheable = uncacheable_alone(e, e.computed.read());
  }
  return result;
}

}  // namespace

bool collect_positioned_descendants(Document& doc, RenderItemRef ref) { return collect_positioned(doc, ref, nullptr); }

void layout_positioned(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref) {
  const std::array<float, 4> viewport = handle.container.get_viewport();
  for (std::size_t i = 0; i < layout_item(doc, ref).positioned.size(); ++i) {
    const RenderItemRef entry = layout_item(doc, ref).positioned[i];
    if (!doc.render_items.get(entry)) continue;
    place_positioned_item(doc, handle, ref, entry, viewport[2], viewport[3]);
    layout_positioned(doc, handle, entry);
  }
  walk_static_children(doc, handle, ref);
  sort_positioned_by_z(layout_item(doc, ref).positioned, doc);
}

void walk_static_children(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref) {
  const std::vector<RenderItemRef> children = layout_item(doc, ref).children;
  for (RenderItemRef child : children) {
    const RenderItem* c = doc.render_items.get(child);
    if (!c || style_of(doc, *c).position != Position::kStatic) continue;
    if (!c->positioned.empty()) {
      layout_positioned(doc, handle, child);
    } else {
      walk_static_children(doc, handle, child);
    }
  }
}

void place_positioned_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef cb, RenderItemRef ref,
                           float viewport_width, float viewport_height) {
  const RenderItem* found = doc.render_items.get(ref);
  if (!found) return;
  const ComputedStyle& s = style_of(doc, *found);
  if (s.display == Display::kNone || !out_of_flow(s.position)) return;
  // A fixed box is placed in the viewport, unless a transformed or
  // contained box holds it: then in that box, as an absolute one would be.
  // Either way its position is kept in the root's space, where its layer
  // is drawn.
  const ComputedStyle& cbs = style_of(doc, layout_item(doc, cb));
  const bool held = s.position == Position::kFixed && has_live_parent(doc, cb) &&
                    (!cbs.transform.empty() || (cbs.contain & (0x4 | 0x10)));
  const bool fixed = s.position == Position::kFixed && !held;
  const bool replaced = replaced_element(doc, *found);

  // The containing block's size.
  float W = viewport_width, H = viewport_height;
  const bool block_in_flow_root =
      !has_live_parent(doc, cb) && style_of(doc, layout_item(doc, cb)).position == Position::kStatic;
  // An inline box as the containing block: the padding box from its first
  // fragment's start to its last fragment's end, in its container's space.
  std::optional<std::array<float, 2>> inline_origin;
  if (!fixed && !block_in_flow_root) {
    const RenderItem& block = layout_item(doc, cb);
    W = block.width + block.padding_left + block.padding_right;
    H = block.height + block.padding_top + block.padding_bottom;
    if (block.kind == RenderItemKind::kInline && block.fragments.empty()) {
      // An inline box with no fragment (nothing on a line) is a point at
      // the box's static position, which its relative offset moved.
      const RenderItem& c = *found;
      inline_origin = std::array<float, 2>{c.x - c.margin_left - c.border_left - c.padding_left,
                                           c.y - c.margin_top - c.border_top - c.padding_top};
      W = H = 0;
    } else if (block.kind == RenderItemKind::kInline) {
      const RenderRect& first = block.fragments.front();
      const RenderRect& last = block.fragments.back();
      const bool rtl = style_of(doc, block).direction == Direction::kRtl;
      const float start = rtl ? last.x : first.x;
      const float end = rtl ? first.x + first.width : last.x + last.width;
      inline_origin = std::array<float, 2>{start + block.border_left, first.y + block.border_top};
      W = std::max(0.0f, end - block.border_right - (*inline_origin)[0]);
      H = std::max(0.0f, last.y + last.height - block.border_bottom - (*inline_origin)[1]);
    }
  }

  // Flex boxes of auto size are laid out at the room their offsets leave.
  if ((s.display == Display::kFlex || s.display == Display::kInlineFlex) &&
      (s.width.is_keyword || s.height.is_keyword)) {
    float avail = W;
    if (!s.left.is_keyword) avail -= css_length_against_base(s.left, W);
    if (!s.right.is_keyword) avail -= css_length_against_base(s.right, W);
    if (!exceeds(avail, 0)) avail = 0;
    const LayoutWidths widths = relayout_at(doc, handle, ref, sized_block(avail, H, 0));
    if ((s.left.is_keyword || s.right.is_keyword) && s.width.is_keyword) {
      const float fit = std::min(widths.preferred, std::max(widths.minimum, avail));
      if (!approx_eq(fit, margin_box_width(layout_item(doc, ref)))) {
        relayout_at(doc, handle, ref, sized_block(fit, H, 0));
      }
    }
  }

  // The static position offset, from the parent's content box into the
  // containing block's space.
  float sx = 0, sy = 0;
  std::optional<RenderItemRef> up = render_item_parent(doc.render_items, ref);
  if (fixed) {
    for (; up; up = render_item_parent(doc.render_items, *up)) {
      const RenderItem& a = layout_item(doc, *up);
      sx += a.x;
      sy += a.y;
    }
  } else {
    for (; up && !(*up == cb); up = render_item_parent(doc.render_items, *up)) {
      const RenderItem& a = layout_item(doc, *up);
      sx += a.x;
      sy += a.y;
    }
    if (up) {
      // Read again: the layouts above may have grown the arena.
      const RenderItem& c = layout_item(doc, cb);
      if (block_in_flow_root) {
        sx += c.x;
        sy += c.y;
      } else if (inline_origin) {
        sx -= (*inline_origin)[0];
        sy -= (*inline_origin)[1];
      } else {
        sx += c.padding_left;
        sy += c.padding_top;
      }
    }
  }

  // A box of auto width and auto left and right is shrunk to fit `room`.
  const bool shrinks = !replaced && s.left.is_keyword && s.right.is_keyword && s.width.is_keyword &&
                       s.width.keyword == 0 && s.display != Display::kFlex && s.display != Display::kInlineFlex &&
                       s.display != Display::kTable && s.display != Display::kInlineTable;
  const auto shrink_into = [&](float room) {
    const float at = std::max(0.0f, room);
    const LayoutWidths widths = relayout_at(doc, handle, ref, sized_block(at, H, 0));
    const float fit = shrink_to_fit_outer(doc, handle.container, ref, sized_block(W, H, 0),
                                          std::min(widths.preferred, std::max(widths.minimum, at)));
    if (!approx_eq(fit, margin_box_width(layout_item(doc, ref)))) relayout_at(doc, handle, ref, sized_block(fit, H, 0));
  };

  // A grid container places its positioned boxes in their grid areas; a
  // child of the grid with both offsets of an axis auto starts at its area.
  // The box was laid out against the container's width, not its area's.
  std::optional<float> static_x, static_y;
  bool in_grid_area = false;
  if (!fixed && !block_in_flow_root) {
    const Display d = style_of(doc, layout_item(doc, cb)).display;
    if (d == Display::kGrid || d == Display::kInlineGrid) {
      if (const std::optional<std::array<float, 4>> area = positioned_grid_area(doc, cb, s)) {
        sx -= (*area)[0];
        sy -= (*area)[1];
        W = (*area)[2];
        H = (*area)[3];
        in_grid_area = true;
        const std::optional<RenderItemRef> parent = render_item_parent(doc.render_items, ref);
        if (parent && *parent == cb) {
          if (shrinks) shrink_into(W);
          // Aligned in the area by its justify-self and align-self.
          const RenderItem& c = layout_item(doc, ref);
          const ComputedStyle& gs = style_of(doc, layout_item(doc, cb));
          if (s.left.is_keyword && s.right.is_keyword) {
            static_x = c.margin_left + c.border_left + c.padding_left +
                       grid_self_offset(grid_self_alignment(s.justify_self, gs.justify_items),
                                        W - margin_box_width(c), gs.direction == Direction::kRtl,
                                        s.direction == Direction::kRtl);
          }
          if (s.top.is_keyword && s.bottom.is_keyword) {
            const float outer = c.height + c.margin_top + c.margin_bottom + c.padding_top + c.padding_bottom +
                                c.border_top + c.border_bottom;
            static_y = c.margin_top + c.border_top + c.padding_top +
                       grid_self_offset(grid_self_alignment(s.align_self, gs.align_items), H - outer, false, false);
          }
        }
      }
    }
  }

  std::array<std::optional<AxisInput::Span>, 2> spans = static_spans(doc, ref, sx, sy);
  if (static_x) spans[0].reset();
  if (static_y) spans[1].reset();

  // A box of auto width and auto left and right was shrunk to fit its
  // parent's content width; its room is from its static position to the
  // containing block's end (its start, right-to-left).
  if (shrinks && !static_x) {
    const std::optional<RenderItemRef> parent = render_item_parent(doc.render_items, ref);
    const RenderItem& c = layout_item(doc, ref);
    std::optional<float> room;
    if (!spans[0]) {
      room = W - (c.x + sx - c.margin_left - c.padding_left - c.border_left);
    } else if (c.box_records.read().static_right && spans[0]->size == 0) {
      room = spans[0]->start;
    }
    if (room && parent) {
      const float parent_width = layout_item(doc, *parent).width;
      const float outer = margin_box_width(c);
      // Narrower than the parent, the box took its preferred width, which
      // as much room or more leaves as it is.
      // In a grid area the box was laid out against the container's
      // width, which says nothing of the area's.
      const bool unchanged =
          !in_grid_area &&
          (approx_eq(*room, parent_width) || (!below(*room, parent_width) && below(outer, parent_width)));
      if (!unchanged) shrink_into(*room);
    }
  }

  // With an aspect ratio, an automatic size follows from the other axis's
  // size rather than from both offsets: the height, unless only it is given.
  // Both sizes auto, the height follows from both vertical offsets where
  // the width has no two offsets to follow.
  const bool ratio = !replaced && s.aspect_ratio > 0;
  const bool height_by_offsets = s.height.is_keyword && !s.top.is_keyword && !s.bottom.is_keyword &&
                                 (s.left.is_keyword || s.right.is_keyword);
  const bool ratio_width = ratio && s.width.is_keyword && (!s.height.is_keyword || height_by_offsets);
  const bool ratio_height = ratio && s.height.is_keyword && !ratio_width;
  RenderItem& it = layout_item(doc, ref);
  const float old_width = it.width, old_height = it.height;
  const float first_margin_top = it.margin_top, first_margin_bottom = it.margin_bottom;
  const AxisInput vertical{&s.top,
                           &s.bottom,
                           &s.height,
                           &s.max_height,
                           s.margin_top.is_keyword != 0,
                           s.margin_bottom.is_keyword != 0,
                           H,
                           static_y.value_or(it.y + sy),
                           it.padding_top + it.border_top,
                           it.padding_bottom + it.border_bottom,
                           it.height + it.margin_top + it.margin_bottom + it.padding_top + it.padding_bottom +
                               it.border_top + it.border_bottom,
                           it.height,
                           false,
                           replaced || ratio_height,
                           spans[1]};
  const AxisResult v = place_axis(doc, ref, vertical, it.margin_top, it.margin_bottom);
  if (ratio_width && s.height.is_keyword) {
    // The width through the ratio from the height the offsets give, both
    // measured as box-sizing says.
    const bool border_box = s.box_sizing == BoxSizing::kBorderBox && !s.aspect_ratio_auto;
    const float bw = border_box ? it.padding_left + it.padding_right + it.border_left + it.border_right : 0;
    const float bh = border_box ? it.padding_top + it.padding_bottom + it.border_top + it.border_bottom : 0;
    it.width = std::max(0.0f, clamp25((v.content_size + bh) * s.aspect_ratio) - bw);
  }
  const AxisInput horizontal{&s.left,
                             &s.right,
                             &s.width,
                             &s.max_width,
                             s.margin_left.is_keyword != 0,
                             s.margin_right.is_keyword != 0,
                             W,
                             static_x.value_or(it.x + sx),
                             it.padding_left + it.border_left,
                             it.padding_right + it.border_right,
                             margin_box_width(it),
                             it.width,
                             true,
                             replaced || ratio_width,
                             spans[0],
                             cbs.direction == Direction::kRtl};
  const AxisResult h = place_axis(doc, ref, horizontal, it.margin_left, it.margin_right);

  it.margin_top = v.margin_start;
  it.margin_bottom = v.margin_end;
  it.margin_left = h.margin_start;
  it.margin_right = h.margin_end;
  it.y = v.content_start;
  it.x = h.content_start;
  if (!approx_eq(v.content_size, it.height)) it.height = v.content_size;
  if (!approx_eq(h.content_size, it.width)) it.width = h.content_size;
  if (!fixed) {
    it.x -= sx;
    it.y -= sy;
  }
  // A held fixed box's parent's content origin in the root's space.
  float root_x = 0, root_y = 0;
  if (held) {
    for (std::optional<RenderItemRef> a = render_item_parent(doc.render_items, ref); a;
         a = render_item_parent(doc.render_items, *a)) {
      const RenderItem& up = layout_item(doc, *a);
      root_x += up.x;
      root_y += up.y;
    }
    it.x += root_x;
    it.y += root_y;
  }

  if (!approx_eq(it.width, old_width) || !approx_eq(it.height, old_height)) {
    const float x = it.x, y = it.y, w = it.width, hh = it.height;
    std::array<float, 4> margins{it.margin_left, it.margin_right, it.margin_top, it.margin_bottom};
    // A height from the content is laid out again at the new width.
    const bool content_height = s.height.is_keyword && (s.top.is_keyword || s.bottom.is_keyword || ratio_height);
    ContainingBlock relayout;
    if (s.display != Display::kTable && !replaced) {
      float cw = w, ch = hh;
      if (s.box_sizing == BoxSizing::kBorderBox) {
        cw += it.padding_left + it.padding_right + it.border_left + it.border_right;
        ch += it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
      }
      relayout = sized_block(cw, ch, cb_flag::kStretchWidth | (content_height ? 0 : cb_flag::kStretchHeight));
    } else {
      relayout = sized_block(margin_box_width(it), H, 0);
    }
    relayout_at(doc, handle, ref, relayout);
    RenderItem& again = layout_item(doc, ref);
    float y_again = y, h_again = hh;
    if (!approx_eq(w, old_width) && content_height && !replaced && !approx_eq(again.height, hh)) {
      // The height of the content at its new width, not at the width it
      // was first laid out at, places the box on the vertical axis.
      AxisInput at_width = vertical;
      at_width.content = again.height;
      at_width.laid_out_outer = again.height + first_margin_top + first_margin_bottom + again.padding_top +
                                again.padding_bottom + again.border_top + again.border_bottom;
      const AxisResult v2 = place_axis(doc, ref, at_width, first_margin_top, first_margin_bottom);
      y_again = (fixed ? v2.content_start : v2.content_start - sy) + root_y;
      h_again = v2.content_size;
      margins[2] = v2.margin_start;
      margins[3] = v2.margin_end;
    }
    again.x = x;
    again.y = y_again;
    again.width = w;
    again.height = h_again;
    again.margin_left = margins[0];
    again.margin_right = margins[1];
    again.margin_top = margins[2];
    again.margin_bottom = margins[3];
  }

  if (fixed) {
    // The border boxes the fixed box paints, as its layer bounds take them.
    const RenderItem& f = layout_item(doc, ref);
    RenderRect bounds{f.x - f.padding_left - f.border_left, f.y - f.padding_top - f.border_top,
                      f.width + f.padding_left + f.padding_right + f.border_left + f.border_right,
                      f.height + f.padding_top + f.padding_bottom + f.border_top + f.border_bottom};
    render_item_grow_layer_bounds(doc, ref, bounds, 0, 0);
    doc.fixed_item_bounds.push_back(bounds);
  }
}

float clamp_content_height(const Document& doc, RenderItemRef item, float base, float size) {
  return clamp_content(doc, item, base, size, true);
}
float clamp_content_width(const Document& doc, RenderItemRef item, float base, float size) {
  return clamp_content(doc, item, base, size, false);
}

void sort_positioned_by_z(std::vector<RenderItemRef>& list, const Document& doc) {
  std::stable_sort(list.begin(), list.end(),
                   [&](RenderItemRef a, RenderItemRef b) { return render_item_z_order_less(doc, a, b); });
}

namespace {

// compute_scroll_overflow; `facts`: every item's walk_facts hold (see
// RenderArena::walk_facts_hold), and a leaf's are tested instead of its style.
// `margins`: the item's margin box reaches out (the walk's first item and
// the children of a scroll container, whose margins are part of its
// content); deeper boxes reach out with their border box, so that a margin
// overflowing a box of fixed size adds nothing.
void scroll_overflow(Document& doc, RenderItemRef ref, std::array<float, 2>& extent, float ox, float oy, bool facts,
                     bool margins);

// The reach of a box and its content as if it had no transform.
void untransformed_overflow(Document& doc, RenderItemRef ref, std::array<float, 2>& extent, float ox, float oy,
                            bool facts, bool margins);

void scroll_overflow(Document& doc, RenderItemRef ref, std::array<float, 2>& extent, float ox, float oy, bool facts,
                     bool margins) {
  const RenderItem* found = std::as_const(doc.render_items).get(ref);
  if (found && found->kind != RenderItemKind::kInline) {
    const ComputedStyle& s = style_of(doc, *found);
    if (!s.transform.empty() && (s.position != Position::kFixed || fixed_box_held(doc, ref)) && !found->skipped &&
        s.display != Display::kNone && s.visibility == Visibility::kVisible) {
      // A transformed box reaches as far as its border box, grown by the
      // content overflowing it, lies once transformed.
      const RenderRect b = render_item_border_box(*found, ox, oy);
      std::array<float, 2> inner{b.x + b.width, b.y + b.height};
      untransformed_overflow(doc, ref, inner, ox, oy, facts, false);
      const std::array<float, 6> m = element_transform_matrix(s, b);
      if (m[0] * m[3] - m[1] * m[2] == 0) return;
      for (const auto& [px, py] : {std::pair{b.x, b.y}, {inner[0], b.y}, {b.x, inner[1]}, {inner[0], inner[1]}}) {
        const float tx = m[0] * px + m[2] * py + m[4], ty = m[1] * px + m[3] * py + m[5];
        if (std::isfinite(tx)) raise_to(extent[0], tx);
        if (std::isfinite(ty)) raise_to(extent[1], ty);
      }
      if (margins) {
        raise_to(extent[0], b.x + b.width + found->margin_right);
        raise_to(extent[1], b.y + b.height + found->margin_bottom);
      }
      return;
    }
  }
  untransformed_overflow(doc, ref, extent, ox, oy, facts, margins);
}

void untransformed_overflow(Document& doc, RenderItemRef ref, std::array<float, 2>& extent, float ox, float oy,
                            bool facts, bool margins) {
  // Read through the read-only look-up; only a scroll container's state is written.
  const RenderItem* found = std::as_const(doc.render_items).get(ref);
  if (!found) return;
  if (found->kind == RenderItemKind::kInline || found->kind == RenderItemKind::kTableRow) {
    const auto reach = [&](const std::vector<RenderRect>& fragments) {
      for (const RenderRect& f : fragments) {
        raise_to(extent[0], ox + f.x + f.width);
        raise_to(extent[1], oy + f.y + f.height);
      }
    };
    // An inline box's fragments are its own list; a row's are made from its cells.
    if (found->kind == RenderItemKind::kInline) {
      reach(found->fragments);
      // The absolutely positioned boxes and the floats it holds reach out
      // as a block's do.
      for (const RenderItemRef child : found->children) {
        const RenderItem* c = std::as_const(doc.render_items).get(child);
        if (c && (c->kind == RenderItemKind::kInline || out_of_flow(style_of(doc, *c).position) ||
                  style_of(doc, *c).float_ != Float::kNone)) {
          scroll_overflow(doc, child, extent, ox, oy, facts, false);
        }
      }
    } else {
      reach(render_item_fragments(doc, ref).value_or(std::vector<RenderRect>{}));
      // What the cells hold reaches out as a block's content does.
      const RenderItem& row = *found;
      const ComputedStyle& rs = style_of(doc, row);
      if (row.skipped || rs.display == Display::kNone || rs.visibility != Visibility::kVisible) return;
      for (const RenderItemRef cell : row.children) {
        scroll_overflow(doc, cell, extent, ox + row.x, oy + row.y, facts, false);
      }
    }
    return;
  }
  const ComputedStyle& s = style_of(doc, *found);
  if (found->skipped || s.display == Display::kNone || s.visibility != Visibility::kVisible) return;
  const RenderItem& it = *found;
  const bool fixed = s.position == Position::kFixed && !fixed_box_held(doc, ref);
  if (!fixed) {
    raise_to(extent[0], ox + it.x + it.width + it.padding_right + it.border_right + (margins ? it.margin_right : 0));
    raise_to(extent[1], oy + it.y + it.height + it.padding_bottom + it.border_bottom + (margins ? it.margin_bottom : 0));
  }
  // The walk writes only scroll states, never a children list, and makes
  // or frees no item: the list is read in place.
  const auto each_child = [&](auto&& visit) {
    for (const RenderItemRef child : it.children) visit(child);
  };
  const float cx = ox + it.x, cy = oy + it.y;
  if (s.overflow == Overflow::kHidden || s.overflow == Overflow::kScroll || s.overflow == Overflow::kAuto) {
    // A scroll container: its children reach its scroll size, not the
    // extent outside. A textarea's content is its children's reach too.
    std::array<float, 2> content{0, 0};
    each_child([&](RenderItemRef child) { scroll_overflow(doc, child, content, 0, 0, facts, true); });
    RenderItem& sc = layout_item(doc, ref);
    std::array<float, 8> values{sc.x - sc.padding_left,
                                sc.y - sc.padding_top,
                                sc.width + sc.padding_left + sc.padding_right,
                                sc.height + sc.padding_top + sc.padding_bottom,
                                sc.padding_left + content[0] + sc.padding_right,
                                sc.padding_top + content[1] + sc.padding_bottom,
                                0,
                                0};
    if (sc.scroll) {
      for (std::size_t axis = 0; axis < 2; ++axis) {
        const float most = std::max(0.0f, values[scroll_value::kScrollWidth + axis] -
                                              values[scroll_value::kClientWidth + axis]);
        const float offset = sc.scroll->values[scroll_value::kScrollLeft + axis];
        values[scroll_value::kScrollLeft + axis] = offset < 0 ? 0 : (offset > most ? most : offset);
      }
    }
    sc.scroll = ScrollState{values};
    return;
  }
  // A fixed box stays in the viewport: neither it nor its content
  // reaches the extent.
  if (s.overflow == Overflow::kNoDisplay || s.overflow == Overflow::kNoContent || s.overflow == Overflow::kClip ||
      (s.contain & 0x10) || fixed) {
    each_child([&](RenderItemRef child) {
      std::array<float, 2> scratch{0, 0};
      scroll_overflow(doc, child, scratch, cx, cy, facts, false);
    });
    return;
  }
  each_child([&](RenderItemRef child) {
    // A leaf that is no scroll container, as most text is, only reaches
    // out: the call below would do no more.
    const RenderItem* leaf =
        doc.render_items.overflow_leaf_shortcut ? std::as_const(doc.render_items).get(child) : nullptr;
    if (leaf && leaf->children.empty() && leaf->kind != RenderItemKind::kInline &&
        leaf->kind != RenderItemKind::kTableRow) {
      const auto reach = [&] {
        raise_to(extent[0], cx + leaf->x + leaf->width + leaf->padding_right + leaf->border_right);
        raise_to(extent[1], cy + leaf->y + leaf->height + leaf->padding_bottom + leaf->border_bottom);
      };
      if (facts && leaf->walk_facts != 0) {
        // The style values as the positioned walk left them: the element
        // is not read.
        const std::uint8_t f = leaf->walk_facts;
        if (!(f & (walk_facts::kScrollBox | walk_facts::kTransformed | walk_facts::kFixed))) {
          if (!leaf->skipped && !(f & walk_facts::kUnshown)) reach();
          return;
        }
      } else {
        const ComputedStyle& ls = style_of(doc, *leaf);
        if (!scroll_box(ls.overflow) && ls.transform.empty() && ls.position != Position::kFixed) {
          if (leaf->skipped || ls.display == Display::kNone || ls.visibility != Visibility::kVisible) return;
          reach();
          return;
        }
      }
    }
    scroll_overflow(doc, child, extent, cx, cy, facts, false);
  });
}

}  // namespace

void compute_scroll_overflow(Document& doc, RenderItemRef ref, std::array<float, 2>& extent, float ox, float oy) {
  scroll_overflow(doc, ref, extent, ox, oy, false, true);
}

}  // namespace folia

namespace folia {

namespace {

// What the two walks read of an element: its kind and the style values
// they test, packed (each keyword count is below 256).
std::uint64_t tree_walk_key(const Element& e) {
  static_assert(kPositionCount < 256 && kDisplayCount < 256 && kVisibilityCount < 256 && kOverflowCount < 256);
  const ComputedStyle& s = e.computed.read();
  return static_cast<std::uint64_t>(e.kind) | static_cast<std::uint64_t>(s.position) << 8 |
         static_cast<std::uint64_t>(s.display) << 16 | static_cast<std::uint64_t>(s.visibility) << 24 |
         static_cast<std::uint64_t>(s.overflow) << 32 | static_cast<std::uint64_t>(s.contain & (0x4 | 0x10)) << 40 |
         static_cast<std::uint64_t>(s.transform.empty() ? 0 : 1) << 48 |
         static_cast<std::uint64_t>(s.list_style_image.empty() ? 0 : 1) << 49;
}

// Whether every element's key is the kept one; brings the kept write count
// up to date when they are.
bool tree_walk_keys_hold(const Document& doc, const std::vector<std::uint64_t>& keys, std::uint64_t& style_writes) {
  if (keys.size() != doc.elements.size()) return false;
  if (style_writes == doc.style_writes.value) return true;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    if (tree_walk_key(doc.elements[i]) != keys[i]) return false;
  }
  style_writes = doc.style_writes.value;
  return true;
}

void read_tree_walk_keys(const Document& doc, std::vector<std::uint64_t>& keys, std::uint64_t& style_writes) {
  keys.resize(doc.elements.size());
  for (std::size_t i = 0; i < doc.elements.size(); ++i) keys[i] = tree_walk_key(doc.elements[i]);
  style_writes = doc.style_writes.value;
}

// The positioned-descendants walk from the root, or what the last one gave
// while it holds (see RenderArena::PositionedWalkMemo).
bool collect_from_root(Document& doc, RenderItemRef root) {
  RenderArena& arena = doc.render_items;
  RenderArena::PositionedWalkMemo& memo = arena.positioned_walk;
  if (memo.enabled && memo.valid && memo.root == root && memo.tree_changes == arena.tree_changes &&
      memo.style_writes == doc.style_writes.value) {
    // The lists hold the walk's entries, maybe sorted: each is written
    // again in the walk's order, taking and giving up no reference.
    for (const auto& [cb, entry] : memo.entries) layout_item(doc, cb).positioned.clear();
    for (const auto& [cb, entry] : memo.entries) layout_item(doc, cb).positioned.push_back(entry);
    ++memo.reuses;
    arena.walk_facts_hold = 1;
    return memo.positioned != 0;
  }
  memo.valid = 0;
  memo.entries.clear();
  const bool positioned = collect_positioned(doc, root, memo.enabled ? &memo.entries : nullptr);
  arena.walk_facts_hold = 1;
  if (memo.enabled) {
    memo.positioned = positioned ? 1 : 0;
    memo.root = root;
    // Read after the walk: the lists it empties may free items.
    memo.tree_changes = arena.tree_changes;
    memo.style_writes = doc.style_writes.value;
    memo.valid = 1;
  }
  return positioned;
}

std::array<float, 16> tree_walk_root_box(const RenderItem& r) {
  return {r.x,           r.y,           r.width,        r.height,        r.margin_left,  r.margin_right,
          r.margin_top,  r.margin_bottom, r.padding_left, r.padding_right, r.padding_top, r.padding_bottom,
          r.border_left, r.border_right, r.border_top,   r.border_bottom};
}

}  // namespace

namespace {

// Writes the element's used overflow when it differs from the one it holds:
// visible where `to_viewport`, its computed values otherwise.
void set_used_overflow(Document& doc, ElementId id, bool to_viewport) {
  const ComputedStyle& s = document_element(doc, id).computed.read();
  const Overflow x = to_viewport ? Overflow::kVisible : s.computed_overflow_x;
  const Overflow y = to_viewport ? Overflow::kVisible : s.computed_overflow_y;
  if (s.overflow_x == x && s.overflow_y == y && s.overflow == overflow_of(x, y)) return;
  ComputedStyle& w = document_element(doc, id).computed.write(doc.style_writes);
  w.overflow_x = x;
  w.overflow_y = y;
  w.overflow = overflow_of(x, y);
  element_mark_for_layout(doc, false, id);
}

}  // namespace

void settle_viewport_overflow(Document& doc) {
  std::optional<ElementId> body;
  Overflow vx = Overflow::kVisible, vy = Overflow::kVisible;
  if (doc.root && *doc.root < doc.elements.size()) {
    const Element& root = document_element(doc, *doc.root);
    const ComputedStyle& rs = root.computed.read();
    vx = rs.computed_overflow_x;
    vy = rs.computed_overflow_y;
    if (root.tag_name == names::kHtml && vx == Overflow::kVisible && vy == Overflow::kVisible) {
      // The body element: the root's first body child.
      for (const ElementId c : root.children) {
        if (document_element(doc, c).kind != ElementKind::kBody) continue;
        const ComputedStyle& bs = document_element(doc, c).computed.read();
        vx = bs.computed_overflow_x;
        vy = bs.computed_overflow_y;
        body = c;
        break;
      }
    }
  }
  // An element that gave its overflow before and is no body now takes its own back.
  if (doc.overflow_giving_body && doc.overflow_giving_body != body && *doc.overflow_giving_body < doc.elements.size())
    set_used_overflow(doc, *doc.overflow_giving_body, false);
  if (body) set_used_overflow(doc, *body, true);
  doc.overflow_giving_body = body;
  doc.viewport_overflow = {vx, vy};
}

bool tree_walks_start(Document& doc, RenderItemRef root) {
  settle_viewport_overflow(doc);
  RenderArena& arena = doc.render_items;
  RenderArena::TreeWalkMemo& memo = arena.tree_walks;
  // Read first: every writable look-up moves the change count on.
  const std::uint64_t changes = arena.change_count;
  memo.holds = memo.enabled && memo.valid && memo.root == root && changes == memo.item_changes &&
               tree_walk_keys_hold(doc, memo.style_keys, memo.style_writes);
  memo.valid = 0;
  memo.style_writes_start = doc.style_writes.value;
  memo.tree_changes_start = arena.tree_changes;
  memo.boxes_start = arena.layout.box_count;
  if (memo.holds) return memo.positioned != 0;
  const bool positioned = collect_from_root(doc, root);
  memo.positioned = positioned ? 1 : 0;
  return positioned;
}

std::array<float, 2> tree_walks_finish(Document& doc, RenderItemRef root, bool placed) {
  RenderArena& arena = doc.render_items;
  RenderArena::TreeWalkMemo& memo = arena.tree_walks;
  const RenderItem* r = std::as_const(arena).get(root);
  // Nothing the walks read was written since the start: the root alone
  // took its kept box again.
  const bool quiet = memo.enabled && r && !placed && !arena.layout.box_limit_exceeded &&
                     arena.layout.box_count == memo.boxes_start && doc.style_writes.value == memo.style_writes_start;
  std::array<float, 2> extent{0, 0};
  const std::array<float, 16> box = r ? tree_walk_root_box(*r) : std::array<float, 16>{};
  // The facts hold where the start left them so, unless the layout wrote a
  // style or changed the tree's shape since.
  arena.walk_facts_hold = arena.walk_facts_hold && doc.style_writes.value == memo.style_writes_start &&
                          arena.tree_changes == memo.tree_changes_start;
  if (memo.holds && quiet && std::memcmp(box.data(), memo.root_box.data(), sizeof box) == 0) {
    extent = memo.extent;
    ++memo.reuses;
  } else {
    scroll_overflow(doc, root, extent, 0, 0, arena.walk_facts_hold && arena.overflow_leaf_facts, true);
  }
  if (quiet) {
    if (!memo.holds) read_tree_walk_keys(doc, memo.style_keys, memo.style_writes);
    // The walk writes scroll states only, never a box.
    memo.root = root;
    memo.root_box = box;
    memo.extent = extent;
    memo.valid = 1;
  }
  memo.holds = 0;
  memo.item_changes = arena.change_count;
  return extent;
}

}  // namespace folia
