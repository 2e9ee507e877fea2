// Render items: the boxes of the render tree, in one arena of counted slots
// inside the document, addressed by slot index and generation.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cstd/boxed.h"
#include "folia/element/computed_style.h"
#include "folia/element/render_item_ref.h"
#include "folia/layout/containing_block.h"
#include "folia/layout/line_box.h"
#include "folia/layout/render_flex.h"
#include "folia/layout/table.h"
#include "folia/render_item/record_pool.h"

namespace folia {

struct Document;
class DocumentContainer;

enum class RenderItemKind : std::uint8_t {
  kNone = 0,
  kBlock = 1,
  kBlockContext = 2,
  kInlineContext = 3,
  kInline = 4,
  kText = 5,
  kReplaced = 6,
  kTable = 7,
  kTablePart = 8,
  kTableRow = 9,
  kFlex = 10,
  kGrid = 11,
};

// The kind records (the table grid is in table.h); text, inline and flex layout fill them in.
// A text's record: most texts are never cut into pieces and are no piece,
// so that the pieces of a cut text and a piece's own text are out of line.
struct TextRun {
  cstd::LazyVector<RenderItemRef> pieces;
  std::int32_t visible_bytes = -1;
  std::uint8_t is_piece = 0;
  // A piece's text; empty for a whole text.
  std::string_view text() const { return piece_text ? std::string_view(*piece_text) : std::string_view(); }
  void set_text(std::string_view t) { piece_text = std::string(t); }

