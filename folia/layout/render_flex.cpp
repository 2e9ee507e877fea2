// Flex items: base sizes, limits and factors of each in-flow child, the
// `order` sort, the breaking into lines and the container's entry point.
#include "folia/layout/render_flex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "folia/layout/box_extras.h"
#include "folia/layout/layout.h"
#include "folia/layout/render_table.h"
#include "folia/layout/tolerance.h"
#include "folia/paint/replaced_size.h"

namespace folia {

namespace {

// Margins, plus paddings and borders for content-box sizing.

// The constraint of a measuring layout whose width is `width`.
ContainingBlock with_width(const ContainingBlock& cb, std::uint32_t flags, float width) {
  ContainingBlock out = cb;
  out.flags = flags;
  const float gap = cb.width.value - cb.used_width.value;
  out.width.value = width;
  out.used_width.value = width - gap;
  return out;
}

std::int32_t thousandths(float factor, std::int32_t low) {
  if (std::isnan(factor)) return low;
  const float r = std::nearbyint(factor * 1000.0f);
  if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<float>(low)) return low;
  return static_cast<std::int32_t>(r);
}

// A border-box size never leaves less than the paddings and borders: the
// content box cannot be negative.
void floor_border_box(FlexItem& fi, const RenderItem& it, const ComputedStyle& s, bool row) {
  if (s.box_sizing != BoxSizing::kBorderBox) return;
  const float floor = row ? h_full(it) : v_full(it);
  if (below(fi.flex_base_size, floor)) fi.flex_base_size = floor;
}

bool out_of_flow(const ComputedStyle& s) { return s.position == Position::kAbsolute || s.position == Position::kFixed; }

}  // namespace

bool flex_length_given(const CssLength& length) { return !length.is_keyword; }

float flex_resolve_length(const CssLength& length, float base) {
  return clamp25(css_length_against_base(length, base));
}

bool children_take_percentage_heights(const Document& doc, const RenderItem& item) {
  for (RenderItemRef c : item.children) {
    const RenderItem* child = doc.render_items.get(c);
    if (!child) continue;
    const ComputedStyle& cs = document_element(doc, child->element).computed.read();
    if (css_length_has_percentage(cs.height) || css_length_has_percentage(cs.min_height) ||
        css_length_has_percentage(cs.max_height)) {
      return true;
    }
    if (cs.position == Position::kRelative &&
        (css_length_has_percentage(cs.top) || css_length_has_percentage(cs.bottom))) {
      return true;
    }
  }
  return false;
}

std::int32_t flex_grow_thousandths(float grow) { return thousandths(grow, 0); }

float flex_gap(const CssLength& gap, const ContainingBlock& cb, bool across) {
  if (gap.is_keyword) return 0;
  if (!css_length_has_percentage(gap)) return flex_resolve_length(gap, 0);
  // A percentage of the content box's width, or of its height where that
  // is definite (else 0).
  if (across) return flex_resolve_length(gap, cb.used_width.value);
  return cb.height.kind == SizeKind::kAbsolute ? flex_resolve_length(gap, percent_height_base(cb)) : 0;
}

std::int32_t flex_shrink_thousandths(float shrink) {
  const std::int32_t v = thousandths(shrink, -1);
  return v < 0 ? 1000 : v;
}

namespace {

// Auto margins on the main axis count as 0 and are marked for free space;
// auto margins on the cross axis are only marked.
void note_auto_margins(FlexItem& fi, const CssLength& main_start, const CssLength& main_end,
                       const CssLength& cross_start, const CssLength& cross_end) {
  if (main_start.is_keyword) {
    fi.main_start_margin = 0;
    fi.main_start_fixed = 0;
  }
  if (main_end.is_keyword) {
    fi.main_end_margin = 0;
    fi.main_end_fixed = 0;
  }
  fi.cross_start_auto = cross_start.is_keyword ? 1 : 0;
  fi.cross_end_auto = cross_end.is_keyword ? 1 : 0;
}

}  // namespace

