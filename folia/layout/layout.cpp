/*
 * Lays out one render item at a time and decides when an earlier result can stand in for a new
 * layout. layout_render_item is the centre: it tries the item's kept result, otherwise resolves
 * the edges, places the content box, hands the work to the layout of the item's kind and records
 * the outcome. The measuring functions sit on top of it and add two more kept results per item.
 * Edges have to be resolved before containing_block_for_children runs, because it reads them from
 * the item. Counters shared through the document limit the number of boxes and mark which viewport
 * generation a kept result belongs to.
 */
#include "folia/layout/layout.h"
#include "folia/layout/render_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "folia/layout/text_element.h"
#include "folia/layout/tolerance.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

// Copies the running restyle and rebuild counts, so that a later difference between a count and
// its copy shows work done since this layout.
void document_layout_finished(Document& doc) {
  doc.laid_out = true;
  doc.restyles_at_last_layout = doc.restyle_count;
  doc.rebuilds_at_last_layout = doc.render_tree_builds;
}

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}

bool is_flex(Display d) { return d == Display::kFlex || d == Display::kInlineFlex; }

// The element of the item's live parent, when it is a flex container.
const ComputedStyle* flex_parent_style(const Document& doc, const RenderItem& item) {
  // A missing parent and a parent reference that no longer resolves both give null, which callers
  // read as "not a flex item".
  if (!item.parent) return nullptr;
  const RenderItem* parent = doc.render_items.get(*item.parent);
  if (!parent) return nullptr;
  const ComputedStyle& s = style_of(doc, parent->element);
  return is_flex(s.display) ? &s : nullptr;
}

// A flex basis that sizes the main axis instead of width or height.
bool flex_basis_applies(const CssLength& basis) {
  if (basis.is_keyword) return false;
  // A calc basis is ruled out only by a finite negative result. A missing expression gives NAN,
  // which is not finite, so the basis still applies, and so does a basis of 0.
  if (basis.unit == unit::kCalc) {
    const float v = basis.calc ? css_length_to_px(*basis.calc, nullptr, 0) : NAN;
    return !(std::isfinite(v) && v < 0);
  }
  return !(basis.value < 0);
}

bool row_direction(FlexDirection d) { return d == FlexDirection::kRow || d == FlexDirection::kRowReverse; }

}  // namespace

void layout_item_stale() { kelvo::fatal("a live render item"); }

// The answer decides whether layout_render_item gives the box a FormattingContext of its own,
// which keeps outside floats from its content and its floats from the outside. It also lets
// layout_cache_usable accept a box that sits inside another context. The parent looked at is the
// element's, not the render item's.
bool starts_formatting_context(const Document& doc, ElementId element) {
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  switch (s.display) {
    case Display::kInlineBlock:
    case Display::kTableCaption:
    case Display::kTableCell:
    case Display::kFlex:
    case Display::kInlineFlex:
    case Display::kGrid:
    case Display::kInlineGrid: return true;
    default: break;
  }
  if (!e.parent) return true;
  // A plain block directly inside a flex or grid container is an item of that container and so
  // gets its own context; other displays go on to the tests below.
  if (s.display == Display::kBlock) {
    const Display p = style_of(doc, *e.parent).display;
    if (is_flex(p) || p == Display::kGrid || p == Display::kInlineGrid) return true;
  }
  if (s.float_ != Float::kNone) return true;
  if (s.position == Position::kAbsolute || s.position == Position::kFixed) return true;
  if (s.overflow != Overflow::kVisible && s.overflow != Overflow::kClip) return true;
  return (s.contain & (0x4 | 0x10)) != 0;
}

// Writes the margins, borders and paddings of the item from its style, with w as the base of
// percentages. containing_block_for_children and the placement code read these fields, so this has
// to run first for each new containing block.
void resolve_box_sides(Document& doc, RenderItemRef ref, float w) {
  RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item.element);
  const auto px = [w](const CssLength& l) {
    // A length in px is its value, as css_length_against_base gives it, without the call.
    if (!l.is_keyword && l.unit == unit::kPx) return l.value;
    return css_length_against_base(l, w);
  };
  // Taken before render_item_set_edges overwrites them, because a cell with collapsed borders gets
  // its left and right shares from elsewhere and not from its own style.
  const float left = item.border_left, right = item.border_right;
  render_item_set_edges(item, s, px, false);
  if (item.border_flags & kBordersCollapsed) {  // a cell's shares of collapsed borders
    item.border_left = left;
    item.border_right = right;
  }
  // The parts of an inline box split around a block keep its edges only
  // where the box itself starts and ends.
  const bool rtl = s.direction == Direction::kRtl;
  const auto cut_left = [&] { item.margin_left = item.border_left = item.padding_left = 0; };
  const auto cut_right = [&] { item.margin_right = item.border_right = item.padding_right = 0; };
  // Bit 1 cuts the start edge and bit 2 the end edge, and direction decides which side that is.
  // With cut_edges 1, a left-to-right box loses its left margin, border and padding, a
  // right-to-left box its right ones. With both bits set, both sides go.
  if (item.cut_edges & 1) rtl ? cut_right() : cut_left();
  if (item.cut_edges & 2) rtl ? cut_left() : cut_right();
}

