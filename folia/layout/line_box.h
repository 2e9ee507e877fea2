// Line boxes of inline content: the entries of a line, the line record, and
// the operations that test, move and finish a line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "folia/css/font_metrics.h"
#include "folia/css/length.h"
#include "folia/element/computed_style.h"
#include "folia/element/element.h"
#include "folia/element/render_item_ref.h"
#include "folia/layout/text_direction.h"

namespace folia {

struct Document;
struct RenderItem;

enum class LineItemKind : std::uint8_t {
  kContent = 0,       // a text, an atomic inline or a replaced element
  kStart = 1,         // an inline box opens
  kContinuation = 2,  // an inline box still open at the end of the previous line
  kEnd = 3,           // an inline box closes
};

// What the line code asks of an item's element, read once where the item
// is made: the element's kind and white-space, and the tests made of them.
// An item whose traits are not known (`kKnown` clear) reads them afresh.
struct LineItemTraits {
  static constexpr std::uint8_t kKnown = 1;
  static constexpr std::uint8_t kForcedBreak = 2;       // a line break, or a line feed kept by its white-space
  static constexpr std::uint8_t kCollapsibleSpace = 4;  // a white-space run whose white-space collapses
  static constexpr std::uint8_t kLoneLineFeed = 8;      // a white-space run of one line feed
  static constexpr std::uint8_t kDirectionKept = 16;    // `direction` holds the text's direction class
  static constexpr std::uint8_t kParentKept = 32;       // `parent` holds the element's parent
  // A text a line may break after (it ends in a hyphen, a question mark or
  // an ideograph), or before (it starts with an ideograph), where another
  // text follows or precedes it with no space between.
  static constexpr std::uint8_t kBreakAfter = 64;
  static constexpr std::uint8_t kBreakBefore = 128;
  ElementKind element_kind = ElementKind::kGeneric;
  std::uint8_t white_space = 0;  // the element's WhiteSpace
  std::uint8_t flags = 0;
  // The direction class of a text's or white-space run's shown text (see
  // text_direction), 0 for other content; read only with kDirectionKept.
  std::int8_t direction = 0;
  // The element's parent, read only with kParentKept (an element without
  // one keeps none): no layout moves an element.
  ElementId parent = 0;
  // The element's style, kept only for inline boxes and texts, whose styles
  // no layout within the line writes; null: read the element's afresh.
  const ComputedStyle* style = nullptr;
  bool known() const { return (flags & kKnown) != 0; }
  bool forced_break() const { return (flags & kForcedBreak) != 0; }
  bool collapsible_space() const { return (flags & kCollapsibleSpace) != 0; }
  bool lone_line_feed() const { return (flags & kLoneLineFeed) != 0; }
  bool direction_kept() const { return (flags & kDirectionKept) != 0; }
  bool parent_kept() const { return (flags & kParentKept) != 0; }
  bool break_after() const { return (flags & kBreakAfter) != 0; }
  bool break_before() const { return (flags & kBreakBefore) != 0; }
  WhiteSpace own_white_space() const { return static_cast<WhiteSpace>(white_space); }
  bool is_space() const { return element_kind == ElementKind::kSpace; }
  bool is_text() const { return element_kind == ElementKind::kText; }
};

struct LineItem {
  float x = 0;       // kinds 1 to 3; a content item's render item holds its position
  float y = 0;       // kinds 1 to 3
  float width = 0;   // kind 1: the box's left extents; kind 3: its right extents
  float height = 0;  // kinds 1 to 3: the box's font height
  RenderItemRef item;
  float min_width = 0;  // content: its share of the min-content width
  float extent_top = 0;     // a top- or bottom-aligned box's start: its contents' top,
  float extent_bottom = 0;  // and bottom, relative to the baseline
  LineItemKind kind = LineItemKind::kContent;
  std::uint8_t outer_width_flag = 0;  // the max-content sum takes the outer width
  // Content of a paragraph with explicit bidirectional controls: its
  // resolved embedding level, by which its line orders it; -1 elsewhere.
  std::int8_t bidi_level = -1;
  LineItemTraits traits;
};

// One entry of a container's flattened inline subtree: content, or an
// inline box opening or closing.
enum class InlineOp : std::uint8_t { kContent = 0, kStart = 1, kEnd = 2 };
struct InlineItem {
  RenderItemRef item;
  InlineOp op = InlineOp::kContent;
  LineItemTraits traits;
};

// The traits of the item's element, read from its element and style.
LineItemTraits line_item_traits(const Document& doc, RenderItemRef item);
// The same with the element's style kept in them when `keep_style` and the
// item is an inline box or a text.
LineItemTraits kept_line_item_traits(const Document& doc, RenderItemRef item, bool keep_style);
// The same of an item and its element already looked up.
LineItemTraits kept_line_item_traits(const RenderItem& item, const Element& element, bool keep_style);
// The style of the item's element: the kept one, else read afresh.
const ComputedStyle& line_item_style_afresh(const Document& doc, RenderItemRef item);
inline const ComputedStyle& line_item_style(const Document& doc, const LineItem& item) {
  return item.traits.style ? *item.traits.style : line_item_style_afresh(doc, item.item);
}
// The item's kept traits, or those read afresh when it keeps none.
inline LineItemTraits traits_of(const Document& doc, const LineItem& item) {
  return item.traits.known() ? item.traits : line_item_traits(doc, item.item);
}
inline LineItemTraits traits_of(const Document& doc, const InlineItem& item) {
  return item.traits.known() ? item.traits : line_item_traits(doc, item.item);
}

struct LineBox {
  std::vector<LineItem> items;
  float line_height_px = 0;  // the container's line height
  float max_content_width = 0;
  float min_content_width = 0;
  float top = 0;
  float left = 0;   // where content starts, after floats and indents
  float right = 0;  // where the room ends
  float height = 0;
  float used_width = 0;  // advance of the items so far, from `left`
  float descent = 0;     // baseline to bottom, once finished
  std::uint32_t text_align = 0;
  bool rtl = false;
  bool line_height_normal = false;  // the container's line height is a keyword
  // Kept where items are appended, trimmed or skipped, so that the blank
  // test needs no walk: content items not skipped, and forced breaks.
  std::uint32_t shown_content = 0;
  std::uint32_t forced_breaks = 0;
};

// inline-block, inline-table, inline-flex and inline-grid.
inline bool is_atomic_inline(Display d) {
  return d == Display::kInlineBlock || d == Display::kInlineTable || d == Display::kInlineFlex ||
         d == Display::kInlineGrid;
}
// The break opportunities at the ends of a word's text, as the text's
// division into words makes them inside one text (kBreakAfter and
// kBreakBefore of LineItemTraits): a word ends after a hyphen or question
// mark, and an ideograph is a word of its own.
inline std::uint8_t word_edge_breaks(std::string_view text) {
  if (text.empty()) return 0;
  const auto ideograph_at = [&](std::size_t i) {
    // U+4E00 to U+9FCC: three bytes, E4 B8 80 to E9 BF 8C.
    if (i + 2 >= text.size()) return false;
    const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]),
               b2 = static_cast<unsigned char>(text[i + 2]);
    const std::uint32_t c = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    return (b0 & 0xF0u) == 0xE0 && (b1 & 0xC0u) == 0x80 && (b2 & 0xC0u) == 0x80 && c >= 0x4E00 && c <= 0x9FCC;
  };
  std::uint8_t out = 0;
  if (ideograph_at(0)) out |= LineItemTraits::kBreakBefore;
  const char last = text.back();
  if (last == '-' || last == '?') {
    out |= LineItemTraits::kBreakAfter;
  } else if (text.size() >= 3) {
    const std::size_t at = text.size() - 3;
    const bool hyphen = text.substr(at) == "\xE2\x80\x90";  // U+2010
    if (hyphen || ideograph_at(at)) out |= LineItemTraits::kBreakAfter;
  }
  return out;
}