 private:
  cstd::OptionalBox<std::string> piece_text;
};
// Where an ellipsis is drawn, in the container's content coordinates.
struct EllipsisMark {
  float x = 0, y = 0, width = 0, height = 0;
};
// What the inline layout reads to measure the width glued after a word.
struct GluedScan;
// The line boxes of a block with inline content, kept between layouts.
struct InlineContext {
  std::vector<RenderItemRef> broken_words;  // texts cut into pieces in this layout
  std::vector<LineBox> lines;
  std::vector<EllipsisMark> ellipsis_marks;
  float max_content_width = 0;
  float min_content_width = 0;
  float pending_width = 0;  // must stay on the line with the item being added
  // The width glued after the word being added, still to join pending_width:
  // it is measured when a break decision first needs it (see
  // settled_pending_width), from the word at `glued_index` of the items
  // `glued_scan` reads; null: none to add.
  const GluedScan* glued_scan = nullptr;
  std::size_t glued_index = 0;
  // The items of a line taken back to be laid out again beside a float
  // start a line of their own: the finished line before them stays as it is.
  bool content_starts_line = false;
  float content_shift = 0;  // moved by table cell alignment
  // Floats met on the last line: their widths join its max-content width.
  float line_floats_width = 0;
  // The max-content width of the last finished line, its floats included.
  float finished_line_width = 0;
  // Floats that did not fit beside the last line's content: placed below
  // it, when it is finished.
  std::vector<RenderItemRef> deferred_floats;
  // The deferred floats follow a forced break: they start the next line,
  // whose max-content width their widths join.
  bool deferred_after_break = false;
  bool ellipsis_applied = false;
  // The white-space of `white_space_of`, the container being laid out, read
  // once where its layout starts: no layout writes a white-space.
  bool white_space_known = false;
  std::uint8_t container_white_space = 0;
  // line_finish's skip_repeated_walks and skip_repeated_extents for this
  // layout's lines.
  std::uint8_t skip_repeated_walks = 0;
  std::uint8_t skip_repeated_extents = 0;
  RenderItemRef white_space_of;
  // Storage kept from one layout for the next, so that a relayout
  // allocates none: the flattened inline items, the item lists of dropped
  // lines. Used when the document's shared line storage is off; line_finish
  // then works in fresh lists for every line.
  LineStorage own_storage;
  // The storage of the layout under way: own_storage or the document's.
  LineStorage* storage = nullptr;
};

struct MeasureCacheEntry {
  ContainingBlock constraints;
  std::array<float, 2> result{};
  float outer_height = 0;
  std::uint8_t flag = 0;
  std::uint8_t valid = 0;
};
// What a cached layout keeps of an item for the next one: the box it gave,
// the origin, constraints and results a cache hit compares and answers, and
// two measurements. An item takes one at its first cached layout or
// measurement; the boxes laid out inside lines (texts, most inlines) never
// do, and keep the room free.
struct LayoutCacheRecord {
  std::array<float, 16> cached_box{};
  std::array<float, 2> cached_origin{};
  ContainingBlock cached_constraints;
  std::array<float, 2> cached_result{};
  float cached_outer_height = 0;
  std::uint32_t measure_cache_next = 0;
  std::array<MeasureCacheEntry, 2> measure_cache{};
};
struct RenderRect {
  float x = 0, y = 0, width = 0, height = 0;
};
// The part of `a` inside `b` (empty where they do not meet).
inline RenderRect render_rect_intersection(const RenderRect& a, const RenderRect& b) {
  const float l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const float r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
  return {l, t, std::max(0.0f, r - l), std::max(0.0f, btm - t)};
}
struct ScrollState {
  std::array<float, 8> values{};  // padding box x, y, w, h; scrollable w, h; offset x, y
};
struct PaintCacheEntry {
  RenderRect rect;
  std::int32_t state = 1;
};

// A grid container's lines as its layout left them: where each track starts
// and ends in its content box, columns then rows, and how many tracks each
// explicit grid holds (the lines of positioned boxes' areas).
struct GridTrackLines {
  std::vector<float> column_starts, column_ends, row_starts, row_ends;
  LineNameList column_names, row_names;  // the names of the explicit lines, or none
  std::int32_t explicit_columns = 0, explicit_rows = 0;
  std::int32_t leading_columns = 0, leading_rows = 0;  // implicit tracks before the explicit grid
};
// What only some boxes hold: a table's grid, a flex container's lines, a
// grid container's lines and baseline, a positioned box's static right edge.
struct BoxRecords {
  std::unique_ptr<TableGridHolder> table_grid;
  std::unique_ptr<std::vector<FlexLine>> flex_lines;
  std::unique_ptr<GridTrackLines> grid_lines;
  // A grid container's first baseline below its margin-box top, set by its
  // layout; none while it holds no items.
  std::optional<float> grid_baseline;
  // An absolutely positioned box whose static position anchors its right
  // margin edge (right-to-left): that edge's x in the parent's content box,
  // set by the parent's layout.
  std::optional<float> static_right;
};

// RenderItem::walk_facts.
namespace walk_facts {
inline constexpr std::uint8_t kRead = 1;
inline constexpr std::uint8_t kScrollBox = 2;  // overflow hidden, scroll or auto
inline constexpr std::uint8_t kUnshown = 4;    // display none or not visible
inline constexpr std::uint8_t kFixed = 8;      // position fixed
inline constexpr std::uint8_t kTransformed = 16;  // a transform
}  // namespace walk_facts

struct RenderItem {
  // What every layout pass reads of every item comes first, side by side:
  // an item takes a few cache lines where it took ten.
  std::uint32_t element = 0;
  std::uint32_t refcount = 0;
  std::uint32_t generation = 0;
  std::uint8_t skipped = 0;
  std::uint8_t paint_state = 0;
  std::uint8_t live = 0;
  RenderItemKind kind = RenderItemKind::kNone;
  std::uint8_t border_flags = 0;
  std::uint8_t uncacheable = 1;
  // The style values the scroll overflow walk tests, as the positioned
  // walk last read them from the element (walk_facts:: bits; 0: not read).
  std::uint8_t walk_facts = 0;
  // A part of an inline box split around a block: 1 it has no start edge
  // (margin, border and padding), 2 no end edge.
  std::uint8_t cut_edges = 0;
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float padding_left = 0, padding_right = 0, padding_top = 0, padding_bottom = 0;
  float border_left = 0, border_right = 0, border_top = 0, border_bottom = 0;
  float x = 0, y = 0, width = 0, height = 0;
  float content_offset_y = 0;
  // The top and bottom margins as sets of adjoining margins collapsed into
  // one (block flow): the largest positive and the most negative margin of
  // each set, whose sum is margin_top or margin_bottom. A margin written
  // without its parts (their sum differs) is a set of itself.
  float margin_top_positive = 0, margin_top_negative = 0;
  float margin_bottom_positive = 0, margin_bottom_negative = 0;
  cstd::LazyVector<RenderItemRef> children;  // each entry holds a reference
  cstd::LazyVector<RenderItemRef> positioned;  // each entry holds a reference
  PooledPtr<TextRun> text_run;  // from the arena's pools
  std::optional<RenderItemRef> parent;  // holds no reference
  std::int8_t subtree_width_independent = -1;  // -1 not known yet, else 0 or 1
  // Beside it, in the room before the next pointer: the item's cache and
  // layout marks.
  std::uint8_t cache_valid = 0;
  std::uint8_t needs_layout = 1;
  std::uint8_t relayout_queued = 0;
  cstd::LazyVector<RenderRect> fragments;  // inline boxes only
  PooledPtr<InlineContext> inline_context;
  PooledPtr<LayoutCacheRecord> layout_cache;  // none until the first cached layout
  std::uint64_t layout_stamp = 0;
  // The arena's marked-chain generation when a layout mark left this item
  // and every ancestor marked (see render_item_mark_for_layout).
  std::uint64_t chain_marked = 0;
  cstd::OptionalBox<ScrollState> scroll;  // scroll containers only, out of line
  using GridLines = GridTrackLines;
  // Tables', flex and grid containers' and positioned boxes' records, out
  // of line: the many texts and inline boxes hold none.
  SideRecord<BoxRecords> box_records;
  // The visual extents (local, in parent) for paint_cache_stamp, valid once
  // paint_cache_set is 1; each rect holds left, top, right, bottom.
  std::uint32_t paint_cache_stamp = 0;
  std::array<PaintCacheEntry, 2> paint_cache{};
  std::uint8_t paint_cache_set = 0;
  std::uint8_t cached_pass_flag = 0;
  std::uint8_t table_borders = 0;  // set while a table draws this cell's borders itself
};

// The document's layout counters: the box limit of one layout (0 for none)
// and the boxes counted against it, the stamp that invalidates caches when
// the viewport changes, and the cache misses.
struct LayoutCounters {
  std::uint64_t viewport_generation = 0;
  std::uint64_t box_limit = 0;
  std::uint64_t box_count = 0;
  std::uint64_t layout_cache_hits = 0;
  std::uint64_t layout_cache_misses = 0;
  std::uint64_t layout_cache_mismatches = 0;  // reused layouts that a fresh one contradicted
  std::uint64_t float_visits = 0;  // float entries the placement searches visited
  // The placement searches pass over a run of floats whose bottoms are all
  // above the band they look at without reading each (off: every float is
  // read). The visit count is the same either way.
  std::uint8_t float_runs = 1;
  // The viewport rectangle viewport_generation was last taken for.
  std::array<float, 4> viewport{};
  std::uint8_t box_limit_exceeded = 0;
};

// A render item's subtree in its parent's content coordinates, with some
// slack: a hit test finds nothing in the subtree at a point outside it.
// `state` is 0 before it is worked out, 1 when bounded and 2 when the
// subtree cannot be bounded (a transformed, fixed or sticky box in it).
struct HitBounds {
  float left = 0, top = 0, right = 0, bottom = 0;
  std::uint8_t state = 0;
};
// The hit-test bounds by slot, worked out on demand; they hold while the
// arena's change count and the document's style write count stay what they
// were when the cache was emptied. `enabled` 0 turns them off.
struct HitBoundsCache {
  std::uint64_t item_changes = ~std::uint64_t{0};
  std::uint64_t style_writes = ~std::uint64_t{0};
  std::vector<HitBounds> items;
  std::uint8_t enabled = 1;
};

// What an anonymous element's computed style is kept under: its parent's
// style serial and its style text. Looked up by a key whose text is a view.
struct AnonymousStyleKey {
  std::uint64_t parent_serial = 0;
  std::string text;
};
struct AnonymousStyleProbe {
  std::uint64_t parent_serial = 0;
  std::string_view text;
};
struct AnonymousStyleOrder {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.parent_serial != b.parent_serial) return a.parent_serial < b.parent_serial;
    return std::string_view(a.text) < std::string_view(b.text);
  }
};

