// The layout document: the element arena built from one HTML text, its parse
// tree, its style sheets and the per-document state of styling, layout,
// painting and patches. Elements are addressed by id, never by pointer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cstd/keyed_hash.h"
#include "cstd/shared_text.h"
#include "folia/css/document_container.h"
#include "folia/css/font.h"
#include "folia/css/media.h"
#include "folia/css/selector.h"
#include "folia/css/var.h"
#include "folia/element/computed_style.h"
#include "folia/element/element.h"
#include "folia/element/sibling_index.h"
#include "folia/layout/render_grid.h"
#include "folia/render_item/render_item.h"
#include "folia/names/string_id.h"
#include "folia/patch/patch_records.h"
#include "folia/style/var_memo.h"
#include "folia/tansy/html_parse.h"

namespace folia {

struct DeclarationCache;

// One style sheet text collected from a style or link element.
struct CssSource {
  std::string text;
  std::string base_url;
  std::string media;  // the media attribute; empty for none
};

// The element arena: elements in fixed chunks, so that an element's address
// stays valid while others are appended (a caller may hold one while
// generated content or form-control parts create more). Ids, not
// references, still cross any call that can create an element.
class ElementArena {
 public:
  static constexpr std::size_t kChunk = 256;

  ElementArena() = default;
  ElementArena(const ElementArena&) = delete;
  ElementArena& operator=(const ElementArena&) = delete;
  // Moving keeps every element where it is.
  ElementArena(ElementArena&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  ElementArena& operator=(ElementArena&& other) noexcept {
    if (this != &other) {
      clear();
      chunks_ = std::move(other.chunks_);
      other.chunks_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~ElementArena() { clear(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Element& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const Element& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  Element& back() { return (*this)[size_ - 1]; }

  // Appends the element `make()` returns, built in place.
  template <class Make>
  Element& append(Make&& make) {
    if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::allocator<Element>().allocate(kChunk));
    Element* slot = &chunks_[size_ / kChunk][size_ % kChunk];
    ::new (static_cast<void*>(slot)) Element(make());
    ++size_;
    return *slot;
  }

 private:
  void clear() {
    for (std::size_t i = size_; i > 0; --i) (*this)[i - 1].~Element();
    for (Element* chunk : chunks_) std::allocator<Element>().deallocate(chunk, kChunk);
    chunks_.clear();
    size_ = 0;
  }

  std::vector<Element*> chunks_;
  std::size_t size_ = 0;
};

// The entry under `key` of a map filled mostly in increasing key order (the
// parse nodes of a walk, the holes of a template): a key past the last is
// added at the end without a search.
template <class Map>
typename Map::mapped_type& map_entry_in_order(Map& map, const typename Map::key_type& key) {
  if (map.empty() || std::prev(map.end())->first < key) {
    return map.emplace_hint(map.end(), key, typename Map::mapped_type{})->second;
  }
  return map[key];
}

// A list per parse node, in node order: one flat sorted table whose short
// lists are kept in place, instead of a tree node and a list allocation per
// entry.
template <typename Ids>
class NodeListMap {
 public:
  using value_type = std::pair<tansy::NodeIndex, Ids>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  iterator find(tansy::NodeIndex node) {
    iterator it = lower_bound(node);
    return it != entries_.end() && it->first == node ? it : entries_.end();
  }
  const Ids& at(tansy::NodeIndex node) const {
    const_iterator it = find(node);
    if (it == entries_.end()) throw std::out_of_range("NodeListMap::at");
    return it->second;
  }
  const_iterator find(tansy::NodeIndex node) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), node,
                               [](const value_type& e, tansy::NodeIndex n) { return e.first < n; });
    return it != entries_.end() && it->first == node ? it : entries_.end();
  }
  // The node's list, made empty when missing (at the end when the nodes
  // come in order, as the tree builder adds them).
  Ids& operator[](tansy::NodeIndex node) {
    if (entries_.empty() || entries_.back().first < node) return entries_.emplace_back(node, Ids{}).second;
    iterator it = lower_bound(node);
    if (it != entries_.end() && it->first == node) return it->second;
    return entries_.emplace(it, node, Ids{})->second;
  }
  // Takes entries in any order at once; of entries for the same node the
  // last one given stays.
  void assign(std::vector<value_type> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    entries_.clear();
    entries_.reserve(entries.size());
    for (value_type& e : entries) {
      if (!entries_.empty() && entries_.back().first == e.first) {
        entries_.back().second = std::move(e.second);
      } else {
        entries_.push_back(std::move(e));
      }
    }
  }
 private:
  iterator lower_bound(tansy::NodeIndex node) {
    return std::lower_bound(entries_.begin(), entries_.end(), node,
                            [](const value_type& e, tansy::NodeIndex n) { return e.first < n; });
  }
  std::vector<value_type> entries_;
};

// The elements the tree builder made from each parse node: one for an
// element, a few words and spaces for most texts, kept in place.
using NodeElementMap = NodeListMap<SmallVector<ElementId, 4>>;
// The template scan's look-up in a NodeElementMap.
inline std::optional<std::span<const std::uint32_t>> node_element_lookup(const void* map, tansy::NodeIndex node) {
  const NodeElementMap& self = *static_cast<const NodeElementMap*>(map);
  auto it = self.find(node);
  if (it == self.end()) return std::nullopt;
  return std::span<const std::uint32_t>(it->second.begin(), it->second.end());
}

// The current text of a template hole: for a long one, a view of the hole's
// bytes in the document's source until a patch gives it a value of its own,
// so that long values are not held twice. The view lasts as long as the
// source, which changes only when the template index is built again.
class HoleText {
 public:
  HoleText() = default;
  HoleText(std::string text) : own_(std::move(text)) {}
  HoleText(const char* text) : own_(text) {}
  static HoleText of_source(std::string_view bytes) {
    HoleText t;
    t.source_ = bytes.data();
    t.source_size_ = bytes.size();
    t.viewing_ = true;
    return t;
  }
  std::string_view view() const { return viewing_ ? std::string_view(source_, source_size_) : std::string_view(own_); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  std::size_t size() const { return view().size(); }
  friend bool operator==(const HoleText& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const HoleText& t);

 private:
  std::string own_;
  const char* source_ = nullptr;
  std::size_t source_size_ = 0;
  bool viewing_ = false;
};

// A hole of a widget template: an attribute value or a text run of the HTML
// source that a patch may rewrite in place.
struct TemplateHole {
  std::optional<tansy::NodeIndex> node;  // the parse node the hole is in
  std::string recorded_name;             // svg attribute holes: the attribute's name
  std::string attribute;                 // attribute holes: the stored name of the attribute
  HoleText text;                         // the hole's current text
  std::vector<ElementId> element_ids;    // text holes: the elements made from the text node
  std::uint32_t kind = 0;                // 1 for a src attribute
  std::uint32_t element = 0;             // attribute holes: the element carrying the attribute
  bool is_text = false;
  bool is_src = false;
  bool is_class = false;
  char quote = 0;  // attribute holes: the quote around the value
  std::uint64_t start = 0;  // the hole's bytes in `html`
  std::uint64_t end = 0;
  // A style hole a patch added to an element whose page text had no style
  // attribute: it has no place in `html`.
  bool added = false;
};

// A literal of a widget template: bytes of the HTML source between holes.
struct TemplateLiteral {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// Size limits of the tree builder.
inline constexpr std::int32_t kMaxBuildDepth = 128;      // nested element levels
inline constexpr std::int32_t kMaxTagElements = 20000;   // elements made from tags
inline constexpr std::int32_t kMaxTextPieces = 200000;   // text and space elements

// The font cache's guard: the document is single-threaded, so a guard found
// taken is a broken invariant.
enum class FontCacheGuard : std::uint8_t { kFree = 0, kReading = 1, kWriting = 2 };

// Element ids as a flag per id and the ids in the order they came: the
// style pass adds every element it styles, which must stay cheap.
class ElementIdSet {
 public:
  void insert(ElementId id) {
    if (id >= flags_.size()) flags_.resize(std::max<std::size_t>(std::size_t{id} + 1, flags_.size() * 2));
    if (flags_[id]) return;
    flags_[id] = 1;
    ids_.push_back(id);
  }
  std::size_t count(ElementId id) const { return id < flags_.size() && flags_[id] ? 1 : 0; }
  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  void clear() {
    for (const ElementId id : ids_) flags_[id] = 0;
    ids_.clear();
  }
  std::set<ElementId> sorted() const { return std::set<ElementId>(ids_.begin(), ids_.end()); }

