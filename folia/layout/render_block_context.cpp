// The content of a container by its kind, and block-level children stacked
// vertically with their margins collapsed between siblings and through the
// parent, auto margins, right-to-left placement and relative offsets.
#include <algorithm>
#include <cmath>

#include "folia/layout/layout.h"
#include "folia/layout/render_flex.h"
#include "folia/layout/render_grid.h"
#include "folia/layout/render_inline_context.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}

bool out_of_flow(const ComputedStyle& s) { return s.position == Position::kAbsolute || s.position == Position::kFixed; }

// A set of adjoining margins collapsed into one: the largest positive
// margin plus the most negative one, however many the set holds.
struct CollapsedMargin {
  float positive = 0, negative = 0;
  static CollapsedMargin of(float m) { return {std::max(m, 0.0f), std::min(m, 0.0f)}; }
  CollapsedMargin with(CollapsedMargin o) const {
    return {std::max(positive, o.positive), std::min(negative, o.negative)};
  }
  float value() const { return positive + negative; }
  bool same(CollapsedMargin o) const { return approx_eq(positive, o.positive) && approx_eq(negative, o.negative); }
};

CollapsedMargin top_margin_set(const RenderItem& it) {
  if (!approx_eq(it.margin_top_positive + it.margin_top_negative, it.margin_top)) {
    return CollapsedMargin::of(it.margin_top);
  }
  return {it.margin_top_positive, it.margin_top_negative};
}

CollapsedMargin bottom_margin_set(const RenderItem& it) {
  if (!approx_eq(it.margin_bottom_positive + it.margin_bottom_negative, it.margin_bottom)) {
    return CollapsedMargin::of(it.margin_bottom);
  }
  return {it.margin_bottom_positive, it.margin_bottom_negative};
}

void set_top_margin(RenderItem& it, CollapsedMargin m) {
  it.margin_top = m.value();
  it.margin_top_positive = m.positive;
  it.margin_top_negative = m.negative;
}

void set_bottom_margin(RenderItem& it, CollapsedMargin m) {
  it.margin_bottom = m.value();
  it.margin_bottom_positive = m.positive;
  it.margin_bottom_negative = m.negative;
}

// Running state of one container's block children.
struct BlockFlowState {
  float y = 0;                     // top of the next child's margin box
  CollapsedMargin margin_bottom;  // the margins carried from the previous in-flow children
  float preferred_width = 0;
  float minimum_width = 0;
  bool at_start = true;
  // The carried margin collapsed with a top margin that has clearance: it
  // does not collapse through the parent's bottom.
  bool after_clearance = false;
  // The float serial when the last box with content was placed: a float
  // placed since sits where margins not yet settled put it.
  std::uint64_t content_serial = 0;
};

void fold(BlockFlowState& state, LayoutWidths w) {
  raise_to(state.preferred_width, w.preferred);
  raise_to(state.minimum_width, w.minimum);
}

// Where the child's margin box starts for a top margin m, and whether the
// margin collapses through the parent instead. Between siblings the space
// between the border edges is the carried margins and m collapsed.
float margin_box_top(float top, CollapsedMargin m, const BlockFlowState& state, bool through_parent) {
  if (through_parent) return top - m.value();
  return top - state.margin_bottom.value() + state.margin_bottom.with(m).value() - m.value();
}


bool collapses_through(const Document& doc, const RenderItem& it, float border, float padding);

