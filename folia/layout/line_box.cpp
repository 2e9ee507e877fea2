// Line boxes: the blank test, moving a line, and finishing a line: trimming
// its end, its intrinsic widths, text-align and justification, vertical
// alignment on the baseline, reordering of right-to-left runs, relative
// offsets of inline ancestors and the fragments of inline boxes.
#include "folia/layout/line_box.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "folia/layout/bidi.h"
#include "folia/layout/layout.h"
#include "folia/layout/text_direction.h"
#include "folia/layout/text_element.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/geometry.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, const LineItem& item) { return line_item_style(doc, item); }

// Whether no line break may come between content `item` and the content
// `last` before it (`before_last` before that): a nowrap space after nowrap
// content, or a word after a space the line may not break at.
bool kept_with_previous(const LineItemTraits& t, const LineItemTraits* last, const LineItemTraits* before_last) {
  if (!last) return false;
  if (t.is_space()) {
    return t.own_white_space() == WhiteSpace::kNowrap && last->own_white_space() == WhiteSpace::kNowrap;
  }
  if (!t.is_text()) return false;
  if (last->is_text()) return !line_may_break_between_words(t, *last);
  if (!last->is_space()) return false;
  return !line_may_break_at_space(*last, before_last);
}

bool forced_break_with_clear(const Document& doc, const LineItem& item) {
  return traits_of(doc, item).forced_break() && style_of(doc, item).clear != Clear::kNone;
}

// Moves an item right by dx: a content item's render item, else the item.
void move_x(Document& doc, LineItem& item, float dx) {
  if (item.kind == LineItemKind::kContent) {
    layout_item(doc, item.item).x += dx;
  } else {
    item.x += dx;
  }
}

float& y_of(Document& doc, LineItem& item) {
  return item.kind == LineItemKind::kContent ? layout_item(doc, item.item).y : item.y;
}
float& x_of(Document& doc, LineItem& item) {
  return item.kind == LineItemKind::kContent ? layout_item(doc, item.item).x : item.x;
}

void count_item(const Document& doc, LineBox& line, const LineItem& item, int sign) {
  if (item.kind != LineItemKind::kContent) return;
  const RenderItem& it = layout_item(doc, item.item);
  if (!it.skipped) line.shown_content += sign;
  if (traits_of(doc, item).forced_break()) line.forced_breaks += sign;
}

// A running minimum or maximum whose first entry replaces the start.
struct Extents {
  float top = 0, bottom = 0, height = 0;
  std::uint32_t count = 0;
  void add(float t, float b, float h) {
    lower_to(top, t);
    raise_to(bottom, b);
    raise_to(height, h);
    ++count;
  }
};

// The last baseline of a line's item: an inline box's or a text's from its
// font, as render_item_last_baseline gives it, without the look-ups.
float inline_last_baseline(const Document& doc, const RenderItem& box, const ComputedStyle& s, RenderItemRef ref) {
  // A line break stands on the baseline as the text of its font does, whatever its display.
  if (box.kind == RenderItemKind::kInline || box.kind == RenderItemKind::kText ||
      document_element(doc, box.element).kind == ElementKind::kLineBreak) {
    return s.font.metrics.height - s.font.metrics.descent;
  }
  if (s.display == Display::kInlineBlock) return render_item_inline_block_baseline(doc, ref);
  return render_item_last_baseline(doc, ref);
}

// The direction class of a content item's text, the kept one when its
// traits keep it; 0 for other content.
// In line: every content item of a line asks it.
[[gnu::always_inline]] inline std::int32_t text_direction_class(const Document& doc, const LineItemTraits& t,
                                                                const RenderItem& box) {
  if (t.direction_kept()) return t.direction;
  if (t.known() && !t.is_text() && !t.is_space()) return 0;
  return element_text_direction(document_element(doc, box.element));
}


// The index of the end item of the box opened at items[open], or the
// line's size when the box goes on past the line.
std::size_t box_close(const std::vector<LineItem>& items, std::size_t open) {
  std::size_t close = open + 1;
  for (std::size_t depth = 0; close < items.size(); ++close) {
    const LineItemKind k = items[close].kind;
    if (k == LineItemKind::kStart || k == LineItemKind::kContinuation) ++depth;
    if (k == LineItemKind::kEnd && depth-- == 0) break;
  }
  return close;
}

bool opens_box(const LineItem& item) {
  return item.kind == LineItemKind::kStart || item.kind == LineItemKind::kContinuation;
}