namespace {

// The definite height of a row item stretched across a single-line
// container of definite height (the imposed height its layout gets), for an
// item whose aspect ratio turns it into its content width.
std::optional<float> stretched_cross_size(const Document& doc, const RenderItem& it, const ComputedStyle& s,
                                          const ContainingBlock& cb) {
  if (!(s.aspect_ratio > 0) && it.kind != RenderItemKind::kReplaced) return std::nullopt;
  if (!s.height.is_keyword || s.margin_top.is_keyword || s.margin_bottom.is_keyword) return std::nullopt;
  if (cb.height.kind != SizeKind::kAbsolute || !it.parent || !doc.render_items.get(*it.parent)) return std::nullopt;
  const ComputedStyle& container = item_style(doc, *it.parent);
  if (container.flex_wrap != FlexWrap::kNowrap) return std::nullopt;
  const std::uint32_t self = (s.align_self != align::kAuto ? s.align_self : container.align_items) & 0xff;
  if (self != align::kNormal && self != align::kStretch) return std::nullopt;
  float inner = percent_height_base(cb);
  if (cb.max_height.kind == SizeKind::kAbsolute) lower_to(inner, cb.max_height.value);
  if (cb.min_height.kind == SizeKind::kAbsolute) raise_to(inner, cb.min_height.value);
  return std::max(0.0f, inner - v_full(it) + (s.box_sizing == BoxSizing::kBorderBox ? v_pb(it) : 0));
}

}  // namespace

void flex_item_base_size_row(Document& doc, DocumentContainerHandle& handle, FlexItem& fi, const ContainingBlock& cb,
                             FormattingContext& fc) {
  const ComputedStyle& s = item_style(doc, fi.item);
  const float W = cb.used_width.value;
  const RenderItem& it = layout_item(doc, fi.item);
  const float extras = h_extras(it, s);
  note_auto_margins(fi, s.margin_left, s.margin_right, s.margin_top, s.margin_bottom);

  // One measuring layout without a bound on the room gives both the
  // max-content width (first) and the min-content width (second).
  bool measured = false;
  LayoutWidths intrinsic;
  const auto measure = [&] {
    if (!measured) {
      // The content's widths: the item's own width and its limits count as
      // auto, its height is the stretched one where that is definite.
      // A replaced item whose size is only a ratio (an svg root with a
      // viewBox alone) fills the container's width less its margins; a
      // replaced item of natural size ignores the room.
      const float room = it.kind == RenderItemKind::kReplaced ? cb.width.value : kLayoutClamp;
      ContainingBlock c = with_width(cb, cb_flag::kMeasure | cb_flag::kAutoWidth, room);
      if (const std::optional<float> cross = stretched_cross_size(doc, layout_item(doc, fi.item), s, cb)) {
        c.flags |= cb_flag::kStretchHeight;
        c.height = {*cross, SizeKind::kAbsolute};
      }
      intrinsic = layout_measure_render_item(doc, handle, fi.item, c, &fc);
      measured = true;
    }
    return intrinsic;
  };
  bool min_measured = false;
  if (flex_length_given(s.min_width)) {
    fi.min_main_size = flex_resolve_length(s.min_width, W) + extras;
    // A table is never narrower than its columns' minimums.
    if (it.kind == RenderItemKind::kTable) raise_to(fi.min_main_size, measure().minimum);
  } else if (s.overflow != Overflow::kVisible && s.overflow != Overflow::kClip) {
    fi.min_main_size = extras;
  } else {
    fi.min_main_size = measure().minimum;
    min_measured = true;
    if (flex_length_given(s.width)) {
      const float w = flex_resolve_length(s.width, W) + extras;
      if (w >= -kLayoutTolerance && exceeds(fi.min_main_size, w)) fi.min_main_size = w;
    }
    // The automatic minimum never passes a definite maximum.
    if (flex_length_given(s.max_width)) lower_to(fi.min_main_size, flex_resolve_length(s.max_width, W) + extras);
  }
  if (flex_length_given(s.max_width)) {
    fi.max_main_size = flex_resolve_length(s.max_width, W) + extras;
    fi.max_main_none = 0;
  }
  const auto content_size = [&] { return measure().preferred; };
  const CssLength& basis = s.flex_basis;
  const bool negative = !basis.is_keyword && (basis.unit == unit::kCalc ? css_length_plain_px(basis) < 0 : basis.value < 0);
  if (!basis.is_keyword && !negative) {
    fi.flex_base_size = flex_resolve_length(basis, W) + extras;
  } else if (basis.is_keyword && basis.keyword != 0) {
    switch (basis.keyword) {
      case 1:
      case 2: fi.flex_base_size = content_size(); break;
      case 3: fi.flex_base_size = min_measured ? fi.min_main_size : measure().minimum; break;
      case 4: {
        layout_render_item(doc, handle, fi.item, cb, &fc, false, 0, 0);
        const RenderItem& after = layout_item(doc, fi.item);
        fi.flex_base_size = after.width + h_full(after);
        break;
      }
      default: fi.flex_base_size = 0; break;
    }
  } else if (flex_length_given(s.width)) {
    fi.flex_base_size = flex_resolve_length(s.width, W) + extras;
  } else {
    fi.flex_base_size = content_size();
  }
  floor_border_box(fi, it, s, true);
  fi.scaled_shrink_factor = (fi.flex_base_size - extras) * static_cast<float>(fi.shrink_factor);
  // A percentage basis, or a percentage width under an automatic basis, is
  // a share of the width the container's contributions make: there it
  // counts as the content's size.
  const bool percent_basis = !basis.is_keyword && css_length_has_percentage(basis);
  const bool auto_basis = basis.is_keyword && basis.keyword == 0;
  const bool percent_width = flex_length_given(s.width) && css_length_has_percentage(s.width);
  if (percent_basis || (auto_basis && percent_width)) {
    fi.percent_main = 1;
    fi.max_content_width = content_size();
  }
  // The min-content contribution: a given width, else the content's
  // min-content width; within the item's min-width and max-width.
  float contribution =
      flex_length_given(s.width) && !percent_width ? flex_resolve_length(s.width, W) + extras : measure().minimum;
  if (!fi.max_main_none && !css_length_has_percentage(s.max_width)) lower_to(contribution, fi.max_main_size);
  if (flex_length_given(s.min_width) && !css_length_has_percentage(s.min_width)) {
    raise_to(contribution, flex_resolve_length(s.min_width, W) + extras);
  }
  fi.min_content_width = contribution;
}