 private:
  std::vector<std::uint8_t> flags_;
  std::vector<ElementId> ids_;
};

// What a shared record's element resolved: its declarations before and
// after var() substitution, the custom properties the substitution read
// with what the ancestors held for each, the container whose filter it
// passed and what it charged to the restyle's budget. Another element takes
// the record only when its declarations before are the same values, the
// ancestors still hold the same and the budget still has the charge.
struct SharedVarResolution {
  Style declared;
  Style resolved;
  std::vector<VarMemoRead> inherited;
  const DocumentContainer* container = nullptr;
  std::uint64_t charged = 0;
};
struct StyleShareEntry {
  ComputedStyleRef style;
  // Set for an element whose declarations held var() values.
  std::shared_ptr<const SharedVarResolution> vars;
};
// The style-sharing cache: computed records by sharing key. Nothing reads
// its order; a key in a buffer is looked up without a copy.
using StyleShareCache = cstd::KeyedMap<std::string, StyleShareEntry>;

struct Document {
  std::optional<tansy::HtmlParseOutput> parse_tree;
  ElementArena elements;  // index = element id
  // Shared starting styles of new text runs and of images and svgs; each
  // element gets its own copy on its first style write.
  ComputedStyleRef text_run_style;
  ComputedStyleRef inline_block_style;
  // The text style last made from a parent's record and text_run_style; the
  // held records never change in place (writes copy them), so a text child
  // of a parent with the same record takes the same text style. `recent`
  // keeps the last eight made from `base`, for parents of other records
  // whose text values are equal.
  struct TextStyleMemo {
    ComputedStyleRef parent, base, text;
    std::array<ComputedStyleRef, 8> recent;
    std::uint8_t next = 0;
  } text_style_memo;
  cstd::SharedText html;  // shared with the page it was built from
  std::vector<CssSource> css_sources;  // sheets waiting to be parsed