// Whether the inline content under `ref` (a block's lines, or an inline box
// on them) makes a line box that counts for margin collapsing even at no
// height (line-height: 0): a text, preserved white space, an atomic inline
// or a replaced box, or an inline box with horizontal margins, borders or
// padding.
bool holds_line_content(const Document& doc, RenderItemRef ref, int depth = 0) {
  for (RenderItemRef c : layout_item(doc, ref).children) {
    const RenderItem& ci = layout_item(doc, c);
    if (ci.skipped) continue;
    const Element& e = document_element(doc, ci.element);
    const ComputedStyle& s = e.computed.read();
    if (e.kind == ElementKind::kText) return true;
    if (e.kind == ElementKind::kSpace) {
      if (!white_space_collapses(s.white_space)) return true;
      continue;
    }
    if (s.display == Display::kNone || out_of_flow(s) || s.float_ != Float::kNone) continue;
    if (ci.kind != RenderItemKind::kInline) return true;
    const float sides = std::fabs(ci.margin_left) + std::fabs(ci.margin_right) + ci.border_left + ci.border_right +
                        ci.padding_left + ci.padding_right;
    if (sides > kLayoutTolerance || (depth < 64 && holds_line_content(doc, c, depth + 1))) return true;
  }
  return false;
}

// Whether a laid-out in-flow block is empty in the margin-collapsing sense: no
// height, no top or bottom border or padding, no formatting context of its
// own, and no line that holds content (a line of text at line-height: 0 is
// not empty), so that its own top and bottom margins adjoin.
bool collapses_through_itself(const Document& doc, const RenderItem& it, RenderItemRef ref) {
  if (it.kind != RenderItemKind::kBlockContext && it.kind != RenderItemKind::kInlineContext) return false;
  if (!approx_eq(it.height, 0)) return false;
  if (it.kind == RenderItemKind::kInlineContext && holds_line_content(doc, ref)) return false;
  if (!collapses_through(doc, it, it.border_top, it.padding_top)) return false;
  if (!collapses_through(doc, it, it.border_bottom, it.padding_bottom)) return false;
  const ComputedStyle& s = style_of(doc, it.element);
  if (s.display != Display::kBlock && s.display != Display::kListItem) return false;
  return !starts_formatting_context(doc, it.element);
}

// One box of the chain of first in-flow children whose top margins collapse
// with a block's own, and the margin collapsed down to it.
struct LeadingMargin {
  RenderItemRef item;
  CollapsedMargin margin;
};

// The chain of a block's top margin and those of its first in-flow children
// that collapse with it, read before the block is laid out (percentages
// against the containing block's width), for the test of whether the block
// needs clearance at all. A float before a child does not stop the chain;
// a child that clears floats is in it, for the caller to test.
void leading_margin_chain(Document& doc, RenderItemRef ref, float w, std::vector<LeadingMargin>& chain) {
  CollapsedMargin m = CollapsedMargin::of(layout_item(doc, ref).margin_top);
  chain.push_back({ref, m});
  for (int depth = 0; depth <= 64; ++depth) {
    if (layout_item(doc, ref).kind != RenderItemKind::kBlockContext || !collapses_top_margin_with_first_child(doc, ref) ||
        starts_formatting_context(doc, layout_item(doc, ref).element)) {
      return;
    }
    std::optional<RenderItemRef> first;
    for (RenderItemRef c : layout_item(doc, ref).children) {
      const ComputedStyle& cs = style_of(doc, layout_item(doc, c).element);
      if (cs.display == Display::kNone || out_of_flow(cs) || cs.float_ != Float::kNone) continue;
      first = c;
      break;
    }
    if (!first) return;
    const ComputedStyle& cs = style_of(doc, layout_item(doc, *first).element);
    const RenderItemKind k = layout_item(doc, *first).kind;
    if ((k != RenderItemKind::kBlockContext && k != RenderItemKind::kInlineContext) ||
        (cs.display != Display::kBlock && cs.display != Display::kListItem)) {
      return;
    }
    resolve_box_sides(doc, *first, w);
    m = m.with(CollapsedMargin::of(layout_item(doc, *first).margin_top));
    chain.push_back({*first, m});
    ref = *first;
  }
}