// The arena: slots (live and free) and the free slot indexes. A dead or
// stale reference reads as none; every reader passes over it.
struct RenderArena {
  std::vector<RenderItem> slots;
  std::vector<std::uint32_t> free_slots;
  // Anonymous elements (element ids): recycled element slots, and for each
  // anonymous element the anonymous elements made under it, in creation order.
  std::vector<std::uint32_t> free_elements;
  std::map<std::uint32_t, std::vector<std::uint32_t>> anonymous_children;
  // Computed styles of anonymous elements by their parent's style serial and
  // their style text: the style depends on nothing else.
  std::map<AnonymousStyleKey, ComputedStyleRef, AnonymousStyleOrder> anonymous_styles;
  // The declarations of the anonymous elements' style texts, each parsed
  // once in a render tree build (`in_build` while one runs) and dropped
  // when it ends (see DocumentContainerHandle::parse_anonymous_styles_once).
  std::vector<std::pair<std::string, Style>> anonymous_declarations;
  std::uint8_t in_build = 0;
  // The box edges of the last few style records render_item_new resolved
  // them from in a build, each with its record, held so that it stays the
  // same record: an item of one of them takes its edges. Nothing the edges
  // are resolved from (the record, the viewport, the root's font size)
  // changes while the tree is built; they go when the build ends. Off
  // (`enabled` 0): every item resolves its own.
  struct EdgeMemo {
    struct Entry {
      ComputedStyleRef style;
      std::array<float, 12> edges{};
    };
    std::array<Entry, 4> entries;
    std::uint8_t next = 0;
    std::uint8_t enabled = 1;
  } edge_memo;
  LayoutCounters layout;
  // Moves on with every writable access to an item and every item made or
  // freed, so that a cache built from the items knows when to drop out.
  std::uint64_t change_count = 0;
  // Moves on with every change to the tree's shape: an item made, freed or
  // changed in kind, a children list or a parent link written. Every
  // function that writes one of these moves it on before the write.
  std::uint64_t tree_changes = 0;
  mutable HitBoundsCache hit_bounds;
  // Where the items' text and inline records come from.
  RecordPoolHandle<TextRun> text_runs;
  RecordPoolHandle<InlineContext> inline_contexts;
  RecordPoolHandle<LayoutCacheRecord> layout_caches;
  // Line storage every inline layout shares (see LineStorage), so that a
  // first layout allocates lists once for the document, not for each
  // container; each layout gives back what it took. Off
  // (`share_line_storage` of the handle): each inline context keeps its own.
  LineStorage line_storage;
  // Layout marks stop at an item whose chain to the root a mark walk left
  // marked: `generation` moves on whenever items may have changed since the
  // last walk (change_count differs from `seen_changes`). Off: every walk
  // goes to the root.
  struct MarkedChains {
    std::uint64_t generation = 1;
    std::uint64_t seen_changes = 0;
    std::uint8_t enabled = 1;
  } marked_chains;
  // The scroll overflow walk reads a leaf child that is no scroll container
  // in place (off: every item takes a call of its own).
  std::uint8_t overflow_leaf_shortcut = 1;
  // Whether every item the tree holds has its walk_facts read from its
  // element's present style: set where the positioned walk runs or its
  // memo holds, kept through a layout that writes no style and changes no
  // tree shape. The scroll overflow walk then tests a leaf's facts instead
  // of its style (`overflow_leaf_facts`; off: always its style).
  std::uint8_t walk_facts_hold = 0;
  std::uint8_t overflow_leaf_facts = 1;
  // What the last layout's positioned-descendants and scroll-overflow walks
  // gave. It holds (`valid`) after a layout that laid out no box, placed no
  // positioned box and wrote no style, while no item is written
  // (`item_changes` is the arena's change count after that layout), the
  // root stays and no element's kind or style keys the walks read change
  // (`style_keys`, looked at again only when the style write count moved).
  // A layout it holds for takes the lists, flags and scroll states as they
  // stand and its extent. Off: every layout walks.
  struct TreeWalkMemo {
    std::uint8_t enabled = 1;
    std::uint8_t valid = 0;
    std::uint8_t holds = 0;       // this layout's start found it holding
    std::uint8_t positioned = 0;  // an absolute or fixed box below the root
    RenderItemRef root;
    std::uint64_t item_changes = 0;
    std::uint64_t style_writes = 0;        // the write count `style_keys` were read at
    std::uint64_t style_writes_start = 0;  // the write count at this layout's start
    std::uint64_t tree_changes_start = 0;  // the arena's tree_changes at this layout's start
    std::uint64_t boxes_start = 0;         // the box count at this layout's start
    std::vector<std::uint64_t> style_keys;  // by element
    std::array<float, 16> root_box{};
    std::array<float, 2> extent{};
    std::uint64_t reuses = 0;  // layouts that took the kept walks
  } tree_walks;
  // What the last positioned-descendants walk gave, for the layouts that
  // lay boxes out but change neither the tree's shape nor any style. It
  // holds (`valid`) while `tree_changes` and the document's style write
  // count stay where the walk left them and the root stays. A layout it
  // holds for takes the flags as they stand and puts each list back in the
  // walk's order (`entries`: each containing block with an entry, in the
  // order the walk appended them), which the placement's sort by z-index
  // may have changed. Off: every layout that the whole-walk memo above
  // does not hold for walks.
  struct PositionedWalkMemo {
    std::uint8_t enabled = 1;
    std::uint8_t valid = 0;
    std::uint8_t positioned = 0;  // an absolute or fixed box below the root
    RenderItemRef root;
    std::uint64_t tree_changes = 0;
    std::uint64_t style_writes = 0;
    std::vector<std::pair<RenderItemRef, RenderItemRef>> entries;
    std::uint64_t reuses = 0;  // layouts that took the kept lists
  } positioned_walk;

