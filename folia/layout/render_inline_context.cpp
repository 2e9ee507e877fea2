#include "folia/layout/render_inline_context.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "folia/background/list_markers.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/layout/bidi.h"
#include "folia/layout/text_element.h"
#include "folia/layout/tolerance.h"
#include "folia/paint/replaced_size.h"
#include "folia/render_item/geometry.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const ComputedStyle& style_of(const Document& doc, ElementId element) {
  return document_element(doc, element).computed.read();
}
const ComputedStyle& item_style(const Document& doc, RenderItemRef ref) {
  return style_of(doc, layout_item(doc, ref).element);
}

bool is_inline_level(Display d) { return d == Display::kInline || d == Display::kInlineText || is_atomic_inline(d); }
bool is_text_element(const Element& e) { return e.kind == ElementKind::kText || e.kind == ElementKind::kSpace; }
bool breaks_anywhere(const ComputedStyle& s) {
  return s.word_break == WordBreak::kBreakAll || s.word_break == WordBreak::kBreakWord ||
         s.overflow_wrap == OverflowWrap::kAnywhere;
}

// White-space values that differ only in whether lines wrap: inside a
// container of either, each space and word keeps its own.
bool wrap_only(WhiteSpace w) { return w == WhiteSpace::kNormal || w == WhiteSpace::kNowrap; }

// The white-space that decides whether `item` may start a new line, under a
// container whose white-space is `container` (normal or nowrap): a space
// goes by its own, a word after a space by whether the line may break at
// that space, a word after a word by both words' own, anything else by the
// container's.
// `t`: the item's traits.
WhiteSpace white_space_before(const Document& doc, const LineBox& line, const LineItemTraits& t, WhiteSpace container) {
  if (t.is_space()) {
    const WhiteSpace own = t.own_white_space();
    return wrap_only(own) ? own : container;
  }
  if (!t.is_text()) return container;
  const LineItem* last = nullptr;
  const LineItem* before = nullptr;
  for (std::size_t k = line.items.size(); k-- > 0;) {
    if (line.items[k].kind != LineItemKind::kContent) continue;
    if (!last) {
      last = &line.items[k];
    } else {
      before = &line.items[k];
      break;
    }
  }
  if (!last) return container;
  const LineItemTraits lt = traits_of(doc, *last);
  // Two words with no space between break by their own white-space.
  if (lt.is_text()) return line_may_break_between_words(t, lt) ? WhiteSpace::kNormal : WhiteSpace::kNowrap;
  if (!lt.is_space() || !wrap_only(lt.own_white_space())) return container;
  LineItemTraits bt;
  if (before) bt = traits_of(doc, *before);
  const bool breaks = line_may_break_at_space(lt, before ? &bt : nullptr);
  return breaks ? WhiteSpace::kNormal : WhiteSpace::kNowrap;
}

// The width of the spaces and words after the word at items[i] up to the
// next place the line may break: they stay on the line with the word.
float glued_width_after(Document& doc, DocumentContainer& container, const std::vector<InlineItem>& items,
                        std::size_t i, float cb_width) {
  float sum = 0, run = 0;
  LineItemTraits last_word = traits_of(doc, items[i]);
  std::optional<RenderItemRef> space;
  LineItemTraits space_traits;
  for (std::size_t j = i + 1; j < items.size(); ++j) {
    const InlineItem& in = items[j];
    const RenderItem& it = layout_item(doc, in.item);
    if (in.op != InlineOp::kContent) {
      const ComputedStyle& is = style_of(doc, it.element);
      run += in.op == InlineOp::kStart ? inline_start_extents(it, is) : inline_end_extents(it, is);
      continue;
    }
    const LineItemTraits t = traits_of(doc, in);
    if (t.is_space()) {
      if (space || !wrap_only(t.own_white_space())) break;
      space = in.item;
      space_traits = t;
      continue;
    }
    if (!t.is_text()) break;
    if (!space) {
      // A word right after a word: kept with it where their white-space does not wrap.
      if (line_may_break_between_words(t, last_word)) break;
      sum += run + replaced_intrinsic_size(doc, container, it.element, cb_width)[0];
      run = 0;
      last_word = t;
      continue;
    }
    if (line_may_break_at_space(space_traits, &last_word)) break;
    sum += run + replaced_intrinsic_size(doc, container, layout_item(doc, *space).element, cb_width)[0] +
           replaced_intrinsic_size(doc, container, it.element, cb_width)[0];
    run = 0;
    space.reset();
    last_word = t;
  }
  return sum;
}

}  // namespace

struct GluedScan {
  Document& doc;
  DocumentContainer& container;
  const std::vector<InlineItem>& items;
  float cb_width;
};

namespace {

// pending_width widened to the glued width, measuring it on first use: a
// line that cannot break asks for none, and measuring it for every word of
// a long unbreakable line costs the square of its length. The glued width
// holds the closing extents and punctuation that pending_width counts
// wherever a word follows them.
float settled_pending_width(InlineContext& ic) {
  if (const GluedScan* scan = ic.glued_scan) {
    ic.glued_scan = nullptr;
    raise_to(ic.pending_width,
             glued_width_after(scan->doc, scan->container, scan->items, ic.glued_index, scan->cb_width));
  }
  return ic.pending_width;
}

// An outside marker image of a list item sits on its first line's
// baseline: the first line grows above its baseline to hold the image, and
// every line moves down by the growth.
void raise_first_line_for_marker_image(Document& doc, DocumentContainerHandle& handle, ElementId element,
                                       InlineContext& ic) {
  if (ic.lines.empty()) return;
  const ComputedStyle& s = style_of(doc, element);
  if (s.display != Display::kListItem || s.list_style_image.empty() ||
      s.list_style_position != ListStylePosition::kOutside) {
    return;
  }
  const float image = handle.container.image_size(s.list_style_image, s.list_style_image_baseurl)[1];
  LineBox& first = ic.lines.front();
  const float dy = image - (first.height - first.descent);
  if (!exceeds(dy, 0)) return;
  for (LineBox& line : ic.lines) line_shift(doc, line, dy);
  first.top -= dy;
  first.height += dy;
}

// The longest list of flattened inline items a layout gives back to the
// storage for the next one.
constexpr std::size_t kKeptInlineItems = 4096;

// The storage of the layout under way: the one it was given, else the
// context's own.
LineStorage& storage_in_use(InlineContext& ic) { return ic.storage ? *ic.storage : ic.own_storage; }

LineBox& last_line(InlineContext& ic) {
  if (ic.lines.empty()) kelvo::fatal("a line");
  return ic.lines.back();
}

// The right end of an item for the ellipsis: the x of a start or
// continuation, the end of an end item, a content's margin box.
float item_right_end(const Document& doc, const LineItem& item) { return line_item_end_x(doc, item); }

std::size_t utf8_char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
// Bytes of the first `chars` characters.
std::size_t utf8_prefix_bytes(std::string_view s, std::size_t chars) {
  std::size_t i = 0, seen = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == chars) break;
      ++seen;
    }
    ++i;
  }
  return i;
}