void place_block_child(Document& doc, DocumentContainerHandle& handle, RenderItemRef parent, RenderItemRef child,
                       const ContainingBlock& cb, FormattingContext& fc, BlockFlowState& state) {
  resolve_box_sides(doc, child, cb.width.value);
  const bool adjoins_parent = state.at_start && collapses_top_margin_with_first_child(doc, parent);
  const CollapsedMargin parent_margin_before = top_margin_set(layout_item(doc, parent));
  const CollapsedMargin own_top = top_margin_set(layout_item(doc, child));
  const float m = own_top.value();
  // A box that clears floats gets clearance only where its border edge, at
  // the place its collapsed top margin would give it, is not already past them.
  float top = float_clearance_top(fc, doc, child, state.y);
  // Beside floats placed at the start of a parent whose top margin may still
  // collapse with this box's (no content, border or padding between), where
  // the floats end up is not settled: the box gets clearance whatever its
  // margin would give.
  const bool adjoining_floats = adjoins_parent && fc.next_serial > state.content_serial;
  if (exceeds(top, state.y) && !adjoining_floats) {
    std::vector<LeadingMargin> chain;
    leading_margin_chain(doc, child, cb.width.value, chain);
    const auto hypothetical_at = [&](CollapsedMargin lead) {
      return adjoins_parent ? state.y + parent_margin_before.with(lead).value() - parent_margin_before.value()
                            : state.y - state.margin_bottom.value() + state.margin_bottom.with(lead).value();
    };
    // The border edges of the chain's boxes meet where the collapsed margin
    // puts them; the chain ends above the first inner box that would still
    // need clearance there, whose margin then does not collapse with it.
    float hypothetical = hypothetical_at(chain.back().margin);
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const RenderItemRef inner = chain[k].item;
      if (style_of(doc, layout_item(doc, inner).element).clear == Clear::kNone) continue;
      if (!exceeds(float_clearance_top(fc, doc, inner, hypothetical), hypothetical)) continue;
      chain.resize(k);
      hypothetical = hypothetical_at(chain.back().margin);
      k = 0;
    }
    if (exceeds(hypothetical, state.y) && !exceeds(float_clearance_top(fc, doc, child, hypothetical), hypothetical)) {
      top = state.y;
    }
  }
  // With clearance the border edge sits at the floats' bottom, its top margin
  // above it adjoining neither the parent's nor the previous sibling's.
  const bool cleared = exceeds(top, state.y);
  const bool through_parent = adjoins_parent && !cleared;
  const auto margin_top_at = [&](CollapsedMargin margin) {
    return cleared ? top - margin.value() : margin_box_top(top, margin, state, through_parent);
  };
  const float y = margin_top_at(own_top);
  if (through_parent) set_top_margin(layout_item(doc, parent), parent_margin_before.with(own_top));

  const ContainingBlock ccb = child_constraint(cb);
  const std::uint64_t first_float = fc.next_serial;
  LayoutWidths w = layout_render_item(doc, handle, child, ccb, &fc, false, 0, y);
  // Laying the child out again first drops the floats its last layout
  // placed; they would otherwise push its new floats aside.
  const auto lay_out_again = [&](const ContainingBlock& with, float ax, float ay) {
    remove_floats_placed_since(fc, first_float);
    return layout_render_item(doc, handle, child, with, &fc, false, ax, ay);
  };

  // A top margin that grew by collapsing with the child's own first child
  // moves the child. Without floats its layout does not depend on its y,
  // so the box is moved instead of laid out again. Laid out again, the box
  // starts from its own margin, which grows by the same collapse: it is laid
  // out where that growth puts its content, then moved back by it, with the
  // floats it placed.
  const CollapsedMargin grown = top_margin_set(layout_item(doc, child));
  const float m2 = grown.value();
  if (!grown.same(own_top)) {
    if (through_parent) set_top_margin(layout_item(doc, parent), parent_margin_before.with(grown));
    const float y2 = margin_top_at(grown);
    // With floats about, the content is laid out again even where the
    // margin box stays: its border edge moved with the grown margin.
    const bool floats = !fc.left_floats.empty() || !fc.right_floats.empty();
    if (!approx_eq(y2, y) || (floats && !approx_eq(m2, m))) {
      if (!floats) {
        layout_item(doc, child).y += y2 - y;
      } else {
        w = lay_out_again(ccb, 0, y2 + (m2 - m));
        layout_item(doc, child).y -= m2 - m;
        shift_floats_placed_since(fc, first_float, 0, -(m2 - m));
      }
    }
  }

  const ElementId ce = layout_item(doc, child).element;
  const ComputedStyle& cs = style_of(doc, ce);
  const bool auto_width = cs.width.is_keyword && cs.width.keyword == 0;
  // A table narrower than the room is laid out again at its preferred
  // width, unless its layout already gave it that width.
  if (cs.display == Display::kTable && auto_width && below(w.preferred, cb.used_width.value) &&
      !approx_eq(item_outer_width(layout_item(doc, child)), w.preferred)) {
    ContainingBlock narrow = ccb;
    const float gap = narrow.width.value - narrow.used_width.value;
    narrow.width.value = w.preferred;
    narrow.used_width.value = w.preferred - gap;
    const RenderItem& it = layout_item(doc, child);
    w = lay_out_again(narrow, 0, it.y - it.margin_top - it.padding_top - it.border_top);
  }

  // Boxes that must not overlap floats go beside them or below them.
  if (layout_item(doc, child).kind == RenderItemKind::kReplaced || starts_formatting_context(doc, ce) ||
      cs.display == Display::kTable) {
    const RenderItem& c = layout_item(doc, child);
    PlacementRequest req;
    req.margin_left = c.margin_left;
    req.margin_right = c.margin_right;
    req.margin_top = c.margin_top;
    req.margin_bottom = c.margin_bottom;
    req.x = c.x - c.padding_left - c.border_left - c.margin_left;
    req.y = c.y - c.padding_top - c.border_top - c.margin_top;
    // A box of a given width needs that width beside the floats; one of
    // automatic width may narrow down to its minimum.
    req.width = auto_width ? w.minimum : item_outer_width(c);
    req.height = c.height + c.margin_top + c.margin_bottom + c.padding_top + c.padding_bottom + c.border_top +
                 c.border_bottom;
    req.available_width = cb.used_width.value;
    const PlacementResult r = find_float_position_left(fc, doc.render_items.layout, req);
    if (r.moved) {
      RenderItem& moved = layout_item(doc, child);
      moved.x = r.x + moved.margin_left + moved.padding_left + moved.border_left;
      moved.y = r.y + moved.margin_top + moved.padding_top + moved.border_top;
      if (r.moved_down && through_parent) set_top_margin(layout_item(doc, parent), parent_margin_before);
    }
    if (!approx_eq(r.available_width, cb.used_width.value) && auto_width) {
      ContainingBlock narrow = ccb;
      const float gap = narrow.width.value - narrow.used_width.value;
      narrow.width.value = r.available_width;
      narrow.used_width.value = r.available_width - gap;
      w = lay_out_again(narrow, r.x, r.y);
    }
    w.preferred += cb.used_width.value - r.available_width;
  }

  // Auto margins share out the room left in the parent's used width.
  RenderItem& it = layout_item(doc, child);
  const Display d = cs.display;
  if ((d == Display::kBlock || d == Display::kListItem || d == Display::kTable || d == Display::kFlex ||
       d == Display::kGrid) &&
      !out_of_flow(cs) && cs.float_ == Float::kNone) {
    const float W = cb.used_width.value;
    const float B = it.width + it.padding_left + it.padding_right + it.border_left + it.border_right;
    const bool auto_left = cs.margin_left.is_keyword, auto_right = cs.margin_right.is_keyword;
    const float old_left = it.margin_left;
    if (auto_left && !auto_right) {
      it.margin_left = std::max(0.0f, W - (B + it.margin_right));
    } else if (auto_left && auto_right) {
      if (!exceeds(B, W)) {
        it.margin_left = (W - B) * 0.5f;
        it.margin_right = W - B - it.margin_left;
      } else {
        it.margin_left = it.margin_right = 0;
      }
    } else if (auto_right) {
      it.margin_right = std::max(0.0f, W - (B + it.margin_left));
    }
    if (exceeds(it.margin_left, 0) && (auto_left)) {
      it.x += it.margin_left - old_left;
    } else if (!auto_left && !auto_right &&
               style_of(doc, layout_item(doc, parent).element).direction == Direction::kRtl) {
      const float box_left = it.x - it.padding_left - it.border_left - it.margin_left;
      it.x += W - (box_left + B + it.margin_left + it.margin_right);
    }
  }
  fold(state, intrinsic_contribution(doc, child, w));

  // The flow continues below the box's place before its relative offset.
  const RenderItem& placed = layout_item(doc, child);
  if (cleared && collapses_through_itself(doc, placed, child)) {
    // An empty box with clearance: its margins collapse with the next
    // sibling's, counted from above its border edge, and not into the parent.
    const CollapsedMargin own = top_margin_set(placed).with(bottom_margin_set(placed));
    state.y = top - placed.margin_top + own.value();
    state.margin_bottom = own;
    state.at_start = false;
    state.after_clearance = true;
  } else if (top == state.y && collapses_through_itself(doc, placed, child)) {
    // An empty box's top and bottom margins collapse together, and with the
    // margins adjoining them: the one margin is carried to the next sibling
    // (or, at the start, into the parent's top margin), the box sitting
    // where its top margin puts it.
    const CollapsedMargin own = top_margin_set(placed).with(bottom_margin_set(placed));
    if (through_parent) {
      RenderItem& p = layout_item(doc, parent);
      set_top_margin(p, top_margin_set(p).with(own));
    } else {
      const CollapsedMargin combined = state.margin_bottom.with(own);
      state.y = state.y - state.margin_bottom.value() + combined.value();
      state.margin_bottom = combined;
      state.at_start = false;
    }
  } else {
    const float box_top = placed.y - placed.padding_top - placed.border_top - placed.margin_top;
    state.after_clearance = false;
    state.content_serial = fc.next_serial;
    state.y = box_top + placed.height + placed.margin_top + placed.margin_bottom + placed.padding_top +
              placed.padding_bottom + placed.border_top + placed.border_bottom;
    state.margin_bottom = bottom_margin_set(placed);
    state.at_start = false;
  }
  const std::optional<float> height =
      cb.height.kind != SizeKind::kAuto ? std::optional<float>(cb.height.value) : std::nullopt;
  if (cs.position == Position::kRelative) apply_relative_offset(doc, child, cb.width.value, height);
  // A block inside an inline box (whose pieces wrap it) moves with the
  // inline box's relative offset.
  const ElementId own = layout_item(doc, parent).element;
  for (std::optional<ElementId> up = document_element(doc, ce).parent; up && *up != own;
       up = document_element(doc, *up).parent) {
    const ComputedStyle& as = style_of(doc, *up);
    if (as.display != Display::kInline) break;
    if (as.position != Position::kRelative) continue;
    RenderItem& moved = layout_item(doc, child);
    moved.x += relative_left_offset(doc, *up, cb.width.value);
    moved.y += relative_inset_offset(as.top, as.bottom, height);
  }
}