void flex_item_base_size_column(Document& doc, DocumentContainerHandle& handle, FlexItem& fi,
                                const ContainingBlock& cb, FormattingContext& fc) {
  const ComputedStyle& s = item_style(doc, fi.item);
  const float H = percent_height_base(cb);
  const RenderItem& it = layout_item(doc, fi.item);
  const float extras = v_extras(it, s);
  note_auto_margins(fi, s.margin_top, s.margin_bottom, s.margin_left, s.margin_right);

  float measured_height = 0;
  const auto measure_widths = [&] {
    return layout_measure_render_item(doc, handle, fi.item, with_width(cb, cb_flag::kMeasure, cb.used_width.value),
                                      &fc, &measured_height);
  };
  // The item's min-content width across the column (and its height there).
  fi.min_content_width = measure_widths().minimum;
  // A table's sizes are its table box's: its wrapper box, the item, adds
  // the captions.
  const float wrapper = it.kind == RenderItemKind::kTable ? table_captions_height(doc, fi.item) : 0;
  const auto definite = [&](const CssLength& l) { return flex_resolve_length(l, H) + extras + wrapper; };
  // A percentage against a height the content decides counts as auto.
  const auto given = [&](const CssLength& l) {
    return flex_length_given(l) && (cb.height.kind != SizeKind::kAuto || !css_length_has_percentage(l));
  };
  // The content's height: the item laid out across the column with its own
  // height, min-height and max-height as auto.
  const bool own_heights = flex_length_given(s.height) || flex_length_given(s.min_height) ||
                           flex_length_given(s.max_height);
  const auto content_height = [&](const ContainingBlock& c) {
    ContainingBlock content = c;
    content.flags |= cb_flag::kAutoHeight;
    float h = 0;
    layout_measure_render_item(doc, handle, fi.item, content, &fc, &h);
    return h;
  };
  // A replaced item with a ratio, stretched across a single-line column of
  // definite width, is as tall as that width makes it.
  std::optional<float> stretched_height;
  if (it.kind == RenderItemKind::kReplaced && s.width.is_keyword && !given(s.height) && !(cb.flags & cb_flag::kMeasure) &&
      !s.margin_left.is_keyword && !s.margin_right.is_keyword && it.parent && doc.render_items.get(*it.parent)) {
    const ComputedStyle& container = item_style(doc, *it.parent);
    const std::uint32_t self = (s.align_self != align::kAuto ? s.align_self : container.align_items) & 0xff;
    const RenderItem& natural = layout_item(doc, fi.item);
    const bool ratio = s.aspect_ratio > 0 || replaced_has_natural_ratio(doc, natural.element,
                                                                        {natural.width, natural.height});
    if (container.flex_wrap == FlexWrap::kNowrap && (self == align::kNormal || self == align::kStretch) && ratio &&
        natural.width > 0) {
      float across = std::max(0.0f, cb.used_width.value - h_extras(natural, s));
      const float inset = s.box_sizing == BoxSizing::kBorderBox ? h_pb(natural) : 0;
      const auto cross_limit = [&](const CssLength& l) {
        return std::max(0.0f, flex_resolve_length(l, cb.used_width.value) - inset);
      };
      if (flex_length_given(s.max_width)) lower_to(across, cross_limit(s.max_width));
      if (flex_length_given(s.min_width)) raise_to(across, cross_limit(s.min_width));
      stretched_height = clamp25(across * natural.height / natural.width) + extras;
    }
  }
  // A box whose height follows from its width through an aspect ratio is
  // as tall as the ratio makes it at the column's width (or its own): a
  // measuring layout leaves that height out.
  const bool ratio_height = s.aspect_ratio > 0 && it.kind != RenderItemKind::kReplaced && !given(s.height);
  if (given(s.min_height)) {
    fi.min_main_size = definite(s.min_height);
  } else if (s.overflow != Overflow::kVisible && s.overflow != Overflow::kClip && cb.height.kind != SizeKind::kAuto) {
    fi.min_main_size = extras;
  } else {
    // The automatic minimum: the content's height, or the item's definite
    // height where that is smaller, never above its definite maximum.
    fi.min_main_size = stretched_height ? *stretched_height
                       : ratio_height   ? content_height(cb)
                       : own_heights ? content_height(with_width(cb, cb_flag::kMeasure, cb.used_width.value))
                                     : measured_height;
    if (given(s.height)) lower_to(fi.min_main_size, definite(s.height));
    if (given(s.max_height)) lower_to(fi.min_main_size, definite(s.max_height));
  }
  if (given(s.max_height)) {
    fi.max_main_size = definite(s.max_height);
    fi.max_main_none = 0;
  }
  const auto content_size = [&] {
    if (stretched_height) return *stretched_height;
    return !own_heights && !ratio_height && handle.reuse_measurement ? measured_height : content_height(cb);
  };
  const CssLength& basis = s.flex_basis;
  if (!basis.is_keyword) {
    if (basis.unit == unit::kCalc) {
      const float v = css_length_plain_px(basis);
      fi.flex_base_size = v < 0 ? -1 : clamp25(v) + extras + wrapper;
    } else if (basis.value < 0) {
      fi.flex_base_size = -1;
    } else if (basis.unit == unit::kPercent) {
      fi.flex_base_size =
          cb.height.kind == SizeKind::kAbsolute ? clamp25(H * basis.value / 100.0f) + extras + wrapper : 0;
    } else {
      fi.flex_base_size = basis.value + extras + wrapper;
    }
    if (fi.flex_base_size == -1) {
      // A negative basis counts as auto.
      fi.flex_base_size = given(s.height) ? definite(s.height) : content_size();
    }
  } else {
    switch (basis.keyword) {
      case 0: fi.flex_base_size = given(s.height) ? definite(s.height) : content_size(); break;
      case 1:
      case 2:
      case 4: fi.flex_base_size = content_size(); break;
      case 3: fi.flex_base_size = fi.min_main_size; break;
      default: fi.flex_base_size = 0; break;
    }
  }
  floor_border_box(fi, it, s, false);
  fi.scaled_shrink_factor = (fi.flex_base_size - extras) * static_cast<float>(fi.shrink_factor);
}