void apply_ellipsis(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                    float used_width) {
  // The lines of an anonymous block are clipped and cut as those of the
  // block that holds it.
  RenderItemRef owner = container;
  while (document_element(doc, layout_item(doc, owner).element).is_anonymous && layout_item(doc, owner).parent) {
    owner = *layout_item(doc, owner).parent;
  }
  const ElementId element = layout_item(doc, owner).element;
  const ComputedStyle& s = style_of(doc, element);
  bool wanted = false;
  // The declared text-overflow is read only where an ellipsis could show.
  const bool clips = (s.overflow != Overflow::kVisible || (s.contain & 0x10) != 0) && s.direction != Direction::kRtl;
  if (clips && document_element(doc, element).is_tag()) {
    std::string text = element_raw_property_text(doc, handle.names, element, "text-overflow");
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t from = 0;
    while (from < text.size() && space(text[from])) ++from;
    text.erase(0, from);
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    wanted = text == "ellipsis";
  }
  if (!wanted && !ic.ellipsis_applied) return;
  ic.ellipsis_applied = wanted;
  ic.ellipsis_marks.clear();
  const float E = wanted ? handle.container.text_width("\xE2\x80\xA6", s.font.handle) : 0;
  const float W = used_width;
  for (LineBox& line : ic.lines) {
    float R = 0;
    bool any = false;
    for (const LineItem& item : line.items) {
      if (item.kind == LineItemKind::kContent) {
        RenderItem& it = layout_item(doc, item.item);
        if (it.text_run) it.text_run->visible_bytes = -1;
      }
      const float r = item_right_end(doc, item);
      if (!any || r > R) R = r;
      any = true;
    }
    if (!wanted || !exceeds(R, W)) continue;
    const float D = W - E;
    EllipsisMark mark{line.left, line.top, E, line.height};
    bool cut = false;
    for (const LineItem& item : line.items) {
      if (cut) {
        if (item.kind == LineItemKind::kContent) {
          RenderItem& it = layout_item(doc, item.item);
          if (it.kind == RenderItemKind::kText && it.text_run) it.text_run->visible_bytes = 0;
        }
        continue;
      }
      const float r = item_right_end(doc, item);
      if (!exceeds(r, D)) {
        mark.x = std::max(mark.x, r);
        continue;
      }
      cut = true;
      if (item.kind != LineItemKind::kContent) continue;
      const RenderItem& it = layout_item(doc, item.item);
      if (it.kind != RenderItemKind::kText) continue;
      if (!it.text_run) kelvo::fatal("a text");
      const Element& e = document_element(doc, it.element);
      if (!e.parent) continue;
      const std::uint64_t font = style_of(doc, *e.parent).font.handle;
      const std::string text(it.text_run->is_piece ? cut_at_nul(it.text_run->text()) : text_element_shown_text(e));
      const float start = line_item_start_x(doc, item);
      std::size_t lo = 0, hi = utf8_char_count(text);
      const auto width_of = [&](std::size_t chars) {
        return handle.container.text_width(std::string_view(text).substr(0, utf8_prefix_bytes(text, chars)), font);
      };
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (!exceeds(start + width_of(mid), D)) {
          lo = mid;
        } else {
          hi = mid - 1;
        }
      }
      const std::size_t bytes = utf8_prefix_bytes(text, lo);
      RenderItem& cut_item = layout_item(doc, item.item);
      cut_item.text_run->visible_bytes = static_cast<std::int32_t>(std::min<std::size_t>(bytes, INT32_MAX));
      mark = {start + width_of(lo), cut_item.y, E, cut_item.height};
    }
    ic.ellipsis_marks.push_back(mark);
  }
}

}  // namespace

float element_font_size_px(const Document& doc, ElementId element) {
  const CssLength& l = style_of(doc, element).font_size;
  if (l.is_absent()) return 0;
  if (l.unit == unit::kCalc) {
    const float v = l.calc ? css_length_to_px(*l.calc, nullptr, 0) : 0;
    return std::isfinite(v) ? v : 0;
  }
  return l.value;
}

float first_line_marker_indent(const Document& doc, DocumentContainer& container, ElementId element) {
  const ComputedStyle& s = style_of(doc, element);
  if (s.list_style_type == ListStyleType::kNone || s.list_style_position != ListStylePosition::kInside) return 0;
  // Only a list item has a marker, on its own first line or on that of the
  // anonymous block holding its inline content; other boxes just inherit
  // the list style.
  if (s.display != Display::kListItem) {
    const Element& e = document_element(doc, element);
    if (!e.is_anonymous || !e.parent || style_of(doc, *e.parent).display != Display::kListItem) return 0;
  }
  // A counter marker takes its text and the space after it ("12. "); a
  // shape or image takes the font size.
  if (s.display == Display::kListItem && s.list_style_image.empty() && s.font.handle != 0) {
    const std::string text = list_marker_counter_text(document_element(doc, element));
    if (!text.empty()) return container.text_width(text + " ", s.font.handle);
  }
  return element_font_size_px(doc, element);
}

float first_line_text_indent(const Document& doc, ElementId element, float w, bool skip_zero) {
  const CssLength& l = style_of(doc, element).text_indent;
  if (l.is_keyword) return 0;
  if (skip_zero) {
    float n = l.value;
    if (l.unit == unit::kCalc) n = l.calc ? css_length_to_px(*l.calc, nullptr, 0) : 0;
    if (std::isnan(n) || approx_eq(n, 0)) return 0;
  }
  if (l.unit == unit::kCalc) {
    const float v = l.calc ? css_length_to_px(*l.calc, nullptr, w) : 0;
    return clamp25(std::isfinite(v) ? v : 0);
  }
  if (l.unit == unit::kPercent) return clamp25(w * l.value / 100);
  return l.value;
}

// Flattened: the appends and look-ups of every child are in line.
[[gnu::flatten]] void collect_inline_items(const Document& doc, RenderItemRef container, std::vector<InlineItem>& out,
                                           bool keep_traits, bool keep_styles) {
  for (RenderItemRef child : layout_item(doc, container).children) {
    const RenderItem& it = layout_item(doc, child);
    const Element& e = document_element(doc, it.element);
    const ComputedStyle& s = e.computed.read();
    // Line breaks and replaced elements are content whatever their display.
    const bool line_break = e.kind == ElementKind::kLineBreak;
    const bool inline_or_text = it.kind == RenderItemKind::kInline || it.kind == RenderItemKind::kText;
    const auto traits = [&] {
      if (!keep_traits) return LineItemTraits{};
      LineItemTraits t = kept_element_line_traits(e, s, inline_or_text, keep_styles);
      // The line's reordering test reads the text's direction class from here.
      keep_text_direction(e, t);
      return t;
    };
    if (s.float_ != Float::kNone || is_atomic_inline(s.display) || s.display == Display::kInlineText ||
        it.kind == RenderItemKind::kReplaced || (line_break && s.display == Display::kInline) ||
        s.position == Position::kAbsolute || s.position == Position::kFixed) {
      out.push_back({child, InlineOp::kContent, traits()});
    } else if (s.display == Display::kInline) {
      const LineItemTraits box = traits();
      out.push_back({child, InlineOp::kStart, box});
      collect_inline_items(doc, child, out, keep_traits, keep_styles);
      out.push_back({child, InlineOp::kEnd, box});
    }
  }
}

void pending_width_for(Document& doc, DocumentContainer& container, const std::vector<InlineItem>& items,
                       std::size_t i, InlineContext& ic, float cb_width) {
  const auto ends_after = [&](std::size_t at, float& sum) {
    std::size_t j = at + 1;
    for (; j < items.size() && items[j].op == InlineOp::kEnd; ++j) {
      const RenderItem& closing = layout_item(doc, items[j].item);
      sum += inline_end_extents(closing, style_of(doc, closing.element));
    }
    return j;
  };
  float sum = 0;
  const std::size_t next = ends_after(i, sum);
  if (next != i + 1 && next < items.size() && items[next].op == InlineOp::kContent) {
    const LineItemTraits t = traits_of(doc, items[i]);
    const bool word_like =
        t.is_text() || (t.is_space() && !t.lone_line_feed() && !white_space_collapses(t.own_white_space()));
    const ElementId ne = layout_item(doc, items[next].item).element;
    const Element& n = document_element(doc, ne);
    const std::string_view text = text_element_shown_text(n);
    const bool closing = !text.empty() && std::string_view("!%),.:;?]}").find(text[0]) != std::string_view::npos;
    if (word_like && is_text_element(n) && closing) {
      sum += replaced_intrinsic_size(doc, container, ne, cb_width)[0];
      ends_after(next, sum);
    }
  }
  ic.pending_width = sum;
}