// Where a positioned child among block children would have started on the
// inline axis: a block-level box at the start edge of the content box, an
// inline-level one where a line box at `y` would place it (beside the floats
// there, moved by text-align). Right-to-left, the point anchors the box's
// right margin edge.
struct StaticInline {
  float x = 0;
  std::optional<float> right;
};

StaticInline static_inline_position(const Document& doc, RenderItemRef parent, const ComputedStyle& cs,
                                    const ContainingBlock& ccb, FormattingContext& fc, float y) {
  const ComputedStyle& ps = style_of(doc, layout_item(doc, parent).element);
  const bool rtl = ps.direction == Direction::kRtl;
  const float width = ccb.used_width.value;
  if (!cs.inline_static_position) return rtl ? StaticInline{0, width} : StaticInline{};
  const LineSpan span = float_line_span(fc, y, width);
  float at = rtl ? span.right : span.left;
  switch (ps.text_align) {
    case TextAlign::kLeft: at = span.left; break;
    case TextAlign::kRight: at = span.right; break;
    case TextAlign::kCenter:
    case TextAlign::kThCenter: at = (span.left + span.right) * 0.5f; break;
    case TextAlign::kEnd: at = rtl ? span.left : span.right; break;
    default: break;
  }
  return rtl ? StaticInline{0, at} : StaticInline{at, std::nullopt};
}

