#include "folia/layout/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}

bool is_flex(Display d) { return d == Display::kFlex || d == Display::kInlineFlex; }

// The element of the item's live parent, when it is a flex container.
const ComputedStyle* flex_parent_style(const Document& doc, const RenderItem& item) {
  if (!item.parent) return nullptr;
  const RenderItem* parent = doc.render_items.get(*item.parent);
  if (!parent) return nullptr;
  const ComputedStyle& s = style_of(doc, parent->element);
  return is_flex(s.display) ? &s : nullptr;
}

// A flex basis that sizes the main axis instead of width or height.
bool flex_basis_applies(const CssLength& basis) {
  if (basis.is_keyword) return false;
  if (basis.unit == unit::kCalc) {
    const float v = basis.calc ? css_length_to_px(*basis.calc, nullptr, 0) : NAN;
    return !(std::isfinite(v) && v < 0);
  }
  return !(basis.value < 0);
}

bool row_direction(FlexDirection d) { return d == FlexDirection::kRow || d == FlexDirection::kRowReverse; }

}  // namespace

RenderItem& layout_item(Document& doc, RenderItemRef ref) {
  RenderItem* item = doc.render_items.get(ref);
  if (!item) kelvo::fatal("a live render item");
  return *item;
}
const RenderItem& layout_item(const Document& doc, RenderItemRef ref) {
  return layout_item(const_cast<Document&>(doc), ref);
}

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
  if (s.display == Display::kBlock) {
    const Display p = style_of(doc, *e.parent).display;
    if (is_flex(p) || p == Display::kGrid || p == Display::kInlineGrid) return true;
  }
  if (s.float_ != Float::kNone) return true;
  if (s.position == Position::kAbsolute || s.position == Position::kFixed) return true;
  if (s.overflow != Overflow::kVisible && s.overflow != Overflow::kClip) return true;
  return (s.contain & (0x4 | 0x10)) != 0;
}

void resolve_box_sides(Document& doc, RenderItemRef ref, float w) {
  RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item.element);
  const auto px = [w](const CssLength& l) { return css_length_against_base(l, w); };
  render_item_set_edges(item, s, px, false);
}

ContainingBlock containing_block_for_children(const Document& doc, const DocumentContainer& container,
                                              RenderItemRef ref, const ContainingBlock& cb) {
  const RenderItem& item = layout_item(doc, ref);
  const Element& e = document_element(doc, item.element);
  const ComputedStyle& s = e.computed.read();
  const float W = cb.width.value;
  const float H = cb.height.value;
  const float h = item.margin_left + item.padding_left + item.border_left + item.margin_right + item.padding_right +
                  item.border_right;
  const float v = item.margin_top + item.margin_bottom + item.padding_top + item.padding_bottom + item.border_top +
                  item.border_bottom;

  ContainingBlock out;
  if (cb.depth == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("containing block depth overflow");
  out.depth = cb.depth + 1;
  out.width = {W - h, SizeKind::kAuto};
  out.used_width = {0, SizeKind::kAuto};
  out.min_width = {0, SizeKind::kNone};
  out.max_width = {W - h, SizeKind::kNone};
  out.height = {0, SizeKind::kAuto};
  if (s.position != Position::kAbsolute && s.position != Position::kFixed) out.height.value = H - v;

  const auto size_of = [&](const CssLength& l, float base, SizeValue& into) {
    size_value_from_length(doc, container, item.element, l, base, into);
  };
  if (s.display != Display::kTableCell) {
    const ComputedStyle* flex = flex_parent_style(doc, item);
    if (cb.flags & cb_flag::kStretchWidth) {
      out.width = {W, SizeKind::kAbsolute};
    } else if (flex && row_direction(flex->flex_direction) && flex_basis_applies(s.flex_basis)) {
      out.width = {0, SizeKind::kAuto};
    } else {
      size_of(s.width, W, out.width);
    }
    if (cb.flags & cb_flag::kStretchHeight) {
      out.height = {H, SizeKind::kAbsolute};
    } else if (flex && !row_direction(flex->flex_direction) && flex_basis_applies(s.flex_basis)) {
      out.height = {0, SizeKind::kAuto};
    } else {
      size_of(s.height, H, out.height);
    }
    // A table's and the root's width and height are their border box: the
    // paddings and borders come off, the margins stay outside.
    const bool outer = s.display == Display::kTable || !e.parent;
    if (outer && out.width.kind != SizeKind::kAuto) {
      out.width.value -= item.padding_left + item.padding_right + item.border_left + item.border_right;
    }
    if (outer && out.height.kind != SizeKind::kAuto) {
      out.height.value -= item.padding_top + item.padding_bottom + item.border_top + item.border_bottom;
    }
  }

  out.used_width = out.width;
  size_of(s.min_width, W, out.min_width);
  size_of(s.max_width, W, out.max_width);
  size_of(s.min_height, H, out.min_height);
  size_of(s.max_height, H, out.max_height);

  if (s.box_sizing == BoxSizing::kBorderBox) {
    const float bw = item.padding_left + item.padding_right + item.border_left + item.border_right;
    const float bh = item.padding_top + item.padding_bottom + item.border_top + item.border_bottom;
    // Paddings and borders wider than the box leave a content size of 0.
    if (out.width.kind != SizeKind::kAuto) out.used_width.value = std::max(0.0f, out.width.value - bw);
    if (out.min_width.kind != SizeKind::kNone) out.min_width.value = std::max(0.0f, out.min_width.value - bw);
    if (out.max_width.kind != SizeKind::kNone) out.max_width.value = std::max(0.0f, out.max_width.value - bw);
    if (out.min_height.kind != SizeKind::kNone) out.min_height.value = std::max(0.0f, out.min_height.value - bh);
    if (out.max_height.kind != SizeKind::kNone) out.max_height.value = std::max(0.0f, out.max_height.value - bh);
  }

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

void apply_relative_offset(Document& doc, RenderItemRef ref, float w, float h) {
  RenderItem& item = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, item.element);
  if (s.position != Position::kRelative) return;
  const auto offset = [](const CssLength& start, const CssLength& end, float base) {
    if (!start.is_keyword) return css_length_against_base(start, base);
    return end.is_keyword ? 0.0f : -css_length_against_base(end, base);
  };
  item.x += offset(s.left, s.right, w);
  item.y += offset(s.top, s.bottom, h);
}

}  // namespace folia