const std::vector<LineItem>& finish_last_line(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                              InlineContext& ic,
                                              bool is_last, float cb_width, float cb_height) {
  // The line is finished where the context keeps it.
  LineBox& line = last_line(ic);
  LineStorage& storage = storage_in_use(ic);
  // Off the shared storage every line is finished in fresh lists.
  if (&storage == &ic.own_storage) storage.finish = LineFinishScratch{};
  storage.finish.skip_repeated_walks = ic.skip_repeated_walks != 0;
  storage.finish.skip_repeated_extents = ic.skip_repeated_extents != 0;
  storage.finish.font = style_of(doc, layout_item(doc, container).element).font.metrics;
  line_finish(doc, line, is_last, cb_width, cb_height, storage.finish);
  const std::vector<LineItem>& carried = storage.finish.carried;
  if (is_last && line_is_blank(doc, line) && !line_has_box_edge(line)) {
    // A blank last line is dropped; its item list goes back to the storage.
    line.items.clear();
    storage.line_items.push_back(std::move(line.items));
    ic.lines.pop_back();
    return carried;
  }
  float max_width = line.max_content_width;
  if (ic.lines.size() == 1) {
    // The line's intrinsic width takes a percentage indent as a share of 0:
    // the width it would resolve against depends on this one.
    const ElementId element = layout_item(doc, container).element;
    max_width += first_line_marker_indent(doc, handle.container, element) +
                 first_line_text_indent(doc, element, 0, true);
  }
  // The line's floats stand beside its content at max-content width.
  ic.finished_line_width = max_width + ic.line_floats_width;
  ic.line_floats_width = 0;
  raise_to(ic.max_content_width, ic.finished_line_width);
  raise_to(ic.min_content_width, line.min_content_width);
  return carried;
}

namespace {

// Places the floats that waited for the last line to end, below it.
void place_deferred_floats(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                           const ContainingBlock& cb, FormattingContext& fc) {
  if (ic.deferred_floats.empty()) return;
  const std::vector<RenderItemRef> floats = std::move(ic.deferred_floats);
  ic.deferred_floats.clear();
  const bool after_break = std::exchange(ic.deferred_after_break, false);
  const float top = ic.lines.empty() ? 0 : ic.lines.back().top + ic.lines.back().height;
  for (RenderItemRef f : floats) {
    const LayoutWidths w = intrinsic_contribution(doc, f, place_float(doc, handle, container, f, cb, top, fc));
    raise_to(ic.max_content_width, w.preferred);
    raise_to(ic.min_content_width, w.minimum);
    if (after_break) {
      ic.line_floats_width += w.minimum;
      continue;
    }
    // At max-content width the float stays on the line it was met on.
    ic.finished_line_width += w.minimum;
    raise_to(ic.max_content_width, ic.finished_line_width);
  }
}

}  // namespace

void new_line(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
              const LineItem& item, const ContainingBlock& cb, FormattingContext& fc) {
  // What the finished line carries over; kept in the line storage until the
  // next line is finished (a copy when floats are laid out first).
  const std::vector<LineItem>* carried = nullptr;
  std::vector<LineItem> carried_copy;
  if (!ic.lines.empty()) carried = &finish_last_line(doc, handle, container, ic, false, cb.width.value, cb.height.value);
  if (!ic.deferred_floats.empty()) {
    if (carried) {
      carried_copy = *carried;
      carried = &carried_copy;
    }
    place_deferred_floats(doc, handle, container, ic, cb, fc);
  }
  const float proposed = ic.lines.empty() ? 0 : ic.lines.back().top + ic.lines.back().height;
  const float top = float_clearance_top(fc, doc, item.item, proposed);
  const ElementId element = layout_item(doc, container).element;
  float marker = 0, indent = 0;
  if (ic.lines.empty()) {
    marker = first_line_marker_indent(doc, handle.container, element);
    indent = first_line_text_indent(doc, element, cb.width.value, true);
  }
  float rw, rh;
  if (item.kind == LineItemKind::kContent) {
    const RenderItem& it = layout_item(doc, item.item);
    rw = it.width, rh = it.height;
    // Collapsible white space at a line's start goes: beside the floats it
    // needs a room of some width, not its own.
    const Element& e = document_element(doc, it.element);
    if (e.kind == ElementKind::kSpace && white_space_collapses(e.computed.read().white_space)) {
      lower_to(rw, 2 * kLayoutTolerance);
    }
  } else {
    rw = item.width, rh = item.height;
  }
  PlacementRequest req;
  req.y = top;
  req.width = marker + indent + rw;
  req.height = rh;
  req.available_width = cb.used_width.value;
  const PlacementResult r = find_float_position_left(fc, doc.render_items.layout, req);

  const ComputedStyle& s = style_of(doc, element);
  // The line is made where the context keeps it.
  LineBox& line = ic.lines.emplace_back();
  std::vector<std::vector<LineItem>>& spare = storage_in_use(ic).line_items;
  if (!spare.empty()) {
    line.items = std::move(spare.back());
    spare.pop_back();
  }
  line.line_height_normal = s.line_height.is_keyword != 0;
  line.line_height_px = s.line_height_px;
  line.text_align = static_cast<std::uint32_t>(s.text_align);
  line.rtl = s.direction == Direction::kRtl;
  line.top = r.y;
  // The indent and an inside marker sit at the line's start: on the right
  // in right-to-left text.
  line.left = r.x + (line.rtl ? 0 : marker + indent);
  line.right = r.x + r.available_width - (line.rtl ? marker + indent : 0);
  if (carried) {
    for (const LineItem& c : *carried) line_append_item(doc, ic.lines.back(), c);
  }
}

namespace {

// Whether the line's last content is a forced break that ends it (one that
// clears floats starts the line after it instead).
bool ends_with_break(const Document& doc, const LineBox& line) {
  for (std::size_t k = line.items.size(); k-- > 0;) {
    const LineItem& item = line.items[k];
    if (item.kind != LineItemKind::kContent) continue;
    return line.forced_breaks > 0 && traits_of(doc, item).forced_break() &&
           line_item_style(doc, item).clear == Clear::kNone;
  }
  return false;
}

// `pending` gives the width that must stay with the item; it is asked only
// when the answer depends on it.
// `t` is the item's traits, read for content only.
template <class Pending>
bool line_fits_with(const Document& doc, const LineBox& line, const LineItem& item, const LineItemTraits& t,
                    const RenderItem& it, WhiteSpace ws, const Pending& pending) {
  const ComputedStyle& s = line_item_style(doc, item);
  if (!is_inline_level(s.display) && it.kind != RenderItemKind::kReplaced) return false;
  if (item.kind != LineItemKind::kContent) return true;
  const bool forced = t.forced_break();
  if (forced && s.clear != Clear::kNone) return false;
  const LineItem* last = nullptr;
  for (std::size_t k = line.items.size(); k-- > 0;) {
    if (line.items[k].kind == LineItemKind::kContent) {
      last = &line.items[k];
      break;
    }
  }
  if (!last) return true;
  if (ends_with_break(doc, line)) return false;
  // A collapsible space always fits: a line ending after it loses it.
  if (forced || t.collapsible_space() || ws == WhiteSpace::kNowrap || ws == WhiteSpace::kPre ||
      (ws == WhiteSpace::kPreWrap && t.is_space())) {
    return true;
  }
  return !exceeds(line.left + line.used_width + pending() + item_outer_width(it), line.right);
}

}  // namespace