// The traits of element `e` whose style is `s`. Inline: every inline item
// of a container takes them where it is collected.
inline LineItemTraits element_line_traits(const Element& e, const ComputedStyle& s) {
  const WhiteSpace ws = s.white_space;
  LineItemTraits t;
  t.element_kind = e.kind;
  t.white_space = static_cast<std::uint8_t>(ws);
  t.flags = LineItemTraits::kKnown;
  if (e.parent) {
    t.parent = *e.parent;
    t.flags |= LineItemTraits::kParentKept;
  }
  const bool lone_line_feed = e.kind == ElementKind::kSpace && e.text.size() == 1 && e.text[0] == '\n';
  if (lone_line_feed) t.flags |= LineItemTraits::kLoneLineFeed;
  if (e.kind == ElementKind::kLineBreak || (lone_line_feed && white_space_keeps_newlines(ws))) {
    t.flags |= LineItemTraits::kForcedBreak;
  }
  if (e.kind == ElementKind::kSpace && white_space_collapses(ws)) t.flags |= LineItemTraits::kCollapsibleSpace;
  if (e.kind == ElementKind::kText) {
    t.flags |= word_edge_breaks(e.use_display_text ? std::string_view(e.display_text) : std::string_view(e.text));
  }
  return t;
}
// The same with the style `s` kept in them when `keep_style` and the
// element's item is an inline box or a text (`inline_or_text`).
inline LineItemTraits kept_element_line_traits(const Element& e, const ComputedStyle& s, bool inline_or_text,
                                               bool keep_style) {
  LineItemTraits t = element_line_traits(e, s);
  if (keep_style && inline_or_text) {
    // Atomic inlines, replaced elements and floats are laid out as boxes,
    // which may write their styles: theirs are read afresh.
    if ((s.display == Display::kInline || s.display == Display::kInlineText) && s.float_ == Float::kNone) {
      t.style = &s;
    }
  }
  return t;
}

