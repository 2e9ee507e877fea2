#include "folia/layout/formatting_context.h"

#include <algorithm>
#include <limits>

#include "folia/layout/layout.h"
#include "folia/layout/render_inline_context.h"
#include "folia/layout/tolerance.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}

float bottom_of(const FloatBox& f) { return f.y + f.height; }
float right_of(const FloatBox& f) { return f.x + f.width; }

// The float reaches into the band [top, bottom).
bool spans(const FloatBox& f, float top, float bottom) { return exceeds(bottom_of(f), top) && below(f.y, bottom); }

// A float without width takes no room from the boxes placed beside it
// (clearance still reaches its bottom). One without height does, from a box
// whose band it lies within.
bool empty_float(const FloatBox& f) { return !exceeds(f.width, 0); }

LayoutRect rect_of(const FloatBox& f) { return {f.x, f.y, f.width, f.height}; }

// The lowest bottom of every float of the context, at least `from`.
float lowest_float_bottom(const FormattingContext& fc, float from) {
  for (const std::vector<FloatBox>* list : {&fc.left_floats, &fc.right_floats}) {
    for (const FloatBox& f : *list) raise_to(from, bottom_of(f));
  }
  return from;
}

bool budget_spent(const LayoutCounters& counters) { return counters.float_visits >= kFloatVisitBudget; }

// Counts one pass's scan of both lists against the budget.
void count_pass(const FormattingContext& fc, LayoutCounters& counters) {
  counters.float_visits += fc.left_floats.size() + fc.right_floats.size();
}

std::uint32_t clear_value(Clear c) { return static_cast<std::uint32_t>(c); }

// The largest bottom of each run of kFloatRun floats of `list`, made again
// when dropped or when the list's length no longer fits them.
const std::vector<float>& run_bottoms(const std::vector<FloatBox>& list, std::vector<float>& runs,
                                      std::uint8_t& valid) {
  const std::size_t count = (list.size() + kFloatRun - 1) / kFloatRun;
  if (valid && runs.size() == count) return runs;
  runs.assign(count, -std::numeric_limits<float>::infinity());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const float b = bottom_of(list[i]);
    if (b > runs[i / kFloatRun]) runs[i / kFloatRun] = b;
  }
  valid = 1;
  return runs;
}

// Calls `visit` on the floats of `list` in order while it answers true,
// passing over every run of floats none of which reaches below `top`: no
// such float spans a band starting at `top` (a NaN bottom spans nothing
// either), so the visits that matter are the same.
template <class Visit>
void visit_floats_below(const FormattingContext& fc, const LayoutCounters& counters, bool left, float top,
                        Visit&& visit) {
  const std::vector<FloatBox>& list = left ? fc.left_floats : fc.right_floats;
  if (!counters.float_runs || list.size() <= kFloatRun) {
    for (const FloatBox& f : list) {
      if (!visit(f)) return;
    }
    return;
  }
  const std::vector<float>& runs = left ? run_bottoms(list, fc.left_run_bottoms, fc.left_runs_valid)
                                        : run_bottoms(list, fc.right_run_bottoms, fc.right_runs_valid);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!exceeds(runs[r], top)) continue;
    const std::size_t end = std::min(list.size(), (r + 1) * kFloatRun);
    for (std::size_t i = r * kFloatRun; i < end; ++i) {
      if (!visit(list[i])) return;
    }
  }
}

void drop_runs(FormattingContext& fc) { fc.left_runs_valid = fc.right_runs_valid = 0; }

// Where a right float ends up: its margin box's x and top in context
// coordinates, the room found, and whether it moved.
struct RightPlacement {
  float x = 0, y = 0;
  float available_width = 0;
  bool moved = false;
};