bool line_fits(const Document& doc, const LineBox& line, const LineItem& item, WhiteSpace ws, float pending) {
  const LineItemTraits t = item.kind == LineItemKind::kContent ? traits_of(doc, item) : LineItemTraits{};
  return line_fits_with(doc, line, item, t, layout_item(doc, item.item), ws, [pending] { return pending; });
}

namespace {

// line_append_item of the item whose box `it` the caller looked up. In
// line: every item of a line is appended.
// `traits`: the item's, read for content only.
[[gnu::always_inline]] inline bool append_to_line(Document& doc, LineBox& line, const LineItem& appended,
                                                  const LineItemTraits& traits, RenderItem& it) {
  it.skipped = 0;
  const bool content = appended.kind == LineItemKind::kContent;
  if (content && traits.collapsible_space()) {
    bool drop = line_is_blank(doc, line);
    if (!drop) {
      for (std::size_t k = line.items.size(); k-- > 0;) {
        if (line.items[k].kind != LineItemKind::kContent) continue;
        const LineItemTraits lt = traits_of(doc, line.items[k]);
        const WhiteSpace lw = lt.own_white_space();
        drop = lt.element_kind == ElementKind::kLineBreak || lt.collapsible_space() ||
               (lt.lone_line_feed() && (lw == WhiteSpace::kPre || lw == WhiteSpace::kPreWrap));
        break;
      }
    }
    if (drop) {
      it.skipped = 1;
      return false;
    }
  }
  // The blank test looks items up only: `it` stays the item's box.
  RenderItem& box = it;
  const float x0 = line.left + line.used_width, y0 = line.top;
  float advance = 0;
  // A line holds a few items at least: room for them at once. A line that
  // starts with a forced break ends with it (blank lines of preformatted
  // text), so it gets room for that one item only.
  if (line.items.capacity() == 0) line.items.reserve(content && traits.forced_break() ? 1 : 8);
  // The item is placed where it is kept: one copy of it.
  LineItem& item = line.items.emplace_back(appended);
  switch (item.kind) {
    case LineItemKind::kContent:
      box.x = x0 + item_left_extents(box);
      box.y = y0 + item_top_extents(box);
      advance = item_outer_width(box);
      break;
    case LineItemKind::kStart:
      item.x = x0 + item.width;
      item.y = y0;
      advance = item.width;
      break;
    case LineItemKind::kContinuation:
      item.x = x0;
      item.y = y0;
      break;
    case LineItemKind::kEnd:
      item.x = x0;
      item.y = y0;
      advance = item.width;
      break;
  }
  line.used_width += advance;
  raise_to(line.height, item_outer_height(box));
  // The count of line_note_appended, the item's box being shown.
  if (content) {
    ++line.shown_content;
    if (traits.forced_break()) ++line.forced_breaks;
  }
  return true;
}

// wrap_text of the word whose box `word_item` the caller looked up; in
// line, since every word asks it.
[[gnu::always_inline]] inline bool wrap_word(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                             InlineContext& ic, LineItem& item, RenderItem* word_item,
                                             const ContainingBlock& cb, FormattingContext& fc);
// add_inline_item of an item the caller gives up.
bool add_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
              LineItem& item, const ContainingBlock& cb, FormattingContext& fc);

}  // namespace

bool line_append_item(Document& doc, LineBox& line, const LineItem& appended) {
  const LineItemTraits t = appended.kind == LineItemKind::kContent ? traits_of(doc, appended) : LineItemTraits{};
  return append_to_line(doc, line, appended, t, layout_item(doc, appended.item));
}

bool add_inline_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                     LineItem item, const ContainingBlock& cb, FormattingContext& fc) {
  return add_item(doc, handle, container, ic, item, cb, fc);
}

namespace {

// Whether content of box `it` would be the first on a line that floats
// narrow and that has no room for it.
bool first_content_lacks_room(LineBox& line, const RenderItem& it, const ContainingBlock& cb,
                              FormattingContext& fc) {
  if (fc.left_floats.empty() && fc.right_floats.empty()) return false;
  if (!exceeds(line.left + line.used_width + item_outer_width(it), line.right)) return false;
  for (const LineItem& i : line.items) {
    if (i.kind == LineItemKind::kContent || !approx_eq(i.width, 0)) return false;
  }
  const LineSpan span = float_line_span(fc, line.top, cb.used_width.value);
  return exceeds(span.left, 0) || below(span.right, cb.used_width.value);
}

// layout_item in line, which add_item would call out of line: every
// content item a line adds looks its box up.
[[gnu::always_inline]] inline RenderItem& content_item_box(Document& doc, RenderItemRef ref) {
  RenderItem* box = doc.render_items.get(ref);
  if (!box) layout_item_stale();
  return *box;
}

bool add_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
              LineItem& item, const ContainingBlock& cb, FormattingContext& fc) {
  const ComputedStyle& s = line_item_style(doc, item);
  if (s.display == Display::kNone) return false;
  if (s.float_ != Float::kNone) {
    // A float never goes above one met before it.
    if (!ic.deferred_floats.empty()) {
      ic.deferred_floats.push_back(item.item);
      return false;
    }
    // After a forced break it goes below the line the break ends.
    if (!ic.lines.empty() && ends_with_break(doc, ic.lines.back())) {
      ic.deferred_floats.push_back(item.item);
      ic.deferred_after_break = true;
      return false;
    }
    // A line holding nothing yet but collapsible white space is no line
    // for the float: it goes where that line began, not where floats
    // already there pushed the line down to.
    float y = ic.lines.empty() ? 0 : ic.lines.back().top;
    if (!ic.lines.empty() && !line_holds_content(doc, ic.lines.back())) {
      const std::size_t n = ic.lines.size();
      y = n == 1 ? 0 : ic.lines[n - 2].top + ic.lines[n - 2].height;
    }
    bool deferred = false;
    const LayoutWidths placed = place_float(doc, handle, container, item.item, cb, y, fc, &ic, &deferred);
    if (deferred) {
      ic.deferred_floats.push_back(item.item);
      return false;
    }
    const LayoutWidths w = intrinsic_contribution(doc, item.item, placed);
    raise_to(ic.max_content_width, w.preferred);
    raise_to(ic.min_content_width, w.minimum);
    ic.line_floats_width += w.minimum;
    return false;
  }
  bool laid_out = false;
  // The content's box and kind, looked up before any layout that may make
  // items; the box is looked up again after such a layout.
  RenderItem* content_box = item.kind == LineItemKind::kContent ? &content_item_box(doc, item.item) : nullptr;
  const RenderItemKind content_kind = content_box ? content_box->kind : RenderItemKind::kNone;
  if (item.kind == LineItemKind::kContent &&
      (is_atomic_inline(s.display) || content_kind == RenderItemKind::kReplaced)) {
    laid_out = true;
    const ContainingBlock ccb = child_constraint(cb);
    LayoutWidths w = layout_render_item(doc, handle, item.item, ccb, &fc, false, 0, 0);
    const RenderItem& it = layout_item(doc, item.item);
    const CssLength& width = item_style(doc, item.item).width;
    const float target = shrink_to_fit_outer(doc, handle.container, item.item, ccb, w.preferred);
    if (below(target, item_outer_width(it)) && width.is_keyword && width.keyword == 0) {
      ContainingBlock narrow = ccb;
      const float gap = narrow.width.value - narrow.used_width.value;
      narrow.width.value = target;
      narrow.used_width.value = target - gap;
      layout_render_item(doc, handle, item.item, narrow, &fc, false, 0, 0);
    }
    item.min_width = intrinsic_contribution(doc, item.item, w).preferred;
  }
  // The item's style, read again only after a layout of the item.
  const ComputedStyle& own = laid_out ? item_style(doc, item.item) : s;
  // A layout of the item may have made items: its box is looked up again.
  if (laid_out) content_box = &layout_item(doc, item.item);
  if (item.kind == LineItemKind::kContent && own.display == Display::kInlineText) {
    const RenderItem& it = *content_box;
    // A word that stays whole made no item: its box stays where it is.
    if (it.kind == RenderItemKind::kText && it.text_run && !it.text_run->is_piece &&
        wrap_word(doc, handle, container, ic, item, content_box, cb, fc)) {
      return true;
    }
  }
  // The item's traits, read once: the wrap keeps them.
  const LineItemTraits t = item.kind == LineItemKind::kContent ? traits_of(doc, item) : LineItemTraits{};
  if (item.kind == LineItemKind::kContent && t.forced_break()) {
    // A forced break is as tall as its font, like the text it ends; a kept
    // line feed measures nothing.
    content_box->width = 0;
    content_box->height = own.font.metrics.height;
  }
  WhiteSpace ws = ic.white_space_known && ic.white_space_of == container
                     ? static_cast<WhiteSpace>(ic.container_white_space)
                     : item_style(doc, container).white_space;
  if (item.kind == LineItemKind::kContent && wrap_only(ws) && !ic.lines.empty()) {
    ws = white_space_before(doc, ic.lines.back(), t, ws);
  }
  const auto pending = [&] { return item.kind == LineItemKind::kContent ? settled_pending_width(ic) : 0.0f; };
  // The item's box: a content's as looked up above; finishing a line makes
  // no item.
  RenderItem& box = content_box ? *content_box : layout_item(doc, item.item);
  const bool starts_line = ic.content_starts_line && item.kind == LineItemKind::kContent;
  if (starts_line) ic.content_starts_line = false;
  if (!starts_line && content_box && !ic.lines.empty() && first_content_lacks_room(ic.lines.back(), box, cb, fc)) {
    // The line beside floats holds nothing yet and has no room for its first
    // content: it is made again where the content fits, with the edges of
    // the inline boxes it held.
    LineBox& line = ic.lines.back();
    std::vector<LineItem> held = std::move(line.items);
    ic.lines.pop_back();
    new_line(doc, handle, container, ic, item, cb, fc);
    for (const LineItem& h : held) {
      if (h.kind != LineItemKind::kContinuation) line_append_item(doc, ic.lines.back(), h);
    }
    if (held.capacity() != 0) {
      held.clear();
      storage_in_use(ic).line_items.push_back(std::move(held));
    }
    return append_to_line(doc, ic.lines.back(), item, t, box);
  }
  if (ic.lines.empty() || starts_line || !line_fits_with(doc, ic.lines.back(), item, t, box, ws, pending)) {
    // Content that wraps for want of room is at least as wide as the room
    // at its widest: a box shrinking to fit it takes all of that room.
    if (!ic.lines.empty() && item.kind == LineItemKind::kContent) {
      const LineBox& line = ic.lines.back();
      if (exceeds(line.left + line.used_width + pending() + item_outer_width(box), line.right)) {
        raise_to(ic.max_content_width, cb.used_width.value);
      }
    }
    new_line(doc, handle, container, ic, item, cb, fc);
  }
  return append_to_line(doc, ic.lines.back(), item, t, box);
}

}  // namespace