// Corrects widths that were measured with percentage margins already resolved: for an intrinsic
// size such margins count against a base of 0. With a margin-left of 10% resolved to 20 and a
// preferred width of 120, the change is 0 - 20 and the contribution is 100. Margins without a
// percentage change nothing.
LayoutWidths intrinsic_contribution(const Document& doc, RenderItemRef ref, LayoutWidths w) {
  const RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item.element);
  float change = 0;
  for (const auto& [length, used] : {std::pair{&s.margin_left, item.margin_left}, {&s.margin_right, item.margin_right}}) {
    if (css_length_has_percentage(*length)) change += css_length_against_base(*length, 0) - used;
  }
  return {w.preferred + change, w.minimum + change};
}

// Builds the constraints the item's content is laid out under from the item's style, its resolved
// edges and its own containing block. Flags in cb override the style: stretch wins first, then an
// automatic size, then a flex basis, and only then the width or height property.
ContainingBlock containing_block_for_children(const Document& doc, const DocumentContainer& container,
                                              RenderItemRef ref, const ContainingBlock& cb) {
  const RenderItem& item = layout_item(doc, ref);
  const Element& e = document_element(doc, item.element);
  const ComputedStyle& s = e.computed.read();
  const float W = cb.width.value;
  const float H = cb.height.value;
  const float Hp = percent_height_base(cb);
  const float h = item.margin_left + item.padding_left + item.border_left + item.margin_right + item.padding_right +
                  item.border_right;
  const float v = item.margin_top + item.margin_bottom + item.padding_top + item.padding_bottom + item.border_top +
                  item.border_bottom;

  ContainingBlock out;
  // Checked before the addition, as signed overflow is undefined. The depth also stops runaway
  // nesting: layout_render_item gives up on a box deeper than kMaxLayoutDepth.
  if (cb.depth == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("containing block depth overflow");
  out.depth = cb.depth + 1;
  // An auto width is the room its margins, borders and paddings leave, never below 0.
  out.width = {std::max(0.0f, W - h), SizeKind::kAuto};
  out.used_width = {0, SizeKind::kAuto};
  out.min_width = {0, SizeKind::kNone};
  // Kind kNone means no limit applies, though the value still varies with W. Comparisons that
  // should not see this go through normalised, which sets such values to 0.
  out.max_width = {std::max(0.0f, W - h), SizeKind::kNone};
  out.height = {0, SizeKind::kAuto};
  // The kind stays auto; the value only carries the room the container's height leaves after the
  // vertical edges. A positioned box keeps 0.
  if (s.position != Position::kAbsolute && s.position != Position::kFixed) out.height.value = H - v;

  // A percentage height against a containing block whose height depends on
  // its content behaves as auto (an absolutely positioned box's base is its
  // containing block's padding box, always definite).
  const bool in_flow = s.position != Position::kAbsolute && s.position != Position::kFixed;
  // An element without a parent is exempt, so a percentage height on the root element still
  // resolves when its containing block's height is auto.
  const auto indefinite_percent = [&](const CssLength& l) {
    return in_flow && cb.height.kind == SizeKind::kAuto && css_length_has_percentage(l) && e.parent;
  };
  const auto size_of = [&](const CssLength& l, float base, SizeValue& into) {
    size_value_from_length(doc, container, item.element, l, base, into);
  };
  if (s.display != Display::kTableCell) {
    const ComputedStyle* flex = flex_parent_style(doc, item);
    // A stretched width is W as it stands, with no margins, borders or paddings taken off here.
    // For a border-box item the paddings and borders come off further down, in used_width.
    if (cb.flags & cb_flag::kStretchWidth) {
      out.width = {W, SizeKind::kAbsolute};
    } else if ((cb.flags & cb_flag::kAutoWidth) ||
               (flex && row_direction(flex->flex_direction) && flex_basis_applies(s.flex_basis))) {
      // The basis, not the width, sizes the item; measured alone, its
      // content has the container's room.
    } else {
      size_of(s.width, W, out.width);
    }
    // Same order of choices as for the width, but the flex basis takes over in column containers
    // instead of row ones, and a percentage without a definite base leaves the height automatic.
    if (cb.flags & cb_flag::kStretchHeight) {
      out.height = {H, SizeKind::kAbsolute};
    } else if (cb.flags & cb_flag::kAutoHeight) {
      // The height stays automatic.
    } else if (flex && !row_direction(flex->flex_direction) && flex_basis_applies(s.flex_basis)) {
      out.height = {0, SizeKind::kAuto};
    } else if (!indefinite_percent(s.height)) {
      size_of(s.height, Hp, out.height);
    }
  } else if (!s.height.is_keyword && !css_length_has_percentage(s.height) && !(cb.flags & cb_flag::kMeasure)) {
    // A cell's fixed height is the base of its content's percentage heights;
    // the cell itself still grows to its content.
    size_of(s.height, Hp, out.height);
    out.flags |= cb_flag::kContentHeight;
  }
  // An anonymous block is passed over by its content's percentage heights:
  // they resolve against the parent's height, while the block itself keeps
  // its content's height.
  if (e.is_anonymous && s.display == Display::kBlock && out.height.kind == SizeKind::kAuto &&
      cb.height.kind == SizeKind::kAbsolute && in_flow && !(cb.flags & cb_flag::kMeasure)) {
    out.height = cb.height;
    out.height_inset = cb.height_inset;
    out.flags |= cb_flag::kContentHeight;
  }
  // Copied before the border-box step, so that width keeps the declared value while used_width
  // becomes the content's width. For a border-box width of 200 with paddings of 10 and borders of
  // 1 on each side, width stays 200 and used_width is 178.
  out.used_width = out.width;
  // While the width is being treated as automatic, the minimum and maximum stay at kind kNone and
  // do not limit it; the same holds for the height below.
  if (!(cb.flags & cb_flag::kAutoWidth)) {
    size_of(s.min_width, W, out.min_width);
    size_of(s.max_width, W, out.max_width);
  }
  if (!(cb.flags & cb_flag::kAutoHeight)) {
    if (!indefinite_percent(s.min_height)) size_of(s.min_height, Hp, out.min_height);
    if (!indefinite_percent(s.max_height)) size_of(s.max_height, Hp, out.max_height);
  }

  // Sizes that include padding and border are turned into content sizes. An auto width is left
  // alone because the edges were already taken off it, and limits of kind kNone have nothing to
  // convert.
  if (s.box_sizing == BoxSizing::kBorderBox) {
    const float bw = item.padding_left + item.padding_right + item.border_left + item.border_right;
    const float bh = item.padding_top + item.padding_bottom + item.border_top + item.border_bottom;
    // Paddings and borders wider than the box leave a content size of 0.
    if (out.width.kind != SizeKind::kAuto) out.used_width.value = std::max(0.0f, out.width.value - bw);
    if (out.min_width.kind != SizeKind::kNone) out.min_width.value = std::max(0.0f, out.min_width.value - bw);
    if (out.max_width.kind != SizeKind::kNone) out.max_width.value = std::max(0.0f, out.max_width.value - bw);
    if (out.min_height.kind != SizeKind::kNone) out.min_height.value = std::max(0.0f, out.min_height.value - bh);
    if (out.max_height.kind != SizeKind::kNone) out.max_height.value = std::max(0.0f, out.max_height.value - bh);
    // Unlike the width, the height keeps its declared value, and the paddings and borders travel
    // beside it in height_inset.
    if (out.height.kind != SizeKind::kAuto) out.height_inset = bh;
  }

  // Drops the width limits of a stretched item by changing their kind only; the values stay. In a
  // row flex container this happens for every stretched item, while in a column container, or
  // outside flex, it takes kIgnoreMinMaxWidth.
  if (cb.flags & cb_flag::kStretchWidth) {
    const ComputedStyle* flex = flex_parent_style(doc, item);
    const bool ignore = (cb.flags & cb_flag::kIgnoreMinMaxWidth) != 0;
    if (flex ? (row_direction(flex->flex_direction) || ignore) : ignore) {
      out.min_width = {out.min_width.value, SizeKind::kNone};
      out.max_width = {out.max_width.value, SizeKind::kNone};
    }
  }
  return out;
}

// Turns a wanted outer width into the one the limits allow, both including margins, borders and
// paddings. The maximum is applied before the minimum, so the minimum wins when they conflict. For
// a target of 300 with edges of 20, the content is 280; a maximum of 200 makes it 200, a minimum
// of 250 raises it to 250, and the result is 270. The item's edges must be resolved already.
float shrink_to_fit_outer(const Document& doc, const DocumentContainer& container, RenderItemRef ref,
                          const ContainingBlock& cb, float target) {
  const RenderItem& it = layout_item(doc, ref);
  const ContainingBlock c = containing_block_for_children(doc, container, ref, cb);
  const float h = it.margin_left + it.padding_left + it.border_left + it.margin_right + it.padding_right +
                  it.border_right;
  float content = target - h;
  if (c.max_width.kind != SizeKind::kNone && exceeds(content, c.max_width.value)) content = c.max_width.value;
  if (c.min_width.kind != SizeKind::kNone && below(content, c.min_width.value)) content = c.min_width.value;
  return content + h;
}

// The start inset wins when both are given, and the end inset counts backwards. A percentage
// without a base is treated as not given: top 50% with bottom 10px and no base gives -10, and with
// no usable inset the offset is 0.
float relative_inset_offset(const CssLength& start, const CssLength& end, std::optional<float> base) {
  const auto given = [&](const CssLength& l) { return !l.is_keyword && (base || !css_length_has_percentage(l)); };
  if (given(start)) return css_length_against_base(start, base.value_or(0));
  return given(end) ? -css_length_against_base(end, base.value_or(0)) : 0.0f;
}

float relative_left_offset(const Document& doc, ElementId element, float w) {
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  // When both insets are set, the direction of the parent, not of the element, picks the one that
  // counts. Left 5px and right 8px move the box by -8 in a right-to-left parent and by 5
  // otherwise.
  if (!s.left.is_keyword && !s.right.is_keyword && e.parent &&
      style_of(doc, *e.parent).direction == Direction::kRtl) {
    return -css_length_against_base(s.right, w);
  }
  return relative_inset_offset(s.left, s.right, w);
}

// Adds to the item's current position, so a second call on the same layout would move the box
// again. Call it once after the item has been placed.
void apply_relative_offset(Document& doc, RenderItemRef ref, float w, std::optional<float> h) {
  RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item.element);
  if (s.position != Position::kRelative) return;
  item.x += relative_left_offset(doc, item.element, w);
  item.y += relative_inset_offset(s.top, s.bottom, h);
}

