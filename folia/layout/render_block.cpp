// Block boxes: the constraint of the content, its layout, then the box's
// used width and height with min and max limits, aspect ratio, the second
// pass of intrinsically sized boxes and the centring of button-like boxes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "cstd/cstd.h"
#include "folia/layout/layout.h"
#include "folia/layout/tolerance.h"
#include "folia/paint/replaced_size.h"

namespace folia {

namespace {

bool is_flex_or_grid(Display d) {
  return d == Display::kFlex || d == Display::kInlineFlex || d == Display::kGrid || d == Display::kInlineGrid;
}

// Lines of a textarea: its "rows" when that is 1 or more, else 2.
std::int32_t textarea_rows(const Document& doc, ElementId element) {
  std::optional<std::string_view> rows = element_attribute_value(doc, element, "rows");
  if (!rows || rows->empty()) return 2;
  const cstd::IntRead read = cstd::cstd_atoi(rows->data(), rows->size());
  return read.value >= 1 ? read.value : 2;
}

// Whether the element's tag is the built-in name `builtin` (`name` is its
// text): on a seeded table the id says it without a look-up.
bool tag_is(const DocumentContainerHandle& handle, const Element& e, StringId builtin, std::string_view name) {
  if (!e.is_tag()) return false;
  if (handle.names.holds_builtin_ids()) return e.tag_name == builtin;
  const std::optional<StringId> id = handle.names.find(name);
  return id && e.tag_name == *id;
}

// Whether the item is laid out by a column flex container, which gives it
// its height as the item's resolved main size.
bool column_flex_item(const Document& doc, const RenderItem& item) {
  const RenderItem* parent = item.parent ? doc.render_items.get(*item.parent) : nullptr;
  if (!parent) return false;
  const ComputedStyle& ps = document_element(doc, parent->element).computed.read();
  const bool flex = ps.display == Display::kFlex || ps.display == Display::kInlineFlex;
  return flex && !(ps.flex_direction == FlexDirection::kRow || ps.flex_direction == FlexDirection::kRowReverse);
}

// Whether the item is laid out by a grid container.
bool grid_item(const Document& doc, const RenderItem& item) {
  const RenderItem* parent = item.parent ? doc.render_items.get(*item.parent) : nullptr;
  if (!parent) return false;
  const Display d = document_element(doc, parent->element).computed.read().display;
  return d == Display::kGrid || d == Display::kInlineGrid;
}

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

// Whether the item is laid out by a row flex container, which gives it its
// width as the item's resolved main size.
bool row_flex_item(const Document& doc, const RenderItem& item) {
  const RenderItem* parent = item.parent ? doc.render_items.get(*item.parent) : nullptr;
  if (!parent) return false;
  const ComputedStyle& ps = document_element(doc, parent->element).computed.read();
  const bool flex = ps.display == Display::kFlex || ps.display == Display::kInlineFlex;
  return flex && (ps.flex_direction == FlexDirection::kRow || ps.flex_direction == FlexDirection::kRowReverse);
}

// The used size of a replaced element whose width and height are both auto,
// from its natural size (w, h) under its minimums and maximums, keeping its
// ratio (by_width: the height for a width, by_height: the width for a
// height) as far as the limits allow (the CSS 2 table of cases).
template <typename ByWidth, typename ByHeight>
std::array<float, 2> constrain_replaced(float w, float h, float min_w, float max_w, float min_h, float max_h,
                                        const ByWidth& by_width, const ByHeight& by_height) {
  max_w = std::max(max_w, min_w);
  max_h = std::max(max_h, min_h);
  const bool wide = exceeds(w, max_w), narrow = below(w, min_w);
  const bool tall = exceeds(h, max_h), low = below(h, min_h);
  if (wide && tall) {
    if (!exceeds(by_width(max_w), max_h)) return {max_w, std::max(min_h, by_width(max_w))};
    return {std::max(min_w, by_height(max_h)), max_h};
  }
  if (narrow && low) {
    if (!exceeds(by_width(min_w), min_h)) return {std::min(max_w, by_height(min_h)), min_h};
    return {min_w, std::min(max_h, by_width(min_w))};
  }
  if (narrow && tall) return {min_w, max_h};
  if (wide && low) return {max_w, min_h};
  if (wide) return {max_w, std::max(by_width(max_w), min_h)};
  if (narrow) return {min_w, std::min(by_width(min_w), max_h)};
  if (tall) return {std::max(by_height(max_h), min_w), max_h};
  if (low) return {std::min(by_height(min_h), max_w), min_h};
  return {w, h};
}

}  // namespace

LayoutWidths layout_block_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                              const ContainingBlock& cb, FormattingContext& fc, bool skip_positioned, float x, float y) {
  const ElementId element = layout_item(doc, ref).element;
  const Element& e = document_element(doc, element);
  const ComputedStyle& s = e.computed.read();
  const auto edges = [&] {
    const RenderItem& it = layout_item(doc, ref);
    struct {
      float h, bw, bh;
    } out{it.margin_left + it.padding_left + it.border_left + it.margin_right + it.padding_right + it.border_right, 0,
          0};
    if (s.box_sizing == BoxSizing::kBorderBox) {
      out.bw = it.padding_left + it.padding_right + it.border_left + it.border_right;
      out.bh = it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
    }
    return out;
  };
  const auto [h, bw, bh] = edges();
  const bool measure = (cb.flags & cb_flag::kMeasure) != 0;

  ContainingBlock ccb = containing_block_for_children(doc, handle.container, ref, cb);
  // A preferred aspect ratio gives the automatic size of one axis from the
  // other's definite size, both measured as box-sizing says.
  std::optional<float> ratio_width, ratio_height;
  // Internal table boxes take no aspect ratio.
  if (s.aspect_ratio > 0 && s.display != Display::kTableCell) {
    // The ratio relates the border box's sizes under border-box sizing,
    // except with `auto`, where it relates the content box's, as it always
    // does under content-box sizing.
    const float rx = s.aspect_ratio_auto ? 0 : bw, ry = s.aspect_ratio_auto ? 0 : bh;
    const auto width_of = [&](float content_h) {
      return std::max(0.0f, clamp25((content_h + ry) * s.aspect_ratio) - rx);
    };
    // Measured for its contribution, a percentage width counts as auto.
    const bool auto_width = ccb.width.kind == SizeKind::kAuto || (measure && css_length_has_percentage(s.width));
    const bool definite_height = ccb.height.kind == SizeKind::kAbsolute ||
                                 (ccb.height.kind == SizeKind::kPercent && exceeds(ccb.height.value, 0));
    if (auto_width && definite_height) {
      float content_h = ccb.height.value - bh;
      if (ccb.max_height.kind != SizeKind::kNone && exceeds(content_h, ccb.max_height.value)) {
        content_h = ccb.max_height.value;
      }
      if (ccb.min_height.kind != SizeKind::kNone && below(content_h, ccb.min_height.value)) {
        content_h = ccb.min_height.value;
      }
      ratio_width = width_of(content_h);
      ccb.width = {*ratio_width + bw, SizeKind::kAbsolute};
      ccb.used_width = {*ratio_width, SizeKind::kAbsolute};
    } else if (!definite_height && !measure) {
      // The height follows from the width, so the min- and max-height pass
      // through the ratio to limit a width that is not given; a given
      // min-width still wins over a max-width from the ratio.
      if (s.width.is_keyword) {
        const SizeValue given_max = ccb.max_width;
        if (ccb.max_height.kind != SizeKind::kNone) {
          const float m = width_of(ccb.max_height.value);
          if (ccb.max_width.kind == SizeKind::kNone || exceeds(ccb.max_width.value, m)) {
            ccb.max_width = {m, SizeKind::kAbsolute};
          }
        }
        if (ccb.min_height.kind != SizeKind::kNone) {
          float m = width_of(ccb.min_height.value);
          if (given_max.kind != SizeKind::kNone) lower_to(m, given_max.value);
          if (ccb.min_width.kind == SizeKind::kNone || below(ccb.min_width.value, m)) {
            ccb.min_width = {m, SizeKind::kAbsolute};
          }
        }
      }
      float w = ccb.used_width.value;
      if (ccb.max_width.kind != SizeKind::kNone && exceeds(w, ccb.max_width.value)) w = ccb.max_width.value;
      if (ccb.min_width.kind != SizeKind::kNone && below(w, ccb.min_width.value)) w = ccb.min_width.value;
      float t = std::max(0.0f, clamp25((w + rx) / s.aspect_ratio - ry));
      if (ccb.max_height.kind != SizeKind::kNone && exceeds(t, ccb.max_height.value)) t = ccb.max_height.value;
      if (ccb.min_height.kind != SizeKind::kNone && below(t, ccb.min_height.value)) t = ccb.min_height.value;
      ratio_height = t;
      // Definite for the content's percentages; the content may still make
      // the box taller (its automatic minimum height).
      ccb.height = {t + bh, SizeKind::kAbsolute};
      ccb.height_inset = bh;
      ccb.flags |= cb_flag::kContentHeight;
    }
  }

  if (measure && layout_item(doc, ref).kind == RenderItemKind::kGrid) ccb.flags |= cb_flag::kIndefiniteWidth;
  const std::uint64_t first_float = fc.next_serial;
  // max-content and fit-content take the content's widths with unlimited
  // room: a layout at the given width would give its widest wrapped line.
  const bool has_parent = layout_item(doc, ref).parent && doc.render_items.get(*layout_item(doc, ref).parent);
  std::optional<LayoutWidths> unlimited;
  if (!measure && ccb.width.kind != SizeKind::kAbsolute && s.width.is_keyword &&
      (s.width.keyword == 2 || s.width.keyword == 3) && has_parent) {
    ContainingBlock wide = ccb;
    wide.flags = 0;
    const float gap = ccb.width.value - ccb.used_width.value;
    wide.width.value = kLayoutClamp;
    wide.used_width.value = kLayoutClamp - gap;
    unlimited = layout_container_content(doc, handle, ref, true, wide, fc, x, y);
    remove_floats_placed_since(fc, first_float);
  }
  LayoutWidths content = layout_container_content(doc, handle, ref, skip_positioned, ccb, fc, x, y);
  if (s.contain & (0x1 | 0x2)) content = {};
  RenderItem* item = &layout_item(doc, ref);
  if (s.display == Display::kListItem && approx_eq(item->height, 0)) item->height = s.line_height_px;

  // Width.
  float width;
  float reported;
  bool changed = false;
  // The automatic minimum width of a box whose width follows from its
  // height through the ratio is its content's min-content width, capped by
  // its maximum; a box that clips has none.
  const bool clips_content = s.overflow != Overflow::kVisible && s.overflow != Overflow::kClip;
  if (ratio_width && ccb.min_width.kind == SizeKind::kNone && !clips_content && !(s.contain & 0x1)) {
    float floor = content.minimum;
    if (ccb.max_width.kind != SizeKind::kNone) lower_to(floor, ccb.max_width.value);
    if (exceeds(floor, *ratio_width)) {
      ratio_width = floor;
      if (!measure) changed = true;
    }
  }
  if (measure && ratio_width) {
    width = reported = *ratio_width;
  } else if (measure) {
    width = content.preferred;
    reported = content.preferred;
    if (ccb.width.kind == SizeKind::kAbsolute && exceeds(content.preferred, ccb.width.value)) {
      reported = ccb.width.value;
    }
  } else {
    width = ratio_width.value_or(ccb.used_width.value);
    reported = ccb.width.kind == SizeKind::kAbsolute ? width : content.preferred;
    if (ccb.width.kind != SizeKind::kAbsolute && s.width.is_keyword && s.width.keyword != 0 && has_parent) {
      // min-content, max-content, fit-content
      const LayoutWidths widths = unlimited.value_or(content);
      float c = widths.preferred;
      if (s.width.keyword == 1) c = content.minimum;
      if (s.width.keyword == 3 && exceeds(widths.preferred, width)) c = std::max(widths.minimum, width);
      if (!approx_eq(c, width)) {
        width = c;
        changed = true;
      }
    }
  }
  if (ccb.max_width.kind != SizeKind::kNone && exceeds(width, ccb.max_width.value)) {
    width = ccb.max_width.value;
    changed = true;
  } else if (measure && !ratio_width && ccb.max_width.kind != SizeKind::kNone &&
             exceeds(ccb.used_width.value, ccb.max_width.value) && approx_eq(width, ccb.max_width.value)) {
    // A flex container reports its measured width within its maximum while
    // its items were laid out across all the room: they are laid out again
    // at the maximum, so that the height measured is the one they take there.
    changed = true;
  }
  bool relayout;
  if (ccb.min_width.kind != SizeKind::kNone && below(width, ccb.min_width.value)) {
    width = ccb.min_width.value;
    relayout = !skip_positioned;
  } else {
    relayout = changed && !skip_positioned;
    if (ccb.min_width.kind == SizeKind::kNone && width < 0) width = 0;
  }
  item->width = width;

  // A box whose width changed after its content was measured lays the
  // content out again at that width.
  if (relayout && item->parent && doc.render_items.get(*item->parent)) {
    // Only the floats this content placed go: floats of earlier siblings'
    // subtrees sit at the same depth and stay.
    remove_floats_placed_since(fc, first_float);
    ContainingBlock ccb2 = ccb;
    ccb2.flags &= cb_flag::kContentHeight;
    const float gap = ccb.width.value - ccb.used_width.value;
    ccb2.width.value = width + gap;
    ccb2.used_width.value = ccb2.width.value - gap;
    layout_container_content(doc, handle, ref, true, ccb2, fc, x, y);
    item = &layout_item(doc, ref);
    item->width = width;
  }

  // Height.
  const float h0 = item->height;
  float height = h0;
  if (s.contain & 0x1) height = 0;
  if (tag_is(handle, e, names::kTextarea, "textarea") && ccb.height.kind == SizeKind::kAuto && !(s.contain & 0x1)) {
    // Many rows would ruin the precision of everything below.
    height = clamp25(static_cast<float>(textarea_rows(doc, element)) * s.line_height_px);
  }
  // A box that starts a formatting context holds its floats.
  const auto floats_extent = [&] {
    float m = fc.offset_y;
    for (const std::vector<FloatBox>* list : {&fc.left_floats, &fc.right_floats}) {
      for (const FloatBox& f : *list) raise_to(m, f.y + f.height);
    }
    return m - fc.offset_y;
  };
  if (ratio_height) {
    // The automatic minimum height of a box with an aspect ratio is its
    // content's height, capped by its maximum; a box that clips has none.
    float floor = 0;
    if (ccb.min_height.kind == SizeKind::kNone && !clips_content && !(s.contain & 0x1)) {
      floor = height;
      if (starts_formatting_context(doc, element)) raise_to(floor, floats_extent());
      if (ccb.max_height.kind != SizeKind::kNone && exceeds(floor, ccb.max_height.value)) floor = ccb.max_height.value;
    }
    height = std::max(*ratio_height, floor);
  } else if (ccb.height.kind == SizeKind::kAuto || measure || (ccb.flags & cb_flag::kContentHeight)) {
    if (!(s.contain & 0x1) && starts_formatting_context(doc, element)) {
      const float m = floats_extent();
      if (exceeds(m, height)) height = m;
    }
  } else {
    height = ccb.height.value;
    height -= bh;
  }
  if (measure && ccb.height.kind == SizeKind::kAbsolute && exceeds(height, ccb.height.value)) {
    height = ccb.height.value;
  }
  // The maximum first, so that a minimum above the maximum wins.
  if (ccb.max_height.kind != SizeKind::kNone && exceeds(height, ccb.max_height.value)) height = ccb.max_height.value;
  if (ccb.min_height.kind != SizeKind::kNone) {
    if (below(height, ccb.min_height.value)) height = ccb.min_height.value;
  } else if (height < 0) {
    height = 0;
  }
  item->height = height;

  // Button-like boxes centre their content vertically.
  if (!is_flex_or_grid(s.display) && s.center_content && exceeds(height, h0 + 0.5f)) {
    const float dy = (height - h0) * 0.5f;
    if (item->kind == RenderItemKind::kInlineContext) {
      if (!item->inline_context) item->inline_context = doc.render_items.inline_contexts.make();
      PooledPtr<InlineContext> ic = std::move(item->inline_context);
      for (LineBox& line : ic->lines) line_shift(doc, line, dy);
      item = &layout_item(doc, ref);
      item->inline_context = std::move(ic);
    } else {
      const std::vector<RenderItemRef> children = item->children;
      for (RenderItemRef c : children) layout_item(doc, c).y += dy;
    }
  }

  item->x = x + item->margin_left + item->padding_left + item->border_left;
  item->y = y + item->margin_top + item->padding_top + item->border_top;

  if (s.display == Display::kListItem && !s.list_style_image.empty()) {
    const std::array<float, 2> size = handle.container.image_size(s.list_style_image, s.list_style_image_baseurl);
    if (below(item->height, size[1])) item->height = size[1];
  }

  const auto [h_end, bw_end, bh_end] = edges();
  (void)bw_end;
  (void)bh_end;
  const bool clips = s.overflow != Overflow::kVisible && s.overflow != Overflow::kClip;
  LayoutWidths out;
  out.preferred = reported + h_end;
  // A content width asked for takes the width as auto.
  const bool auto_width = s.width.is_keyword || (cb.flags & cb_flag::kAutoWidth);
  if (clips && auto_width && s.display != Display::kTableCell) {
    out.minimum = h_end;
  } else if (ratio_width) {
    out.minimum = item->width + h_end;
  } else if (auto_width || css_length_has_percentage(s.width)) {
    // A percentage width counts as auto in the box's minimum width: its
    // base is the width being found.
    out.minimum = content.minimum + h_end;
  } else {
    out.minimum = item->width + h_end;
  }
  return out;
}