  // The template's literals as places in `html` (which changes only when
  // the index is built again): the bytes before each hole and after the last.
  std::vector<TemplateLiteral> template_literals;
  std::vector<TemplateHole> template_holes;
  NodeListMap<SmallVector<std::uint64_t, 1>> holes_by_node;
  std::uint64_t holes_sharing_start = 0;
  bool template_ready = false;
  // The holes of each element, built by the first patch batch that needs
  // them: a text hole under its text's parent, another hole under its own
  // element, ascending. Dropped when the template index is built again or a
  // text hole's elements leave their place.
  std::map<ElementId, std::vector<std::uint64_t>> holes_by_element;
  bool holes_by_element_ready = false;
  // Elements whose attributes patches changed past what the parse tree and
  // the template hold (an added style hole, a data- attribute set without a
  // hole): the template no longer lines up with the page text, and the next
  // diff compares their attributes with the new markup whatever the old
  // tree says. The template index empties it.
  std::set<ElementId> diverged_elements;
  // The element whose own children an attribute refill holds out of its
  // list while the sheets are matched against it, and those children, which
  // :empty reads in their place.
  std::optional<ElementId> children_held_of;
  const std::vector<ElementId>* held_children = nullptr;
  // Patch state tied to the template; the patch code gives them meaning and
  // the template index empties them.
  std::map<ElementId, std::string> patch_pending_texts;
  std::map<ElementId, std::string> patch_pending_styles;

  std::string lang;
  std::string lang_culture;

  StyleSheet master_sheet{{}, 0, 0};
  StyleSheet author_sheet{{}, 0, 1};
  StyleSheet user_sheet{{}, 0, 2};
  std::vector<std::shared_ptr<MediaList>> media_lists;
  MediaFeatures media;
  std::uint32_t media_generation = 1;  // skips 0 when it wraps