// Places the root by its own insets: a relative root moves from its normal place, an absolute or
// fixed one is set against the w by h area, and any other position leaves the item untouched.
void place_root_box(Document& doc, RenderItemRef root, float w, float h) {
  RenderItem& item = layout_item(doc, root);
  const ComputedStyle& s = style_of(doc, item.element);
  // Set from the box's place at the origin, so that a layout kept from the
  // last one is not moved twice.
  const float x0 = item.margin_left + item.padding_left + item.border_left,
              y0 = item.margin_top + item.padding_top + item.border_top;
  if (s.position == Position::kRelative) {
    item.x = x0 + relative_left_offset(doc, item.element, w);
    item.y = y0 + relative_inset_offset(s.top, s.bottom, h);
    return;
  }
  if (s.position != Position::kAbsolute && s.position != Position::kFixed) return;
  const float box_w = item.width + item.margin_left + item.margin_right + item.padding_left + item.padding_right +
                      item.border_left + item.border_right;
  const float box_h = item.height + item.margin_top + item.margin_bottom + item.padding_top + item.padding_bottom +
                      item.border_top + item.border_bottom;
  // A start inset gives the offset directly; an end inset is measured back from the far edge using
  // the whole margin box. With right 10px, a base of 800 and a box 200 wide, the offset is 800 -
  // 10 - 200 = 590. Without either, the box stays at the origin.
  const auto shift = [](const CssLength& start, const CssLength& end, float base, float size) {
    if (!start.is_keyword) return css_length_against_base(start, base);
    if (!end.is_keyword) return base - css_length_against_base(end, base) - size;
    return 0.0f;
  };
  const float dx = shift(s.left, s.right, w, box_w), dy = shift(s.top, s.bottom, h, box_h);
  // x0 leads from the margin box to the content box, which is what item.x holds. An offset that is
  // infinite or not a number counts as 0.
  item.x = x0 + (std::isfinite(dx) ? dx : 0.0f);
  item.y = y0 + (std::isfinite(dy) ? dy : 0.0f);
}

}  // namespace folia