bool wrap_text(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
               LineItem& item, const ContainingBlock& cb, FormattingContext& fc) {
  return wrap_word(doc, handle, container, ic, item, &layout_item(doc, item.item), cb, fc);
}

namespace {

// The rest of wrap_word for a word that may break inside: `w` and `h` are
// its measured size, `s` its style. Out of line: most words take none of it.
[[gnu::noinline]] bool break_word(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                  InlineContext& ic, LineItem& item, ElementId element, float w, float h,
                                  const ComputedStyle& s, const ContainingBlock& cb, FormattingContext& fc);

inline bool wrap_word(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                      LineItem& item, RenderItem* word_item, const ContainingBlock& cb, FormattingContext& fc) {
  const RenderItemRef word = item.item;
  if (!word_item->text_run) kelvo::fatal("a text");
  if (!word_item->text_run->pieces.empty()) {
    const std::vector<RenderItemRef> old = std::move(word_item->text_run->pieces);
    word_item->text_run->pieces.clear();
    for (RenderItemRef p : old) render_item_release(doc, p);
    word_item = &layout_item(doc, word);
  }
  const ElementId element = word_item->element;
  // Measuring a text leaves the render items where they are; sizing other
  // content may ask the container, which can add items.
  // An element stays where it is while others are made: one look-up serves.
  Element& word_element = document_element(doc, element);
  const ElementKind kind = word_element.kind;
  std::array<float, 2> size;
  if (kind == ElementKind::kText || kind == ElementKind::kSpace) {
    size = measured_text_size(handle.container, word_element);
  } else {
    size = replaced_intrinsic_size(doc, handle.container, element, cb.used_width.value);
    word_item = &layout_item(doc, word);
  }
  const float w = size[0], h = size[1];
  word_item->width = w;
  word_item->height = h;
  item.min_width = w;
  if (!text_breaks_inside_words(word_element)) return false;
  return break_word(doc, handle, container, ic, item, element, w, h, line_item_style(doc, item), cb, fc);
}

// A new piece of `word` showing `shown` in `font`, `height` tall, added to
// the word's pieces.
RenderItemRef new_text_piece(Document& doc, DocumentContainerHandle& handle, RenderItemRef word, ElementId element,
                             std::string_view shown, std::uint64_t font, float height) {
  const RenderItemRef p = render_item_new(doc, handle.container, RenderItemKind::kText, element);
  const float width = handle.container.text_width(cut_at_nul(shown), font);
  const std::optional<RenderItemRef> parent = render_item_parent(doc.render_items, word);
  RenderItem& pi = layout_item(doc, p);
  if (parent) pi.parent = *parent;
  pi.text_run->is_piece = 1;
  pi.text_run->set_text(shown);
  pi.width = width;
  pi.height = height;
  if (pi.refcount != std::numeric_limits<std::uint32_t>::max()) ++pi.refcount;
  layout_item(doc, word).text_run->pieces.push_back(p);
  return p;
}

bool break_word(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                LineItem& item, ElementId element, float w, float h, const ComputedStyle& s,
                const ContainingBlock& cb, FormattingContext& fc) {
  const RenderItemRef word = item.item;
  const bool anywhere = breaks_anywhere(s);

  float start_x, right;
  if (!ic.lines.empty()) {
    const LineBox& last = ic.lines.back();
    const LineSpan span = float_line_span(fc, last.top, cb.used_width.value);
    start_x = std::max(span.left, last.left);
    right = span.right;
  } else {
    const LineSpan span = float_line_span(fc, 0, cb.used_width.value);
    const ElementId ce = layout_item(doc, container).element;
    const float indent = first_line_text_indent(doc, ce, cb.width.value, false);
    const bool rtl = style_of(doc, ce).direction == Direction::kRtl;
    const float marker = first_line_marker_indent(doc, handle.container, ce);
    start_x = span.left + (rtl ? 0 : indent + marker);
    right = span.right - (rtl ? indent + marker : 0);
  }
  if (doc.render_items.layout.box_limit_exceeded) return false;
  const float room = right - start_x;
  float P = settled_pending_width(ic);
  const float M = w + P;
  std::uint64_t run = 0;
  float min_width;
  if (anywhere) {
    run = element_text_run(doc, handle.container, element);
    if (run == 0) return false;
    min_width = handle.container.text_run_min_width(run);
  } else {
    if (!exceeds(M, room)) return false;
    run = element_text_run(doc, handle.container, element);
    if (run == 0) return false;
    min_width = w;
  }
  const LineItemTraits word_traits = item.traits;
  const std::int8_t word_level = item.bidi_level;
  item = LineItem{};
  item.item = word;
  item.traits = word_traits;
  item.bidi_level = word_level;
  item.outer_width_flag = 1;
  item.min_width = min_width;
  if (!exceeds(M, room)) return false;

  const std::string text(text_element_shown_text(document_element(doc, element)));
  const bool fits = !ic.lines.empty() && line_fits(doc, ic.lines.back(), item, s.white_space, P);
  layout_item(doc, word).width = min_width;
  if (!fits) new_line(doc, handle, container, ic, item, cb, fc);
  P = ic.pending_width;

  // The word and every piece count as boxes against the box limit; past it
  // the rest of the word is one last piece and the layout ends with the limit.
  LayoutCounters& counters = doc.render_items.layout;
  if (counters.box_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("box count overflow");
  ++counters.box_count;
  const std::uint64_t font = style_of(doc, element).font.handle;
  std::size_t start = 0;
  bool made = false;
  while (start < text.size()) {
    const LineBox& line = last_line(ic);
    const float room_left = line.right - (line.left + line.used_width);
    std::size_t end = handle.container.text_run_fit(run, start, room_left);
    if (end <= start || end > text.size()) break;
    if (end == text.size() && exceeds(P, 0)) end = handle.container.text_run_fit(run, start, room_left - P);
    if (end < start || end > text.size()) break;
    if (counters.box_limit != 0 && counters.box_count + 1 >= counters.box_limit) {
      counters.box_limit_exceeded = 1;
      end = text.size();
    }
    ++counters.box_count;
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    const RenderItemRef p = new_text_piece(doc, handle, word, element, piece, font, h);
    made = true;
    ic.pending_width = end == text.size() ? P : 0;
    LineItem piece_item;
    piece_item.item = p;
    piece_item.traits = word_traits;
    piece_item.bidi_level = word_level;
    piece_item.outer_width_flag = 1;
    piece_item.min_width = min_width;
    add_item(doc, handle, container, ic, piece_item, cb, fc);
    if (end < text.size()) new_line(doc, handle, container, ic, item, cb, fc);
    start = end;
  }
  ic.pending_width = P;
  if (made) {
    ic.broken_words.push_back(word);
    return true;
  }
  RenderItem& it = layout_item(doc, word);
  it.width = w;
  it.height = h;
  return false;
}


// One piece of a paragraph's content at one embedding level: bytes
// [begin, end) of the content item's shown text.
struct BidiPiece {
  std::size_t begin = 0, end = 0;
  std::int8_t level = 0;
};

// Whether a text holds an explicit embedding, override or isolate control
// (U+202A-U+202E, U+2066-U+2069).
// Every paragraph asks it of each of its texts: the search for the lead
// byte skips the rest.
bool has_bidi_control(std::string_view text) {
  for (std::size_t i = text.find('\xE2'); i != std::string_view::npos && i + 2 < text.size();
       i = text.find('\xE2', i + 1)) {
    const auto b = static_cast<unsigned char>(text[i + 1]), c = static_cast<unsigned char>(text[i + 2]);
    if ((b == 0x80 && c >= 0xAA && c <= 0xAE) || (b == 0x81 && c >= 0xA6 && c <= 0xA9)) return true;
  }
  return false;
}

// The code point that starts at byte `k` of a text and its length in bytes
// (a sequence cut short by the text's end ends there).
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t k) {
  const auto lead = static_cast<unsigned char>(text[k]);
  std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  if (k + len > text.size()) len = text.size() - k;
  char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t j = 1; j < len; ++j) c = (c << 6) | (static_cast<unsigned char>(text[k + j]) & 0x3F);
  return {c, len};
}

