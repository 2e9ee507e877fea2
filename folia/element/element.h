// The element record: one per node of a layout document (tag elements, text
// runs, single spaces, comments, generated ::before/::after boxes), addressed
// by its index in the document's element arena.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cstd/boxed.h"
#include "folia/css/color.h"
#include "folia/css/selector.h"
#include "folia/css/style.h"
#include "folia/css/tokenizer.h"
#include "folia/element/computed_style.h"
#include "folia/element/render_item_ref.h"
#include "folia/element/small_vector.h"
#include "folia/names/name_memo.h"
#include "folia/names/string_id.h"
#include "folia/patch/patch_records.h"

namespace folia {

struct Document;

using ElementId = std::uint32_t;

enum class ElementKind : std::uint8_t {
  kGeneric = 0,
  kAnchor = 1,
  kBase = 2,
  kBody = 3,
  kLineBreak = 4,
  kDivision = 5,
  kFont = 6,
  kImage = 7,
  kLink = 8,
  kParagraph = 9,
  kTable = 10,
  kTableCell = 11,
  kTitle = 12,
  kTableRow = 13,
  kSvg = 14,
  kInput = 15,
  kSelect = 16,
  kButton = 17,
  kTextArea = 18,
  kFieldSet = 19,
  kMeter = 20,
  kBefore = 21,
  kAfter = 22,
  kScript = 23,
  kStyle = 24,
  kText = 25,
  kSpace = 26,
  kComment = 27,
  kCdata = 28,
};

// Kinds 0 to 22 hold attributes, a tag name, an id and classes, and take part
// in selector matching; the others never do.
constexpr bool is_tag_element(ElementKind kind) { return static_cast<std::uint8_t>(kind) <= 22; }

// What an element holds besides its tree links, by kind.
// An image's address is its src attribute (element_image_source): a data:
// URL can be megabytes, so the element holds it once.
struct ImageSource {
  bool image_requested = false;
};
struct FormControl {
  bool checked = false;
  WebColor colour = WebColor::rgba(0, 0, 0, 255);  // first byte: the colour parser's validity byte
  float fraction = 0.5f;                           // a range's value between its bounds
  std::string type;                                // lower case
};
struct Generated {
  std::uint32_t applications = 0;  // how often `content` generated children
  std::uint32_t pieces = 0;        // generated children charged to the document
  std::uint64_t bytes = 0;
};
// An svg root's picture cache: the picture key of the last paint and how
// many paints kept it, the content hash and the paint stamp it was taken
// at, what the last charging paint used of the document's SVG budget.
struct SvgState {
  std::uint64_t picture_key = 0;
  std::uint64_t content_hash = 0;
  std::uint32_t stable_count = 0;
  std::uint32_t hash_stamp = 0;
  std::uint32_t paint_stamp = 0;
  std::uint32_t elements_used = 0;
  std::uint8_t cacheable = 0;
  std::uint8_t group_pictures = 0;  // set for good once cacheable content changed
  std::uint32_t spare_a = 0;
  std::uint16_t spare_b = 0;
};
// A shape element's path and the key of what it was built from (see
// svg_shape_geometry_for); the geometry is shared, never changed in place.
struct SvgShapeGeometry;
struct SvgShapeRecord {
  std::uint64_t key = 0;
  std::shared_ptr<const SvgShapeGeometry> geometry;
  // The paint stamp and lengths the key was last found to hold at: within
  // one stamp the attributes stand, and the key is not hashed again.
  std::uint32_t checked_stamp = 0;
  float u = 0, v = 0, diagonal = 0;
};
using ContentVariant = std::variant<std::monostate, ImageSource, FormControl, Generated, SvgState, SvgShapeRecord>;
// The element's per-kind state, held out of line: texts, spaces and plain
// boxes hold none and pay one pointer for it.
class ContentState {
 public:
  ContentState() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, ContentState>)
  ContentState& operator=(T&& value) {
    if constexpr (std::is_same_v<std::decay_t<T>, std::monostate>) {
      state_.reset();
    } else if (state_) {
      *state_ = std::forward<T>(value);
    } else {
      state_.emplace(std::forward<T>(value));
    }
    return *this;
  }