namespace folia {

namespace {

// Stops with a fatal error at the largest value, since an unsigned counter would otherwise wrap to
// 0 unnoticed.
void count(std::uint64_t& counter, const char* what) {
  if (counter == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal(what);
  ++counter;
}

bool px_length(const CssLength& l) { return !l.is_keyword && l.unit == unit::kPx && std::isfinite(l.value); }

// Whether no box of the subtree can change with the width: at most 256
// boxes, none positioned, floated or an image.
bool subtree_width_independent(const Document& doc, RenderItemRef root) {
  constexpr std::size_t kLimit = 256;
  std::vector<RenderItemRef> stack{root};
  std::size_t visited = 0;
  while (!stack.empty()) {
    const RenderItemRef ref = stack.back();
    stack.pop_back();
    if (visited >= kLimit) return false;
    const RenderItem& it = layout_item(doc, ref);
    const Element& e = document_element(doc, it.element);
    const ComputedStyle& s = e.computed.read();
    if (s.position != Position::kStatic || s.float_ != Float::kNone || e.kind == ElementKind::kImage) return false;
    for (RenderItemRef c : it.children) {
      // Counts the boxes done, the ones waiting and the current one. When these already make 256,
      // a further child would be the 257th, so the walk ends before the stack can grow past the
      // limit.
      if (visited + stack.size() + 1 >= kLimit) return false;
      stack.push_back(c);
    }
    ++visited;
  }
  return true;
}

bool finite_sizes(const ContainingBlock& cb) {
  return std::isfinite(cb.width.value) && std::isfinite(cb.used_width.value) && std::isfinite(cb.height.value);
}

// Minimums and maximums of kind none compare as 0.
ContainingBlock normalised(ContainingBlock cb) {
  for (SizeValue* v : {&cb.min_width, &cb.max_width, &cb.min_height, &cb.max_height}) {
    if (v->kind == SizeKind::kNone) v->value = 0;
  }
  return cb;
}

// Height of the margin box; the item's own height covers only the content.
float outer_height(const RenderItem& it) {
  return it.height + it.margin_top + it.margin_bottom + it.padding_top + it.padding_bottom + it.border_top +
         it.border_bottom;
}

}  // namespace

// Decides whether a result may be kept and reused. Positioned boxes and items marked uncacheable
// are refused whatever the context.
bool layout_cache_usable(const Document& doc, bool cache_enabled, RenderItemRef ref, bool parent_fc_absent) {
  const RenderItem& item = layout_item(doc, ref);
  if (!cache_enabled || item.uncacheable) return false;
  const ComputedStyle& s = style_of(doc, item.element);
  if (s.position == Position::kAbsolute || s.position == Position::kFixed) return false;
  // A box that shares its parent's context depends on the floats around it and may add floats of
  // its own, neither of which the constraints record. It can be kept only when it has a context to
  // itself.
  return parent_fc_absent || starts_formatting_context(doc, item.element);
}

// Presents the item's last full layout in the shape of a measuring entry, so that
// cache_entry_matches serves both. The flag and validity live on the item, the rest in the record;
// without a record the entry keeps its defaults.
MeasureCacheEntry main_cache_entry(const RenderItem& item) {
  MeasureCacheEntry e;
  const LayoutCacheRecord* kept = item.layout_cache.get();
  if (!kept) return e;
  e.constraints = kept->cached_constraints;
  e.result = kept->cached_result;
  e.outer_height = kept->cached_outer_height;
  e.flag = item.cached_pass_flag;
  e.valid = item.cache_valid;
  return e;
}

// The kind of each size must be equal, while values and the height inset may differ within the
// tolerance of approx_eq. Depth, flags and side_base must be identical, and of the pass flag only
// the lowest bit counts.
bool cache_entry_matches(const MeasureCacheEntry& entry, const ContainingBlock& cb, bool pass_flag) {
  if (entry.valid != 1 || (entry.flag & 1) != (pass_flag ? 1 : 0)) return false;
  const ContainingBlock& c = entry.constraints;
  const SizeValue* mine[] = {&c.width, &c.used_width, &c.min_width, &c.max_width,
                             &c.height, &c.min_height, &c.max_height};
  const SizeValue* theirs[] = {&cb.width, &cb.used_width, &cb.min_width, &cb.max_width,
                               &cb.height, &cb.min_height, &cb.max_height};
  for (std::size_t i = 0; i < 7; ++i) {
    if (mine[i]->kind != theirs[i]->kind || !approx_eq(mine[i]->value, theirs[i]->value)) return false;
  }
  return c.depth == cb.depth && c.flags == cb.flags && c.side_base == cb.side_base &&
         approx_eq(c.height_inset, cb.height_inset);
}

// Second chance for a flex box whose containing block differs from the kept one. If its own sizes
// and edges are all fixed in px, the change may not reach its content: a 300px wide box outside
// any flex parent gives its children the same constraints whether the container is 800 or 700
// wide. Boxes laid out under flags, with width or height limits, or with content that may follow
// the width are refused.
bool flex_layout_equivalent(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                            const ContainingBlock& cb, bool pass_flag) {
  RenderItem& item = layout_item(doc, ref);
  if (!item.cache_valid || !item.layout_cache) return false;
  const ContainingBlock& cached = item.layout_cache->cached_constraints;
  if ((item.cached_pass_flag & 1) != (pass_flag ? 1 : 0) || cached.flags != 0 || cb.flags != 0 ||
      cached.depth != cb.depth) {
    return false;
  }
  const ComputedStyle& s = style_of(doc, item.element);
  if (s.display != Display::kFlex || s.position != Position::kStatic || s.float_ != Float::kNone ||
      !starts_formatting_context(doc, item.element)) {
    return false;
  }
  if (!px_length(s.width) || !px_length(s.height) || !(s.width.value > 0) || !(s.height.value > 0)) return false;
  for (const CssLength* l : {&s.margin_left, &s.margin_right, &s.margin_top, &s.margin_bottom, &s.padding_left,
                             &s.padding_right, &s.padding_top, &s.padding_bottom, &s.border_left.width,
                             &s.border_right.width, &s.border_top.width, &s.border_bottom.width}) {
    if (!px_length(*l)) return false;
  }
  if (!s.min_width.is_keyword || !s.min_height.is_keyword || !s.max_width.is_keyword || !s.max_height.is_keyword) {
    return false;
  }
  if (!handle.flex_shortcut_enabled || !finite_sizes(cached) || !finite_sizes(cb)) return false;
  // -1 means not determined yet. The answer is kept on the item until its next real layout resets
  // it, which spares repeated walks of the subtree.
  if (item.subtree_width_independent == -1) {
    const bool independent = subtree_width_independent(doc, ref);
    layout_item(doc, ref).subtree_width_independent = independent ? 1 : 0;
  }
  if (layout_item(doc, ref).subtree_width_independent == 0) return false;
  MeasureCacheEntry before;
  // Both sets of child constraints are built from the edges the item already holds. That is valid
  // because the px test above makes those edges the same under either containing block.
  before.constraints = normalised(containing_block_for_children(doc, handle.container, ref, cached));
  before.flag = pass_flag ? 1 : 0;
  before.valid = 1;
  return cache_entry_matches(before, normalised(containing_block_for_children(doc, handle.container, ref, cb)),
                             pass_flag);
}

// Requires a layout record on the item. Puts the kept box back, since its fields may have been
// overwritten since, and returns the kept widths without visiting the children.
LayoutWidths layout_reuse_cached(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                 const ContainingBlock& cb, FormattingContext* fc, bool skip_positioned, float x,
                                 float y) {
  RenderItem& item = layout_item(doc, ref);
  const LayoutCacheRecord& cache = *item.layout_cache;
  const std::array<float, 16>& b = cache.cached_box;
  // The index order here must match the order in which layout_render_item fills cached_box.
  item.x = b[0];
  item.y = b[1];
  item.width = b[2];
  item.height = b[3];
  item.margin_left = b[4];
  item.margin_right = b[5];
  item.margin_top = b[6];
  item.margin_bottom = b[7];
  item.padding_left = b[8];
  item.padding_right = b[9];
  item.padding_top = b[10];
  item.padding_bottom = b[11];
  item.border_left = b[12];
  item.border_right = b[13];
  item.border_top = b[14];
  item.border_bottom = b[15];
  // At a new origin the position is rebuilt from the restored edges: moved to y = 40 with a top
  // margin of 10 and no padding or border, the content starts at 50. At the same origin the
  // recorded position is used, including any move the layout made after placing the box.
  if (!approx_eq(x, cache.cached_origin[0]) || !approx_eq(y, cache.cached_origin[1])) {
    item.x = x + item.margin_left + item.padding_left + item.border_left;
    item.y = y + item.margin_top + item.padding_top + item.border_top;
  }
  count(doc.render_items.layout.layout_cache_hits, "layout cache hit count overflow");
  if (!handle.cache_verify) return {cache.cached_result[0], cache.cached_result[1]};

  // In verify mode the kept values are copied first, because the layout below overwrites both the
  // item and its record.
  const std::array<float, 4> kept{item.x, item.y, item.width, item.height};
  const std::array<float, 2> kept_result = cache.cached_result;
  // Forces a real layout. Without it, layout_render_item would find the same entry again and call
  // back into this function without end.
  item.needs_layout = 1;
  const LayoutWidths fresh = layout_render_item(doc, handle, ref, cb, fc, skip_positioned, x, y);
  const RenderItem& now = layout_item(doc, ref);
  const bool same = approx_eq(fresh.preferred, kept_result[0]) && approx_eq(fresh.minimum, kept_result[1]) &&
                    approx_eq(now.x, kept[0]) && approx_eq(now.y, kept[1]) && approx_eq(now.width, kept[2]) &&
                    approx_eq(now.height, kept[3]);
  if (!same) count(doc.render_items.layout.layout_cache_mismatches, "layout cache mismatch count overflow");
  return fresh;
}

// Gives the widths, and the margin-box height through outer, for sizing purposes. On a hit the
// item's own box is not updated, so callers must take the height from outer and not from the item.
LayoutWidths layout_measure_render_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                        const ContainingBlock& cb, FormattingContext* fc, float* outer) {
  const bool usable = layout_cache_usable(doc, handle.release_option != 0, ref, false);
  {
    RenderItem& item = layout_item(doc, ref);
    // With cache_verify set the lookup here is skipped, so that layout_render_item does the work
    // and can compare results.
    if (usable && !item.needs_layout && item.layout_stamp == doc.render_items.layout.viewport_generation &&
        !handle.cache_verify) {
      const MeasureCacheEntry main = main_cache_entry(item);
      const MeasureCacheEntry* hit = nullptr;
      // The last full layout is tried first, then the two measuring entries; the first match is
      // used.
      if (cache_entry_matches(main, cb, false)) {
        hit = &main;
      } else if (handle.reuse_measurement && item.layout_cache) {
        for (const MeasureCacheEntry& m : item.layout_cache->measure_cache) {
          if (!hit && cache_entry_matches(m, cb, false)) hit = &m;
        }
      }
      if (hit) {
        count(doc.render_items.layout.layout_cache_hits, "layout cache hit count overflow");
        if (outer) *outer = hit->outer_height;
        return {hit->result[0], hit->result[1]};
      }
    }
  }
  const LayoutWidths w = layout_render_item(doc, handle, ref, cb, fc, false, 0, 0);
  // Fetched again, as the reference above is not carried across the layout call.
  RenderItem& item = layout_item(doc, ref);
  const float h = outer_height(item);
  if (outer) *outer = h;
  if (usable) {
    if (!item.layout_cache) item.layout_cache = doc.render_items.layout_caches.make();
    LayoutCacheRecord& kept = *item.layout_cache;
    // The two slots are filled in turn, 0, 1, 0 and so on, so the older measurement is replaced.
    // They keep a measured result available after a layout under other constraints has overwritten
    // the main entry.
    MeasureCacheEntry& slot = kept.measure_cache[kept.measure_cache_next & 1];
    slot.constraints = cb;
    slot.result = {w.preferred, w.minimum};
    slot.outer_height = h;
    slot.flag = 0;
    slot.valid = 1;
    kept.measure_cache_next = (kept.measure_cache_next & 1) ^ 1;
  }
  return w;
}

namespace {

// A word or white-space run that may break anywhere and wraps.
bool breakable_text(const ComputedStyle& s) {
  const bool breaks = s.word_break == WordBreak::kBreakAll || s.word_break == WordBreak::kBreakWord ||
                      s.overflow_wrap == OverflowWrap::kAnywhere;
  return breaks && s.white_space != WhiteSpace::kNowrap && s.white_space != WhiteSpace::kPre;
}

// The widest piece of the block's text, or nothing when a child is not
// breakable text or has no text run.
std::optional<float> widest_text_piece(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref) {
  float widest = 0;
  const std::vector<RenderItemRef> children = render_item_children_slice(doc.render_items, ref);
  for (RenderItemRef c : children) {
    const ElementId element = layout_item(doc, c).element;
    const Element& e = document_element(doc, element);
    if (e.kind != ElementKind::kText && e.kind != ElementKind::kSpace) return std::nullopt;
    const ComputedStyle& s = e.computed.read();
    if (!breakable_text(s)) return std::nullopt;
    // Spaces that can collapse add nothing to the narrowest width; only those under pre-wrap are
    // measured like words.
    if (e.kind == ElementKind::kSpace && s.white_space != WhiteSpace::kPreWrap) continue;
    const std::uint64_t run = element_text_run(doc, handle.container, element);
    if (run == 0) return std::nullopt;
    raise_to(widest, handle.container.text_run_min_width(run));
  }
  return widest;
}

}  // namespace

// Shortcut for measuring a block of breakable text with no room at all: its narrowest width is
// then its widest unbreakable piece plus its edges, so no lines need to be built. Whenever a
// condition fails, the full measurement runs instead.
LayoutWidths layout_min_content_fast(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                     const ContainingBlock& cb, FormattingContext* fc) {
  const ComputedStyle& s = style_of(doc, layout_item(doc, ref).element);
  // These conditions keep out whatever else could affect the width: a width or limit of the
  // block's own, containment, an inside list marker, or a text indent, which takes room that
  // widest_text_piece does not count.
  const bool qualifies = (cb.flags & cb_flag::kMeasure) && s.width.is_keyword && s.min_width.is_keyword &&
                         s.max_width.is_keyword && !(s.contain & 0x3) &&
                         (s.list_style_type == ListStyleType::kNone ||
                          s.list_style_position == ListStylePosition::kOutside) &&
                         !s.text_indent.is_keyword && s.text_indent.unit == unit::kPx && s.text_indent.value == 0 &&
                         !layout_item(doc, ref).children.empty();
  if (qualifies) {
    // The edges must be set before the next call, which reads them from the item.
    resolve_box_sides(doc, ref, side_percent_base(cb));
    const ContainingBlock inner = containing_block_for_children(doc, handle.container, ref, cb);
    if (!(inner.used_width.value > 0)) {
      if (const std::optional<float> widest = widest_text_piece(doc, handle, ref)) {
        const RenderItem& it = layout_item(doc, ref);
        const float h = it.margin_left + it.padding_left + it.border_left + it.margin_right + it.padding_right +
                        it.border_right;
        const bool shows_overflow = s.overflow == Overflow::kVisible || s.overflow == Overflow::kClip;
        // Content that is clipped or scrolled does not hold the box open, so its minimum is the
        // edges alone. With a widest piece of 12 and edges of 10, the result is 22 and 22 for
        // visible overflow, 22 and 10 otherwise.
        return {*widest + h, shows_overflow ? *widest + h : h};
      }
    }
  }
  return layout_measure_render_item(doc, handle, ref, cb, fc);
}

// Lays one item out with its margin box at (x, y) and returns its preferred and minimum widths. A
// null parent_fc means there is no surrounding context to share. The order matters: the reuse
// check comes before the box count, so reused items do not use up the limit, and the result is
// recorded only after floats have been settled.
LayoutWidths layout_render_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                const ContainingBlock& cb, FormattingContext* parent_fc, bool skip_positioned, float x,
                                float y) {
  LayoutCounters& counters = doc.render_items.layout;
  const bool cache_usable = layout_cache_usable(doc, handle.release_option != 0, ref, parent_fc == nullptr);
  RenderItem* item = &layout_item(doc, ref);
  const bool current = item->layout_stamp == counters.viewport_generation;
  // Measurements from another viewport generation must not match once the stamp is brought up to
  // date below. The main entry needs no clearing, since it is tried only when the stamp is
  // current.
  if (!current && item->layout_cache) {
    for (MeasureCacheEntry& entry : item->layout_cache->measure_cache) entry.valid = 0;
  }
  if (cache_usable) {
    if (current && !item->needs_layout &&
        (cache_entry_matches(main_cache_entry(*item), cb, skip_positioned) ||
         flex_layout_equivalent(doc, handle, ref, cb, skip_positioned))) {
      return layout_reuse_cached(doc, handle, ref, cb, parent_fc, skip_positioned, x, y);
    }
    count(counters.layout_cache_misses, "layout cache miss count overflow");
  }
  item = &layout_item(doc, ref);
  // Once the limit has been hit, each further item that is not reused returns zero widths at once,
  // so the rest of the layout ends quickly.
  if (counters.box_limit_exceeded) return {};
  if (counters.box_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("box count overflow");
  const std::uint64_t before = counters.box_count++;
  // A box_limit of 0 means no limit. With a limit of 1000, boxes 0 to 999 are laid out and the
  // next one sets the flag; nesting too deep sets the same flag.
  if ((counters.box_limit != 0 && before >= counters.box_limit) || cb.depth > kMaxLayoutDepth) {
    counters.box_limit_exceeded = 1;
    return {};
  }

  // The subtree may have changed since the last layout, so flex_layout_equivalent has to examine
  // it again.
  item->subtree_width_independent = -1;
  resolve_box_sides(doc, ref, side_percent_base(cb));
  item = &layout_item(doc, ref);
  item->x = x + item->margin_left + item->padding_left + item->border_left;
  item->y = y + item->margin_top + item->padding_top + item->border_top;
  item->width = 0;
  item->height = 0;
  // Kept because the layout of the box may change item->x and item->y; the offsets must be undone
  // by exactly what was added, and the difference shows how far the box moved.
  const float cx = item->x, cy = item->y;
  const RenderItemKind kind = item->kind;

  const auto dispatch = [&](FormattingContext& fc) -> LayoutWidths {
    switch (kind) {
      case RenderItemKind::kBlock:
      case RenderItemKind::kBlockContext:
      case RenderItemKind::kInlineContext:
      case RenderItemKind::kFlex:
      case RenderItemKind::kGrid: return layout_block_box(doc, handle, ref, cb, fc, skip_positioned, x, y);
      case RenderItemKind::kReplaced: return layout_replaced_box(doc, handle, ref, cb, x, y);
      case RenderItemKind::kTable: return layout_table_box(doc, handle, ref, cb, fc, x, y);
      default: return {};
    }
  };
  LayoutWidths result;
  // A box without its own context works in its parent's. Adding its content origin makes the
  // offsets point at this box while its content is laid out: offsets of (100, 50) and an origin of
  // (10, 20) give (110, 70). They are restored afterwards for the siblings that follow.
  if (parent_fc && !starts_formatting_context(doc, item->element)) {
    // Read before any content is laid out, so that the shift below reaches only floats placed
    // inside this box and not earlier ones.
    const std::uint64_t first_float = parent_fc->next_serial;
    parent_fc->offset_y += cy;
    parent_fc->offset_x += cx;
    result = dispatch(*parent_fc);
    parent_fc->offset_y -= cy;
    parent_fc->offset_x -= cx;
    // A top margin that grew by collapsing with a first child moves the box
    // after its floats were placed; they move with it.
    const RenderItem& done = layout_item(doc, ref);
    // If the box started at cy = 30 and ended at 45, its floats go down by 15.
    shift_floats_placed_since(*parent_fc, first_float, done.x - cx, done.y - cy);
  } else {
    // The new context lives only for this call; its lists are used once more below and then
    // dropped.
    FormattingContext fresh;
    result = dispatch(fresh);
    // Floats move by their relative offsets once their container is done.
    for (const std::vector<FloatBox>* list : {&fresh.left_floats, &fresh.right_floats}) {
      for (const FloatBox& f : *list) apply_relative_offset(doc, f.item, cb.width.value, cb.height.value);
    }
  }

  item = &layout_item(doc, ref);
  item->needs_layout = 0;
  // Clearing this when the result may not be kept stops an older record on the item from being
  // matched later.
  item->cache_valid = cache_usable ? 1 : 0;
  if (cache_usable) {
    if (!item->layout_cache) item->layout_cache = doc.render_items.layout_caches.make();
    LayoutCacheRecord& kept = *item->layout_cache;
    // The stamp, origin, flag and constraints are written together with the box they belong to,
    // because the reuse check relies on all of them describing the same layout.
    item->layout_stamp = counters.viewport_generation;
    kept.cached_origin = {x, y};
    kept.cached_result = {result.preferred, result.minimum};
    item->cached_pass_flag = skip_positioned ? 1 : 0;
    kept.cached_constraints = cb;
    kept.cached_outer_height = outer_height(*item);
    kept.cached_box = {item->x,           item->y,            item->width,        item->height,
                        item->margin_left, item->margin_right, item->margin_top,   item->margin_bottom,
                        item->padding_left, item->padding_right, item->padding_top, item->padding_bottom,
                        item->border_left, item->border_right, item->border_top,   item->border_bottom};
  }
  return result;
}

}  // namespace folia