// Whether a text holds a right-to-left character (Bidi_Class R or AL), whose
// neighbours' levels only the whole paragraph's resolution gives. Every such
// character lies at or above U+0590, whose lead bytes are D6 and above.
bool has_right_to_left_char(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    if (static_cast<unsigned char>(text[k]) < 0xD6) {
      ++k;
      continue;
    }
    const auto [c, len] = code_point_at(text, k);
    const BidiClass b = bidi_class(c);
    if (b == BidiClass::kR || b == BidiClass::kAL) return true;
    k += len;
  }
  return false;
}

// The controls an inline box's unicode-bidi stands for at its start (the
// embedding, override or isolate it opens in its direction) and at its end
// (those it closes); none for normal.
std::span<const BidiClass> unicode_bidi_controls(const ComputedStyle& s, bool start) {
  static constexpr BidiClass kLtrOpen[][2] = {{BidiClass::kLRE}, {BidiClass::kLRI}, {BidiClass::kLRO},
                                              {BidiClass::kLRI, BidiClass::kLRO}, {BidiClass::kFSI}};
  static constexpr BidiClass kRtlOpen[][2] = {{BidiClass::kRLE}, {BidiClass::kRLI}, {BidiClass::kRLO},
                                              {BidiClass::kRLI, BidiClass::kRLO}, {BidiClass::kFSI}};
  static constexpr BidiClass kClose[][2] = {{BidiClass::kPDF}, {BidiClass::kPDI}, {BidiClass::kPDF},
                                            {BidiClass::kPDF, BidiClass::kPDI}, {BidiClass::kPDI}};
  if (s.unicode_bidi == UnicodeBidi::kNormal) return {};
  const auto k = static_cast<std::size_t>(s.unicode_bidi) - 1;
  const std::size_t count = s.unicode_bidi == UnicodeBidi::kIsolateOverride ? 2 : 1;
  if (!start) return {kClose[k], count};
  return {s.direction == Direction::kRtl ? kRtlOpen[k] : kLtrOpen[k], count};
}

// Whether a block container's unicode-bidi overrides the direction of its
// inline content.
bool overrides_content(const ComputedStyle& s) {
  return s.unicode_bidi == UnicodeBidi::kBidiOverride || s.unicode_bidi == UnicodeBidi::kIsolateOverride;
}