// Searches from flush right at `top` for a place where the box (width bw,
// height bh) overlaps no float; `W` is the parent's used width.
RightPlacement find_float_position_right(const FormattingContext& fc, LayoutCounters& counters, float top, float bw,
                                         float bh, float W) {
  const float first_x = fc.offset_x + W - bw;
  const float first_top = top;
  float bx = first_x;
  bool moved = false;
  if (budget_spent(counters)) {
    const float y = lowest_float_bottom(fc, top);
    return {first_x, y, W, exceeds(y, top)};
  }
  const std::size_t passes = fc.left_floats.size() + fc.right_floats.size() + 2;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    if (budget_spent(counters)) {
      const float y = lowest_float_bottom(fc, top);
      return {first_x, y, W, true};
    }
    count_pass(fc, counters);
    const float bottom = top + bh;
    float right_limit = fc.offset_x + W;
    float left_limit = fc.offset_x;
    bool pushed = false;
    std::optional<float> pusher_bottom;
    visit_floats_below(fc, counters, false, top, [&](const FloatBox& f) {
      if (empty_float(f) || !spans(f, top, bottom)) return true;
      lower_to(right_limit, f.x);
      if (below(f.x, bx + bw)) {
        bx = f.x - bw;
        pusher_bottom = bottom_of(f);
        pushed = moved = true;
      }
      return true;
    });
    if (pushed && !pusher_bottom) kelvo::fatal("a right float");
    if (pushed && below(bx, fc.offset_x)) {
      bx = first_x;
      top = *pusher_bottom;
      continue;
    }
    std::optional<float> next_top;
    visit_floats_below(fc, counters, true, top, [&](const FloatBox& f) {
      if (empty_float(f) || !spans(f, top, bottom)) return true;
      raise_to(left_limit, right_of(f));
      if (rect_overlaps({bx, top, bw, bh}, rect_of(f), true)) {
        next_top = bottom_of(f);
        if (pushed && !exceeds(*pusher_bottom, *next_top)) next_top = *pusher_bottom;
        return false;
      }
      return true;
    });
    if (next_top) {
      bx = first_x;
      top = *next_top;
      moved = true;
      continue;
    }
    return {bx, top, right_limit - left_limit, moved};
  }
  return {first_x, first_top, W, moved};
}

// A float placed among inline content: the last line re-forms beside it,
// unless its first content clears the float's side; then the line keeps its
// top and its items move by the change of its left edge while they fit.
void update_last_line(Document& doc, DocumentContainerHandle& handle, RenderItemRef parent, InlineContext& ic,
                      std::uint32_t side, const ContainingBlock& cb, FormattingContext& fc) {
  LineBox& line = ic.lines.back();
  const LineItem* first = nullptr;
  for (const LineItem& item : line.items) {
    if (item.kind == LineItemKind::kContent) {
      first = &item;
      break;
    }
  }
  const Clear clear = first ? style_of(doc, layout_item(doc, first->item).element).clear : Clear::kNone;
  const bool keeps = clear == Clear::kBoth || (side == 1 && clear == Clear::kLeft) ||
                     (side == 2 && clear == Clear::kRight);
  std::vector<LineItem> again;
  if (!keeps) {
    again = std::move(line.items);
    ic.lines.pop_back();
    std::erase_if(again, [](const LineItem& i) { return i.kind == LineItemKind::kContinuation; });
  } else {
    const float W = cb.used_width.value;
    const LineSpan span = float_line_span(fc, line.top, W);
    float left = span.left;
    if (ic.lines.size() == 1) {
      const ElementId pe = layout_item(doc, parent).element;
      left += first_line_marker_indent(doc, handle.container, pe) +
              first_line_text_indent(doc, pe, cb.width.value, true);
    }
    if (approx_eq(left, line.left)) return;
    const float change = left - line.left;
    line.left = left;
    line.right = span.right;
    line.used_width = 0;
    std::size_t k = 1;
    for (; k < line.items.size(); ++k) {
      LineItem& item = line.items[k];
      RenderItem& it = layout_item(doc, item.item);
      if (item.kind == LineItemKind::kContent && it.skipped) continue;
      const float own = item.kind == LineItemKind::kContent        ? item_outer_width(it)
                        : item.kind == LineItemKind::kContinuation ? 0
                                                                   : item.width;
      if (exceeds(left + line.used_width + own, line.right)) break;
      if (item.kind == LineItemKind::kContent) {
        it.x += change;
      } else {
        item.x += change;
      }
      line.used_width += item_outer_width(it);
    }
    again.assign(line.items.begin() + static_cast<std::ptrdiff_t>(std::min(k, line.items.size())), line.items.end());
    line.items.resize(std::min(k, line.items.size()));
    line_recount(doc, line);
  }
  ic.content_starts_line = !keeps && !ic.lines.empty();
  for (const LineItem& item : again) add_inline_item(doc, handle, parent, ic, item, cb, fc);
  ic.content_starts_line = false;
}

}  // namespace