// The direction class of the text an element shows: that of text_direction
// for a text or white-space run, 0 for other elements. In line: every text
// of a line is classed where its inline items are collected.
inline std::int32_t element_text_direction(const Element& e) {
  if (e.kind != ElementKind::kText && e.kind != ElementKind::kSpace) return 0;
  const std::string_view text = e.use_display_text ? std::string_view(e.display_text) : std::string_view(e.text);
  // A text starting with an ASCII letter is left-to-right from its first
  // byte on, as text_direction_before_nul finds, and a text of one other
  // ASCII byte (a collapsed space) has no direction: most texts are either.
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text[0]);
    const unsigned char folded = first | 0x20;
    if (folded >= 'a' && folded <= 'z') return -1;
    if (text.size() == 1 && first < 0x80) return 0;
  }
  return text_direction_before_nul(text);
}
// Keeps that class of element `e` in its traits `t`.
inline void keep_text_direction(const Element& e, LineItemTraits& t) {
  t.direction = static_cast<std::int8_t>(element_text_direction(e));
  t.flags |= LineItemTraits::kDirectionKept;
}

// Whether a line may break at the white-space run `space` before a word:
// the space's own white-space, or that of the content `before` it (when
// given), is normal.
bool line_may_break_at_space(const Document& doc, RenderItemRef space, const RenderItemRef* before);
// The same from the traits of the space and of the content before it.
inline bool line_may_break_at_space(const LineItemTraits& space, const LineItemTraits* before) {
  return space.own_white_space() == WhiteSpace::kNormal ||
         (before && before->own_white_space() == WhiteSpace::kNormal);
}

// Whether a line may break between two words with no space between them:
// where their texts meet at a break opportunity (after a hyphen, beside an
// ideograph; words of two texts, or of an element and the next, meet at none
// otherwise) and the white-space of both lets lines wrap.
inline bool line_may_break_between_words(const LineItemTraits& word, const LineItemTraits& before) {
  const auto wraps = [](WhiteSpace w) { return w != WhiteSpace::kNowrap && w != WhiteSpace::kPre; };
  if (!before.break_after() && !word.break_before()) return false;
  return wraps(word.own_white_space()) && wraps(before.own_white_space());
}