// The pieces of each content item (by index into `items`) of a paragraph
// that holds explicit bidirectional controls, or inline boxes or a container
// (`container_style`) whose unicode-bidi stands for them, or right-to-left
// text, split where the level changes and with the controls (isolates' too)
// left out; empty when the paragraph holds none of them.
// Content that is not text counts as one neutral character.
std::vector<std::vector<BidiPiece>> bidi_pieces(const Document& doc, const std::vector<InlineItem>& items,
                                                const ComputedStyle& container_style) {
  std::vector<std::vector<BidiPiece>> pieces;
  const std::uint8_t paragraph_level = container_style.direction == Direction::kRtl ? 1 : 0;
  bool any = overrides_content(container_style);
  for (std::size_t i = 0; i < items.size() && !any; ++i) {
    const InlineItem& in = items[i];
    const Element& e = document_element(doc, layout_item(doc, in.item).element);
    if (in.op == InlineOp::kStart) {
      any = !is_text_element(e) && !unicode_bidi_controls(style_of(doc, layout_item(doc, in.item).element), true).empty();
    } else if (in.op == InlineOp::kContent) {
      if (is_text_element(e)) {
        const std::string_view text = text_element_shown_text(e);
        any = has_bidi_control(text) || has_right_to_left_char(text);
      }
    }
  }
  if (!any) return pieces;
  // Each character: its item, its bytes and its class.
  struct Char {
    std::size_t item, begin, end;
  };
  std::vector<Char> chars;
  std::vector<BidiClass> classes;
  std::vector<std::int32_t> brackets;
  // Controls a box stands for take part in the levels and show nothing.
  const auto add_controls = [&](std::span<const BidiClass> controls) {
    for (const BidiClass c : controls) {
      chars.push_back({0, 0, 0});
      classes.push_back(c);
      brackets.push_back(0);
    }
  };
  const BidiClass kOverride[] = {paragraph_level == 1 ? BidiClass::kRLO : BidiClass::kLRO}, kPop[] = {BidiClass::kPDF};
  if (overrides_content(container_style)) add_controls(kOverride);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].op != InlineOp::kContent) {
      const ElementId box = layout_item(doc, items[i].item).element;
      if (!is_text_element(document_element(doc, box))) {
        add_controls(unicode_bidi_controls(style_of(doc, box), items[i].op == InlineOp::kStart));
      }
      continue;
    }
    const Element& e = document_element(doc, layout_item(doc, items[i].item).element);
    if (!is_text_element(e)) {
      chars.push_back({i, 0, 0});
      classes.push_back(BidiClass::kON);
      brackets.push_back(0);
      continue;
    }
    const std::string_view text = text_element_shown_text(e);
    for (std::size_t k = 0; k < text.size();) {
      const auto [c, len] = code_point_at(text, k);
      chars.push_back({i, k, k + len});
      // Every paired bracket is of class ON: other letters need no lookup.
      const BidiClass cls = bidi_class(c);
      classes.push_back(cls);
      brackets.push_back(cls == BidiClass::kON ? bidi_bracket(c) : 0);
      k += len;
    }
  }
  if (overrides_content(container_style)) add_controls(kPop);
  const std::vector<std::uint8_t> levels = bidi_levels(classes, paragraph_level, brackets);
  pieces.resize(items.size());
  for (std::size_t k = 0; k < chars.size(); ++k) {
    // The isolate controls take part in the levels but show nothing either.
    const BidiClass c = classes[k];
    if (bidi_removed(c) || c == BidiClass::kLRI || c == BidiClass::kRLI || c == BidiClass::kFSI ||
        c == BidiClass::kPDI) {
      continue;
    }
    std::vector<BidiPiece>& list = pieces[chars[k].item];
    const auto level = static_cast<std::int8_t>(levels[k]);
    if (!list.empty() && list.back().level == level && list.back().end == chars[k].begin) {
      list.back().end = chars[k].end;
    } else {
      list.push_back({chars[k].begin, chars[k].end, level});
    }
  }
  return pieces;
}

// Adds a text item of a bidirectional paragraph as its pieces, each its own
// text at its own level; true when it made pieces (the word holds a control
// or more than one level), false when the word goes on whole.
bool add_bidi_pieces(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                     LineItem& item, const std::vector<BidiPiece>& list, const ContainingBlock& cb,
                     FormattingContext& fc) {
  const RenderItemRef word = item.item;
  RenderItem* word_item = &layout_item(doc, word);
  if (word_item->kind != RenderItemKind::kText || !word_item->text_run || word_item->text_run->is_piece) return false;
  Element& word_element = document_element(doc, word_item->element);
  const std::string text(text_element_shown_text(word_element));
  if (list.size() == 1 && list[0].begin == 0 && list[0].end == text.size()) {
    item.bidi_level = list[0].level;
    return false;
  }
  // Pieces of an earlier layout go first.
  if (!word_item->text_run->pieces.empty()) {
    const std::vector<RenderItemRef> old = std::move(word_item->text_run->pieces);
    word_item->text_run->pieces.clear();
    for (RenderItemRef p : old) render_item_release(doc, p);
    word_item = &layout_item(doc, word);
  }
  if (list.empty()) {
    // Controls alone: nothing shows.
    word_item->skipped = 1;
    return true;
  }
  const ElementId element = layout_item(doc, word).element;
  const float h = measured_text_size(handle.container, word_element)[1];
  const std::uint64_t font = style_of(doc, element).font.handle;
  const LineItemTraits word_traits = item.traits;
  layout_item(doc, word).width = 0;
  layout_item(doc, word).height = h;
  // Every piece counts as a box against the box limit, as a broken word's
  // do; past it the rest of the word is one last piece and the layout ends
  // with the limit.
  LayoutCounters& counters = doc.render_items.layout;
  if (counters.box_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("box count overflow");
  ++counters.box_count;
  for (std::size_t n = 0; n < list.size(); ++n) {
    BidiPiece piece = list[n];
    const bool last = counters.box_limit != 0 && counters.box_count + 1 >= counters.box_limit;
    if (last) {
      counters.box_limit_exceeded = 1;
      piece.end = list.back().end;
    }
    ++counters.box_count;
    const std::string_view shown = std::string_view(text).substr(piece.begin, piece.end - piece.begin);
    const RenderItemRef p = new_text_piece(doc, handle, word, element, shown, font, h);
    const float pw = layout_item(doc, p).width;
    LineItem piece_item;
    piece_item.item = p;
    piece_item.traits = word_traits;
    piece_item.min_width = pw;
    piece_item.bidi_level = piece.level;
    add_item(doc, handle, container, ic, piece_item, cb, fc);
    if (last) break;
  }
  ic.broken_words.push_back(word);
  return true;
}

}  // namespace

namespace {

// An absolutely positioned box met among a container's inline content: the
// line it came on (its index is the count of lines then, so one past the
// last when none was open), how far along that line, and whether the line
// had ended with a forced break or held content before it.
struct PositionedOnLine {
  RenderItemRef item;
  std::size_t lines = 0;
  float x = 0;
  bool after_break = false;
  bool after_content = false;
};

// Lays the box out at its static position: an inline-level box where it
// occurs on its line, a block-level one at the start of the line below a
// line that held content; after a forced break, at the start of the next.
void place_positioned_on_line(Document& doc, DocumentContainerHandle& handle, RenderItemRef ic_owner,
                              const InlineContext& ic, const PositionedOnLine& p, const ContainingBlock& ccb, FormattingContext& fc) {
  const ComputedStyle& s = style_of(doc, layout_item(doc, p.item).element);
  float x = 0, y = 0;
  if (p.lines > 0 && p.lines <= ic.lines.size()) {
    const LineBox& line = ic.lines[p.lines - 1];
    if (p.after_break || (!s.inline_static_position && p.after_content)) {
      y = p.lines < ic.lines.size() ? ic.lines[p.lines].top : line.top + line.height;
      x = p.lines < ic.lines.size() ? ic.lines[p.lines].left : 0;
    } else {
      y = line.top;
      x = s.inline_static_position ? p.x : 0;
    }
  }
  // The inline boxes it sits in move it by their relative offsets.
  const ElementId container = layout_item(doc, ic_owner).element;
  for (std::optional<ElementId> up = document_element(doc, layout_item(doc, p.item).element).parent;
       up && *up != container; up = document_element(doc, *up).parent) {
    const ComputedStyle& as = style_of(doc, *up);
    if (as.display != Display::kInline) break;
    if (as.position != Position::kRelative) continue;
    x += relative_left_offset(doc, *up, ccb.width.value);
    y += relative_inset_offset(as.top, as.bottom,
                               ccb.height.kind != SizeKind::kAuto ? std::optional<float>(ccb.height.value) : std::nullopt);
  }
  const bool rtl = style_of(doc, layout_item(doc, *layout_item(doc, p.item).parent).element).direction ==
                   Direction::kRtl;
  layout_positioned_child(doc, handle, p.item, ccb, fc, y, rtl ? 0 : x,
                          rtl ? std::optional<float>(ccb.used_width.value) : std::nullopt);
}

}  // namespace