void shift_floats_placed_since(FormattingContext& fc, std::uint64_t serial, float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  bool moved = false;
  for (std::vector<FloatBox>* list : {&fc.left_floats, &fc.right_floats}) {
    for (FloatBox& f : *list) {
      if (f.serial < serial) continue;
      f.x += dx;
      f.y += dy;
      moved = true;
    }
  }
  if (!moved) return;
  if (dx != 0) {
    // Keep the lists in edge order; equal edges keep their order.
    std::stable_sort(fc.left_floats.begin(), fc.left_floats.end(),
                     [](const FloatBox& a, const FloatBox& b) { return right_of(a) > right_of(b); });
    std::stable_sort(fc.right_floats.begin(), fc.right_floats.end(),
                     [](const FloatBox& a, const FloatBox& b) { return a.x < b.x; });
  }
  fc.left_cache_valid = 0;
  fc.right_cache_valid = fc.right_cache_none = 0;
  drop_runs(fc);
}

void remove_floats_placed_since(FormattingContext& fc, std::uint64_t serial) {
  const auto later = [serial](const FloatBox& f) { return f.serial >= serial; };
  if (std::erase_if(fc.left_floats, later) != 0) fc.left_cache_valid = fc.left_runs_valid = 0;
  if (std::erase_if(fc.right_floats, later) != 0) fc.right_cache_valid = fc.right_cache_none = fc.right_runs_valid = 0;
}

float float_clearance_top(const FormattingContext& fc, const Document& doc, RenderItemRef ref, float y) {
  const ComputedStyle& s = style_of(doc, layout_item(doc, ref).element);
  float f;
  switch (s.clear) {
    case Clear::kLeft:
    case Clear::kRight: {
      f = 0;
      for (const FloatBox& b : s.clear == Clear::kLeft ? fc.left_floats : fc.right_floats) raise_to(f, bottom_of(b));
      f -= fc.offset_y;
      break;
    }
    case Clear::kBoth: f = lowest_float_bottom(fc, fc.offset_y) - fc.offset_y; break;
    default: {
      if (s.float_ == Float::kNone) return y;
      // A float never goes above an earlier float that clears its side.
      const std::uint32_t side = s.float_ == Float::kLeft ? 1 : 2;
      f = fc.offset_y;
      for (const std::vector<FloatBox>* list : {&fc.left_floats, &fc.right_floats}) {
        for (const FloatBox& b : *list) {
          if (b.clear == side || b.clear == 3) raise_to(f, b.y);
        }
      }
      f -= fc.offset_y;
      break;
    }
  }
  return exceeds(f, y) && !approx_eq(f, 0) ? f : y;
}

PlacementResult find_float_position_left(const FormattingContext& fc, LayoutCounters& counters,
                                         const PlacementRequest& req) {
  const float start_x = fc.offset_x + req.margin_left;
  float bx = req.x + start_x;
  float top = req.y + fc.offset_y + req.margin_top;
  const float bw = req.width - req.margin_left - req.margin_right;
  const float bh = req.height;
  const float first_right = fc.offset_x + req.available_width;
  const auto answer = [&](float right_limit, float left_edge, bool left_hit, bool right_hit, bool moved,
                          bool moved_down) {
    PlacementResult r;
    r.y = top - fc.offset_y - req.margin_top;
    r.x = bx - fc.offset_x - req.margin_left;
    r.available_width = right_limit - left_edge + (left_hit ? req.margin_left : 0) + (right_hit ? req.margin_right : 0);
    r.moved = moved;
    r.moved_down = moved_down;
    return r;
  };
  // Past the budget: at the start edge, below every float.
  const auto below_all = [&]() {
    const float old_top = top;
    top = lowest_float_bottom(fc, top);
    bx = start_x;
    return answer(first_right, fc.offset_x, false, false, true, exceeds(top, old_top));
  };
  if (budget_spent(counters)) return below_all();

  bool moved = false, moved_down = false;
  const std::size_t passes = fc.left_floats.size() + fc.right_floats.size() + 2;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    if (budget_spent(counters)) return below_all();
    count_pass(fc, counters);
    const float bottom = top + bh;
    float left_edge = fc.offset_x;
    bool left_hit = false, pushed = false;
    std::optional<float> pusher_bottom;
    visit_floats_below(fc, counters, true, top, [&](const FloatBox& f) {
      if (empty_float(f) || !spans(f, top, bottom)) return true;
      raise_to(left_edge, right_of(f));
      left_hit = true;
      if (below(bx, right_of(f))) {
        bx = right_of(f);
        pusher_bottom = bottom_of(f);
        pushed = moved = true;
      }
      return true;
    });
    if (pushed && !pusher_bottom) kelvo::fatal("a left float");
    float right_limit = first_right;
    if (pushed && exceeds(bx + bw, right_limit)) {
      // Does not fit beside the left floats.
      bx = start_x;
      top = *pusher_bottom;
      moved_down = true;
      continue;
    }
    bool right_hit = false;
    std::optional<float> next_top;
    visit_floats_below(fc, counters, false, top, [&](const FloatBox& f) {
      if (empty_float(f) || !spans(f, top, bottom)) return true;
      lower_to(right_limit, f.x);
      right_hit = true;
      if (rect_overlaps({bx, top, bw, bh}, rect_of(f), true)) {
        next_top = bottom_of(f);
        if (pushed && !exceeds(*pusher_bottom, *next_top)) next_top = *pusher_bottom;
        return false;
      }
      return true;
    });
    if (next_top) {
      bx = start_x;
      top = *next_top;
      moved = moved_down = true;
      continue;
    }
    return answer(right_limit, left_edge, left_hit, right_hit, moved, moved_down);
  }
  PlacementResult r;
  r.x = req.x;
  r.y = req.y;
  r.available_width = req.available_width;
  return r;
}