  const ContentVariant& variant() const {
    static const ContentVariant kNone;
    return state_ ? *state_ : kNone;
  }
  template <class T>
  T* get_if() {
    return state_ ? std::get_if<T>(&*state_) : nullptr;
  }
  template <class T>
  const T* get_if() const {
    return state_ ? std::get_if<T>(&*state_) : nullptr;
  }
  template <class T>
  bool holds() const {
    return std::holds_alternative<T>(variant());
  }
  template <class T>
  T& get() {
    if (!state_) throw std::bad_variant_access();
    return std::get<T>(*state_);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(variant());
  }

 private:
  cstd::OptionalBox<ContentVariant> state_;
};

// A declaration waiting to be parsed into the element's declarations: a text
// still to be tokenized, or component values ready to parse.
using DeclarationSource = std::variant<std::string, CssTokens>;
struct PendingDeclaration {
  DeclarationSource value;
  std::string base_url;
  StringId property = names::kEmptyName;
  bool important = false;
  bool container_check = false;  // offer it to the container's declaration filter
};

// An element's attributes (lower-case names, byte order), their map made by
// the first write: the many text and space elements hold none. Reads of an
// absent map see an empty one.
class AttributeMap {
 public:
  using Map = std::map<std::string, std::string>;
  using key_type = Map::key_type;
  using mapped_type = Map::mapped_type;
  using value_type = Map::value_type;
  using size_type = Map::size_type;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;

  AttributeMap() = default;
  AttributeMap(Map map) {
    if (!map.empty()) map_.emplace(std::move(map));
  }
  AttributeMap& operator=(Map map) {
    if (map.empty()) {
      map_.reset();
    } else {
      map_ = std::move(map);
    }
    return *this;
  }

  const Map& map() const { return map_ ? *map_ : none(); }
  operator const Map&() const { return map(); }
  // Takes the attributes out, leaving none.
  Map take() {
    Map out = map_ ? std::move(*map_) : Map{};
    map_.reset();
    return out;
  }

  bool empty() const { return !map_ || map_->empty(); }
  size_type size() const { return map_ ? map_->size() : 0; }
  const_iterator begin() const { return map().begin(); }
  const_iterator end() const { return map().end(); }
  iterator begin() { return map_ ? map_->begin() : none().begin(); }
  iterator end() { return map_ ? map_->end() : none().end(); }
  template <class K>
  const_iterator find(const K& key) const {
    return map_ ? std::as_const(*map_).find(key) : none().cend();
  }
  template <class K>
  iterator find(const K& key) {
    return map_ ? map_->find(key) : none().end();
  }
  template <class K>
  size_type count(const K& key) const {
    return map_ ? map_->count(key) : 0;
  }
  template <class K>
  bool contains(const K& key) const {
    return map_ && map_->contains(key);
  }
  const std::string& at(const std::string& key) const { return map().at(key); }

  Map& write() {
    if (!map_) map_.emplace();
    return *map_;
  }
  std::string& operator[](const std::string& key) { return write()[key]; }
  std::string& operator[](std::string&& key) { return write()[std::move(key)]; }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return write().emplace(std::forward<Args>(args)...);
  }
  template <class K, class V>
  std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
    return write().insert_or_assign(std::forward<K>(key), std::forward<V>(value));
  }
  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    return write().try_emplace(std::forward<K>(key), std::forward<Args>(args)...);
  }
  template <class V>
  auto insert(V&& value) {
    return write().insert(std::forward<V>(value));
  }
  size_type erase(const std::string& key) { return map_ ? map_->erase(key) : 0; }
  iterator erase(iterator at) { return map_->erase(at); }
  iterator erase(const_iterator at) { return map_->erase(at); }
  void clear() { map_.reset(); }

  friend bool operator==(const AttributeMap& a, const AttributeMap& b) { return a.map() == b.map(); }
  friend bool operator==(const AttributeMap& a, const Map& b) { return a.map() == b; }

 private:
  // Never written: an absent map's iterators are this one's.
  static Map& none() {
    static Map empty;
    return empty;
  }
  cstd::OptionalBox<Map> map_;
};