// Places a line's items left to right in the visual order of their
// embedding levels and returns that order: content of a bidirectional
// paragraph has its own level, spaces at the line's end the paragraph's.
// Each inline box's start edge goes beside its content's first piece on its
// start side, its end edge beside the last on the other. The items were laid
// out from the line's left; a right-to-left line's go to the mirror place
// between `left` and `right`.
std::vector<std::size_t> order_by_levels(Document& doc, std::vector<LineItem>& items, std::uint8_t paragraph_level,
                                         float left, float right) {
  const std::size_t n = items.size();
  std::vector<std::size_t> content;  // content items' indices, logical order
  for (std::size_t i = 0; i < n; ++i) {
    if (items[i].kind == LineItemKind::kContent) content.push_back(i);
  }
  std::vector<std::uint8_t> levels(content.size(), paragraph_level);
  for (std::size_t k = 0; k < content.size(); ++k) {
    if (items[content[k]].bidi_level >= 0) levels[k] = static_cast<std::uint8_t>(items[content[k]].bidi_level);
  }
  for (std::size_t k = content.size(); k-- > 0;) {
    if (!traits_of(doc, items[content[k]]).is_space()) break;
    levels[k] = paragraph_level;
  }
  const std::vector<std::size_t> order = bidi_visual_order(levels);
  std::vector<std::size_t> position(content.size());  // visual position of each content item
  for (std::size_t v = 0; v < order.size(); ++v) position[order[v]] = v;
  std::vector<std::size_t> rank(n, content.size());  // content item index -> its k
  for (std::size_t k = 0; k < content.size(); ++k) rank[content[k]] = k;
  // Edge items before and after each visual position; those of boxes with
  // no content go where their first following content goes, or at the end.
  std::vector<std::vector<std::size_t>> before(content.size() + 1), after(content.size() + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!opens_box(items[i])) continue;
    const std::size_t close = box_close(items, i);
    std::size_t lo = content.size(), hi = 0;
    bool any = false;
    for (std::size_t j = i + 1; j < close && j < n; ++j) {
      if (rank[j] == content.size()) continue;
      lo = std::min(lo, position[rank[j]]);
      hi = std::max(hi, position[rank[j]]);
      any = true;
    }
    if (!any) {
      std::size_t slot = content.size();
      for (std::size_t j = close < n ? close : n; j < n; ++j) {
        if (rank[j] != content.size()) {
          slot = position[rank[j]];
          break;
        }
      }
      before[slot].push_back(i);
      if (close < n) before[slot].push_back(close);
      continue;
    }
    const bool rtl = style_of(doc, items[i]).direction == Direction::kRtl;
    // Nearer the content for inner boxes: before lists grow at the back,
    // after lists at the front.
    if (rtl) {
      after[hi].insert(after[hi].begin(), i);
      if (close < n) before[lo].push_back(close);
    } else {
      before[lo].push_back(i);
      if (close < n) after[hi].insert(after[hi].begin(), close);
    }
  }
  std::vector<std::size_t> visual;
  visual.reserve(n);
  for (std::size_t v = 0; v <= content.size(); ++v) {
    visual.insert(visual.end(), before[v].begin(), before[v].end());
    if (v < content.size()) visual.push_back(content[order[v]]);
    visual.insert(visual.end(), after[v].begin(), after[v].end());
  }
  if (n == 0) return visual;
  float x = line_item_start_x(doc, items[0]), end = line_item_end_x(doc, items[0]);
  for (std::size_t i = 0; i < n; ++i) {
    x = std::min(x, line_item_start_x(doc, items[i]));
    end = std::max(end, line_item_end_x(doc, items[i]));
  }
  if (paragraph_level == 1) x = left + right - end;
  for (const std::size_t i : visual) {
    const float w = line_item_end_x(doc, items[i]) - line_item_start_x(doc, items[i]);
    move_x(doc, items[i], x - line_item_start_x(doc, items[i]));
    x += w;
  }
  return visual;
}

// The fragment each inline box of a line ordered by levels got on it split
// into one per visual run of its items, in order from its start side.
void split_fragments_by_runs(Document& doc, const std::vector<LineItem>& items, const std::vector<std::size_t>& visual) {
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!opens_box(items[i])) continue;
    RenderItem& box = layout_item(doc, items[i].item);
    if ((box.kind != RenderItemKind::kInline && box.kind != RenderItemKind::kText) || box.fragments.empty()) continue;
    const std::size_t close = box_close(items, i);
    const RenderRect whole = box.fragments.back();
    box.fragments.pop_back();
    std::vector<RenderRect> runs;
    bool in_run = false;
    for (const std::size_t j : visual) {
      const bool inside = j >= i && j <= close;
      if (!inside) {
        in_run = false;
        continue;
      }
      const float l = line_item_start_x(doc, items[j]), r = line_item_end_x(doc, items[j]);
      if (!in_run) {
        runs.push_back({l, whole.y, r - l, whole.height});
        in_run = true;
      } else {
        RenderRect& f = runs.back();
        const float right = std::max(f.x + f.width, r);
        f.x = std::min(f.x, l);
        f.width = right - f.x;
      }
    }
    if (style_of(doc, items[i]).direction == Direction::kRtl) std::reverse(runs.begin(), runs.end());
    if (runs.empty()) runs.push_back(whole);
    box.fragments.insert(box.fragments.end(), runs.begin(), runs.end());
  }
}

}  // namespace