bool rect_overlaps(const LayoutRect& a, const std::optional<LayoutRect>& b, bool strict) {
  if (!b) return true;
  const auto less = [strict](float p, float q) { return strict ? below(p, q) : !exceeds(p, q); };
  return less(a.x, b->x + b->width) && less(b->x, a.x + a.width) && less(a.y, b->y + b->height) &&
         less(b->y, a.y + a.height);
}

LineSpan float_line_span(FormattingContext& fc, float y, float limit) {
  const float a = y + fc.offset_y;
  const auto at_height = [a](const FloatBox& f) { return !exceeds(f.y, a) && exceeds(bottom_of(f), a); };
  float c;
  if (fc.left_cache_valid && approx_eq(fc.left_cache_y, a)) {
    c = fc.left_cache_edge;
  } else {
    c = 0;
    for (const FloatBox& f : fc.left_floats) {
      if (at_height(f)) raise_to(c, right_of(f));
    }
    fc.left_cache_y = a;
    fc.left_cache_edge = c;
    fc.left_cache_valid = 1;
  }
  float b = limit + fc.offset_x;
  float right;
  if (fc.right_cache_valid && approx_eq(fc.right_cache_y, a)) {
    right = fc.right_cache_none ? b - fc.offset_x : std::max(0.0f, std::min(b, fc.right_cache_edge) - fc.offset_x);
  } else {
    fc.right_cache_none = 1;
    for (const FloatBox& f : fc.right_floats) {
      if (!at_height(f)) continue;
      fc.right_cache_none = 0;
      if (f.x < b) b = f.x;
    }
    fc.right_cache_y = a;
    fc.right_cache_edge = b;
    fc.right_cache_valid = 1;
    right = std::max(0.0f, b - fc.offset_x);
  }
  return {std::max(0.0f, c - fc.offset_x), right, c - fc.offset_x};
}