LayoutWidths layout_block_children(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                   bool skip_positioned, const ContainingBlock& ccb, FormattingContext& fc) {
  layout_item(doc, item).content_offset_y = 0;
  BlockFlowState state;
  state.content_serial = fc.next_serial;
  // An inside marker before a block takes a line of its own, which parts
  // the first child's top margin from the item's.
  if (const float marker_line = render_item_marker_line_height(doc, item); marker_line > 0) {
    state.y = marker_line;
    state.at_start = false;
  }
  std::optional<RenderItemRef> last;
  const std::vector<RenderItemRef> children = layout_item(doc, item).children;
  for (RenderItemRef child : children) {
    const ComputedStyle& cs = style_of(doc, layout_item(doc, child).element);
    if (skip_positioned && out_of_flow(cs)) continue;
    if (cs.float_ != Float::kNone) {
      fold(state, intrinsic_contribution(doc, child, place_float(doc, handle, item, child, ccb, state.y, fc)));
      continue;
    }
    if (cs.display == Display::kNone) continue;
    if (out_of_flow(cs)) {
      const StaticInline at = static_inline_position(doc, item, cs, ccb, fc, state.y);
      layout_positioned_child(doc, handle, child, ccb, fc, state.y, at.x, at.right);
      continue;
    }
    place_block_child(doc, handle, item, child, ccb, fc, state);
    last = child;
  }

  RenderItem& it = layout_item(doc, item);
  const bool definite =
      ccb.height.kind != SizeKind::kAuto && exceeds(ccb.height.value, 0) && !(ccb.flags & cb_flag::kContentHeight);
  if (definite && !style_of(doc, it.element).center_content) {
    it.height = ccb.height.value;
  } else if (definite) {
    // A box that centres its content keeps the content's height here: the
    // box's own height is set, and the content moved, after.
    it.height = state.y;
  } else {
    it.height = state.y;
    if (!state.after_clearance && collapses_bottom_margin_with_last_child(doc, item)) {
      RenderItem& own = layout_item(doc, item);
      own.height -= state.margin_bottom.value();
      // A min-height or max-height that changes the height keeps the last
      // child's bottom margin inside the box, where the height hides it.
      const bool clamped = (ccb.max_height.kind != SizeKind::kNone && exceeds(own.height, ccb.max_height.value)) ||
                           (ccb.min_height.kind != SizeKind::kNone && below(own.height, ccb.min_height.value));
      if (!clamped) {
        set_bottom_margin(own, bottom_margin_set(own).with(state.margin_bottom));
        if (last) set_bottom_margin(layout_item(doc, *last), {});
      }
    }
  }
  return {state.preferred_width, state.minimum_width};
}