// The text a text or space element shows in place of its own: a few bytes
// (a space, a tab's four, none) in place, a longer one (a transformed text)
// out of line.
class ShownText {
 public:
  ShownText() = default;
  ShownText(const ShownText& other) { *this = other.view(); }
  ShownText(ShownText&&) noexcept = default;
  ShownText& operator=(const ShownText& other) {
    if (this != &other) *this = other.view();
    return *this;
  }
  ShownText& operator=(ShownText&&) noexcept = default;
  ShownText& operator=(std::string_view text) {
    if (text.size() <= kInPlace) {
      long_.reset();
      std::copy(text.begin(), text.end(), short_);
      size_ = static_cast<std::uint8_t>(text.size());
    } else {
      long_ = std::make_unique<std::string>(text);
      size_ = 0;
    }
    return *this;
  }
  std::string_view view() const { return long_ ? std::string_view(*long_) : std::string_view(short_, size_); }
  operator std::string_view() const { return view(); }
  bool empty() const { return view().empty(); }
  void clear() { *this = std::string_view(); }
  friend bool operator==(const ShownText& a, const ShownText& b) { return a.view() == b.view(); }

 private:
  static constexpr std::size_t kInPlace = 7;
  std::unique_ptr<std::string> long_;
  char short_[kInPlace] = {};
  std::uint8_t size_ = 0;
};

// An element's children in order; most elements have at most four, kept in
// place without an allocation.
using ChildList = SmallVector<ElementId, 4>;

// What few elements hold: kept beside the record, made on first use, so
// that the many text and space elements stay small.
struct ElementExtras {
  std::optional<Style> base_style;
  std::vector<ElementId> style_texts;                 // a style element's text children (unlinked)
  std::vector<RuleMatchCacheEntry> rule_match_cache;  // refills by attribute map, oldest first
  std::vector<ClassStyleRecord> class_style_cache;    // class patches, oldest first
  std::map<StringId, std::int32_t> counters;          // the counters this element scopes
  // A form control's look, as its last styling chose it.
  bool control_dark = false;
  bool control_disabled = false;
  bool control_native = false;
  bool select_has_appearance = false;
  // Written at every draw of a meter, progress bar or input: whether the
  // control took the alternate look, and its accent colour.
  bool control_accented = false;
  WebColor control_accent = WebColor::transparent();
};

// A record owned through a pointer, made by the first write and copied with
// its owner; reads of an absent record see an empty one.
template <class T>
class SideRecord {
 public:
  T& write() {
    if (!record_) record_.emplace();
    return *record_;
  }
  const T& read() const {
    static const T kEmpty{};
    return record_ ? *record_ : kEmpty;
  }
  void reset() { record_.reset(); }

 private:
  cstd::OptionalBox<T> record_;
};