  std::optional<ElementId> root;
  float pixel_ratio = 1;  // device pixels per layout pixel
  std::uint8_t quirks = 0;  // 0 no quirks, 1 quirks (id and class values fold case), 2 limited
  std::int32_t build_depth = 0;
  std::int32_t build_count = 0;  // tag elements made by the tree builder, only grows
  std::int32_t piece_count = 0;  // text and space elements made by the tree builder, only grows
  bool piece_limit_reported = false;
  bool record_node_map = false;
  NodeElementMap node_elements;
  bool limit_hit = false;
  bool styled = false;
  std::string default_sheet_text;
  bool has_svg = false;
  std::uint8_t has_backdrop_filter = 0;  // set once some element has a backdrop filter

  // The render tree: the item arena, the root item and the table items the
  // last build holds (each entry and the root hold one reference).
  RenderArena render_items;
  // Finished grid layouts, kept only when an embedder (a dump tool) asks.
  std::optional<std::vector<GridLayout>> grid_records;
  std::optional<RenderItemRef> root_item;
  std::vector<RenderItemRef> table_fixup_items;
  std::uint64_t render_tree_builds = 0;
  // Grid cells the current build's tables placed, and whether running out
  // was reported (once in the document's life).
  std::int32_t table_cells_used = 0;
  std::uint8_t table_limit_reported = 0;
  std::uint64_t layout_serial = 0;
  // Marked for the next layout: the elements changed since the set was last
  // taken, every item that went from laid out to needing layout (in marking
  // order), and the size-contained boxes queued to be laid out by themselves.
  ElementIdSet changed_elements;
  std::vector<RenderItemRef> dirty_items;
  std::vector<RenderItemRef> relayout_roots;
  std::vector<ElementId> anonymous_children;
  std::optional<ElementId> hover_target;
  std::optional<ElementId> active_target;
  std::vector<ElementId> released_elements;
  // Bounds of the fixed boxes the last placement pass placed; the caller
  // empties the list before the pass.
  std::vector<RenderRect> fixed_item_bounds;
  // Set when a layout finishes (document_layout_finished), cleared by a
  // patch and when a new document is built; the content's right and bottom
  // extent from that layout beside it.
  bool laid_out = false;
  std::array<float, 2> content_extent{};
  // The viewport's overflow (x, y), as the last layout took it from the root
  // or, when the root's is visible, from the body; the body it took it from,
  // whose used overflow is then visible.
  std::array<Overflow, 2> viewport_overflow{Overflow::kVisible, Overflow::kVisible};
  std::optional<ElementId> overflow_giving_body;
  // Paint controls, set by the renderer around a paint: the items whose own
  // content a paint drew (in paint order, when present), the key of the
  // visual-extent caches, culling against the clip, the element the renderer
  // composites itself (no filter group, no backdrop filter) and the one it
  // leaves unclipped, elements painted as layers of their own (skipped),
  // elements whose children are not painted, elements that paint only their
  // background colour, and whether the composited element's outer shadows
  // are left to the renderer.
  std::optional<std::vector<RenderItemRef>> painted_items;
  std::uint32_t paint_stamp = 0;
  // SVG content: the use-expansion budget of the paint stamp, and the first
  // element of each id, built once per paint stamp.
  struct SvgNodeBudget {
    std::uint32_t stamp = 0;
    std::int32_t left = 0;
  } svg_node_budget;
  struct SvgIdIndex {
    std::uint32_t stamp = 0;
    bool built = false;
    std::map<std::string, ElementId, std::less<>> first;
  } svg_id_index;
  // The shape geometries elements hold, by the key of what each was built
  // from: an element made again with the same content takes the same one.
  struct SvgGeometries {
    // The change keys hash the element's widget-chosen attributes: under the
    // document's own key no widget can make two contents meet on one entry.
    cstd::KeyedHash keyed;
    std::unordered_map<std::uint64_t, std::weak_ptr<const SvgShapeGeometry>> by_key;
    std::size_t live_at_prune = 0;
  } svg_geometries;
  // The last point an SVG root was hit-tested at and what it found: one
  // pointer input asks the same root at the same point two or three times
  // (the hover state, the event target, the renderer's own target), and a
  // walk of a large drawing costs the same each time. The answer holds while
  // the paint stamp, the computed styles and the root's box do.
  struct SvgLastHit {
    bool valid = false;
    ElementId root = 0;
    RenderItemRef item;
    std::uint32_t paint_stamp = 0;
    std::uint64_t style_writes = 0;
    float box[4] = {}, x = 0, y = 0;
    std::optional<ElementId> found;
  } svg_last_hit;
  // For each SVG root hit-tested at these paint stamp and styles,
  // the box outside the root of what each of its children could be hit at,
  // built by the first hit test: later ones walk only the children whose
  // box holds the point, or whose content (a text, a use) has no such box.
  struct SvgHitIndex {
    struct Child {
      ElementId element = 0;
      bool exact = false;
      float box[4] = {};  // x0, y0, x1, y1
    };
    RenderItemRef item;
    float box[4] = {};
    std::vector<Child> children;
  };
  struct SvgHitIndexes {
    std::uint32_t paint_stamp = 0;
    std::uint64_t style_writes = 0;
    std::unordered_map<ElementId, SvgHitIndex> by_root;
    std::uint64_t builds = 0;  // indexes built, for tests
  } svg_hit_indexes;
  // Whether a box of the tree stacks at a negative z-index, whether a flex
  // or grid item stacks by its z-index, and whether a box that is not
  // positioned makes a stacking context, as found at these tree-shape and
  // style-write counts.
  struct ZIndexMemo {
    std::uint8_t valid = 0;
    std::uint8_t negative = 0;
    std::uint8_t items = 0;
    std::uint8_t flow_contexts = 0;
    std::uint64_t tree_changes = 0;
    std::uint64_t style_writes = 0;
  };
  mutable ZIndexMemo z_index_facts;
  bool cull_to_clip = false;
  std::optional<ElementId> composited_element, unclipped_element;
  std::set<ElementId> layer_elements, unpainted_content_elements, background_colour_only_elements;
  std::set<ElementId> skip_background_elements;  // their backgrounds are layers of their own
  bool outer_shadow_bypass = false;
  std::int32_t style_attr_selected = -1;  // -1 not yet known
  // In-place updates: whether the document may be updated at all (it keeps
  // its whole parse tree), whether the diff path is refused, the key of the
  // elements' rule-match caches, the selector summary and copies of the
  // page's sheet texts (scanned for counters).
  bool updatable = false;
  bool diff_disabled = false;
  std::uint64_t rule_cache_generation = 0;
  SelectorDependencySummary dependency_summary;
  std::vector<CssSource> sheet_sources;