// The conditions shared by both margin collapses through a box.
bool collapses_through(const Document& doc, const RenderItem& it, float border, float padding) {
  const ComputedStyle& s = style_of(doc, it.element);
  if (!approx_eq(border, 0) || !approx_eq(padding, 0)) return false;
  if (out_of_flow(s) || s.display == Display::kNone || s.float_ != Float::kNone) return false;
  if (s.overflow == Overflow::kHidden || s.overflow == Overflow::kScroll || s.overflow == Overflow::kAuto) return false;
  return (s.contain & (0x4 | 0x10)) == 0;
}

}  // namespace

void layout_positioned_child(Document& doc, DocumentContainerHandle& handle, RenderItemRef child,
                             const ContainingBlock& cb, FormattingContext& fc, float y, float x,
                             std::optional<float> static_right) {
  const LayoutWidths w = layout_render_item(doc, handle, child, cb, &fc, false, x, y);
  RenderItem& placed = layout_item(doc, child);
  if (static_right || placed.box_records.read().static_right) placed.box_records.write().static_right = static_right;
  const RenderItem& it = layout_item(doc, child);
  if (!style_of(doc, it.element).width.is_keyword || style_of(doc, it.element).width.keyword != 0) return;
  const float full = it.width + it.margin_left + it.margin_right + it.padding_left + it.padding_right + it.border_left +
                     it.border_right;
  float again = -1;
  if (below(w.preferred, full)) {
    again = w.preferred;
  } else if (exceeds(w.minimum, full)) {
    again = w.minimum;
  }
  if (again < 0) return;
  again = shrink_to_fit_outer(doc, handle.container, child, cb, again);
  if (approx_eq(again, full)) return;
  ContainingBlock narrow = child_constraint(cb);
  const float gap = narrow.width.value - narrow.used_width.value;
  narrow.width.value = again;
  narrow.used_width.value = again - gap;
  layout_render_item(doc, handle, child, narrow, &fc, false, x, y);
}