// Whether the element is a line break or a line feed kept by its white-space.
bool element_is_forced_break(const Document& doc, std::uint32_t element);
// A white-space run whose white-space collapses.
bool element_is_collapsible_space(const Document& doc, std::uint32_t element);
// Whether the line holds content beyond skipped items and collapsible white
// space (which a line ending there would lose).
bool line_holds_content(const Document& doc, const LineBox& line);

// True when the items show nothing: none, one forced break that clears, or
// only skipped content and no forced break. The walking form; the line
// form reads the line's counts.
bool line_is_blank(const Document& doc, const std::vector<LineItem>& items);
// The line form of a line of one item or none.
bool short_line_is_blank(const Document& doc, const LineBox& line);
// In line: every collapsible space appended asks it.
inline bool line_is_blank(const Document& doc, const LineBox& line) {
  if (line.items.size() <= 1) return short_line_is_blank(doc, line);
  return line.shown_content == 0 && line.forced_breaks == 0;
}
// Whether an inline box's start or end edge on the line has a margin, border
// or padding: such a line is not empty even with nothing else shown.
bool line_has_box_edge(const LineBox& line);
// Recounts the line's counts from its items; counts one appended item.
void line_recount(const Document& doc, LineBox& line);
void line_note_appended(const Document& doc, LineBox& line, const LineItem& item);
// Moves the line and its render items down by dy.
void line_shift(Document& doc, LineBox& line, float dy);

// The lists line_finish works in, kept from one line to the next so that
// finishing a line allocates none once they have grown. Each list is
// emptied where line_finish starts using it.
struct LineFinishScratch {
  // The vertical state of the inline box an item sits in.
  struct Context {
    FontMetrics font;
    float line_height_px = 0;
    float shift = 0;
    bool edge_open = false;
    std::size_t edge_start = 0;
  };
  // Whether an item sits in a top- or bottom-aligned box, and its baseline.
  struct EdgeState {
    bool open = false;
    float baseline = 0;
  };
  // An inline box open on the line and the extent of its fragment so far.
  struct OpenBox {
    RenderItemRef box;
    float left = 0, top = 0, width = 0, height = 0;
  };
  std::vector<LineItem> removed_starts;
  std::vector<Context> saved;
  std::vector<std::int32_t> classes;
  std::vector<EdgeState> edges;
  std::vector<OpenBox> open;
  // The container's font, the strut of the line being finished: the same
  // for every line of a container, so that no line keeps a copy.
  FontMetrics font;
  // line_finish's answer: the items the next line starts with.
  std::vector<LineItem> carried;
  // An item whose walk up its inline ancestors starts where the last one
  // started, and that walk met no relatively positioned box, skips its
  // walk (off: every item walks).
  bool skip_repeated_walks = false;
  // A content item whose style, top and height repeat those of the last
  // one added to the line's extents skips the adds, which would move none
  // (off: every item is added).
  bool skip_repeated_extents = false;
};

// Storage the inline layout takes its lists from and gives them back to:
// the flattened inline items of the containers being laid out and the
// item lists of lines dropped by a relayout, and line_finish's lists.
struct LineStorage {
  std::vector<std::vector<InlineItem>> inline_items;
  std::vector<std::vector<LineItem>> line_items;
  LineFinishScratch finish;
};

// Trims, aligns and places the items of a finished line; gives the items the
// next line starts with in `scratch.carried`.
void line_finish(Document& doc, LineBox& line, bool last_line, float cb_width, float cb_height,
                 LineFinishScratch& scratch);
// The same in lists of its own, the line's strut of the container font
// `font`; returns the items the next line starts with.
std::vector<LineItem> line_finish(Document& doc, LineBox& line, bool last_line, float cb_width, float cb_height,
                                  const FontMetrics& font = {});

// Where the item's margin box starts, and where it ends.
float line_item_start_x(const Document& doc, const LineItem& item);
float line_item_end_x(const Document& doc, const LineItem& item);

}  // namespace folia