struct Element {
  // Pointer-sized members first, then four-byte and one-byte ones, so that
  // the record carries no padding between them.
  ChildList children;
  ClassIdList class_ids;
  AttributeMap attributes;
  cstd::LazyVector<StringId> pseudo_classes;
  cstd::LazyVector<PendingDeclaration> pending_declarations;  // never shrinks
  std::string text;                                      // kinds 25 to 28; a script's collected text
  ContentState content_state;
  ElementStyleRef computed;
  Style declarations;
  cstd::LazyVector<MatchedRule> matched_rules;
  // Members few elements use, in a record made on first use.
  SideRecord<ElementExtras> side;
  SmallVector<RenderItemRef, 2> render_items;  // most elements have one item
  std::optional<ElementId> parent;
  // Text words and white-space runs (kinds 25 and 26): the text shown
  // (`display_text` when `use_display_text`), its width in `text_font`
  // (valid unless stale), the parent font's height, the container's text
  // run, the variant the width was measured for (-3 raw text, -2 collapsed
  // space, else the text-transform value) and whether a collapsed space is
  // still drawn (its parent's font has decoration lines).
  ShownText display_text;
  std::uint64_t text_font = 0;
  std::uint64_t text_cache_handle = 0;
  float text_width = 0;
  float text_font_height = 0;
  std::int32_t text_variant = -3;
  std::uint32_t pending_applied = 0;  // entries of pending_declarations already parsed
  StringId tag_name = names::kEmptyName;
  StringId id_name = names::kEmptyName;
  std::int32_t increment_applications = 0;
  std::uint32_t holder_count = 0;
  // Elements made for anonymous boxes: outside the tree, styled from a short
  // style text, recycled when their last render item goes.
  std::uint32_t anonymous_render_count = 0;
  // The flags share one byte, so that the record takes 256 bytes.
  bool is_anonymous : 1 = false;
  bool base_style_saved : 1 = false;
  bool needs_style : 1 = false;  // created after the first styling; styled by the next pending pass
  bool styled : 1 = false;
  bool counted : 1 = false;  // takes holder counts (hover and active targets)
  bool use_display_text : 1 = false;
  bool draw_spaces : 1 = false;
  bool text_width_stale : 1 = false;
  ElementKind kind = ElementKind::kGeneric;

  bool is_tag() const { return is_tag_element(kind); }
  // Whether the class list holds `name` (its storage looked up once).
  bool has_class(StringId name) const {
    const StringId* ids = class_ids.data();
    const StringId* end = ids + class_ids.size();
    return std::find(ids, end, name) != end;
  }
};

// Attribute names and values, tag names and texts are read up to their
// first NUL.
inline std::string_view cut_at_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// A fresh record of a kind, before the per-kind set-up of element_create.
Element element_record_init(ElementKind kind);
// Puts a fresh record of `kind` in the element's place (its style change counted).
void element_record_reset(Document& doc, ElementId id, ElementKind kind);
// Appends an element of `kind` to the arena and returns its id.
ElementId element_create(Document& doc, ElementKind kind);
// Appends a text (kind 25) or space (kind 26) element holding `text` up to
// its first NUL. It has no parent.
ElementId document_create_text_element(Document& doc, std::string_view text, bool space);

// Tag elements only: the name up to its first NUL, ASCII lower-cased and
// interned.
void element_set_tag_name(Document& doc, StringIdTable& names, ElementId id, std::string_view name);
// Tag elements only: stores the attribute (name lower-cased, name and value
// cut at their first NUL) and refreshes `id_name` or the classes.
void element_set_attribute(Document& doc, StringIdTable& names, ElementId id, std::string_view name,
                           std::string_view value);
// element_set_attribute for each entry in the map's order, taking the map's
// nodes and strings instead of copying them.
void element_take_attributes(Document& doc, StringIdTable& names, ElementId id,
                             std::map<std::string, std::string> attributes);
// The same, the id and class names interned through a memo of the table.
void element_take_attributes(Document& doc, NameMemo& names, ElementId id,
                             std::map<std::string, std::string> attributes);
// Replaces the element's declarations.
void element_set_style(Document& doc, ElementId id, Style style);
// The stored value under exactly `name`; none for kinds 23 and above.
std::optional<std::string_view> element_attribute_value(const Document& doc, ElementId id, std::string_view name);
// The address an image element loads: its src attribute up to any NUL.
std::string_view element_image_source(const Document& doc, ElementId id);

}  // namespace folia