ContainingBlock child_constraint(const ContainingBlock& cb) {
  ContainingBlock out = cb;
  const float gap = cb.width.value - cb.used_width.value;
  out.width = cb.used_width;
  out.used_width.value = out.width.value - gap;
  out.flags = 0;
  return out;
}

namespace {

// Whether the item has a live parent that is not a flex or grid container:
// flex and grid items start their own formatting context, so no margin of
// their children collapses through them.
bool parent_lets_margins_through(const Document& doc, const RenderItem& it) {
  if (!it.parent) return false;
  const RenderItem* parent = doc.render_items.get(*it.parent);
  if (!parent) return false;
  const Display d = style_of(doc, parent->element).display;
  return d != Display::kFlex && d != Display::kInlineFlex && d != Display::kGrid && d != Display::kInlineGrid;
}

// A table cell or caption holds a formatting context of its own: no margin
// of its children collapses through it.
bool table_box(const Document& doc, const RenderItem& it) {
  const Display d = style_of(doc, it.element).display;
  return d == Display::kTableCell || d == Display::kTableCaption;
}

}  // namespace

bool collapses_top_margin_with_first_child(const Document& doc, RenderItemRef ref) {
  const RenderItem& it = layout_item(doc, ref);
  if (!collapses_through(doc, it, it.border_top, it.padding_top) || table_box(doc, it)) return false;
  if (render_item_marker_line_height(doc, ref) > 0) return false;
  return parent_lets_margins_through(doc, it);
}

bool collapses_bottom_margin_with_last_child(const Document& doc, RenderItemRef ref) {
  const RenderItem& it = layout_item(doc, ref);
  if (!collapses_through(doc, it, it.border_bottom, it.padding_bottom) || table_box(doc, it)) {
    return false;
  }
  return parent_lets_margins_through(doc, it);
}

LayoutWidths layout_container_content(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                      bool skip_positioned, const ContainingBlock& ccb, FormattingContext& fc, float,
                                      float) {
  switch (layout_item(doc, item).kind) {
    case RenderItemKind::kBlockContext: return layout_block_children(doc, handle, item, skip_positioned, ccb, fc);
    case RenderItemKind::kInlineContext: return layout_inline_content(doc, handle, item, ccb, fc);
    case RenderItemKind::kFlex: return layout_flex_container(doc, handle, item, ccb, fc);
    case RenderItemKind::kGrid: {
      const std::pair<float, float> w = layout_grid_container(doc, handle, item, ccb, fc);
      return {w.first, w.second};
    }
    default: return {};
  }
}

}  // namespace folia