bool line_may_break_at_space(const Document& doc, RenderItemRef space, const RenderItemRef* before) {
  const auto normal = [&](RenderItemRef r) {
    return document_element(doc, layout_item(doc, r).element).computed.read().white_space == WhiteSpace::kNormal;
  };
  return normal(space) || (before && normal(*before));
}

namespace {

LineItemTraits element_line_traits(const Element& e) { return element_line_traits(e, e.computed.read()); }

}  // namespace

LineItemTraits line_item_traits(const Document& doc, RenderItemRef item) {
  return element_line_traits(document_element(doc, layout_item(doc, item).element));
}

LineItemTraits kept_line_item_traits(const Document& doc, RenderItemRef item, bool keep_style) {
  const RenderItem& it = layout_item(doc, item);
  return kept_line_item_traits(it, document_element(doc, it.element), keep_style);
}

LineItemTraits kept_line_item_traits(const RenderItem& it, const Element& e, bool keep_style) {
  const bool inline_or_text = it.kind == RenderItemKind::kInline || it.kind == RenderItemKind::kText;
  return kept_element_line_traits(e, e.computed.read(), inline_or_text, keep_style);
}

const ComputedStyle& line_item_style_afresh(const Document& doc, RenderItemRef item) {
  return document_element(doc, layout_item(doc, item).element).computed.read();
}

bool element_is_forced_break(const Document& doc, std::uint32_t element) {
  return element_line_traits(document_element(doc, element)).forced_break();
}

bool element_is_collapsible_space(const Document& doc, std::uint32_t element) {
  return element_line_traits(document_element(doc, element)).collapsible_space();
}

bool line_holds_content(const Document& doc, const LineBox& line) {
  return std::any_of(line.items.begin(), line.items.end(), [&](const LineItem& i) {
    if (i.kind != LineItemKind::kContent) return false;
    const RenderItem& box = layout_item(doc, i.item);
    if (box.skipped) return false;
    const Element& e = document_element(doc, box.element);
    return e.kind != ElementKind::kSpace || !white_space_collapses(e.computed.read().white_space);
  });
}

bool line_is_blank(const Document& doc, const std::vector<LineItem>& items) {
  if (items.empty()) return true;
  if (items.size() == 1 && items[0].kind == LineItemKind::kContent && forced_break_with_clear(doc, items[0])) {
    return true;
  }
  for (const LineItem& item : items) {
    if (item.kind != LineItemKind::kContent) continue;
    const RenderItem& it = layout_item(doc, item.item);
    if (!it.skipped || traits_of(doc, item).forced_break()) return false;
  }
  return true;
}

bool short_line_is_blank(const Document& doc, const LineBox& line) {
  if (line.items.empty()) return true;
  if (line.items.size() == 1 && line.items[0].kind == LineItemKind::kContent &&
      forced_break_with_clear(doc, line.items[0])) {
    return true;
  }
  return line.shown_content == 0 && line.forced_breaks == 0;
}

bool line_has_box_edge(const LineBox& line) {
  return std::any_of(line.items.begin(), line.items.end(), [](const LineItem& item) {
    return (item.kind == LineItemKind::kStart || item.kind == LineItemKind::kEnd) && !approx_eq(item.width, 0);
  });
}

void line_recount(const Document& doc, LineBox& line) {
  line.shown_content = 0;
  line.forced_breaks = 0;
  for (const LineItem& item : line.items) count_item(doc, line, item, 1);
}

void line_note_appended(const Document& doc, LineBox& line, const LineItem& item) { count_item(doc, line, item, 1); }