  RenderItem* get(RenderItemRef ref) {
    ++change_count;
    return const_cast<RenderItem*>(find(ref));
  }
  const RenderItem* get(RenderItemRef ref) const { return find(ref); }
  std::size_t live_count() const;

 private:
  // The bounds test compares byte offsets: the slot's offset is needed for
  // its address anyway, where the slot count takes a division.
  const RenderItem* find(RenderItemRef ref) const {
    const std::size_t offset = std::size_t{ref.index} * sizeof(RenderItem);
    const auto* base = reinterpret_cast<const unsigned char*>(slots.data());
    const auto* end = reinterpret_cast<const unsigned char*>(slots.data() + slots.size());
    if (offset >= static_cast<std::size_t>(end - base)) return nullptr;
    const RenderItem& item = *reinterpret_cast<const RenderItem*>(base + offset);
    return item.live && item.generation == ref.generation ? &item : nullptr;
  }
};

// The extents of an item's box around its content: margin, padding and
// border on one side, and the margin box's width and height.
inline float item_left_extents(const RenderItem& it) { return it.margin_left + it.padding_left + it.border_left; }
inline float item_right_extents(const RenderItem& it) { return it.margin_right + it.padding_right + it.border_right; }
// The margin, border and padding at an inline box's start and at its end:
// its left side starts it unless its direction is right to left.
inline float inline_start_extents(const RenderItem& it, const ComputedStyle& s) {
  return s.direction == Direction::kRtl ? item_right_extents(it) : item_left_extents(it);
}
inline float inline_end_extents(const RenderItem& it, const ComputedStyle& s) {
  return s.direction == Direction::kRtl ? item_left_extents(it) : item_right_extents(it);
}
inline float item_top_extents(const RenderItem& it) { return it.margin_top + it.padding_top + it.border_top; }
inline float item_bottom_extents(const RenderItem& it) {
  return it.margin_bottom + it.padding_bottom + it.border_bottom;
}
inline float item_outer_width(const RenderItem& it) {
  return it.width + item_left_extents(it) + item_right_extents(it);
}
inline float item_outer_height(const RenderItem& it) {
  return it.height + item_top_extents(it) + item_bottom_extents(it);
}