LayoutWidths place_float(Document& doc, DocumentContainerHandle& handle, RenderItemRef parent, RenderItemRef ref,
                         const ContainingBlock& cb, float y, FormattingContext& fc, InlineContext* ic,
                         bool* deferred) {
  layout_item(doc, parent);
  // A float's top never goes above the top of a float placed before it.
  float top = float_clearance_top(fc, doc, ref, y);
  for (const std::vector<FloatBox>* list : {&fc.left_floats, &fc.right_floats}) {
    for (const FloatBox& f : *list) raise_to(top, f.y - fc.offset_y);
  }
  const float W = cb.used_width.value;

  const ContainingBlock ccb = child_constraint(cb);
  const float gap = cb.width.value - cb.used_width.value;
  const LayoutWidths w = layout_render_item(doc, handle, ref, ccb, &fc, false, 0, top);
  const auto margin_box_width = [](const RenderItem& it) {
    return it.width + it.margin_left + it.margin_right + it.padding_left + it.padding_right + it.border_left +
           it.border_right;
  };
  {
    const RenderItem& it = layout_item(doc, ref);
    const CssLength& width = style_of(doc, it.element).width;
    const float target = shrink_to_fit_outer(doc, handle.container, ref, ccb, w.preferred);
    if (below(target, margin_box_width(it)) && width.is_keyword && width.keyword == 0) {
      // Shrink to fit.
      ContainingBlock narrow = ccb;
      narrow.width.value = target;
      narrow.used_width.value = target - gap;
      layout_render_item(doc, handle, ref, narrow, &fc, false, 0, top);
    }
  }
  const float preferred = w.preferred;

  RenderItem& it = layout_item(doc, ref);
  const ComputedStyle& s = style_of(doc, it.element);
  const float lead_x = it.margin_left + it.padding_left + it.border_left;
  const float lead_y = it.margin_top + it.padding_top + it.border_top;
  const float mw = margin_box_width(it);
  const float mh = it.height + it.margin_top + it.margin_bottom + it.padding_top + it.padding_bottom + it.border_top +
                   it.border_bottom;
  if (deferred && ic && !ic->lines.empty()) {
    // A float that does not fit beside the content already on the line
    // goes below the line: the caller places it once the line is finished.
    // Collapsible white space alone is no content: it goes at the line's
    // start (between two floats, say). Collapsible spaces at the line's end
    // take no room from it: the line would lose them if it ended there.
    const LineBox& line = ic->lines.back();
    const bool content = line_holds_content(doc, line);
    float trailing = 0;
    for (std::size_t k = line.items.size(); k-- > 0;) {
      const LineItem& i = line.items[k];
      if (i.kind != LineItemKind::kContent) continue;
      if (!traits_of(doc, i).collapsible_space()) break;
      trailing += item_outer_width(layout_item(doc, i.item));
    }
    if (content && exceeds(line.left + line.used_width - trailing + mw, line.right)) {
      *deferred = true;
      return {preferred, preferred};
    }
  }
  LayoutCounters& counters = doc.render_items.layout;
  FloatBox record;
  record.item = ref;
  record.side = s.float_ == Float::kRight ? 2 : 1;
  record.clear = clear_value(s.clear);
  record.depth = cb.depth;
  record.preferred_width = preferred;
  record.serial = fc.next_serial++;
  record.width = mw;
  record.height = mh;
  // A float of no height, or of less (negative margins), still sits at its
  // top: an earlier float it meets there pushes it aside or below.
  const float band = std::max(mh, 2 * kLayoutTolerance);
  float available;
  if (record.side == 1) {
    PlacementRequest req;
    req.x = it.x - lead_x;
    req.y = it.y - lead_y;
    req.width = mw;
    req.height = band;
    req.available_width = W;
    const PlacementResult r = find_float_position_left(fc, counters, req);
      if (r.moved) {
      it.x = r.x + lead_x;
      it.y = r.y + lead_y;
    }
    available = r.available_width;
    record.x = it.x - lead_x + fc.offset_x;
    record.y = it.y - lead_y + fc.offset_y;
    const auto at = std::find_if(fc.left_floats.begin(), fc.left_floats.end(),
                                 [&](const FloatBox& f) { return below(right_of(f), right_of(record)); });
    fc.left_floats.insert(at, record);
    fc.left_cache_valid = fc.left_runs_valid = 0;
  } else {
    // Flush right at once, then searched from there.
    it.x = W - mw + lead_x;
    const RightPlacement r = find_float_position_right(fc, counters, it.y - lead_y + fc.offset_y, mw, band, W);
    if (r.moved) {
      it.x = r.x - fc.offset_x + lead_x;
      it.y = r.y - fc.offset_y + lead_y;
    }
    available = r.available_width;
    record.x = it.x - lead_x + fc.offset_x;
    record.y = it.y - lead_y + fc.offset_y;
    const auto at = std::find_if(fc.right_floats.begin(), fc.right_floats.end(),
                                 [&](const FloatBox& f) { return exceeds(f.x, record.x); });
    fc.right_floats.insert(at, record);
    fc.right_cache_valid = fc.right_cache_none = fc.right_runs_valid = 0;
  }
  if (ic && !ic->lines.empty()) update_last_line(doc, handle, parent, *ic, record.side, cb, fc);
  return {preferred + (W - available), preferred};
}

}  // namespace folia