namespace {

// The items of the inline box opened at items[open] (up to its end item, or
// the line's end) placed left to right: the edge item of its left side, its
// content as it lies, the edge item of its right side. A right-to-left box
// starts on its right.
void place_one_inline_box(Document& doc, std::vector<LineItem>& items, std::size_t open) {
  const std::size_t n = items.size();
  std::size_t close = open + 1;
  for (std::size_t depth = 0; close < n; ++close) {
    const LineItemKind k = items[close].kind;
    if (k == LineItemKind::kStart || k == LineItemKind::kContinuation) ++depth;
    if (k == LineItemKind::kEnd && depth-- == 0) break;
  }
  LineItem* start = items[open].kind == LineItemKind::kStart ? &items[open] : nullptr;
  LineItem* end = close < n ? &items[close] : nullptr;
  const bool rtl = style_of(doc, items[open]).direction == Direction::kRtl;
  LineItem* left = rtl ? end : start;
  LineItem* right = rtl ? start : end;
  const std::size_t last = std::min(close, n - 1);
  float a = line_item_start_x(doc, items[open]);
  float lo = 0, hi = 0;
  bool any = false;
  for (std::size_t k = open; k <= last; ++k) {
    a = std::min(a, line_item_start_x(doc, items[k]));
    if (k == open || k == close) continue;
    const float l = line_item_start_x(doc, items[k]), r = line_item_end_x(doc, items[k]);
    lo = any ? std::min(lo, l) : l;
    hi = any ? std::max(hi, r) : r;
    any = true;
  }
  if (!any) lo = hi = a;
  // Moves below a thousandth of a pixel are left undone: an edge already in
  // place keeps its exact position.
  const auto move = [&](LineItem& item, float dx) {
    if (std::fabs(dx) >= 1e-3f) move_x(doc, item, dx);
  };
  const float left_width = left ? line_item_end_x(doc, *left) - line_item_start_x(doc, *left) : 0;
  if (left) move(*left, a - line_item_start_x(doc, *left));
  const float shift = a + left_width - lo;
  if (std::fabs(shift) >= 1e-3f) {
    for (std::size_t k = open + 1; k < close && k < n; ++k) move_x(doc, items[k], shift);
  }
  if (right) move(*right, hi + (std::fabs(shift) >= 1e-3f ? shift : 0) - line_item_start_x(doc, *right));
}

void place_inline_box_edges(Document& doc, std::vector<LineItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const LineItemKind k = items[i].kind;
    if (k == LineItemKind::kStart || k == LineItemKind::kContinuation) place_one_inline_box(doc, items, i);
  }
}

}  // namespace

void line_shift(Document& doc, LineBox& line, float dy) {
  line.top += dy;
  for (const LineItem& item : line.items) {
    if (item.kind != LineItemKind::kEnd) render_item_shift_y(doc, item.item, dy);
  }
}

float line_item_start_x(const Document& doc, const LineItem& item) {
  switch (item.kind) {
    case LineItemKind::kStart: return item.x - item.width;
    case LineItemKind::kContent: {
      const RenderItem& it = layout_item(doc, item.item);
      return it.x - item_left_extents(it);
    }
    default: return item.x;
  }
}

float line_item_end_x(const Document& doc, const LineItem& item) {
  switch (item.kind) {
    case LineItemKind::kEnd: return item.x + item.width;
    case LineItemKind::kContent: {
      const RenderItem& it = layout_item(doc, item.item);
      return it.x - item_left_extents(it) + item_outer_width(it);
    }
    default: return item.x;
  }
}

std::vector<LineItem> line_finish(Document& doc, LineBox& line, bool last_line, float cb_width, float cb_height,
                                  const FontMetrics& font) {
  LineFinishScratch scratch;
  scratch.font = font;
  line_finish(doc, line, last_line, cb_width, cb_height, scratch);
  return std::move(scratch.carried);
}