namespace folia {

LayoutWidths layout_render_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                const ContainingBlock& cb, FormattingContext* parent_fc, bool skip_positioned, float x,
                                float y) {
  LayoutCounters& counters = doc.render_items.layout;
  RenderItem* item = &layout_item(doc, ref);
  // Layouts are not reused yet: every box is laid out in full.
  const bool cache_usable = false;
  if (item->layout_stamp != counters.viewport_generation) {
    for (MeasureCacheEntry& entry : item->measure_cache) entry.valid = 0;
  }
  if (counters.box_limit_exceeded) return {};
  if (counters.box_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("box count overflow");
  const std::uint64_t before = counters.box_count++;
  if ((counters.box_limit != 0 && before >= counters.box_limit) || cb.depth > kMaxLayoutDepth) {
    counters.box_limit_exceeded = 1;
    return {};
  }

  item->subtree_width_independent = -1;
  resolve_box_sides(doc, ref, cb.width.value);
  item = &layout_item(doc, ref);
  item->x = x + item->margin_left + item->padding_left + item->border_left;
  item->y = y + item->margin_top + item->padding_top + item->border_top;
  item->width = 0;
  item->height = 0;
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
      default: return {};  // tables have a layout of their own
    }
  };
  LayoutWidths result;
  if (parent_fc && !starts_formatting_context(doc, item->element)) {
    const std::uint64_t first_float = parent_fc->next_serial;
    parent_fc->offset_y += cy;
    parent_fc->offset_x += cx;
    result = dispatch(*parent_fc);
    parent_fc->offset_y -= cy;
    parent_fc->offset_x -= cx;
    // A top margin that grew by collapsing with a first child moves the box
    // after its floats were placed; they move with it.
    const RenderItem& done = layout_item(doc, ref);
    shift_floats_placed_since(*parent_fc, first_float, done.x - cx, done.y - cy);
  } else {
    FormattingContext fresh;
    result = dispatch(fresh);
    // Floats move by their relative offsets once their container is done.
    for (const std::vector<FloatBox>* list : {&fresh.left_floats, &fresh.right_floats}) {
      for (const FloatBox& f : *list) apply_relative_offset(doc, f.item, cb.width.value, cb.height.value);
    }
  }

  item = &layout_item(doc, ref);
  item->needs_layout = 0;
  item->cache_valid = cache_usable ? 1 : 0;
  return result;
}

}  // namespace folia