// Writes the item's margins, paddings and border widths from the style,
// each through `px`; the top and bottom border widths only when asked.
template <class Px>
void render_item_set_edges(RenderItem& item, const ComputedStyle& s, Px&& px, bool vertical_borders) {
  // Margins do not apply to the internal parts of a table.
  const bool internal = s.display >= Display::kTableCell && s.display <= Display::kTableRowGroup;
  item.margin_left = internal ? 0 : px(s.margin_left);
  item.margin_right = internal ? 0 : px(s.margin_right);
  item.margin_top = internal ? 0 : px(s.margin_top);
  item.margin_bottom = internal ? 0 : px(s.margin_bottom);
  item.margin_top_positive = std::max(item.margin_top, 0.0f);
  item.margin_top_negative = std::min(item.margin_top, 0.0f);
  item.margin_bottom_positive = std::max(item.margin_bottom, 0.0f);
  item.margin_bottom_negative = std::min(item.margin_bottom, 0.0f);
  // A table whose borders collapse has no padding.
  const bool padded = s.border_collapse != BorderCollapse::kCollapse ||
                      (s.display != Display::kTable && s.display != Display::kInlineTable);
  item.padding_left = padded ? px(s.padding_left) : 0;
  item.padding_right = padded ? px(s.padding_right) : 0;
  item.padding_top = padded ? px(s.padding_top) : 0;
  item.padding_bottom = padded ? px(s.padding_bottom) : 0;
  item.border_left = px(s.border_left.width);
  item.border_right = px(s.border_right.width);
  if (vertical_borders) {
    item.border_top = px(s.border_top.width);
    item.border_bottom = px(s.border_bottom.width);
  }
}