  std::uint64_t style_computations = 0;
  std::uint64_t style_serial = 0;
  StyleWriteCount style_writes;  // every change to an element's computed style
  std::uint8_t rules_use_ids = 2;  // 2: not yet known
  // Computed records shared by elements whose style depends only on their
  // parent's record and their matched rules, by sharing key.
  StyleShareCache style_cache;
  std::string style_key_scratch;  // the key being looked up, kept for its storage
  std::uint64_t share_hits = 0;
  // Elements of sheet walks that took a merged declaration table made for
  // an earlier element.
  std::uint64_t sheet_merge_hits = 0;
  // Class buckets the rule index of the sheet walks looked up.
  std::uint64_t class_bucket_lookups = 0;
  // The var() substitution budget of the running restyle.
  VarDocumentBudget var_budget;
  // Remembered var() resolutions of declared values.
  VarMemo var_memo;
  // Parsed declaration texts of the style attributes; made on first use.
  std::shared_ptr<DeclarationCache> declaration_cache;

  // Generated content, document-wide.
  std::int32_t generated_pieces = 0;
  bool counters_used = false;  // a counter-reset or counter-increment was applied
  bool quotes_used = false;    // a quote mark was generated
  // The nesting of quotes opened so far while the generated texts are made
  // again in document order; -1 outside that walk, where a quote's depth is
  // that of its q ancestors.
  std::int32_t quote_depth = -1;
  std::uint64_t generated_bytes = 0;
  bool generated_budget_exhausted = false;