LayoutWidths layout_replaced_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                 const ContainingBlock& cb, float x, float y) {
  const float W = cb.width.value;
  const ContainingBlock ccb = containing_block_for_children(doc, handle.container, ref, cb);
  resolve_box_sides(doc, ref, side_percent_base(cb));
  const ElementId element = layout_item(doc, ref).element;
  // A picture without a natural width fills the room its margins, borders
  // and paddings leave (an imposed width is that room already).
  const RenderItem& sides = layout_item(doc, ref);
  const float room = (cb.flags & cb_flag::kStretchWidth)
                         ? W
                         : std::max(0.0f, W - (sides.margin_left + sides.margin_right + sides.border_left +
                                               sides.border_right + sides.padding_left + sides.padding_right));
  const std::array<float, 2> intrinsic = replaced_intrinsic_size(doc, handle.container, element, room);
  const float iw = intrinsic[0], ih = intrinsic[1];
  RenderItem* item = &layout_item(doc, ref);
  item->x = x;
  item->y = y;
  const float vertical = item->margin_top + item->margin_bottom + item->padding_top + item->padding_bottom +
                         item->border_top + item->border_bottom;
  {
    // Written only when it changes: a relayout of the same box then writes
    // no style, and the caches keyed on style writes stay.
    const float line_height = ih + vertical;
    const float now = document_element(doc, element).computed.read().line_height_px;
    if (std::memcmp(&now, &line_height, sizeof now) != 0) {
      document_element(doc, element).computed.write(doc.style_writes).line_height_px = line_height;
    }
  }
  const ComputedStyle& s = document_element(doc, element).computed.read();
  const FontMetrics& font = s.font.metrics;
  const auto zero = [](float v) { return std::fabs(v) < kLayoutTolerance; };
  // Under border-box the given sizes hold the paddings and borders: the
  // content size is what is left of them (never below 0).
  const bool border_box = s.box_sizing == BoxSizing::kBorderBox;
  const float bw = border_box ? item->padding_left + item->padding_right + item->border_left + item->border_right : 0;
  const float bh = border_box ? item->padding_top + item->padding_bottom + item->border_top + item->border_bottom : 0;
  const auto content = [](float v, float inset) { return std::max(0.0f, v - inset); };
  const auto resolved_width = [&] { return content(css_length_against_base(s.width, W), bw); };
  UnitsContext units = layout_units_context(doc, handle.container);
  // A content height asked for leaves the own height and its limits out.
  const bool content_height = (cb.flags & cb_flag::kAutoHeight) != 0;
  const bool content_width = (cb.flags & cb_flag::kAutoWidth) != 0;
  std::optional<float> max_w, max_h;
  if (!s.max_width.is_keyword && !content_width) max_w = content(layout_resolve_length_clamped(units, s.max_width, font, W), bw);
  // A percentage maximum of a height the content decides is none (an
  // absolutely positioned box's base is always definite).
  const bool in_flow = s.position != Position::kAbsolute && s.position != Position::kFixed;
  const bool indefinite_max =
      in_flow && cb.height.kind == SizeKind::kAuto && css_length_has_percentage(s.max_height);
  if (!s.max_height.is_keyword && !content_height && !indefinite_max) {
    const float base = zero(cb.height.value) ? ih : cb.height.value;
    max_h = content(layout_resolve_length_clamped(units, s.max_height, font, base), bh);
  }
  std::optional<float> min_w, min_h;
  if (!s.min_width.is_keyword && !content_width) min_w = content(layout_resolve_length_clamped(units, s.min_width, font, W), bw);
  if (!s.min_height.is_keyword && !content_height &&
      (!css_length_has_percentage(s.min_height) || !zero(cb.height.value))) {
    min_h = content(layout_resolve_length_clamped(units, s.min_height, font, cb.height.value), bh);
  }
  const auto limit = [](float& v, const std::optional<float>& m) {
    if (m && below(*m, v)) v = *m;
  };
  const auto definite_height = [&]() -> std::optional<float> {
    if (ccb.height.kind != SizeKind::kAuto && ccb.height.value >= kLayoutTolerance) {
      return content(ccb.height.value, ccb.height_inset);
    }
    return std::nullopt;
  };
  // A given aspect-ratio replaces the natural one, unless it is `auto &&
  // <ratio>` and the element has a natural ratio; a given ratio measures the
  // box that box-sizing names.
  const bool natural = replaced_has_natural_ratio(doc, element, intrinsic);
  const bool given = s.aspect_ratio > 0 && (!s.aspect_ratio_auto || !natural);
  const auto by_width = [&](float w) {
    if (given) return std::max(0.0f, clamp25((w + bw) / s.aspect_ratio - bh));
    return natural ? ih * w / iw : ih;
  };
  const auto by_height = [&](float h) {
    if (given) return std::max(0.0f, clamp25((h + bh) * s.aspect_ratio - bw));
    return natural ? iw * h / ih : iw;
  };

  float width = iw, height = given ? by_width(iw) : ih;
  // A height imposed by the container (a stretched grid item) is definite.
  const bool imposed_h = (cb.flags & cb_flag::kStretchHeight) && !(cb.flags & cb_flag::kStretchWidth);
  const bool auto_w = s.width.is_keyword || content_width, auto_h = (s.height.is_keyword && !imposed_h) || content_height;
  const auto raise = [](float& v, const std::optional<float>& m) {
    if (m && exceeds(*m, v)) v = *m;
  };
  // A row flex item's main size is imposed; its height follows through the
  // ratio where it is auto.
  const bool imposed_w = (cb.flags & cb_flag::kStretchWidth) && !(cb.flags & cb_flag::kStretchHeight) &&
                         row_flex_item(doc, layout_item(doc, ref));
  if (imposed_w) {
    width = std::max(0.0f, ccb.used_width.value);
    if (auto_h) {
      height = given || natural ? by_width(width) : ih;
    } else if (std::optional<float> h = definite_height()) {
      height = *h;
    } else {
      height = s.height.unit == unit::kPercent && (given || !zero(iw)) ? by_width(width) : 0;
    }
    limit(height, max_h);
    raise(height, min_h);
  } else if (auto_w && auto_h) {
    if (given || natural) {
      const std::array<float, 2> size =
          constrain_replaced(width, height, min_w.value_or(0), max_w.value_or(kUnlimited), min_h.value_or(0),
                             max_h.value_or(kUnlimited), by_width, by_height);
      width = size[0];
      height = size[1];
    } else {
      limit(width, max_w);
      raise(width, min_w);
      limit(height, max_h);
      raise(height, min_h);
    }
  } else if (auto_h) {
    width = resolved_width();
    limit(width, max_w);
    raise(width, min_w);
    height = by_width(width);
  } else if (auto_w) {
    height = definite_height().value_or(ih);
    limit(height, max_h);
    raise(height, min_h);
    width = by_height(height);
  } else {
    width = resolved_width();
    if (std::optional<float> h = definite_height()) {
      height = *h;
    } else {
      height = s.height.unit == unit::kPercent && (given || !zero(iw)) ? by_width(width) : 0;
    }
    limit(height, max_h);
    raise(height, min_h);
    limit(width, max_w);
    raise(width, min_w);
  }
  // A column flex item of automatic sizes stretched across its line takes
  // the line's width, within its limits, and the main size it was given.
  if ((cb.flags & cb_flag::kStretchWidth) && (cb.flags & cb_flag::kStretchHeight) && s.width.is_keyword &&
      s.height.is_keyword && column_flex_item(doc, layout_item(doc, ref))) {
    width = std::max(0.0f, ccb.used_width.value);
    limit(width, max_w);
    raise(width, min_w);
    if (std::optional<float> h = definite_height()) height = *h;
  }
  // A grid item without any ratio is stretched on each axis on its own.
  if (!given && !natural && grid_item(doc, layout_item(doc, ref))) {
    if (cb.flags & cb_flag::kStretchWidth) width = std::max(0.0f, ccb.used_width.value);
    if (cb.flags & cb_flag::kStretchHeight) {
      if (std::optional<float> h = definite_height()) height = *h;
    }
  }
  item = &layout_item(doc, ref);
  item->width = width;
  item->height = height;
  item->x += item->margin_left + item->padding_left + item->border_left;
  item->y += item->margin_top + item->padding_top + item->border_top;
  const float extras = item->margin_left + item->padding_left + item->border_left + item->margin_right +
                       item->padding_right + item->border_right;
  // A width or maximum relative to the containing block lets the picture
  // shrink with it: it asks for no width of its own as a minimum.
  const bool compressible = !content_width && (css_length_has_percentage(s.width) || css_length_has_percentage(s.max_width));
  // Its max-content contribution takes a percentage width as auto: the
  // width its definite height or its natural size gives.
  float preferred = width;
  if (!content_width && css_length_has_percentage(s.width)) {
    if (!auto_h && definite_height()) {
      preferred = by_height(height);
      limit(preferred, max_w);
      raise(preferred, min_w);
    } else if (given || natural) {
      preferred = constrain_replaced(iw, given ? by_width(iw) : ih, min_w.value_or(0), max_w.value_or(kUnlimited),
                                     min_h.value_or(0), max_h.value_or(kUnlimited), by_width, by_height)[0];
    } else {
      preferred = iw;
      limit(preferred, max_w);
      raise(preferred, min_w);
    }
  }
  return {preferred + extras, compressible ? extras : width + extras};
}

}  // namespace folia