// A live item with count 0, its box edges resolved from the element's style.
RenderItemRef render_item_new(Document& doc, const DocumentContainer& container, RenderItemKind kind,
                              std::uint32_t element);
// Turns a live item into a fresh item of `kind` in the same slot: its
// children, parent, count and box edges stay, its layout state and every
// other reference it held go.
void render_item_change_kind(Document& doc, RenderItemRef ref, RenderItemKind kind);
// Frees the slot, moving every reference it held onto `work`.
void render_item_free(Document& doc, std::uint32_t index, std::vector<RenderItemRef>& work);
// Gives up one reference; frees what nobody holds any more, depth first.
void render_item_release(Document& doc, RenderItemRef ref);
// Frees a temporary nobody took (count 0); anything else is left alone.
void render_item_discard(Document& doc, RenderItemRef ref);
// Prunes the element's dead entries, then appends `ref` (no reference taken).
void render_item_register(Document& doc, std::uint32_t element, RenderItemRef ref);
std::optional<RenderItemRef> element_first_render_item(const Document& doc, std::uint32_t element);

void render_item_append_child(RenderArena& arena, RenderItemRef parent, RenderItemRef child);
// False for a position past the end.
bool render_item_set_child(Document& doc, RenderItemRef parent, std::size_t position, RenderItemRef child);
void render_item_replace_children(Document& doc, RenderItemRef item, std::vector<RenderItemRef> children);
// Removes children [from, to) with their references; empty for a bad range.
std::vector<RenderItemRef> render_item_drain_children(RenderArena& arena, RenderItemRef item, std::size_t from,
                                                      std::size_t to);

}  // namespace folia
