// Flex lines: flexible lengths with freezing and clamping, the layout of
// each item at its main size, the line's cross size and baselines, then the
// placement of lines (align-content) and items (justify-content, auto
// margins, align-self).
#include <algorithm>
#include <cstdint>

#include "folia/layout/box_extras.h"
#include "folia/layout/layout.h"
#include "folia/layout/render_flex.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"

namespace folia {

namespace {

// Lays out flex lines and places their items. layout_flex_lines drives the work: for each line it
// calls layout_flex_line, which fixes the main sizes and lays out the items, then it settles the
// lines' cross sizes and positions and calls justify_flex_line, which places each item through
// place_flex_item. The stages share state through FlexLine and FlexItem: target sizes, auto
// margins, baselines and cross positions written by one stage are read by the next, so their order
// matters. An item's x and y are the corner of its content box, so margin, border and padding are
// added to or taken off them throughout.
bool positive(float v) { return exceeds(v, 0); }
bool negative(float v) { return below(v, 0); }

// The cross limit from a size and its maximum: definite when either is.
struct CrossLimit {
  float value = 0;
  bool definite = false;
};
CrossLimit cross_limit(const SizeValue& size, const SizeValue& max) {
  CrossLimit l;
  if (size.kind != SizeKind::kAuto) l = {size.value, true};
  if (max.kind != SizeKind::kNone) {
    // An auto size leaves the maximum as the limit. With both present the larger is kept: a size
    // of 100 with a maximum of 200 gives 200.
    l.value = size.kind == SizeKind::kAuto || below(size.value, max.value) ? max.value : size.value;
    l.definite = true;
  }
  return l;
}

// Rewrites target_main_size of the items so that they fill or shrink into the available size. On
// entry line.main_size must still be the sum of the items' target sizes plus the gaps, since it
// decides between growing and shrinking.
void resolve_flexible_lengths(FlexLine& line, float available_main_size) {
  std::vector<FlexItem>& items = line.items;
  const std::size_t n = items.size();
  if (n == 0) return;
  const float gaps = n >= 2 ? line.main_gap * static_cast<float>(n - 1) : 0;
  const float space = available_main_size - gaps;
  const bool grow = below(line.main_size - gaps, space);
  bool all_frozen = true;
  for (FlexItem& fi : items) {
    // A zero factor freezes the item at its target. So does a target already clamped against the
    // direction of flexing: below its base when growing, above its base when shrinking.
    const bool inflexible = grow ? fi.grow_factor == 0 || below(fi.target_main_size, fi.flex_base_size)
                                 : fi.shrink_factor == 0 || exceeds(fi.target_main_size, fi.flex_base_size);
    fi.frozen = inflexible ? 1 : 0;
    fi.freeze_state = inflexible ? 1 : 0;
    if (!inflexible) all_frozen = false;
  }
  const auto remaining = [&] {
    float r = space;
    // Frozen items take up their final size, the others only their base, so each pass distributes
    // the space afresh instead of adding to the previous result.
    for (const FlexItem& fi : items) r -= fi.frozen ? fi.target_main_size : fi.flex_base_size;
    return r;
  };
  const float initial = remaining();
  if (all_frozen) return;
  // A pass that does not return has a nonzero sum of violations, so it freezes at least one item;
  // n + 1 passes are therefore enough.
  for (std::size_t pass = 0; pass <= n; ++pass) {
    float free = remaining();
    std::int64_t factors = 0;
    float scaled = 0;
    for (const FlexItem& fi : items) {
      if (fi.frozen) continue;
      factors += grow ? fi.grow_factor : fi.shrink_factor;
      scaled += fi.scaled_shrink_factor;
    }
    // Factors are held in thousandths, so under 1000 means a sum below one, which hands out only
    // that fraction of the initial space. One item with factor 500 and 200 free gets 200 * 500 /
    // 1000 = 100, and the other 100 stays free. When shrinking, the comparison turns round because
    // both values are negative.
    if (factors < 1000) {
      const float candidate = initial * static_cast<float>(factors) / 1000.0f;
      if (grow ? below(candidate, free) : below(free, candidate)) free = candidate;
    }
    if (!approx_eq(free, 0)) {
      for (FlexItem& fi : items) {
        if (fi.frozen) continue;
        if (grow) {
          // Items with a zero factor were frozen above, so with non-negative factors the divisor
          // is not zero here.
          fi.target_main_size =
              fi.flex_base_size + free * static_cast<float>(fi.grow_factor) / static_cast<float>(factors);
        } else if (scaled >= kLayoutTolerance) {
          // Shrinking is weighted by the scaled factor, not the plain one. The tolerance test
          // guards the division when the weights sum to almost nothing, and the items then keep
          // their base size.
          fi.target_main_size = fi.flex_base_size + free * fi.scaled_shrink_factor / scaled;
        } else {
          fi.target_main_size = fi.flex_base_size;
        }
      }
    }
    float total = 0;
    for (FlexItem& fi : items) {
      if (fi.frozen) continue;
      const float old = fi.target_main_size;
      // The minimum is tested first, so it wins where it exceeds the maximum. State 2 marks an
      // item raised to its minimum, state 3 one lowered to its maximum.
      if (exceeds(fi.min_main_size, old)) {
        fi.freeze_state = 2;
        fi.target_main_size = fi.min_main_size;
      } else if (!fi.max_main_none && exceeds(old, fi.max_main_size)) {
        fi.freeze_state = 3;
        fi.target_main_size = fi.max_main_size;
      }
      total += fi.target_main_size - old;
    }
    if (approx_eq(total, 0)) return;
    // The sign of the summed violations picks which clamped items to freeze. Three items of base 0
    // and equal factors share 300 as 100 each; if one has a minimum of 150 the sum is +50, that
    // item freezes at 150, and the next pass gives the other two 75 each.
    const std::uint8_t kind = total > 0 ? 2 : 3;
    bool left = false;
    for (FlexItem& fi : items) {
      if (fi.frozen) continue;
      if (fi.freeze_state == kind) {
        fi.frozen = 1;
      } else {
        fi.freeze_state = 0;
        left = true;
      }
    }
    if (!left) return;
  }
}

// The outer cross size a column item takes from its widths and limits.
float column_cross_size(Document& doc, const FlexItem& fi, const ContainingBlock& cb, float preferred) {
  // Needs an earlier layout of the item, because a given width is read back from the laid-out box;
  // otherwise `preferred` is the starting point. Both are outer sizes, margins included.
  const RenderItem& it = layout_item(doc, fi.item);
  const ComputedStyle& s = item_style(doc, fi.item);
  float cross = flex_length_given(s.width) ? it.width + h_full(it) : preferred;
  const float extras = h_extras(it, s);
  // In a container that shrinks to fit its items, a box with a preferred
  // aspect ratio and an automatic width takes its width from the height the
  // column gives it.
  if (!flex_length_given(s.width) && s.aspect_ratio > 0 && it.kind != RenderItemKind::kReplaced &&
      it.parent && doc.render_items.get(*it.parent)) {
    const ComputedStyle& cs = item_style(doc, *it.parent);
    const bool shrinks = cs.width.is_keyword && (cs.display == Display::kInlineFlex || cs.float_ != Float::kNone ||
                                                 cs.position == Position::kAbsolute || cs.position == Position::kFixed);
    if (shrinks) cross = clamp25(std::max(0.0f, fi.target_main_size - v_extras(it, s)) * s.aspect_ratio) + extras;
  }
  // The limits are turned into outer sizes before comparing: a max-width of 300 with 20 of margins
  // and 10 of paddings caps the result at 330 under content-box sizing, at 320 under border-box.
  // The minimum comes second so that it wins over a smaller maximum.
  if (flex_length_given(s.max_width)) {
    lower_to(cross, flex_resolve_length(s.max_width, cb.used_width.value) + extras);
  }
  if (flex_length_given(s.min_width)) {
    raise_to(cross, flex_resolve_length(s.min_width, cb.used_width.value) + extras);
  }
  return cross;
}

// A copy of the constraint with imposed flags and a width of `width`.
ContainingBlock imposed(const ContainingBlock& cb, std::uint32_t flags, float width) {
  // The flags replace those of `cb`, so a measuring flag does not carry over. The limits, the
  // height and the percentage bases are copied unchanged.
  ContainingBlock out = cb;
  out.flags = flags;
  // The distance between available and used width is kept: 400 and 380 with a new width of 200
  // give 200 and 180.
  const float gap = cb.width.value - cb.used_width.value;
  out.width.value = width;
  out.used_width.value = width - gap;
  return out;
}

}  // namespace

// Flexes the items, lays each out at its target size, then measures the line again from the
// resulting boxes. Rows also record the shared baselines, columns the content's cross size.
void layout_flex_line(Document& doc, DocumentContainerHandle& handle, FlexLine& line, bool main_size_indefinite,
                      bool is_row, const ContainingBlock& cb, FormattingContext& fc, float available_main_size) {
  if (!main_size_indefinite) {
    resolve_flexible_lengths(line, available_main_size);
  } else if (!is_row && !(cb.flags & cb_flag::kMeasure)) {
    // A column container of automatic height is as tall as its items within
    // its min- and max-height; where those limits move it, the items flex
    // into the height it takes.
    float room = line.main_size;
    if (cb.max_height.kind == SizeKind::kAbsolute) lower_to(room, cb.max_height.value);
    if (cb.min_height.kind == SizeKind::kAbsolute) raise_to(room, cb.min_height.value);
    if (!approx_eq(room, line.main_size)) resolve_flexible_lengths(line, room);
  }
  const std::size_t n = line.items.size();
  const float gaps = n >= 2 ? line.main_gap * static_cast<float>(n - 1) : 0;
  // Cleared only after the flexing above, which reads the incoming main size. From here the sizes
  // are accumulated from the laid-out boxes.
  line.main_size = line.cross_size = 0;
  line.first_baseline = line.last_baseline = 0;
  line.first_baseline_side = line.last_baseline_side = 0;
  float main_sum = 0;
  if (is_row) {
    const CrossLimit limit = cross_limit(cb.height, cb.max_height);
    float first_ascent = 0, first_descent = 0, last_ascent = 0, last_descent = 0, others = 0;
    for (FlexItem& fi : line.items) {
      {
        const RenderItem& it = layout_item(doc, fi.item);
        // The target is an outer size, while the imposed width follows the box sizing: 200 with 20
        // of margins and 10 of paddings gives 170 for a content box and 180 for a border box.
        const float w = fi.target_main_size - h_extras(it, item_style(doc, fi.item));
        layout_render_item(doc, handle, fi.item, imposed(cb, cb_flag::kStretchWidth, w), &fc, false, 0, 0);
      }
      const RenderItem& it = layout_item(doc, fi.item);
      const float outer_cross = it.height + v_full(it);
      const float outer_main = it.width + h_full(it);
      if ((fi.align_self & 0xff) == 3) {
        if (fi.align_self & 0x200) {
          // The side tells which edge of the line the baseline is measured from: 1 its start, 2
          // its end. Last baselines use the end and first baselines the start; wrap_reverse swaps
          // them.
          line.last_baseline_side = static_cast<std::uint8_t>(2 - line.wrap_reverse);
          const float b = render_item_last_baseline(doc, fi.item);
          raise_to(last_ascent, b);
          raise_to(last_descent, outer_cross - b);
        } else {
          line.first_baseline_side = static_cast<std::uint8_t>(1 + line.wrap_reverse);
          const float b = render_item_first_baseline(doc, fi.item);
          raise_to(first_ascent, b);
          raise_to(first_descent, outer_cross - b);
        }
      } else {
        raise_to(others, outer_cross);
      }
      main_sum += outer_main;
    }
    line.main_size = main_sum + gaps;
    // Baseline-aligned items need the deepest ascent plus the deepest descent, which can exceed
    // the tallest item. Heights 30 and 40 with baselines at 20 and 10 give 20 + 30 = 50.
    float cross = std::max(first_ascent + first_descent, last_ascent + last_descent);
    raise_to(cross, others);
    if (limit.definite && exceeds(cross, limit.value)) cross = limit.value;
    line.cross_size = cross;
    // Side 2 stores the descent, because the distance is then counted back from the line's end;
    // place_flex_item reads it that way.
    line.first_baseline = line.first_baseline_side == 2 ? first_descent : first_ascent;
    line.last_baseline = line.last_baseline_side == 2 ? last_descent : last_ascent;
    return;
  }
  const CrossLimit limit = cross_limit(cb.width, cb.max_width);
  line.content_cross_size = 0;
  for (FlexItem& fi : line.items) {
    // Columns lay each item out twice. This first pass, under the container's own constraint,
    // yields the preferred width and the box that column_cross_size reads; the second imposes the
    // resulting width and the flexed height.
    const LayoutWidths w = layout_render_item(doc, handle, fi.item, cb, &fc, false, 0, 0);
    const float cross = column_cross_size(doc, fi, cb, w.preferred);
    const bool percent_width = css_length_has_percentage(item_style(doc, fi.item).width);
    {
      const RenderItem& it = layout_item(doc, fi.item);
      const ComputedStyle& s = item_style(doc, fi.item);
      ContainingBlock c =
          imposed(cb, cb_flag::kStretchWidth | cb_flag::kStretchHeight | cb_flag::kIgnoreMinMaxWidth,
                  cross - h_extras(it, s));
      // kIgnoreMinMaxWidth goes with this constraint because column_cross_size has already applied
      // the width limits.
      c.height = {fi.target_main_size - v_extras(it, s), SizeKind::kAbsolute};
      layout_render_item(doc, handle, fi.item, c, &fc, false, 0, 0);
    }
    const RenderItem& it = layout_item(doc, fi.item);
    main_sum += it.height + v_full(it);
    raise_to(line.cross_size, it.width + h_full(it));
    float contribution = it.width + h_full(it);
    // A percentage width follows the container, so it says little about the content. An item of
    // width 100% in a container of 500 with a preferred width of 120 adds 500 to cross_size but
    // only 120 to content_cross_size.
    if (percent_width) {
      // The content's width within the item's own fixed limits.
      const ComputedStyle& is = item_style(doc, fi.item);
      const float extras = h_extras(it, is);
      float c = w.preferred;
      // Percentage limits are left out, as the base passed for resolving is 0; fixed ones do not
      // depend on it.
      if (flex_length_given(is.max_width) && !css_length_has_percentage(is.max_width)) {
        lower_to(c, flex_resolve_length(is.max_width, 0) + extras);
      }
      if (flex_length_given(is.min_width) && !css_length_has_percentage(is.min_width)) {
        raise_to(c, flex_resolve_length(is.min_width, 0) + extras);
      }
      lower_to(contribution, c);
    }
    raise_to(line.content_cross_size, contribution);
  }
  line.main_size = main_sum + gaps;
  if (limit.definite && exceeds(line.cross_size, limit.value)) line.cross_size = limit.value;
}

// Sets the main position and margins first, then the cross position from auto margins, a keyword
// or stretching. Only stretching lays the item out again. Expects the line's cross_position and
// cross_size to be final.
void place_flex_item(Document& doc, DocumentContainerHandle& handle, FlexItem& fi, const FlexLine& line,
                     const ContainingBlock& cb, FormattingContext& fc, float main_position) {
  const float L = line.cross_position, K = line.cross_size;
  const ComputedStyle& s = item_style(doc, fi.item);
  const bool border_box = s.box_sizing == BoxSizing::kBorderBox;
  RenderItem* it = &layout_item(doc, fi.item);
  const bool row = fi.is_row != 0;
  // Main axis.
  if (row) {
    // An auto margin takes the share that justify_flex_line stored; a fixed one keeps its laid-out
    // value.
    if (!fi.main_start_fixed) it->margin_left = fi.main_start_margin;
    if (!fi.main_end_fixed) it->margin_right = fi.main_end_margin;
    it->x = main_position + it->margin_left + it->padding_left + it->border_left;
  } else {
    if (!fi.main_start_fixed) it->margin_top = fi.main_start_margin;
    if (!fi.main_end_fixed) it->margin_bottom = fi.main_end_margin;
    it->y = main_position + it->margin_top + it->padding_top + it->border_top;
  }
  // Cross auto margins.
  if (fi.cross_start_auto || fi.cross_end_auto) {
    const float outer = row ? it->height + v_full(*it) : it->width + h_full(*it);
    // With a line of 100 and an outer size of 40, two auto margins get 30 each and a single one
    // gets 60.
    const float share = (K - outer) / static_cast<float>(fi.cross_start_auto + fi.cross_end_auto);
    if (row) {
      if (fi.cross_start_auto) it->margin_top = share;
      if (fi.cross_end_auto) it->margin_bottom = share;
      it->y = L + it->margin_top + it->padding_top + it->border_top;
      return;
    }
    // Unlike a row item, a column item goes on to the alignment below. Its outer size now includes
    // the shares and equals K, so the keywords put it at L, and stretching leaves it the width it
    // had.
    if (fi.cross_start_auto) it->margin_left = share;
    if (fi.cross_end_auto) it->margin_right = share;
  }
  std::uint32_t keyword = fi.align_self & 0xff;
  const bool last = (fi.align_self & 0x200) != 0;
  const float outer = row ? it->height + v_full(*it) : it->width + h_full(*it);
  // `safe`: an item overflowing its line is aligned at the line's start.
  if ((fi.align_self & align::kSafeBit) && keyword >= 4 && exceeds(outer, K)) keyword = 5;
  float pos = 0;
  bool positioned = true;
  switch (keyword) {
    case 3:
      if (row) {
        // `q` is the baseline's distance from the line's start. On a line of 60 with a stored
        // distance of 10 from the end it is 50, and an item whose baseline lies at 35 starts at L
        // + 15.
        const float q = last ? (line.last_baseline_side == 1 ? line.last_baseline : K - line.last_baseline)
                             : (line.first_baseline_side == 1 ? line.first_baseline : K - line.first_baseline);
        pos = L + q - (last ? render_item_last_baseline(doc, fi.item) : render_item_first_baseline(doc, fi.item));
      } else {
        // Columns share no baseline here, so the keyword falls back to an edge: the start for
        // first, the end for last, exchanged under wrap_reverse.
        pos = (line.wrap_reverse != 0) == last ? L : L + K - outer;
      }
      break;
    case 4: pos = L + K / 2 - outer / 2; break;
    case 5: pos = L; break;
    case 6: pos = L + K - outer; break;
    // Keywords 9 and 10 swap edges under wrap_reverse, whereas 5 and 6 keep theirs.
    case 9: pos = line.wrap_reverse ? L + K - outer : L; break;
    case 10: pos = line.wrap_reverse ? L : L + K - outer; break;
    // Any other keyword is left to the stretch code below.
    default: positioned = false; break;
  }
  if (positioned) {
    if (row) {
      it->y = pos + it->margin_top + it->padding_top + it->border_top;
    } else {
      it->x = pos + it->margin_left + it->padding_left + it->border_left;
    }
    return;
  }
  // Stretch.
  if (row) {
    it->y = L + it->margin_top + it->padding_top + it->border_top;
    // An item with a height of its own is not stretched, only put at the line's start.
    if (flex_length_given(s.height)) return;
    const float width = it->width + (border_box ? h_pb(*it) : 0);
    ContainingBlock c = imposed(cb, cb_flag::kStretchWidth | cb_flag::kStretchHeight, width);
    c.used_width.value = width - (cb.width.value - cb.used_width.value);
    // On a line of 100, margins of 10 and paddings of 20 leave 70 for a content box or 90 for a
    // border box.
    c.height = {K - v_full(*it) + (border_box ? v_pb(*it) : 0), SizeKind::kAbsolute};
    // An item already as high as its line keeps its layout: laying it out
    // again would cost one more layout of its subtree per nesting level.
    // Children with percentage heights need the now definite height, though.
    if (approx_eq(it->height, K - v_full(*it)) && !children_take_percentage_heights(doc, *it)) return;
    // Layout is handed the corner of the margin box, so the offsets inside it are taken off,
    // including an auto margin added above. The auto margins are written again after the layout,
    // and x moves by the start one.
    const float x = it->x - it->margin_left - it->padding_left - it->border_left;
    layout_render_item(doc, handle, fi.item, c, &fc, false, x, L);
    it = &layout_item(doc, fi.item);
    if (!fi.main_start_fixed) {
      it->margin_left = fi.main_start_margin;
      it->x += fi.main_start_margin;
    }
    if (!fi.main_end_fixed) it->margin_right = fi.main_end_margin;
    return;
  }
  // With a width of its own the item has only its height imposed.
  const std::uint32_t flags =
      flex_length_given(s.width) ? cb_flag::kStretchHeight : cb_flag::kStretchWidth | cb_flag::kStretchHeight;
  ContainingBlock c = imposed(cb, flags, K - h_full(*it) + (border_box ? h_pb(*it) : 0));
  // The height it already has is passed back, so that stretching across does not undo the flexed
  // main size.
  c.height = {it->height + (border_box ? v_pb(*it) : 0), SizeKind::kAbsolute};
  const float y = it->y - it->margin_top - it->padding_top - it->border_top;
  layout_render_item(doc, handle, fi.item, c, &fc, false, L, y);
  it = &layout_item(doc, fi.item);
  if (!fi.main_start_fixed) {
    it->margin_top = fi.main_start_margin;
    it->y += fi.main_start_margin;
  }
  if (!fi.main_end_fixed) it->margin_bottom = fi.main_end_margin;
}

// Distributes the free main space and places the items in list order, which the caller has already
// reversed for a reversed main axis. Returns the lowest bottom edge of the items' margin boxes, or
// 0 for an empty line.
float justify_flex_line(Document& doc, DocumentContainerHandle& handle, FlexLine& line, std::uint32_t justify,
                        bool is_row, const ContainingBlock& cb, FormattingContext& fc, float main_size) {
  float free = main_size - line.main_size;
  const std::int32_t autos = line.main_start_auto_count + line.main_end_auto_count;
  // Auto margins absorb positive space before justification: 200 free over four of them gives 50
  // each. The line's size grows by the same amounts, so the recomputed free space is about zero
  // and the keyword has nothing left to distribute.
  if (positive(free) && autos > 0) {
    const float share = free / static_cast<float>(autos);
    for (FlexItem& fi : line.items) {
      if (!fi.main_start_fixed) {
        fi.main_start_margin = share;
        fi.target_main_size += share;
        line.main_size += share;
      }
      if (!fi.main_end_fixed) {
        fi.main_end_margin = share;
        fi.target_main_size += share;
        line.main_size += share;
      }
    }
    free = main_size - line.main_size;
  }
  // `safe`: items overflowing the line are aligned at its start.
  if ((justify & align::kSafeBit) && negative(free)) justify = static_cast<std::uint32_t>(JustifyContent::kStart);
  // The safe bit has to be tested before this mask removes it; the enum cast below needs the bare
  // keyword.
  justify &= 0xff;
  const bool reversed = line.main_reversed != 0;
  const std::size_t n = line.items.size();
  const float nf = static_cast<float>(n);
  // E is the offset of the first item, S1 the space before each item, S2 the space after each, and
  // R what is left of the free space after the even shares.
  float E = 0, S1 = 0, S2 = 0, R = 0;
  // A lone item or an overflowing line gets no spacing. This also keeps the division by nf - 1
  // from dividing by zero.
  const bool single = n <= 1 || negative(free);
  switch (static_cast<JustifyContent>(justify)) {
    case JustifyContent::kFlexEnd: E = reversed ? 0 : free; break;
    case JustifyContent::kCenter: E = free / 2; break;
    case JustifyContent::kSpaceBetween:
      if (single) {
        E = reversed ? free : 0;
      } else {
        S2 = free / (nf - 1);
        R = free - S2 * (nf - 1);
      }
      break;
    case JustifyContent::kSpaceAround:
      if (single) {
        E = free / 2;
      } else {
        // 120 free over three items gives 20 on either side of each: 20 at the ends, 40 between
        // neighbours.
        S1 = S2 = free / (2 * nf);
        R = free - S1 * 2 * nf;
      }
      break;
    case JustifyContent::kSpaceEvenly:
      if (single) {
        E = free / 2;
      } else {
        // 120 free over three items gives 30 before each and leaves 30 after the last.
        S1 = free / (nf + 1);
        R = free - S1 * (nf + 1);
      }
      break;
    case JustifyContent::kStart:
    case JustifyContent::kLeft: E = 0; break;
    case JustifyContent::kEnd: E = free; break;
    case JustifyContent::kRight: E = is_row ? free : 0; break;
    // The items of a reversed axis start from the far end, so the default packs them there by
    // skipping the free space.
    default: E = reversed ? free : 0; break;
  }
  float p = E;
  float bottom = 0;
  bool any = false;
  for (FlexItem& fi : line.items) {
    p += S1;
    if (positive(S1) && positive(R)) {
      p += 1;
      R -= 1;
    }
    // The size is read only after placement, which may lay the item out again and writes its auto
    // margins; the next position depends on both.
    place_flex_item(doc, handle, fi, line, cb, fc, p);
    const RenderItem& it = layout_item(doc, fi.item);
    const float outer_main = is_row ? it.width + h_full(it) : it.height + v_full(it);
    p += line.main_gap + outer_main + S2;
    if (positive(S2) && positive(R)) {
      p += 1;
      R -= 1;
    }
    const float b = it.y - it.margin_top - it.padding_top - it.border_top + it.height + v_full(it);
    if (!any || exceeds(b, bottom)) bottom = b;
    any = true;
  }
  return bottom;
}

// Returns a width for the container's own sizing: for a row the sum of the items' max-content
// contributions, for a column the cross sizes of its content. The container's height is written to
// its render item, while `lines` and their items may be left in reversed order.
float layout_flex_lines(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                        std::vector<FlexLine>& lines, const ContainingBlock& cb, FormattingContext& fc,
                        float available_main_size, bool main_size_indefinite, bool is_row, bool main_reversed) {
  const ComputedStyle& s = item_style(doc, container);
  const float cross_gap = flex_gap(is_row ? s.row_gap : s.column_gap, cb, !is_row);
  const std::size_t count = lines.size();
  float cross_sum = count >= 2 ? cross_gap * static_cast<float>(count - 1) : 0;
  float content_cross_sum = cross_sum;
  const bool single_cap = count == 1 && !(cb.flags & cb_flag::kMeasure);
  float preferred_sum = 0;
  float largest = 0;
  for (FlexLine& line : lines) {
    if (!is_row) {
      layout_flex_line(doc, handle, line, main_size_indefinite, is_row, cb, fc, available_main_size);
      if (single_cap) {
        // A lone column line may not be wider than the container's content box; a used width that
        // is not positive caps it at 0.
        const float cap = positive(cb.used_width.value) ? cb.used_width.value : 0;
        lower_to(line.cross_size, cap);
      }
    } else {
      // The max-content width: the items' contributions side by side.
      for (const FlexItem& fi : line.items) preferred_sum += fi.max_content_width;
      // The test keeps size() - 1 from wrapping round on an empty line.
      if (!line.items.empty()) preferred_sum += line.main_gap * static_cast<float>(line.items.size() - 1);
      layout_flex_line(doc, handle, line, main_size_indefinite, is_row, cb, fc, available_main_size);
    }
    raise_to(largest, line.main_size);
    // Reversing the list lets justify_flex_line place the items from start to end in either
    // direction.
    if (main_reversed) std::reverse(line.items.begin(), line.items.end());
    cross_sum += line.cross_size;
    if (!is_row) content_cross_sum += std::min(line.cross_size, line.content_cross_size);
  }
  // Without an available main size, the longest line sets the size the others are justified in.
  const float justify_size = approx_eq(available_main_size, 0) ? largest : available_main_size;
  float free = 0;
  float result = 0;
  const RenderItem& c = layout_item(doc, container);
  if (!is_row) {
    free = cb.used_width.value - cross_sum;
    result = content_cross_sum;
  } else if (cb.height.kind == SizeKind::kAuto) {
    // Under an automatic height only a minimum that is neither a percentage nor none can leave
    // space: a min-height of 300 over lines totalling 200 frees 100. Lines beyond the minimum
    // leave 0, not a negative amount.
    if (cb.min_height.kind != SizeKind::kPercent && cb.min_height.kind != SizeKind::kNone) {
      free = cb.min_height.value - cross_sum;
      if (!positive(free)) free = 0;
    }
    result = preferred_sum;
  } else {
    free = cb.height.value - (s.box_sizing == BoxSizing::kBorderBox ? v_pb(c) : 0) - cross_sum;
    result = preferred_sum;
  }
  // A single-line row container's line is as tall as the container where
  // its height is definite, else kept within its min and max heights.
  if (is_row && count == 1 && s.flex_wrap == FlexWrap::kNowrap) {
    FlexLine& line = lines.front();
    const float before = line.cross_size;
    if (cb.height.kind == SizeKind::kAbsolute) {
      line.cross_size = std::max(0.0f, cb.height.value - (s.box_sizing == BoxSizing::kBorderBox ? v_pb(c) : 0));
    } else if (cb.height.kind == SizeKind::kAuto) {
      if (cb.max_height.kind == SizeKind::kAbsolute) lower_to(line.cross_size, cb.max_height.value);
      if (cb.min_height.kind == SizeKind::kAbsolute) raise_to(line.cross_size, cb.min_height.value);
    }
    // Growth of the line is paid from the free space, so it is not distributed twice: a line of
    // 120 in a container of 300 goes to 300 and 180 free becomes 0.
    free -= line.cross_size - before;
  }
  // So is a single-line column container's line as wide as the container:
  // align-content has nothing to distribute there.
  if (!is_row && count == 1 && s.flex_wrap == FlexWrap::kNowrap && !(cb.flags & cb_flag::kMeasure)) {
    FlexLine& line = lines.front();
    const float before = line.cross_size;
    line.cross_size = std::max(0.0f, cb.used_width.value);
    free -= line.cross_size - before;
  }
  AlignContent ac = s.align_content;
  if (s.align_content_safe && negative(free)) ac = AlignContent::kStart;
  // Spacing needs at least two lines and room to share; otherwise these values fall back to an
  // edge or the centre. It runs after the safe test, which has already turned overflow into start.
  if (ac == AlignContent::kSpaceBetween && (count == 1 || negative(free))) ac = AlignContent::kFlexStart;
  if ((ac == AlignContent::kSpaceAround || ac == AlignContent::kSpaceEvenly) && (count == 1 || negative(free))) {
    ac = AlignContent::kCenter;
  }
  // 90 free over three lines adds 30 to each. Clearing `free` then keeps the offsets below at
  // zero.
  if (ac == AlignContent::kStretch && count >= 1 && positive(free)) {
    for (FlexLine& line : lines) line.cross_size += free / static_cast<float>(count);
    free = 0;
  }
  const bool wrap_reverse = s.flex_wrap == FlexWrap::kWrapReverse;
  // From here on the lines run from the cross start downwards, so flex-start and flex-end trade
  // ends in the switch below while start and end do not.
  if (wrap_reverse) std::reverse(lines.begin(), lines.end());
  const float cf = static_cast<float>(count);
  // O is the offset of the first line, B the space before each line, A the space after each.
  // Evenly spaced, 120 free over two lines gives O = A = 40: 40 before, between and after.
  float O = 0, B = 0, A = 0;
  switch (ac) {
    case AlignContent::kFlexEnd: O = wrap_reverse ? 0 : free; break;
    case AlignContent::kEnd: O = free; break;
    case AlignContent::kCenter: O = free / 2; break;
    case AlignContent::kSpaceBetween: A = count > 1 ? free / (cf - 1) : 0; break;
    case AlignContent::kSpaceAround: B = A = free / (2 * cf); break;
    case AlignContent::kSpaceEvenly: O = A = free / (cf + 1); break;
    default: O = wrap_reverse ? free : 0; break;
  }
  float p = O;
  for (FlexLine& line : lines) {
    line.cross_position = p + B;
    p = p + B + cross_gap + A + line.cross_size;
  }
  std::uint32_t justify = static_cast<std::uint32_t>(s.justify_content);
  if (!is_row && (s.justify_content == JustifyContent::kLeft || s.justify_content == JustifyContent::kRight)) {
    justify = static_cast<std::uint32_t>(JustifyContent::kStart);
  }
  if (s.justify_content_safe) justify |= align::kSafeBit;
  // Must be cleared before the loop, which only ever raises it to the lowest bottom edge found.
  layout_item(doc, container).height = 0;
  for (FlexLine& line : lines) {
    const float bottom = justify_flex_line(doc, handle, line, justify, is_row, cb, fc, justify_size);
    RenderItem& cont = layout_item(doc, container);
    raise_to(cont.height, bottom);
  }
  // Right to left, the inline axis runs from the right: a row's main axis, a
  // column's cross axis. The items' margin boxes are mirrored in the content box.
  const float width = cb.used_width.value;
  if (s.direction == Direction::kRtl && positive(width) && !(cb.flags & cb_flag::kMeasure)) {
    for (FlexLine& line : lines) {
      for (FlexItem& fi : line.items) {
        RenderItem& it = layout_item(doc, fi.item);
        // In a width of 500, an item at x 30 with a lead of 10 and an outer width of 100 covers 20
        // to 120. Mirrored it covers 380 to 480, so x becomes 390.
        const float lead = item_left_extents(it);
        it.x = width - (it.x - lead) - (it.width + h_full(it)) + lead;
      }
    }
  }
  return result;
}

}  // namespace folia