  std::uint64_t match_steps = 0;
  SiblingIndexCache sibling_index;  // forgotten when a pass starts and at each tree change
  std::int32_t sheet_apply_depth = 0;
  std::int32_t restyle_depth = 0;
  // While set, every element whose matched rules changed in a restyle walk
  // is appended (the root of a restyled subtree): the renderer repaints the
  // composited pictures that hold one.
  std::vector<ElementId>* restyle_log = nullptr;
  // Set by a restyle walk whose changed rules reach past paint (sizes,
  // display, generated boxes): the render tree was built again and the
  // boxes wait for a layout. The one who lays out clears it.
  bool restyle_layout_due = false;

  std::uint64_t revision = 0;
  std::uint32_t style_generation = 1;  // skips 0 when it wraps
  std::int32_t patch_depth = 0;
  std::int32_t budgeted_depth = 0;
  bool no_layout_needed = false;  // a patch left the last layout valid

  // What a patch leaves for the renderer and the layout: the text-refresh
  // and repaint lists with the flags that say whether they are complete,
  // the render-box snapshot and whether it still describes the layout, and
  // the restyle and rebuild counters next to their values at the last layout
  // (equal when nothing was restyled or rebuilt since).
  std::uint8_t text_refresh_listed = 0, repaint_listed = 0, layout_clean = 0;
  std::vector<ElementId> text_refresh_list, repaint_list;
  struct RenderBoxSnapshotEntry {
    std::uint32_t index = 0, generation = 0;
    float x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<RenderBoxSnapshotEntry> box_snapshot;
  std::uint64_t restyle_count = 0, restyles_at_last_layout = 0, rebuilds_at_last_layout = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> deferred_layout_marker;  // nothing sets it yet
  std::vector<RenderItemRef> deferred_releases;  // released by the next restyle after a patch
  std::int32_t src_attr_selected = -1;  // whether a selector tests "src"; -1 not yet known
  std::uint64_t unreachable_elements = 0;  // found by the last patch_finish

