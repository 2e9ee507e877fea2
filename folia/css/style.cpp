/*
 * Stores declared values in a `Style`, expands shorthands, looks up keywords and checks raw token
 * lists. The shorthand, length and four-side writers all end in `style_add_property`, the one
 * place here that weighs importance and hands out order numbers. Two constant tables drive the
 * rest: one maps a shorthand to the longhands it writes, the other maps a property to its
 * keywords. A keyword's position in its list is the integer `keyword_index` gives back.
 */
#include "folia/css/style.h"

#include <algorithm>
#include <limits>

namespace folia {

namespace {

using namespace names;

// The shorthand table: shorthand id followed by its longhands.
struct Shorthand {
  StringId id;
  std::vector<StringId> longhands;
};

// The table is built on the first call and lives until the program ends, which is what lets
// `style_shorthand_longhands` return a span into it instead of a copy.
const std::vector<Shorthand>& shorthands() {
  static const std::vector<Shorthand> table = {
      {kBackground,
       {kBackgroundColor, kBackgroundPositionX, kBackgroundPositionY, kBackgroundRepeat, kBackgroundAttachment,
        kBackgroundImage, kBackgroundImageBaseurl, kBackgroundSize, kBackgroundOrigin, kBackgroundClip}},
      {kBackgroundPosition, {kBackgroundPositionX, kBackgroundPositionY}},
      {kBorder,
       {kBorderTopWidth, kBorderRightWidth, kBorderBottomWidth, kBorderLeftWidth, kBorderTopStyle, kBorderRightStyle,
        kBorderBottomStyle, kBorderLeftStyle, kBorderTopColor, kBorderRightColor, kBorderBottomColor,
        kBorderLeftColor}},
      {kBorderWidth, {kBorderTopWidth, kBorderRightWidth, kBorderBottomWidth, kBorderLeftWidth}},
      {kBorderStyle, {kBorderTopStyle, kBorderRightStyle, kBorderBottomStyle, kBorderLeftStyle}},
      {kBorderColor, {kBorderTopColor, kBorderRightColor, kBorderBottomColor, kBorderLeftColor}},
      {kBorderTop, {kBorderTopWidth, kBorderTopStyle, kBorderTopColor}},
      {kBorderRight, {kBorderRightWidth, kBorderRightStyle, kBorderRightColor}},
      {kBorderBottom, {kBorderBottomWidth, kBorderBottomStyle, kBorderBottomColor}},
      {kBorderLeft, {kBorderLeftWidth, kBorderLeftStyle, kBorderLeftColor}},
      {kListStyle, {kListStyleImage, kListStyleImageBaseurl, kListStylePosition, kListStyleType}},
      {kMargin, {kMarginTop, kMarginRight, kMarginBottom, kMarginLeft}},
      {kPadding, {kPaddingTop, kPaddingRight, kPaddingBottom, kPaddingLeft}},
      {kFont, {kFontStyle, kFontVariant, kFontVariantNumeric, kFontWeight, kFontSize, kLineHeight, kFontFamily}},
      {kTextDecoration, {kTextDecorationColor, kTextDecorationLine, kTextDecorationStyle, kTextDecorationThickness}},
      {kTextEmphasis, {kTextEmphasisStyle, kTextEmphasisColor}},
      {kFlex, {kFlexGrow, kFlexShrink, kFlexBasis}},
      {kFlexFlow, {kFlexDirection, kFlexWrap}},
      {kBorderRadius,
       {kBorderTopLeftRadiusX, kBorderTopLeftRadiusY, kBorderTopRightRadiusX, kBorderTopRightRadiusY,
        kBorderBottomRightRadiusX, kBorderBottomRightRadiusY, kBorderBottomLeftRadiusX, kBorderBottomLeftRadiusY}},
      {kBorderTopLeftRadius, {kBorderTopLeftRadiusX, kBorderTopLeftRadiusY}},
      {kBorderTopRightRadius, {kBorderTopRightRadiusX, kBorderTopRightRadiusY}},
      {kBorderBottomRightRadius, {kBorderBottomRightRadiusX, kBorderBottomRightRadiusY}},
      {kBorderBottomLeftRadius, {kBorderBottomLeftRadiusX, kBorderBottomLeftRadiusY}},
      {kBorderRadiusX,
       {kBorderTopLeftRadiusX, kBorderTopRightRadiusX, kBorderBottomRightRadiusX, kBorderBottomLeftRadiusX}},
      {kBorderRadiusY,
       {kBorderTopLeftRadiusY, kBorderTopRightRadiusY, kBorderBottomRightRadiusY, kBorderBottomLeftRadiusY}},
      {kBorderSpacing, {kFoliaBorderSpacingX, kFoliaBorderSpacingY}},
      {kOutline, {kOutlineWidth, kOutlineStyle, kOutlineColor}},
      {kInset, {kTop, kRight, kBottom, kLeft}},
      // The style pass reads only the two axes.
      {kOverflow, {kOverflowX, kOverflowY}},
      {kGap, {kRowGap, kColumnGap}},
      {kGridGap, {kRowGap, kColumnGap}},
      {kPlaceItems, {kAlignItems, kJustifyItems}},
      {kPlaceSelf, {kAlignSelf, kJustifySelf}},
      {kPlaceContent, {kAlignContent, kJustifyContent}},
      {kGridTemplate, {kGridTemplateRows, kGridTemplateColumns}},
      {kGrid, {kGridTemplateRows, kGridTemplateColumns, kGridAutoRows}},
      // The placements read their shorthand's own tokens too, so a keyword
      // given to it also replaces what a lower rule gave the shorthand.
      {kGridRow, {kGridRow, kGridRowStart, kGridRowEnd}},
      {kGridColumn, {kGridColumn, kGridColumnStart, kGridColumnEnd}},
  };
  return table;
}

struct KeywordTable {
  // The views own no text, so whatever they point at has to outlive the table; string literals do.
  std::map<StringId, std::vector<std::string_view>> lists;
};

// List order is part of the meaning, because `keyword_index` reports positions: "solid" is 4 among
// the border styles but 0 for kTextDecorationStyle. Inserting or reordering a keyword renumbers
// those after it, and code that reads the stored integers must change along with it.
const KeywordTable& keyword_table() {
  static const KeywordTable table = [] {
    KeywordTable t;
    auto add = [&](std::initializer_list<StringId> ids, std::string_view text) {
      // Assignment replaces, so an id named in two `add` calls would keep only the later list.
      for (StringId id : ids) t.lists[id] = css_keyword_list(text);
    };
    add({kBorderTopStyle, kBorderRightStyle, kBorderBottomStyle, kBorderLeftStyle, kOutlineStyle},
        "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset");
    add({kListStyleType},
        "none;circle;disc;square;disclosure-open;disclosure-closed;armenian;cjk-ideographic;decimal;"
        "decimal-leading-zero;georgian;hebrew;hiragana;hiragana-iroha;katakana;katakana-iroha;lower-alpha;"
        "lower-greek;lower-latin;lower-roman;upper-alpha;upper-latin;upper-roman");
    add({kListStylePosition}, "inside;outside");
    add({kFontStyle}, "normal;italic");
    add({kFontVariant}, "normal;small-caps");
    add({kTextDecorationStyle}, "solid;double;dotted;dashed;wavy");
    add({kWhiteSpace}, "normal;nowrap;pre;pre-line;pre-wrap");
    add({kOverflowWrap, kWordWrap}, "normal;break-word;anywhere");
    add({kWordBreak}, "normal;break-all;keep-all;break-word");
    add({kTextAlign}, "left;right;center;justify;start;end;-internal-th-center");
    add({kDirection}, "ltr;rtl");
    add({kUnicodeBidi}, "normal;embed;isolate;bidi-override;isolate-override;plaintext");
    add({kVerticalAlign}, "baseline;sub;super;top;text-top;middle;bottom;text-bottom");
    add({kPosition}, "static;relative;absolute;fixed;sticky");
    add({kOverflowX, kOverflowY, kOverflow}, "visible;hidden;scroll;auto;no-display;no-content;clip");
    add({kDisplay},
        "none;block;inline;inline-block;inline-table;list-item;table;table-caption;table-cell;table-column;"
        "table-column-group;table-footer-group;table-header-group;table-row;table-row-group;inline-text;flex;"
        "inline-flex;grid;inline-grid");
    add({kVisibility}, "visible;hidden;collapse");
    add({kAppearance},
        "none;auto;menulist-button;textfield;button;checkbox;listbox;menulist;meter;progress-bar;push-button;radio;"
        "searchfield;slider-horizontal;square-button;textarea");
    add({kResize}, "none;both;horizontal;vertical;block;inline");
    add({kBoxSizing}, "content-box;border-box");
    add({kFloat}, "none;left;right");
    add({kClear}, "none;left;right;both");
    add({kUserSelect, kWebkitUserSelect}, "auto;text;none");
    add({kBorderCollapse}, "collapse;separate");
    add({kTextTransform}, "none;capitalize;uppercase;lowercase");
    add({kFlexDirection}, "row;row-reverse;column;column-reverse");
    add({kFlexWrap}, "nowrap;wrap;wrap-reverse");
    add({kJustifyContent},
        "normal;flex-start;flex-end;center;space-between;space-around;start;end;left;right;space-evenly;stretch");
    add({kAlignContent}, "flex-start;start;flex-end;end;center;space-between;space-around;stretch;space-evenly");
    add({kCaptionSide}, "top;bottom");
    add({kWebkitFontSmoothing}, "auto;none;antialiased;subpixel-antialiased");
    add({kTableLayout}, "auto;fixed");
    add({kEmptyCells}, "show;hide");
    add({kBackgroundRepeat}, "repeat;repeat-x;repeat-y;no-repeat");
    add({kBackgroundOrigin, kBackgroundClip}, "border-box;padding-box;content-box");
    add({kBackgroundAttachment}, "scroll;fixed");
    add({kFontWeight}, "normal;bold;bolder;lighter");
    add({kTextEmphasisPosition}, "over;under;left;right");
    add({kAlignItems, kAlignSelf},
        "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end");
    return t;
  }();
  return table;
}

}  // namespace

// Later writes win, except that a normal value never displaces an important one. Each accepted
// value gets the next order number.
void style_add_property(Style& style, StringId id, PropertyValue value) {
  // Logged before the importance test, so the log also holds writes that are then turned down. The
  // logged copy still has the order number the caller passed in, not the one assigned below.
  if (style.log) style.log->emplace_back(value, id);
  // Doubles as the place to insert when the id is absent, which saves a second search.
  auto it = style.values.lower_bound(id);
  const bool present = it != style.values.end() && it->first == id;
  // Returning here leaves the counter untouched, so a refused write uses up no number.
  if (present && it->second.important && !value.important) return;
  // Stops the signed counter before an increment could overflow it. With three entries held, they
  // become 1 to 3, the counter drops to 3 and the incoming value gets 4.
  if (style.counter >= std::numeric_limits<std::int32_t>::max() - 1) {
    // Renumber the entries 1..n in their current order: only relative order is read.
    std::vector<PropertyValue*> by_order;
    for (auto& [pid, v] : style.values) by_order.push_back(&v);
    // Entries are gathered in id order, and the stable sort keeps that order between equal
    // numbers. Orders 7, 90 and 12 become 1, 3 and 2.
    std::stable_sort(by_order.begin(), by_order.end(),
                     [](const PropertyValue* a, const PropertyValue* b) { return a->order < b->order; });
    std::uint32_t n = 0;
    for (PropertyValue* v : by_order) v->order = ++n;
    style.counter = static_cast<std::int32_t>(n);
  }
  // A replacement takes a fresh number too, so redeclaring a property moves it behind everything
  // already stored.
  value.order = static_cast<std::uint32_t>(++style.counter);
  if (present) {
    it->second = std::move(value);
  } else {
    style.values.emplace_hint(it, id, std::move(value));
  }
}

// An empty span means the id is not a shorthand, and `style_add_property_expanded` relies on that
// to tell the two cases apart.
std::span<const StringId> style_shorthand_longhands(StringId id) {
  for (const Shorthand& s : shorthands()) {
    if (s.id == id) return s.longhands;
  }
  return {};
}

void style_add_property_expanded(Style& style, StringId id, PropertyValue value) {
  std::span<const StringId> longhands = style_shorthand_longhands(id);
  if (longhands.empty()) {
    style_add_property(style, id, std::move(value));
    return;
  }
  // Expansion goes one level only: kGridRow and kGridColumn list themselves, so expanding each
  // longhand again would never end. Importance is weighed per longhand, so an important kMarginTop
  // survives a normal kMargin while the other three sides change. The copies share one payload but
  // get rising order numbers.
  for (StringId l : longhands) style_add_property(style, l, value);
}

void style_add_length_property(Style& style, StringId id, const CssToken& token, KeywordList keywords, int flags,
                               bool important) {
  CssLength l;
  // A token that does not read as a length or one of the keywords writes nothing, and any earlier
  // value stays in force.
  if (css_value_from_tokens(l, token, flags, keywords)) style_add_property(style, id, PropertyValue::length(l, important));
}

// Maps a side (0 top, 1 right, 2 bottom, 3 left) to the value it takes from a list of n. One value
// gives 0,0,0,0; two give 0,1,0,1; three give 0,1,2,1; four give 0,1,2,3. The list must not be
// empty, as index 0 is returned even for n = 0.
std::size_t four_side_index(std::size_t side, std::size_t n) {
  switch (side) {
    case 0: return 0;
    case 1: return n > 1 ? 1 : 0;
    // The division has to come first: for n = 2 it gives 0, while n * 2 / 3 would give 1, the
    // wrong side's value.
    case 2: return n / 3 * 2;
    default: return n / 2 + n / 4;
  }
}

namespace {
// Sides given the same value of the list share one payload.
template <class Make>
void add_four_sides(Style& style, StringId first, std::size_t count, Make make) {
  // Indexed by list position, not by side. With two values, `make` runs twice, and top and bottom
  // share the payload made for index 0.
  std::optional<PropertyValue> made[4];
  for (std::size_t s = 0; s < 4; ++s) {
    const std::size_t i = four_side_index(s, count);
    if (!made[i]) made[i] = make(i);
    // Adding `s` to `first` needs the four side ids to be consecutive in top, right, bottom, left
    // order; renumbering the ids would send values to other properties.
    style_add_property(style, first + static_cast<StringId>(s), *made[i]);
  }
}
}  // namespace

void style_add_four_sides(Style& style, StringId first, const std::vector<CssLength>& v, bool important) {
  add_four_sides(style, first, v.size(), [&](std::size_t i) { return PropertyValue::length(v[i], important); });
}

// Each integer is expected to be a position in the border style keyword list. The first id is
// fixed, so this writes border styles only.
void style_add_four_side_keywords(Style& style, const std::vector<std::int32_t>& v, bool important) {
  add_four_sides(style, kBorderTopStyle, v.size(),
                 [&](std::size_t i) { return PropertyValue::integer(v[i], important); });
}

void style_add_four_side_colors(Style& style, const std::vector<WebColor>& v, bool important) {
  add_four_sides(style, kBorderTopColor, v.size(),
                 [&](std::size_t i) { return PropertyValue::color(v[i], important); });
}

namespace {
// Walks the token tree and stops at the first token that rules the value out. A closing bracket
// that appears as a plain delimiter has no opener, so it fails at any depth, whereas '!' and ';'
// fail only at the top level.
bool value_ok(const CssTokens& tokens, bool nested) {
  // An empty list is accepted at the top level but not inside a block or function.
  if (nested && tokens.empty()) return false;
  for (const CssToken& t : tokens) {
    if (t.kind == tok::kBadString || t.kind == tok::kBadUrl) return false;
    if (t.is_delim(')') || t.is_delim(']') || t.is_delim('}')) return false;
    if (!nested && (t.is_delim('!') || t.is_delim(';'))) return false;
    // Relies on the numbering of the token kinds: those up to and including kFunction are the ones
    // whose children are searched.
    if (t.kind <= tok::kFunction && !value_ok(t.children, true)) return false;
  }
  return true;
}
}  // namespace

bool css_custom_value_ok(const CssTokens& tokens) { return value_ok(tokens, false); }
bool css_nested_value_ok(const CssTokens& tokens) { return value_ok(tokens, true); }

// The copy shares the immutable payload and keeps the order number and flags.
PropertyValue css_property_value_clone(const PropertyValue& value) { return value; }

KeywordList property_keyword_list(StringId id) {
  const auto& lists = keyword_table().lists;
  auto it = lists.find(id);
  if (it == lists.end()) return {};
  return it->second;
}

// The comparison is exact, so letter case must already match the lower-case lists. A result of 0
// is the first keyword, not a failure; test the optional itself. An empty list, as
// `property_keyword_list` gives for an id without keywords, yields nullopt.
std::optional<std::int32_t> keyword_index(KeywordList list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

}  // namespace folia