void line_finish(Document& doc, LineBox& line, bool last_line, float cb_width, float cb_height,
                 LineFinishScratch& scratch) {
  std::vector<LineItem>& items = line.items;
  std::vector<LineItem>& carried = scratch.carried;
  carried.clear();
  std::vector<LineItem>& removed_starts = scratch.removed_starts;
  removed_starts.clear();
  bool forced_end = false;

  // Trimming the end.
  if (!last_line) {
    if (!line_is_blank(doc, line)) forced_end = traits_of(doc, items.back()).forced_break();
    while (!items.empty()) {
      LineItem& last = items.back();
      if (last.kind == LineItemKind::kContent) {
        RenderItem& it = layout_item(doc, last.item);
        // A line break, a collapsible space or a kept line feed.
        const LineItemTraits t = traits_of(doc, last);
        const bool trimmed = t.forced_break() || t.collapsible_space();
        if (!trimmed) break;
        line.used_width -= item_outer_width(it);
        count_item(doc, line, last, -1);
        it.skipped = 1;
        items.pop_back();
      } else if (last.kind == LineItemKind::kStart) {
        line.used_width -= last.width;
        removed_starts.push_back(last);
        items.pop_back();
      } else {
        break;
      }
    }
  } else {
    // Collapsible spaces at the end go, those before the line break that
    // ends the line too.
    for (std::size_t i = items.size(); i-- > 0;) {
      if (items[i].kind != LineItemKind::kContent) continue;
      RenderItem& it = layout_item(doc, items[i].item);
      const LineItemTraits t = traits_of(doc, items[i]);
      if (t.forced_break() && !t.collapsible_space()) continue;
      if (!t.collapsible_space()) break;
      const float w = item_outer_width(it);
      count_item(doc, line, items[i], -1);
      it.skipped = 1;
      line.used_width -= w;
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      for (std::size_t j = i; j < items.size(); ++j) move_x(doc, items[j], -w);
    }
  }

  const auto blank_exit = [&] {
    line.height = line.line_height_px;
    line.descent = scratch.font.descent;
    carried.swap(removed_starts);
  };
  if (line_is_blank(doc, line) && !line_has_box_edge(line)) return blank_exit();
  if (last_line) {
    bool saw_break = false, content = false;
    for (std::size_t i = items.size(); i-- > 0 && !content;) {
      if (items[i].kind != LineItemKind::kContent) continue;
      const RenderItem& it = layout_item(doc, items[i].item);
      if (it.skipped) continue;
      if (traits_of(doc, items[i]).forced_break()) {
        saw_break = true;
        continue;
      }
      content = true;
    }
    if (!content && saw_break) return blank_exit();
  }

  // Alignment offset and justification space.
  const float room = line.right - line.left;
  const float slack = exceeds(room, line.used_width) ? room - line.used_width : 0;
  float offset = 0, justify = 0;
  bool flush_end = false;
  switch (static_cast<TextAlign>(line.text_align)) {
    case TextAlign::kEnd: offset = slack, flush_end = true; break;
    case TextAlign::kLeft:
      if (line.rtl) offset = slack, flush_end = true;
      break;
    case TextAlign::kRight:
      if (!line.rtl) offset = slack, flush_end = true;
      break;
    case TextAlign::kCenter: offset = slack * 0.5f; break;
    case TextAlign::kJustify:
      if (!last_line && !forced_end) justify = slack;
      break;
    default: break;
  }
  const bool justifying = justify >= kLayoutTolerance;
  const std::size_t n = items.size();
  const float share = justifying ? justify / static_cast<float>(std::max<std::size_t>(n - 1, 1)) : 0;

  // First vertical pass state.
  using Context = LineFinishScratch::Context;
  Context cur{scratch.font, line.line_height_px, 0, false, 0};
  std::vector<Context>& saved = scratch.saved;
  saved.clear();
  Extents inline_content, atomic, top_aligned, bottom_aligned;
  float lead_top = 0, lead_bottom = 0;
  std::uint32_t lead_count = 0;
  float q = line.line_height_px;
  bool q_set = !line.line_height_normal;
  const auto group_of = [&](VerticalAlign v) -> Extents& {
    return v == VerticalAlign::kTop ? top_aligned : bottom_aligned;
  };

  line.max_content_width = 0;
  line.min_content_width = 0;
  float gathered = 0;
  // The minimum width grows by runs the line may not break inside: a word
  // or space kept with the content before it adds to that content's run.
  float run = 0, between = 0;
  // The traits of the last two content items.
  LineItemTraits last_traits, before_last_traits;
  const LineItemTraits* last_content = nullptr;
  const LineItemTraits* before_last = nullptr;
  // Whether a left-to-right line holds a right-to-left text (the runs of
  // the other direction below), found in this pass.
  bool reorder = line.rtl;
  // Whether a right-to-left inline box is open on the line.
  bool rtl_box = false;
  // The last content item added to the baseline's extents as inline
  // content: its style, top and height. Adding the same values again moves
  // no running extent (each moves only past the tolerance), so a content
  // item that repeats them (a run of words of one style) only counts.
  struct {
    const ComputedStyle* style = nullptr;
    std::uint32_t top = 0, height = 0;
  } repeated;
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (std::size_t i = 0; i < n; ++i) {
    LineItem& item = items[i];
    // The item's box, element and style, looked up once: the pass makes and
    // frees no item.
    RenderItem& box = layout_item(doc, item.item);
    const ComputedStyle& s = item.traits.style ? *item.traits.style : document_element(doc, box.element).computed.read();
    if (!reorder && item.kind == LineItemKind::kContent) reorder = text_direction_class(doc, item.traits, box) == 1;
    if ((item.kind == LineItemKind::kStart || item.kind == LineItemKind::kContinuation) &&
        s.direction == Direction::kRtl) {
      rtl_box = true;
    }
    // Intrinsic widths.
    float contribution = 0;
    if (item.kind == LineItemKind::kContent) {
      line.max_content_width += item.outer_width_flag ? item_outer_width(box) : item.min_width;
      contribution = item.min_width;
    } else if (item.kind != LineItemKind::kContinuation) {
      line.max_content_width += item.width;
      contribution = item.width;
    }
    raise_to(line.min_content_width, contribution);
    if (item.kind == LineItemKind::kContent) {
      const LineItemTraits t = traits_of(doc, item);
      if (kept_with_previous(t, last_content, before_last)) {
        run += between + contribution;
        raise_to(line.min_content_width, run);
      } else {
        run = contribution;
      }
      between = 0;
      if (last_content) {
        before_last_traits = last_traits;
        before_last = &before_last_traits;
      } else {
        before_last = nullptr;
      }
      last_traits = t;
      last_content = &last_traits;
    } else {
      between += contribution;
    }

    // Horizontal alignment.
    if (justifying && i > 0) {
      gathered += share;
      move_x(doc, item, gathered);
    }
    if (i + 1 == n && (flush_end || justifying)) {
      move_x(doc, item, line.right - line_item_end_x(doc, item));
    } else if (offset >= kLayoutTolerance) {
      move_x(doc, item, offset);
    }

    // Vertical bookkeeping relative to the baseline.
    if (item.kind == LineItemKind::kStart || item.kind == LineItemKind::kContinuation) {
      saved.push_back(cur);
      const VerticalAlign v = s.vertical_align;
      const FontMetrics& p = cur.font;
      const FontMetrics& m = s.font.metrics;
      if (v == VerticalAlign::kTop || v == VerticalAlign::kBottom) {
        item.extent_top = item.extent_bottom = 0;
        cur.shift = 0;
        cur.edge_open = true;
        cur.edge_start = i;
      } else {
        switch (v) {
          case VerticalAlign::kSub: cur.shift += p.sub_shift; break;
          case VerticalAlign::kSuper: cur.shift -= p.super_shift; break;
          case VerticalAlign::kTextTop: cur.shift = cur.shift - (p.height - p.descent) + (m.height - m.descent); break;
          case VerticalAlign::kMiddle:
            cur.shift = cur.shift - p.x_height * 0.5f + (m.height - 2 * m.descent) * 0.5f;
            break;
          case VerticalAlign::kTextBottom: cur.shift = cur.shift + p.descent - m.descent; break;
          default: cur.shift -= s.vertical_align_length.value; break;
        }
      }
      cur.font = m;
      cur.line_height_px = s.line_height_px;
    }
    const float b = inline_last_baseline(doc, box, s, item.item);
    float y;
    bool edge_aligned = false;
    if (s.display == Display::kInline || s.display == Display::kInlineText) {
      y = cur.shift - b;
    } else {
      const float t = item_top_extents(box);
      const float h = item_outer_height(box);
      switch (s.vertical_align) {
        case VerticalAlign::kSub: y = t + cur.shift + cur.font.sub_shift - b; break;
        case VerticalAlign::kSuper: y = t + cur.shift - cur.font.super_shift - b; break;
        case VerticalAlign::kTextTop: y = t + cur.shift - cur.font.ascent; break;
        case VerticalAlign::kMiddle: y = t + cur.shift - cur.font.x_height * 0.5f - h * 0.5f; break;
        case VerticalAlign::kTextBottom: y = t + cur.shift + cur.font.descent - h; break;
        case VerticalAlign::kTop:
        case VerticalAlign::kBottom:
          y = t - b;
          edge_aligned = true;
          break;
        default: y = t + cur.shift - s.vertical_align_length.value - b; break;
      }
    }
    float top, height;
    if (item.kind == LineItemKind::kContent) {
      box.y = y;
      top = y - item_top_extents(box);
      height = item_outer_height(box);
    } else {
      item.y = y;
      top = y;
      height = item.height;
    }
    const float bottom = top + height;
    const bool plain_content = item.kind == LineItemKind::kContent && !edge_aligned && !cur.edge_open;
    if (plain_content && scratch.skip_repeated_extents && &s == repeated.style && bits(top) == repeated.top &&
        bits(height) == repeated.height) {
      // The leading and the line height are the style's too: nothing below
      // moves either.
      ++inline_content.count;
      ++lead_count;
      continue;
    }
    if (edge_aligned) {
      group_of(s.vertical_align).add(top, bottom, height);
    } else if (!cur.edge_open) {
      if (is_atomic_inline(s.display)) {
        atomic.add(top, bottom, height);
      } else {
        if (plain_content) repeated = {&s, bits(top), bits(height)};
        inline_content.add(top, bottom, height);
        const float diff = s.line_height_px - height;
        const float half = std::trunc(diff * 0.5f);
        if (lead_count == 0) {
          lead_top = top - half;
          lead_bottom = bottom + diff - half;
        } else {
          lower_to(lead_top, top - half);
          raise_to(lead_bottom, bottom + diff - half);
        }
        ++lead_count;
      }
    } else {
      // Inside a top- or bottom-aligned box, inline boxes and text take
      // the room of their own line height, as they do on the baseline.
      float et = top, eb = bottom;
      if (!is_atomic_inline(s.display)) {
        const float diff = s.line_height_px - height;
        const float half = std::trunc(diff * 0.5f);
        et = top - half;
        eb = bottom + diff - half;
      }
      LineItem& start = items[cur.edge_start];
      lower_to(start.extent_top, et);
      raise_to(start.extent_bottom, eb);
      const VerticalAlign ev = style_of(doc, start).vertical_align;
      group_of(ev).add(et, eb, eb - et);
    }
    if (!is_atomic_inline(s.display) && !s.line_height.is_keyword) {
      if (q_set) {
        raise_to(q, s.line_height_px);
      } else {
        q = s.line_height_px;
      }
      q_set = true;
    }
    if (item.kind == LineItemKind::kEnd && !saved.empty()) {
      cur = saved.back();
      saved.pop_back();
    }
  }

  // Height, descent and the baseline.
  float baseline_offset;
  const bool quirks = doc.quirks != 0;
  if (inline_content.count == 0 &&
      (items.empty() || (atomic.count == 0 && top_aligned.count == 0 && bottom_aligned.count == 0) || quirks)) {
    if (q_set) {
      if (atomic.count > 0) {
        line.height = atomic.bottom - atomic.top;
        line.descent = atomic.bottom;
        baseline_offset = std::fabs(atomic.top);
      } else {
        line.height = q;
        baseline_offset = 0;
      }
    } else {
      float top = atomic.top, bottom = atomic.bottom;
      lower_to(top, inline_content.top);
      raise_to(bottom, inline_content.bottom);
      line.height = bottom - top;
      raise_to(line.height, top_aligned.bottom - top_aligned.top);
      raise_to(line.height, bottom_aligned.bottom - bottom_aligned.top);
      line.descent = bottom;
      baseline_offset = -std::min(top, bottom - (bottom_aligned.bottom - bottom_aligned.top));
    }
  } else {
    const FontMetrics& f = scratch.font;
    const float diff = line.line_height_px - f.height;
    const float half = std::trunc(diff * 0.5f);
    float top = -(f.height - f.descent) - half;
    float bottom = f.descent + diff - half;
    if (lead_count > 0) {
      lower_to(top, lead_top);
      raise_to(bottom, lead_bottom);
    }
    if (atomic.count > 0) {
      lower_to(top, atomic.top);
      raise_to(bottom, atomic.bottom);
    }
    line.descent = bottom;
    line.height = bottom - top;
    baseline_offset = -top;
  }
  const float edge_height = std::max(top_aligned.height, bottom_aligned.height);
  if (exceeds(edge_height, line.height)) {
    const float old = line.height;
    line.height = edge_height;
    // Only bottom-aligned boxes taller than the rest of the line push its
    // content down; a taller top-aligned box grows the line below it.
    float pushed = 0;
    if (bottom_aligned.count > 0 && exceeds(bottom_aligned.height, old)) pushed = bottom_aligned.height - old;
    baseline_offset += pushed;
    // What the line grew by and did not push its content down by lies below
    // its baseline.
    line.descent += line.height - old - pushed;
  }

  // Runs of the other direction.
  // The direction class of each text item; the list is made only for a
  // line that reorders.
  const auto direction_class = [&](std::size_t i) -> std::int32_t {
    if (items[i].kind != LineItemKind::kContent) return 0;
    return text_direction_class(doc, items[i].traits, layout_item(doc, items[i].item));
  };
  bool by_levels = false;
  for (std::size_t i = 0; i < n && !by_levels; ++i) by_levels = items[i].bidi_level >= 0;
  std::vector<std::size_t> visual;
  if (by_levels) {
    visual = order_by_levels(doc, items, line.rtl ? 1 : 0, line.left, line.right);
  } else if (reorder) {
    std::vector<std::int32_t>& classes = scratch.classes;
    classes.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) classes[i] = direction_class(i);
    const auto mirror = [&](std::size_t from, std::size_t to, float l, float r) {
      for (std::size_t i = from; i < to; ++i) {
        move_x(doc, items[i], l + r - line_item_end_x(doc, items[i]) - line_item_start_x(doc, items[i]));
      }
    };
    if (line.rtl) mirror(0, n, line.left, line.right);
    const std::int32_t target = line.rtl ? -1 : 1;
    std::size_t i = 0;
    while (i < n) {
      if (classes[i] != target) {
        ++i;
        continue;
      }
      std::size_t last = i;
      std::size_t j = i + 1;
      for (; j < n && classes[j] != -target; ++j) {
        if (classes[j] == target) last = j;
      }
      std::size_t from = i, to = last + 1;
      while (from > 0 && (items[from - 1].kind == LineItemKind::kStart ||
                          items[from - 1].kind == LineItemKind::kContinuation)) {
        --from;
      }
      while (to < n && items[to].kind == LineItemKind::kEnd) ++to;
      float l = line_item_start_x(doc, items[from]), r = line_item_end_x(doc, items[from]);
      for (std::size_t k = from; k < to; ++k) {
        l = std::min(l, line_item_start_x(doc, items[k]));
        r = std::max(r, line_item_end_x(doc, items[k]));
      }
      mirror(from, to, l, r);
      i = to;
    }
  }

  // Each inline box's start edge on its start side, its end edge on its end
  // side, its content between: reordering may have left them elsewhere.
  if ((reorder || rtl_box) && !by_levels) place_inline_box_edges(doc, items);

  // Final y, relative offsets of inline ancestors, fragments.
  using EdgeState = LineFinishScratch::EdgeState;
  using OpenBox = LineFinishScratch::OpenBox;
  EdgeState edge;
  std::vector<EdgeState>& edges = scratch.edges;
  edges.clear();
  std::vector<OpenBox>& open = scratch.open;
  open.clear();
  // Where the last walk up the inline ancestors started, when it moved nothing.
  std::optional<ElementId> moveless_walk_from;
  for (std::size_t i = 0; i < n; ++i) {
    LineItem& item = items[i];
    const LineItemKind kind = item.kind;
    if (kind == LineItemKind::kStart || kind == LineItemKind::kContinuation) {
      edges.push_back(edge);
      const VerticalAlign v = style_of(doc, item).vertical_align;
      if (v == VerticalAlign::kBottom) {
        edge = {true, line.top + line.height - item.extent_bottom};
      } else if (v == VerticalAlign::kTop) {
        edge = {true, line.top - item.extent_top};
      }
    } else if (kind == LineItemKind::kEnd && !edges.empty()) {
      edge = edges.back();
      edges.pop_back();
    }
    RenderItem& box = layout_item(doc, item.item);
    const ElementId element = box.element;
    const ComputedStyle& s = item.traits.style ? *item.traits.style : document_element(doc, element).computed.read();
    float& y = kind == LineItemKind::kContent ? box.y : item.y;
    if (edge.open) {
      const float b = inline_last_baseline(doc, box, s, item.item);
      y = edge.baseline - b + item_top_extents(box);
    } else if (kind == LineItemKind::kContent && s.vertical_align == VerticalAlign::kTop) {
      y = line.top + item_top_extents(box);
    } else if (kind == LineItemKind::kContent && s.vertical_align == VerticalAlign::kBottom) {
      y = line.top + line.height - item_outer_height(box) + item_top_extents(box);
    } else {
      y += baseline_offset + line.top;
    }
    if (kind == LineItemKind::kContent && s.position == Position::kRelative) {
      apply_relative_offset(doc, item.item, cb_width, cb_height);
    }
    std::optional<ElementId> up = kind != LineItemKind::kContent ? std::optional<ElementId>(element)
                                  : item.traits.parent_kept()    ? std::optional<ElementId>(item.traits.parent)
                                                                 : document_element(doc, element).parent;
    // No style changes within the line: a walk from where the last one
    // started, which moved nothing, would move nothing again.
    if (!scratch.skip_repeated_walks || !up || up != moveless_walk_from) {
      const std::optional<ElementId> from = up;
      bool moved = false;
      while (up) {
        const Element& a = document_element(doc, *up);
        const ComputedStyle& as = a.computed.read();
        if (as.display != Display::kInline) break;
        if (as.position == Position::kRelative) {
          x_of(doc, item) += relative_left_offset(doc, *up, cb_width);
          y_of(doc, item) += relative_inset_offset(as.top, as.bottom, cb_height);
          moved = true;
        }
        up = a.parent;
      }
      moveless_walk_from = moved ? std::nullopt : from;
    }

    const bool opens = kind == LineItemKind::kStart || kind == LineItemKind::kContinuation;
    // The item's extent grows the open boxes and starts an opening one.
    if (open.empty() && !opens) continue;
    const float left = line_item_start_x(doc, item), right = line_item_end_x(doc, item);
    for (OpenBox& o : open) {
      const float r = std::max(o.left + o.width, right);
      o.left = std::min(o.left, left);
      o.width = r - o.left;
    }
    if (opens) {
      const bool keeps = box.kind == RenderItemKind::kInline || box.kind == RenderItemKind::kText;
      if (kind == LineItemKind::kStart && keeps) box.fragments.clear();
      open.push_back({item.item, left, item.y - item_top_extents(box), right - left,
                      item.height + item_top_extents(box) + item_bottom_extents(box)});
    } else if (kind == LineItemKind::kEnd && !open.empty()) {
      const OpenBox o = open.back();
      open.pop_back();
      RenderItem& closed = layout_item(doc, o.box);
      if (closed.kind == RenderItemKind::kInline || closed.kind == RenderItemKind::kText) {
        closed.fragments.push_back({o.left, o.top, o.width, o.height});
      }
    }
  }

  for (std::size_t k = open.size(); k-- > 0;) {
    RenderItem& box = layout_item(doc, open[k].box);
    if (box.kind == RenderItemKind::kInline || box.kind == RenderItemKind::kText) {
      box.fragments.push_back({open[k].left, open[k].top, open[k].width, open[k].height});
    }
  }
  if (by_levels) split_fragments_by_runs(doc, items, visual);
  for (const OpenBox& o : open) {
    LineItem c;
    c.kind = LineItemKind::kContinuation;
    c.item = o.box;
    c.height = document_element(doc, layout_item(doc, o.box).element).computed.read().font.metrics.height;
    carried.push_back(c);
  }
  carried.insert(carried.end(), removed_starts.begin(), removed_starts.end());
}

}  // namespace folia
