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
#include <variant>
#include <vector>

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
using ContentState = std::variant<std::monostate, ImageSource, FormControl, Generated, SvgState, SvgShapeRecord>;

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
};

// A record owned through a pointer, made by the first write and copied with
// its owner; reads of an absent record see an empty one.
template <class T>
class SideRecord {
 public:
  SideRecord() = default;
  SideRecord(const SideRecord& other) : record_(other.record_ ? std::make_unique<T>(*other.record_) : nullptr) {}
  SideRecord(SideRecord&&) noexcept = default;
  SideRecord& operator=(const SideRecord& other) {
    if (this != &other) record_ = other.record_ ? std::make_unique<T>(*other.record_) : nullptr;
    return *this;
  }
  SideRecord& operator=(SideRecord&&) noexcept = default;

  T& write() {
    if (!record_) record_ = std::make_unique<T>();
    return *record_;
  }
  const T& read() const {
    static const T kEmpty{};
    return record_ ? *record_ : kEmpty;
  }

 private:
  std::unique_ptr<T> record_;
};

struct Element {
  ChildList children;
  ClassIdList class_ids;
  std::map<std::string, std::string> attributes;  // lower-case names, byte order
  std::vector<StringId> pseudo_classes;
  std::vector<PendingDeclaration> pending_declarations;  // never shrinks
  std::uint64_t pending_applied = 0;                     // entries already parsed
  std::string text;                                      // kinds 25 to 28; a script's collected text
  ContentState content_state;
  ElementStyleRef computed;
  Style declarations;
  bool base_style_saved = false;
  std::vector<MatchedRule> matched_rules;
  // Members few elements use, in a record made on first use.
  SideRecord<ElementExtras> side;
  SmallVector<RenderItemRef, 2> render_items;  // most elements have one item
  std::optional<ElementId> parent;
  StringId tag_name = names::kEmptyName;
  StringId id_name = names::kEmptyName;
  std::int32_t increment_applications = 0;
  bool needs_style = false;  // created after the first styling; styled by the next pending pass
  bool styled = false;
  bool counted = false;  // takes holder counts (hover and active targets)
  std::uint32_t holder_count = 0;
  bool control_dark = false;
  bool control_disabled = false;
  bool control_native = false;
  bool select_has_appearance = false;
  // Written at every draw of a meter, progress bar or input: whether the
  // control took the alternate look, and its accent colour.
  bool control_accented = false;
  WebColor control_accent = WebColor::transparent();
  // Elements made for anonymous boxes: outside the tree, styled from a short
  // style text, recycled when their last render item goes.
  bool is_anonymous = false;
  std::uint32_t anonymous_render_count = 0;
  // Text words and white-space runs (kinds 25 and 26): the text shown
  // (`display_text` when `use_display_text`), its width in `text_font`
  // (valid unless stale), the parent font's height, the container's text
  // run, the variant the width was measured for (-3 raw text, -2 collapsed
  // space, else the text-transform value) and whether a collapsed space is
  // still drawn (its parent's font has decoration lines).
  std::string display_text;
  float text_width = 0;
  float text_font_height = 0;
  std::uint64_t text_font = 0;
  std::uint64_t text_cache_handle = 0;
  std::int32_t text_variant = -3;
  bool use_display_text = false;
  bool draw_spaces = false;
  bool text_width_stale = false;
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