void init_flex_item(Document& doc, DocumentContainerHandle& handle, FlexItem& fi, const ContainingBlock& cb,
                    FormattingContext& fc, std::uint32_t align_items) {
  const ComputedStyle& s = item_style(doc, fi.item);
  fi.grow_factor = flex_grow_thousandths(s.flex_grow);
  fi.shrink_factor = flex_shrink_thousandths(s.flex_shrink);
  resolve_box_sides(doc, fi.item, cb.used_width.value);
  if (layout_item(doc, fi.item).kind == RenderItemKind::kTable) table_collapsed_edges(doc, fi.item);
  fi.order = s.order;
  if (fi.is_row) {
    flex_item_base_size_row(doc, handle, fi, cb, fc);
  } else {
    flex_item_base_size_column(doc, handle, fi, cb, fc);
  }
  const std::uint32_t self = item_style(doc, fi.item).align_self;
  fi.align_self = self != align::kAuto ? self : align_items;
  float t = fi.flex_base_size;
  if (below(t, fi.min_main_size)) {
    t = fi.min_main_size;
  } else if (!fi.max_main_none && exceeds(t, fi.max_main_size)) {
    t = fi.max_main_size;
  }
  fi.target_main_size = t;
  fi.frozen = 0;
  if (fi.percent_main) {
    float c = fi.max_content_width;
    raise_to(c, fi.min_main_size);
    if (!fi.max_main_none && !css_length_has_percentage(s.max_width)) lower_to(c, fi.max_main_size);
    fi.max_content_width = c;
  } else {
    fi.max_content_width = t;
  }
}