LayoutWidths layout_inline_content(Document& doc, DocumentContainerHandle& handle, RenderItemRef ref,
                                   const ContainingBlock& ccb, FormattingContext& fc) {
  PooledPtr<InlineContext> owned = std::move(layout_item(doc, ref).inline_context);
  if (!owned) owned = doc.render_items.inline_contexts.make();
  InlineContext& ic = *owned;
  LineStorage& storage = handle.share_line_storage ? doc.render_items.line_storage : ic.own_storage;
  // Set for this layout only: a layout nested in its lines (of an inline
  // block) takes the storage's other lists, or lists of its own.
  ic.storage = &storage;
  for (LineBox& line : ic.lines) {
    line.items.clear();
    storage.line_items.push_back(std::move(line.items));
  }
  ic.lines.clear();
  ic.broken_words.clear();
  ic.max_content_width = ic.min_content_width = ic.content_shift = 0;
  ic.line_floats_width = ic.finished_line_width = 0;
  ic.deferred_floats.clear();

  std::vector<InlineItem> items;
  if (!storage.inline_items.empty()) {
    items = std::move(storage.inline_items.back());
    storage.inline_items.pop_back();
    items.clear();
  }
  items.reserve(layout_item(doc, ref).children.size());
  collect_inline_items(doc, ref, items, handle.keep_line_traits != 0, handle.keep_line_styles != 0);
  // Each forced break ends a line: a text of many line feeds gets room for
  // that many lines at once, where the list would grow step by step.
  std::size_t breaks = 0;
  for (const InlineItem& in : items) breaks += in.op == InlineOp::kContent && traits_of(doc, in).forced_break();
  if (breaks > 0) ic.lines.reserve(breaks + 1);
  const ElementId element = layout_item(doc, ref).element;
  const WhiteSpace own_white_space = style_of(doc, element).white_space;
  const bool container_collapses = white_space_collapses(own_white_space);
  const bool container_white_space_wrap_only = wrap_only(own_white_space);
  // Kept with the line styles (off: read afresh for every item).
  ic.white_space_known = handle.keep_line_styles != 0;
  ic.container_white_space = static_cast<std::uint8_t>(own_white_space);
  ic.white_space_of = ref;
  // Kept with the line styles too (off: every item of a line walks its ancestors).
  ic.skip_repeated_walks = handle.keep_line_styles;
  // Off with the line run shortcuts: every item of a line is added to its extents.
  ic.skip_repeated_extents = handle.line_run_shortcuts;
  const float cb_width = ccb.width.value, cb_height = ccb.height.value;
  const std::vector<std::vector<BidiPiece>> bidi =
      bidi_pieces(doc, items, style_of(doc, element));
  bool after_break = false;
  ic.pending_width = 0;
  const GluedScan glued{doc, handle.container, items, cb_width};
  // A container whose lines do not wrap (nowrap, pre) puts every item up to
  // its first forced break on its first line: that line's list takes room
  // for all the items at once, where a fresh list would grow step by step.
  bool room_for_first_line = own_white_space == WhiteSpace::kNowrap || own_white_space == WhiteSpace::kPre;
  std::vector<PositionedOnLine> positioned;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const InlineItem& in = items[i];
    LineItem item;
    item.item = in.item;
    item.traits = in.traits;
    if (in.op != InlineOp::kContent) {
      RenderItem& box = layout_item(doc, in.item);
      if (in.op == InlineOp::kStart) {
        resolve_box_sides(doc, in.item, cb_width);
        if (box.kind == RenderItemKind::kInline || box.kind == RenderItemKind::kText) box.fragments.clear();
      }
      RenderItem& b = layout_item(doc, in.item);
      b.x = b.y = b.width = b.height = 0;
      item.kind = in.op == InlineOp::kStart ? LineItemKind::kStart : LineItemKind::kEnd;
      const ComputedStyle& bs = style_of(doc, b.element);
      item.width = in.op == InlineOp::kStart ? inline_start_extents(b, bs) : inline_end_extents(b, bs);
      item.height = style_of(doc, b.element).font.metrics.height;
    } else {
      // Only the closing extents of boxes ending right after it stay with
      // an item: none when the next item ends no box.
      if (i + 1 < items.size() && items[i + 1].op == InlineOp::kEnd) {
        pending_width_for(doc, handle.container, items, i, ic, cb_width);
      } else {
        ic.pending_width = 0;
      }
      const LineItemTraits t = traits_of(doc, in);
      if (container_white_space_wrap_only && t.is_text()) {
        ic.glued_scan = &glued;
        ic.glued_index = i;
      }
      if (container_collapses) {
        if (t.element_kind == ElementKind::kLineBreak) {
          after_break = true;
        } else if (t.is_space()) {
          if (!t.collapsible_space()) {
            after_break = t.lone_line_feed();
          } else if (after_break) {
            layout_item(doc, in.item).skipped = 1;
            continue;
          } else {
            after_break = true;
          }
        } else {
          after_break = false;
        }
      }
    }
    if (in.op == InlineOp::kContent) {
      const ComputedStyle& ps = style_of(doc, layout_item(doc, in.item).element);
      if (ps.position == Position::kAbsolute || ps.position == Position::kFixed) {
        // Out of the flow: the box takes no room on the line; its static
        // position is read from the line it occurs on once the lines are made.
        if (ps.display != Display::kNone) {
          const LineBox* line = ic.lines.empty() ? nullptr : &ic.lines.back();
          positioned.push_back({in.item, ic.lines.size(), line ? line->left + line->used_width : 0,
                                line && line->forced_breaks > 0, line && line->shown_content > 0});
        }
        continue;
      }
    }
    if (!bidi.empty() && in.op == InlineOp::kContent) {
      if (is_text_element(document_element(doc, layout_item(doc, in.item).element))) {
        if (add_bidi_pieces(doc, handle, ref, ic, item, bidi[i], ccb, fc)) {
          ic.glued_scan = nullptr;
          continue;
        }
      } else if (!bidi[i].empty()) {
        item.bidi_level = bidi[i][0].level;
      }
    }
    add_item(doc, handle, ref, ic, item, ccb, fc);
    ic.glued_scan = nullptr;
    if (room_for_first_line && ic.lines.size() == 1) {
      std::vector<LineItem>& first = ic.lines.front().items;
      first.reserve(first.size() + (items.size() - i - 1));
      room_for_first_line = false;
    }
  }
  ic.pending_width = 0;
  ic.white_space_known = false;
  if (!ic.lines.empty()) finish_last_line(doc, handle, ref, ic, true, cb_width, cb_height);
  place_deferred_floats(doc, handle, ref, ic, ccb, fc);
  raise_first_line_for_marker_image(doc, handle, element, ic);
  for (const PositionedOnLine& p : positioned) place_positioned_on_line(doc, handle, ref, ic, p, ccb, fc);

  for (RenderItemRef word : ic.broken_words) {
    render_item_fit_pieces(doc.render_items, word);
    const ComputedStyle& ws = item_style(doc, word);
    if (ccb.used_width.value <= 0 && (ws.word_break == WordBreak::kBreakAll || ws.word_break == WordBreak::kBreakWord ||
                                      ws.overflow_wrap == OverflowWrap::kAnywhere)) {
      continue;
    }
    const float iw =
        replaced_intrinsic_size(doc, handle.container, layout_item(doc, word).element, ccb.used_width.value)[0];
    raise_to(ic.max_content_width, iw);
  }

  apply_ellipsis(doc, handle, ref, ic, ccb.used_width.value);

  if (!ic.lines.empty()) {
    layout_item(doc, ref).height = ic.lines.back().top + ic.lines.back().height;
  }
  const LayoutWidths out{ic.max_content_width, ic.min_content_width};
  // The list is kept for the next layout unless it is far longer than most
  // containers need: a container of many thousand items would hold its
  // list's memory for as long as the document lives.
  if (items.capacity() <= kKeptInlineItems) storage.inline_items.push_back(std::move(items));
  ic.storage = nullptr;
  layout_item(doc, ref).inline_context = std::move(owned);
  return out;
}

}  // namespace folia