  // Fonts by key, in byte order of the keys.
  std::map<std::string, FontRecord, std::less<>> font_cache;
  FontCacheGuard font_cache_guard = FontCacheGuard::kFree;
  std::uint64_t font_creates = 0;
  // The records of font_cache again, by the exact bytes of the description
  // fields its key is written from: equal bytes give equal keys, so a hit
  // answers what font_cache would, without writing the key. Filled only from
  // font_cache, whose entries are never removed or replaced once made.
  cstd::KeyedMap<std::string, FontRecord> font_memo;
  std::string font_memo_scratch;
  std::uint64_t font_memo_hits = 0;
  // The last description the memo answered and its record: a description
  // equal to it in every memo field (font_memo_fields_equal) has the same
  // memo key, whose entry never changes. Off: every look-up writes its key.
  struct FontMemoLast {
    std::uint8_t enabled = 1;
    std::uint8_t valid = 0;
    FontDescription description;
    FontRecord record;
    std::uint64_t hits = 0;
  } font_memo_last;
};

// Ends the process for an id beyond the arena; kept out of line so the
// lookup below stays small enough to inline.
[[noreturn]] void element_id_out_of_bounds(const Document& doc, ElementId id);

// The template's literal `i`, read from the source.
inline std::string_view document_template_literal(const Document& doc, std::size_t i) {
  const TemplateLiteral& l = doc.template_literals[i];
  return std::string_view(doc.html).substr(l.start, l.length);
}

// The element of an id; an id beyond the arena is fatal.
inline Element& document_element(Document& doc, ElementId id) {
  if (id >= doc.elements.size()) [[unlikely]] element_id_out_of_bounds(doc, id);
  return doc.elements[id];
}
inline const Element& document_element(const Document& doc, ElementId id) {
  if (id >= doc.elements.size()) [[unlikely]] element_id_out_of_bounds(doc, id);
  return doc.elements[id];
}

// The switches of in-place updates, each read at bit 0: the template path,
// the diff path, the light restyle of attribute-only changes and the
// elements' rule-match caches.
struct PatchOptions {
  std::uint8_t template_updates = 1, diff_updates = 1, class_only_restyle = 1, rule_match_cache = 1;
  // Patches: class holes at all and their style cache, the compositor-only
  // and same-declaration style classifiers, repaints of text children, text
  // refreshes of words patched in place, word patches of text holes, shallow
  // restyles, keeping the layout when sizes hold, the text-refresh lists, and
  // keeping the layout after word patches.
  std::uint8_t class_patches = 1, class_style_cache = 1, style_compositor_changes = 1, style_same_declarations = 1,
               text_child_repaint = 1, text_refresh_on_words = 1, text_hole_word_patch = 1, shallow_restyle = 1,
               same_size_keeps_layout = 1, text_refresh_lists = 1, word_patch_keeps_layout = 1;
};

// What every tree, style and layout operation takes along: the name table,
// the embedder's container and the per-call options.
// A parsed default sheet, kept so that the next document built over the same
// handle from the same sheet text in the same parsing mode takes it as it is.
struct DefaultSheetCache {
  std::string text;
  std::uint8_t quirks = 0;
  bool filled = false;
  StyleSheet sheet;
};

struct DocumentContainerHandle {
  StringIdTable& names;
  DocumentContainer& container;
  bool share_styles = true;
  // Sharing also for elements whose declarations hold var() values (off:
  // such elements compute their own; `share_styles` off turns both off).
  bool share_var_styles = true;
  bool scan_rules_for_ids = true;
  bool uncharged_sibling_scans = true;
  bool short_circuit_combinators = true;
  // Remembered var() resolutions (off: every declaration substituted and parsed).
  bool memo_variables = true;
  // Font records remembered by the description's bytes (off: every lookup writes the text key).
  bool memo_fonts = true;
  // Layout options: reuse of cached layouts (release_option is the cache
  // switch), the fixed-size flex shortcut, laying every reused box out again
  // to check the cache, and reuse of measuring layouts.
  std::uint8_t release_option = 1;
  std::uint8_t flex_shortcut_enabled = 1;
  std::uint8_t cache_verify = 0;
  std::uint8_t reuse_measurement = 1;
  // Line items keep their element's kind, white-space and text direction from
  // when the inline items are collected (off: every test reads them afresh).
  std::uint8_t keep_line_traits = 1;
  // Line items of inline boxes and texts also keep their element's style, and
  // repeated ancestor walks are skipped (off: every look-up reads afresh).
  std::uint8_t keep_line_styles = 1;
  // Inline layouts share the document's storage of inline item and line
  // item lists and line_finish's lists (off: each inline context keeps its
  // own, and line_finish takes fresh lists for every line).
  std::uint8_t share_line_storage = 1;
  // Work a line does per item that repeats the item before it is done once
  // for the run: line_finish adds a content item repeating the last one's
  // style and extent to the line's extents no more (off: every item does it all).
  std::uint8_t line_run_shortcuts = 1;
  // Box lengths an element does not declare take their initial values
  // without the look-up and unit resolution (off: every one is resolved).
  std::uint8_t initial_box_lengths = 1;
  // A text child takes the text style made for an earlier parent whose text
  // values are equal (off: only a style made for the same parent record).
  std::uint8_t text_styles_by_value = 1;
  // A render tree build parses each style text of its anonymous boxes once
  // and copies the declarations to every box of that text (off: each box's
  // text is parsed).
  std::uint8_t parse_anonymous_styles_once = 1;
  // Painting: a transformed layer keeps a clip mapped into its space.
  std::uint8_t clip_follows_transforms = 1;
  // SVG roots: top-level groups may be cached pictures; how many unchanged
  // paints (twice this) a root waits before its picture is cached.
  std::uint8_t svg_group_pictures = 1;
  std::uint8_t svg_picture_warmup = 1;
  // Sheet walks apply each element only the rules bucketed under its tag
  // and classes, and skip descendant rules whose ancestor class no
  // ancestor has (off: every rule is tried on every element).
  std::uint8_t index_rules = 1;
  // Sheet walks merge the rule styles an element takes once for every
  // element that takes the same styles onto the same declarations, and copy
  // the result to the others (off: every element merges rule by rule).
  std::uint8_t memo_sheet_merges = 1;
  // The style attributes' parsed declarations; the document's own when null.
  DeclarationCache* declaration_cache = nullptr;
  // The default sheet parsed for an earlier document; each document parses
  // its own when null. Set only over a container whose sheet parsing answers
  // depend on nothing but the text and the parsing mode.
  DefaultSheetCache* default_sheet_cache = nullptr;
  PatchOptions patch{};
};

}  // namespace folia