std::pair<std::vector<FlexItem>, bool> collect_flex_items(Document& doc, DocumentContainerHandle& handle,
                                                          RenderItemRef container, const ContainingBlock& cb,
                                                          FormattingContext& fc, bool is_row) {
  std::pair<std::vector<FlexItem>, bool> out{{}, false};
  const std::uint32_t align_items = item_style(doc, container).align_items;
  const std::vector<RenderItemRef> children = layout_item(doc, container).children;
  for (RenderItemRef c : children) {
    const ComputedStyle& s = item_style(doc, c);
    if (out_of_flow(s)) {
      if (s.display != Display::kNone) {
        ContainingBlock positioned = cb;
        positioned.side_base = SizeValue{0, SizeKind::kNone};
        layout_positioned_child(doc, handle, c, positioned, fc, 0);
      }
      continue;
    }
    FlexItem fi;
    fi.item = c;
    fi.is_row = is_row ? 1 : 0;
    init_flex_item(doc, handle, fi, cb, fc, align_items);
    if (out.first.size() >= std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("flex item count overflow");
    fi.source_index = static_cast<std::uint32_t>(out.first.size());
    if (!out.first.empty() && out.first.back().order != fi.order) out.second = true;
    out.first.push_back(fi);
  }
  return out;
}

void sort_flex_items_by_order(std::vector<FlexItem>& items) {
  const auto less = [](const FlexItem& a, const FlexItem& b) {
    return a.order != b.order ? a.order < b.order : a.source_index < b.source_index;
  };
  if (items.size() > 20) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    FlexItem v = items[i];
    std::size_t j = i;
    for (; j > 0 && less(v, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = v;
  }
}

std::vector<FlexLine> break_flex_lines(std::vector<FlexItem> items, bool main_reversed, bool wrap_reverse,
                                       bool single_line, float main_gap, float available_main_size) {
  std::vector<FlexLine> lines;
  const auto fresh = [&] {
    FlexLine l;
    l.main_gap = main_gap;
    l.main_reversed = main_reversed ? 1 : 0;
    l.wrap_reverse = wrap_reverse ? 1 : 0;
    return l;
  };
  FlexLine line = fresh();
  for (FlexItem& fi : items) {
    if (!single_line && !line.items.empty() &&
        exceeds(line.main_size + main_gap + fi.target_main_size, available_main_size)) {
      lines.push_back(std::move(line));
      line = fresh();
    }
    line.main_size += fi.target_main_size + (line.items.empty() ? 0 : main_gap);
    if (!fi.main_start_fixed) ++line.main_start_auto_count;
    if (!fi.main_end_fixed) ++line.main_end_auto_count;
    line.items.push_back(fi);
  }
  if (!line.items.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<FlexLine> build_flex_lines(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                       const ContainingBlock& cb, FormattingContext& fc, bool is_row,
                                       float available_main_size, bool single_line) {
  const ComputedStyle& s = item_style(doc, container);
  const CssLength gap_len = is_row ? s.column_gap : s.row_gap;
  const float gap = flex_gap(gap_len, cb, is_row);
  const FlexDirection dir = s.flex_direction;
  const FlexWrap wrap = s.flex_wrap;
  auto [items, orders_differ] = collect_flex_items(doc, handle, container, cb, fc, is_row);
  if (orders_differ && items.size() >= 2) sort_flex_items_by_order(items);
  const bool reversed = dir == FlexDirection::kRowReverse || dir == FlexDirection::kColumnReverse;
  return break_flex_lines(std::move(items), reversed, wrap == FlexWrap::kWrapReverse, single_line, gap,
                          available_main_size);
}

void retain_flex_lines(Document& doc, RenderItemRef container, std::vector<FlexLine>& lines) {
  for (FlexLine& line : lines) {
    for (FlexItem& fi : line.items) {
      RenderItem& it = layout_item(doc, fi.item);
      if (it.refcount < std::numeric_limits<std::uint32_t>::max()) ++it.refcount;
    }
  }
  RenderItem& c = layout_item(doc, container);
  if (!c.box_records.read().flex_lines) c.box_records.write().flex_lines = std::make_unique<std::vector<FlexLine>>();
  std::vector<FlexLine> old = std::move(*c.box_records.read().flex_lines);
  c.box_records.read().flex_lines->clear();
  for (FlexLine& line : old) {
    for (FlexItem& fi : line.items) render_item_release(doc, fi.item);
  }
}

LayoutWidths layout_flex_container(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                   const ContainingBlock& cb, FormattingContext& fc) {
  const ComputedStyle& s = item_style(doc, container);
  const FlexDirection dir = s.flex_direction;
  const bool is_row = dir == FlexDirection::kRow || dir == FlexDirection::kRowReverse;
  const bool nowrap = s.flex_wrap == FlexWrap::kNowrap;
  float main = 0;
  bool single_line = nowrap;
  bool indefinite = false;
  if (is_row) {
    main = cb.used_width.value;
  } else {
    const RenderItem& it = layout_item(doc, container);
    const bool auto_height = cb.height.kind == SizeKind::kAuto;
    if (auto_height) {
      single_line = true;
    } else {
      main = cb.height.value;
      if (s.box_sizing == BoxSizing::kBorderBox) {
        main -= it.padding_top + it.padding_bottom + it.border_top + it.border_bottom;
      }
    }
    if (cb.min_height.kind != SizeKind::kNone && exceeds(cb.min_height.value, main)) main = cb.min_height.value;
    if (cb.max_height.kind == SizeKind::kNone || cb.max_height.kind == SizeKind::kAuto) {
      indefinite = auto_height;
    } else if (auto_height) {
      indefinite = true;
      single_line = nowrap;
      if (!nowrap) main = cb.max_height.value;
    } else {
      lower_to(main, cb.max_height.value);
    }
  }
  const bool reversed = dir == FlexDirection::kRowReverse || dir == FlexDirection::kColumnReverse;
  // Every layout of an item, whatever main size it is given, resolves the
  // item's percentage margins and paddings against the container's width.
  ContainingBlock items = cb;
  items.side_base = {cb.used_width.value, SizeKind::kAbsolute};
  std::vector<FlexLine> lines = build_flex_lines(doc, handle, container, items, fc, is_row, main, single_line);
  retain_flex_lines(doc, container, lines);
  // The min-content width: the items' min-content contributions side by
  // side on a single row, else the largest of them.
  float minimum = 0;
  for (const FlexLine& line : lines) {
    float sum = 0;
    for (const FlexItem& fi : line.items) {
      raise_to(minimum, fi.min_content_width);
      sum += fi.min_content_width;
    }
    if (is_row && nowrap && !line.items.empty()) {
      raise_to(minimum, sum + line.main_gap * static_cast<float>(line.items.size() - 1));
    }
  }
  const float width = layout_flex_lines(doc, handle, container, lines, items, fc, main, indefinite, is_row, reversed);
  *layout_item(doc, container).box_records.read().flex_lines = std::move(lines);
  return {width, minimum};
}

}  // namespace folia
