/*
 * Turns CSS declarations into typed values on a Style. css_parse_style_block splits a block with
 * css_read_block_items, drops whitespace, lets the container refuse a declaration and passes the
 * rest to css_parse_declaration. That function deals in a fixed order with raw copies, var() and
 * attr(), pre-evaluation, CSS-wide keywords and custom properties, and leaves ordinary properties
 * to dispatch(). The supports functions evaluate a condition by parsing a declaration from it into
 * a throwaway Style and looking for a value there.
 */
#include "folia/css/declaration.h"

#include <cmath>
#include <limits>

#include "folia/css/document_container.h"
#include "folia/css/preeval.h"
#include "folia/css/properties.h"
#include "folia/css/var.h"

namespace folia {

// Outside the built-in sheet mode this refuses list-item and inline-text for display, and sticky
// for position. Only a value of exactly one token is looked at, so longer ones pass.
bool widget_declaration_allowed(bool builtin_sheet_mode, std::string_view name, const CssTokens& value) {
  if (builtin_sheet_mode || value.size() != 1) return true;
  const std::string text = css_token_to_text(value.front());
  if (name == "display") return text != "list-item" && text != "inline-text";
  return !(name == "position" && text == "sticky");
}

using namespace names;

namespace {

constexpr int fL = value_flag::kLength, fP = value_flag::kPercentage, fN = value_flag::kNumber,
              fI = value_flag::kInteger, fNN = value_flag::kNonNegative;

struct LengthRule {
  // Views into the string literals that length_rules() passes in, so they outlive the table.
  // Literals are needed, because css_keyword_list copies no text.
  std::vector<std::string_view> keywords;
  int flags;
};

// Properties read from their single token as a length.
const std::map<StringId, LengthRule>& length_rules() {
  static const std::map<StringId, LengthRule> table = [] {
    std::map<StringId, LengthRule> t;
    auto add = [&](std::initializer_list<StringId> ids, std::string_view keywords, int flags) {
      for (StringId id : ids) t[id] = {css_keyword_list(keywords), flags};
    };
    add({kMarginTop, kMarginRight, kMarginBottom, kMarginLeft, kTop, kRight, kBottom, kLeft}, "auto", fL | fP);
    add({kPaddingTop, kPaddingRight, kPaddingBottom, kPaddingLeft}, "", fL | fP | fNN);
    // css_value_from_tokens keeps a keyword as its position in the list it is given, so the order
    // here matters: "min-content" is at 1 for width and at 3 for flex-basis.
    add({kWidth}, "auto;min-content;max-content;fit-content", fL | fP | fNN);
    add({kHeight, kMinWidth, kMinHeight}, "auto", fL | fP | fNN);
    add({kMaxWidth, kMaxHeight}, "none", fL | fP | fNN);
    add({kFontSize}, "xx-small;x-small;small;medium;large;x-large;xx-large;smaller;larger", fL | fP | fNN);
    // fN lets a plain number such as 1.5 through; rows without fN or fI take only zero without a
    // unit.
    add({kLineHeight}, "normal", fL | fP | fN | fNN);
    add({kTextDecorationThickness}, "auto;from-font", fL | fP | fNN);
    add({kZIndex}, "auto", fI);
    add({kTextIndent}, "", fL | fP);
    add({kFlexBasis}, "auto;content;fit-content;min-content;max-content", fL | fP | fNN);
    add({kRowGap, kColumnGap}, "normal", fL | fP | fNN);
    add({kLetterSpacing, kWordSpacing}, "normal", fL);
    add({kOutlineOffset}, "", fL);
    return t;
  }();
  return table;
}

// Whether every counter() and counters() of a content value has its arguments:
// a counter name, for counters() a separator string, then at most a style name.
bool content_counters_valid(const CssTokens& tokens) {
  for (const CssToken& t : tokens) {
    if (t.kind != tok::kFunction) continue;
    std::string function = css_ascii_lower(t.name);
    if (function != "counter" && function != "counters") continue;
    std::vector<CssTokens> groups = css_split_at_commas(t.children);
    // counter() takes one or two arguments, counters() two or three.
    const std::size_t least = function == "counter" ? 1 : 2;
    if (groups.size() < least || groups.size() > least + 1) return false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      CssTokens& g = groups[i];
      std::erase_if(g, [](const CssToken& x) { return x.kind == tok::kWhitespace; });
      // Only the second argument of counters() is a string. So counters(c, ".", decimal) passes,
      // while counter(c, ".") fails for want of an identifier. An empty argument fails too.
      const std::int32_t want = i == 1 && least == 2 ? tok::kString : tok::kIdent;
      if (g.size() != 1 || g[0].kind != want) return false;
    }
  }
  return true;
}

bool is_one_of(StringId id, std::initializer_list<StringId> ids) {
  for (StringId x : ids) {
    if (x == id) return true;
  }
  return false;
}

// These properties take one keyword, stored as its index in property_keyword_list(id). dispatch()
// tests this list first, and gives justify-content, align-content and vertical-align a second
// reading when no keyword matches.
bool is_keyword_property(StringId id) {
  return is_one_of(id, {kBorderTopStyle, kBorderRightStyle, kBorderBottomStyle, kBorderLeftStyle, kOutlineStyle,
                        kListStyleType, kListStylePosition, kFontStyle, kFontVariant, kTextDecorationStyle,
                        kWhiteSpace, kOverflowWrap, kWordBreak, kTextAlign, kDirection, kUnicodeBidi, kVerticalAlign, kPosition,
                        kOverflowX, kOverflowY, kDisplay, kVisibility, kAppearance, kResize, kBoxSizing, kFloat,
                        kClear, kUserSelect, kBorderCollapse, kTextTransform, kFlexDirection, kFlexWrap,
                        kJustifyContent, kAlignContent, kCaptionSide, kEmptyCells, kWebkitFontSmoothing, kTableLayout});
}

// The values of these are stored as tokens without being checked by dispatch(), so the checking is
// left to whoever reads them.
bool is_raw_token_property(StringId id) {
  return is_one_of(id, {kGridTemplateColumns, kGridTemplateRows, kGridAutoRows, kGridColumn, kGridRow,
                        kGridColumnStart, kGridColumnEnd, kGridRowStart, kGridRowEnd, kClipPath, kBoxShadow,
                        kTransform, kTranslate, kRotate, kScale, kTransformOrigin, kTransformBox, kFill,
                        kFillOpacity, kFillRule, kStroke, kStrokeWidth, kStrokeOpacity, kStrokeLinecap,
                        kStrokeLinejoin, kStrokeMiterlimit, kStrokeDasharray, kStrokeDashoffset, kTextAnchor,
                        kTextShadow, kFilter, kBackdropFilter});
}

// Takes the place of the single token when a value has none or several, so that the single-token
// readers need no size test of their own.
const CssToken kNoToken;

// The property table of ordinary properties; false when `id` has no entry.
bool dispatch(Style& style, StringIdTable& names, StringId id, const CssTokens& tokens, const std::string& base_url,
              bool important, const DocumentContainer* container) {
  const CssToken& single = tokens.size() == 1 ? tokens[0] : kNoToken;
  std::string single_ident = tokens.size() == 1 ? css_token_ident_text(tokens[0]) : std::string();
  auto add = [&](StringId target, PropertyValue v) {
    v.important = important;
    style_add_property(style, target, std::move(v));
  };
  if (is_keyword_property(id)) {
    if (auto k = keyword_index(property_keyword_list(id), single_ident)) {
      add(id, PropertyValue::integer(*k));
    } else if (id == kJustifyContent || id == kAlignContent) {
      if (auto v = css_parse_content_overflow(id, tokens)) add(id, PropertyValue::integer(*v));
    } else if (id == kVerticalAlign) {
      // A length or percentage raises the box; it is kept as a length value.
      style_add_length_property(style, id, single, {}, fL | fP, important);
    }
    // True says that the property is known, not that the value was taken: an unknown keyword ends
    // here with nothing added.
    return true;
  }
  if (auto it = length_rules().find(id); it != length_rules().end()) {
    StringId target = id;
    style_add_length_property(style, target, single, it->second.keywords, it->second.flags, important);
    return true;
  }
  if (id == kGridRowGap || id == kGridColumnGap) {
    // The grid- names share the rule of row-gap and are stored under the ids without the prefix.
    const LengthRule& r = length_rules().at(kRowGap);
    style_add_length_property(style, id == kGridRowGap ? kRowGap : kColumnGap, single, r.keywords, r.flags, important);
    return true;
  }
  if (is_one_of(id, {kBackgroundColor, kBorderTopColor, kBorderRightColor, kBorderBottomColor, kBorderLeftColor,
                     kOutlineColor})) {
    if (auto c = web_color_parse(single, container)) add(id, PropertyValue::color(*c));
    return true;
  }
  if (id == kColor) {
    // A color property cannot refer to its own value, so the current colour here means the
    // inherited one.
    if (single_ident == "currentcolor") {
      style_add_property_expanded(style, id, PropertyValue::inherit(important));
    } else if (auto c = web_color_parse(single, container)) {
      add(id, PropertyValue::color(*c));
    }
    return true;
  }
  if (id == kAccentColor) {
    if (single_ident == "auto") {
      add(id, PropertyValue::color(WebColor::transparent()));
    } else if (auto c = web_color_parse(single, container)) {
      add(id, PropertyValue::color(*c));
    }
    return true;
  }
  if (is_raw_token_property(id)) {
    add(id, PropertyValue::tokens(tokens, false));
    return true;
  }
  if (is_one_of(id, {kCursor, kContent, kTextEmphasisStyle})) {
    // One malformed counter drops the whole content declaration.
    if (id == kContent && !content_counters_valid(tokens)) return true;
    add(id, PropertyValue::text(css_tokens_to_text(tokens, -1, true)));
    return true;
  }
  if (css_parse_box_property(style, names, id, tokens, important, container)) return true;
  switch (id) {
    case kFlexGrow:
    case kFlexShrink:
      if (single.kind == tok::kNumber && single.value >= 0) add(id, PropertyValue::number(single.value));
      return true;
    case kOrder:
      // A math function's result is rounded to the nearest integer (halves upwards).
      if (single.kind == tok::kNumber && (single.number_type == 0 || single.from_math)) {
        // The sum is done in double and clamped before the cast, since converting an out-of-range
        // floating value to an integer is undefined. 3e9 becomes 2147483647, and a calculated -1.5
        // becomes -1.
        double v = std::floor(double{single.value} + 0.5);
        v = std::min<double>(v, std::numeric_limits<std::int32_t>::max());
        v = std::max<double>(v, std::numeric_limits<std::int32_t>::min());
        add(id, PropertyValue::integer(static_cast<std::int32_t>(v)));
      }
      return true;
    case kOpacity: {
      float v;
      if (single.kind == tok::kNumber) {
        v = single.value;
      } else if (single.kind == tok::kPercentage) {
        v = single.value / 100.0f;
      } else {
        return true;
      }
      if (v > 1) v = 1;
      // Written as a negated test so that NaN also becomes 0. By now 150% has become 1.5 and then
      // 1, while 50% stays 0.5.
      if (!(v > 0)) v = 0;
      add(id, PropertyValue::number(v));
      return true;
    }
    case kOverflow: {
      if (tokens.empty() || tokens.size() > 2) return true;
      // With one word, front and back are the same token, so it serves both axes; "hidden scroll"
      // gives x hidden and y scroll. Both must be known before anything is stored, and the
      // shorthand itself keeps the x value.
      auto x = keyword_index(property_keyword_list(kOverflow), css_token_ident_text(tokens[0]));
      auto y = keyword_index(property_keyword_list(kOverflow), css_token_ident_text(tokens.back()));
      if (!x || !y) return true;
      add(kOverflow, PropertyValue::integer(*x));
      add(kOverflowX, PropertyValue::integer(*x));
      add(kOverflowY, PropertyValue::integer(*y));
      return true;
    }
    case kBackfaceVisibility:
      if (single_ident == "visible") add(id, PropertyValue::integer(0));
      if (single_ident == "hidden") add(id, PropertyValue::integer(1));
      return true;
    case kContain: {
      // One bit for each kind of containment. "content" is layout, style and paint, 4 + 8 + 16 =
      // 28, and "strict" adds size for 29. "size layout" gives 5. An unknown word drops the
      // declaration, and "none" leaves 0 and has to stand alone.
      std::int32_t bits = 0;
      std::size_t words = 0;
      bool none = false;
      for (const CssToken& t : tokens) {
        if (t.kind == tok::kWhitespace) continue;
        ++words;
        std::string s = css_token_ident_text(t);
        if (s == "size") bits |= 1;
        else if (s == "inline-size") bits |= 2;
        else if (s == "layout") bits |= 4;
        else if (s == "style") bits |= 8;
        else if (s == "paint") bits |= 16;
        else if (s == "content") bits |= 28;
        else if (s == "strict") bits |= 29;
        else if (s == "none") none = true;
        else return true;
      }
      if (none && words != 1) return true;
      add(id, PropertyValue::integer(bits));
      return true;
    }
    case kColorScheme: {
      // Only a list that names dark and not light gives 1; "light dark" and "normal" give 0, and
      // unknown words are passed over.
      bool dark = false, light = false;
      for (const CssToken& t : tokens) {
        std::string s = css_token_ident_text(t);
        dark |= s == "dark";
        light |= s == "light";
      }
      add(id, PropertyValue::integer(dark && !light ? 1 : 0));
      return true;
    }
    case kGap:
    case kGridGap: {
      if (tokens.empty() || tokens.size() > 2) return true;
      constexpr std::string_view kNormal[] = {"normal"};
      // Both lengths are read before either is stored, so a bad second one leaves the gaps as they
      // were. The first is the row gap; a single value serves for both.
      CssLength a, b;
      if (!css_value_from_tokens(a, tokens[0], fL | fP | fNN, kNormal)) return true;
      if (!css_value_from_tokens(b, tokens.back(), fL | fP | fNN, kNormal)) return true;
      add(kRowGap, PropertyValue::length(a));
      add(kColumnGap, PropertyValue::length(b));
      return true;
    }
    case kPlaceItems:
    case kPlaceSelf: {
      if (tokens.empty() || tokens.size() > 2) return true;
      bool items = id == kPlaceItems;
      css_parse_alignment(style, items ? kAlignItems : kAlignSelf, CssTokens{tokens[0]}, important);
      css_parse_alignment(style, items ? kJustifyItems : kJustifySelf, CssTokens{tokens.back()}, important);
      return true;
    }
    case kPlaceContent: {
      if (tokens.empty() || tokens.size() > 2) return true;
      std::string a = css_token_ident_text(tokens[0]);
      std::string j = css_token_ident_text(tokens.back());
      // "normal" is first turned into a real keyword: stretch for align-content, flex-start for
      // justify-content, where "stretch" also ends as flex-start. A lone "stretch" therefore
      // stores stretch and flex-start.
      if (a == "normal") a = "stretch";
      if (j == "normal" || j == "stretch") j = "flex-start";
      auto ai = keyword_index(property_keyword_list(kAlignContent), a);
      auto ji = keyword_index(property_keyword_list(kJustifyContent), j);
      if (!ai || !ji) return true;
      add(kAlignContent, PropertyValue::integer(*ai));
      add(kJustifyContent, PropertyValue::integer(*ji));
      return true;
    }
    case kBackground: css_parse_background(style, names, tokens, base_url, important, container); return true;
    case kBackgroundImage: css_parse_background_image(style, names, tokens, base_url, important, container); return true;
    case kBackgroundPosition: css_parse_background_position(style, tokens, important); return true;
    case kBackgroundSize: css_parse_background_size(style, tokens, important); return true;
    case kBackgroundRepeat: css_parse_background_repeat(style, tokens, important); return true;
    case kBackgroundOrigin:
    case kBackgroundClip:
    case kBackgroundAttachment: css_parse_background_keywords(style, id, tokens, important); return true;
    case kFont: css_parse_font(style, tokens, important); return true;
    case kFontFamily:
      if (auto f = css_parse_font_family(tokens)) add(id, PropertyValue::text(*f));
      return true;
    case kFontWeight:
      if (auto w = css_parse_font_weight(single)) add(id, PropertyValue::length(*w));
      return true;
    case kFontVariantNumeric:
      if (auto f = css_parse_font_variant_numeric(tokens)) add(id, PropertyValue::text(*f));
      return true;
    case kFontFeatureSettings:
      if (auto f = css_parse_font_feature_settings(tokens)) add(id, PropertyValue::text(*f));
      return true;
    case kTextDecoration: css_parse_text_decoration(style, tokens, important, container); return true;
    case kTextDecorationLine: css_parse_text_decoration_line(style, tokens, important); return true;
    case kTextDecorationColor: css_parse_text_decoration_color(style, single, important, container); return true;
    case kTextEmphasis: css_parse_text_emphasis(style, tokens, important, container); return true;
    case kTextEmphasisColor: css_parse_text_emphasis_color(style, single, important, container); return true;
    case kTextEmphasisPosition: css_parse_text_emphasis_position(style, tokens, important); return true;
    case kListStyle: css_parse_list_style(style, tokens, base_url, important); return true;
    case kListStyleImage:
      if (auto img = css_parse_list_style_image(single)) {
        add(kListStyleImage, PropertyValue::text(*img));
        add(kListStyleImageBaseurl, PropertyValue::text(base_url));
      }
      return true;
    case kFlex: css_parse_flex(style, tokens, important); return true;
    case kFlexFlow: css_parse_flex_flow(style, tokens, important); return true;
    case kAlignItems:
    case kAlignSelf:
    case kJustifyItems:
    case kJustifySelf: css_parse_alignment(style, id, tokens, important); return true;
    case kGrid:
    case kGridTemplate: css_parse_grid_template(style, id, tokens, important); return true;
    case kCounterReset:
    case kCounterIncrement: add(id, PropertyValue::text_list(css_parse_counter_list(tokens))); return true;
    default:
      return false;
  }
}

// aspect-ratio is not a built-in name: it is matched by text. `auto` with a
// ratio is kept as the ratio negated: a replaced element with a natural
// ratio takes that one instead.
bool parse_aspect_ratio(Style& style, StringId id, const CssTokens& tokens, bool important) {
  std::vector<float> numbers;
  bool with_auto = false;
  for (const CssToken& t : tokens) {
    if (t.kind == tok::kNumber) {
      numbers.push_back(t.value);
    } else if (css_token_ident_text(t) == "auto") {
      with_auto = true;
    } else if (t.is_delim('/')) {
      continue;
    } else {
      return true;
    }
  }
  if (numbers.empty() || numbers.size() > 2) return true;
  float w = numbers[0], h = numbers.size() == 2 ? numbers[1] : 1;
  // Zero, negative and NaN sides are refused. This also keeps the sign free to carry "auto": "16 /
  // 9" gives about 1.78 and "auto 16 / 9" about -1.78. A single number is divided by 1.
  if (!(w > 0) || !(h > 0)) return true;
  style_add_property(style, id, PropertyValue::number(with_auto ? -w / h : w / h, important));
  return true;
}

// A CSS-wide keyword given to a shorthand goes to every longhand it covers.
// The grid longhands matched by text have no fixed id, so the table cannot
// hold them.
void add_keyword_expanded(Style& style, StringIdTable& names, StringId id, const std::string& name,
                          const PropertyValue& value) {
  style_add_property_expanded(style, id, value);
  static constexpr std::string_view kGridNamed[] = {"grid-template-areas", "grid-auto-columns", "grid-auto-flow"};
  std::span<const std::string_view> named;
  if (id == kGrid) named = kGridNamed;
  // Only the first name is taken for grid-template, so grid-template-areas must stay first in
  // kGridNamed.
  if (id == kGridTemplate) named = std::span(kGridNamed).first(1);
  for (std::string_view n : named) style_add_property(style, names.intern(n), value);
  // grid-area is known by its text alone, but the longhands it covers have fixed ids.
  if (name == "grid-area") {
    for (StringId l : {kGridRow, kGridColumn, kGridRowStart, kGridColumnStart, kGridRowEnd, kGridColumnEnd}) {
      style_add_property(style, l, value);
    }
  }
}

}  // namespace

namespace {
// Properties whose tokens are also kept unparsed under a second, prefixed name. A name added here
// gains its raw id in css_raw_property_table().
constexpr std::string_view kRawProperties[] = {
    "animation", "animation-name", "animation-duration", "animation-timing-function", "animation-delay",
    "animation-iteration-count", "animation-direction", "animation-fill-mode", "animation-play-state",
    "transition", "transition-property", "transition-duration", "transition-timing-function",
    "transition-delay", "transform", "opacity", "color", "background-color", "background", "width", "height",
    "top", "left", "right", "bottom", "box-shadow", "border-color", "max-height", "stroke-dashoffset", "fill",
    "stroke", "translate", "scale", "rotate", "filter", "letter-spacing", "font-size", "margin-top",
    "margin-left", "flex-grow", "transform-origin", "backdrop-filter", "pointer-events", "touch-action",
    "quotes", "object-fit", "object-position", "text-overflow"};
}  // namespace

std::span<const std::string_view> css_raw_property_names() { return kRawProperties; }

const RawPropertyTable& css_raw_property_table(StringIdTable& names) {
  // raw_of leads from a property to its raw id; raw_ids answers whether an id is itself a raw one.
  // css_parse_declaration needs both.
  return names.raw_properties([](StringIdTable& t, RawPropertyTable& raw) {
    for (std::string_view p : kRawProperties) {
      StringId id = t.intern(p);
      StringId raw_id = t.intern(std::string(kRawPropertyPrefix) + std::string(p));
      raw.raw_of[id] = raw_id;
      raw.raw_ids.insert(raw_id);
    }
  });
}

// The order of the steps matters. Raw copies come first, values with var() or attr() are put aside
// before anything tries to read them, and CSS-wide keywords are handled before custom and ordinary
// properties. The id must come from names, because its text is looked up there. Whitespace should
// be gone from the tokens, as later steps count them.
void css_parse_declaration(Style& style, StringIdTable& names, StringId id, CssTokens tokens,
                           const std::string& base_url, bool important, const DocumentContainer* container) {
  const RawPropertyTable& raw = css_raw_property_table(names);
  // attr() is substituted with var() when the element's style is resolved;
  // generated content reads its own attr() from the element.
  const bool substitutes_attr = id != kContent && !names.starts_with_two_hyphens(id) &&
                                css_tokens_have_attr(tokens);
  // Copies the tokens, because the ordinary reading that may follow still needs them.
  auto store_raw = [&](StringId target) {
    bool has_var = substitutes_attr || css_tokens_have_var(tokens);
    style_add_property(style, target, PropertyValue::tokens(tokens, has_var, important));
  };
  // A raw id has no ordinary reading, so its tokens are stored and nothing else is done.
  if (raw.raw_ids.count(id)) {
    store_raw(id);
    return;
  }
  // This alias is resolved before the raw lookup, so that the prefixed spelling gets the raw copy
  // of backdrop-filter as well.
  StringId pid = id == kWebkitBackdropFilter ? kBackdropFilter : id;
  if (auto it = raw.raw_of.find(pid); it != raw.raw_of.end() && !tokens.empty() && !style.no_raw_copies) {
    store_raw(it->second);
  }
  std::string name = *names.name(pid);
  bool custom = name.size() > 1 && name.starts_with("--");
  // Only a custom property may go on with an empty value.
  if (tokens.empty() && !custom) return;
  if (substitutes_attr || css_tokens_have_var(tokens)) {
    // The value cannot be judged until substitution, so it is kept as tokens, flagged as still
    // holding something to substitute.
    style_add_property(style, pid, PropertyValue::tokens(std::move(tokens), true, important));
    return;
  }
  if (!custom && css_tokens_need_pre_evaluation(tokens)) {
    // A copy is evaluated so that the original tokens are intact if this fails; they then go
    // through the steps below. On success the whole function runs again on the new tokens.
    CssTokens copy = tokens;
    if (css_pre_evaluate(names, copy, container, 0)) {
      css_parse_declaration(style, names, pid, std::move(copy), base_url, important, container);
      return;
    }
  }
  // From here on these two spellings share the id of the property they stand for.
  if (pid == kWebkitUserSelect) pid = kUserSelect;
  if (pid == kWordWrap) pid = kOverflowWrap;
  std::string single_ident = tokens.size() == 1 ? css_token_ident_text(tokens[0]) : std::string();
  if (single_ident == "inherit") {
    add_keyword_expanded(style, names, pid, name, PropertyValue::inherit(important));
    return;
  }
  // "inherit" above also works on custom properties; these three do not, so "--x: initial" goes on
  // to the custom branch as a plain token.
  if (!custom && (single_ident == "unset" || single_ident == "revert" || single_ident == "initial")) {
    GlobalKeyword k = single_ident == "unset" ? GlobalKeyword::Unset
                      : single_ident == "revert" ? GlobalKeyword::Revert
                                                 : GlobalKeyword::Initial;
    add_keyword_expanded(style, names, pid, name, PropertyValue::global(k, important));
    return;
  }
  if (custom) {
    if (name.size() >= 3 && (tokens.empty() || css_custom_value_ok(tokens))) {
      style_add_property(style, pid, PropertyValue::tokens(std::move(tokens), false, important));
    }
    return;
  }
  if (name == "aspect-ratio") {
    parse_aspect_ratio(style, pid, tokens, important);
    return;
  }
  // Named grid areas, placements by name, implicit columns and the placement
  // flow are read by the style pass.
  if (name == "grid-template-areas" || name == "grid-area" || name == "grid-auto-columns" ||
      name == "grid-auto-flow") {
    style_add_property(style, pid, PropertyValue::tokens(std::move(tokens), false, important));
    return;
  }
  dispatch(style, names, pid, tokens, base_url, important, container);
}

// Splits a block into declarations and nested rules in source order. A rule begins with "&" or an
// at-keyword and a declaration with an identifier; other starts are skipped up to the next ";".
std::vector<CssBlockItem> css_read_block_items(CssTokens values) {
  std::vector<CssBlockItem> items;
  CssTokenStream stream(std::move(values));
  auto skip_to_semicolon = [&] {
    // Whole component values are skipped, so a ";" inside a block or function does not end the
    // skip.
    while (!stream.at_end() && stream.peek().kind != tok::kEof && !stream.peek().is_delim(';')) {
      css_consume_component_value(stream);
    }
  };
  while (!stream.at_end()) {
    // A reference into the stream, so it must not be read after take().
    const CssToken& next = stream.peek();
    if (next.kind == tok::kWhitespace || next.is_delim(';')) {
      stream.take();
    } else if (next.is_delim('&')) {
      if (auto rule = css_consume_qualified_rule(stream)) {
        CssBlockItem item;
        item.is_rule = true;
        item.rule = std::move(*rule);
        items.push_back(std::move(item));
      }
    } else if (next.kind == tok::kAtKeyword) {
      CssBlockItem item;
      item.is_rule = true;
      item.rule = css_consume_at_rule(stream);
      items.push_back(std::move(item));
    } else if (next.kind == tok::kEof) {
      break;
    } else if (next.kind == tok::kIdent) {
      CssRawDeclaration d;
      d.name = stream.take().name;
      while (stream.peek().kind == tok::kWhitespace) stream.take();
      if (!stream.peek().is_delim(':')) {
        // A name without a colon is dropped up to the ";", which stays for the main loop.
        skip_to_semicolon();
        continue;
      }
      stream.take();
      while (stream.peek().kind == tok::kWhitespace) stream.take();
      while (!stream.at_end() && stream.peek().kind != tok::kEof && !stream.peek().is_delim(';')) {
        d.value.push_back(css_consume_component_value(stream));
      }
      auto trim_end = [&] {
        while (!d.value.empty() && d.value.back().kind == tok::kWhitespace) d.value.pop_back();
      };
      trim_end();
      // "!" and "important" are the value's last two tokens other than white space, which may stand between them.
      std::size_t n = d.value.size();
      if (n >= 2 && css_token_ident_text(d.value[n - 1]) == "important") {
        // For "red ! important" the list is red, space, "!", space, important: bang starts at 3
        // and steps back to 2, the cut leaves red and a space, and the second trim leaves red.
        // Without a "!" the word stays part of the value.
        std::size_t bang = n - 2;
        while (bang > 0 && d.value[bang].kind == tok::kWhitespace) --bang;
        if (d.value[bang].is_delim('!')) {
          d.value.resize(bang);
          d.important = true;
          trim_end();
        }
      }
      CssBlockItem item;
      item.declaration = std::move(d);
      items.push_back(std::move(item));
    } else {
      skip_to_semicolon();
    }
  }
  return items;
}

void css_parse_style_block(Style& style, StringIdTable& names, CssTokens values, const std::string& base_url,
                           const DocumentContainer* container) {
  std::vector<CssRawDeclaration> declarations;
  for (CssBlockItem& item : css_read_block_items(std::move(values))) {
    // Nested rules are read only so that they are skipped whole.
    if (!item.is_rule) declarations.push_back(std::move(item.declaration));
  }
  // A block may switch raw copies off from the "-fo-anim" declaration onwards; the earlier setting
  // is put back at the end.
  bool saved_no_raw = style.no_raw_copies;
  for (CssRawDeclaration& d : declarations) {
    if (d.name == "-fo-anim") style.no_raw_copies = true;
    // css_parse_declaration counts tokens, so whitespace has to go first: "0 auto" must arrive as
    // two tokens, not three.
    css_drop_whitespace(d.value, false);
    // Custom property names are case-sensitive; others are matched in lower case.
    std::string name = d.name.size() >= 2 && d.name.starts_with("--") ? d.name : css_ascii_lower(d.name);
    // A declaration that the container refuses is left before its name is interned. A null
    // container refuses nothing.
    if (container && !container->accept_declaration(name, d.value)) continue;
    css_parse_declaration(style, names, names.intern(name), std::move(d.value), base_url, d.important, container);
  }
  style.no_raw_copies = saved_no_raw;
}

// Skips whitespace but leaves position on the word, so a caller that accepts the word must step
// over it. Empty when no identifier is next.
std::string supports_next_word(const CssTokens& values, std::size_t& position) {
  css_skip_whitespace(values, position);
  if (position >= values.size() || values[position].kind != tok::kIdent) return {};
  return css_ascii_lower(values[position].name);
}

// The return value says whether a condition could be read; result holds its truth and counts only
// then. On success position stops after the last part understood, so the caller has to check that
// nothing is left over.
bool supports_condition_eval(const CssTokens& values, std::size_t& position, bool& result,
                             const SupportsContext& ctx) {
  static const CssToken kEmpty;
  // A position past the end yields an empty token, which supports_in_parens refuses.
  auto at = [&](std::size_t i) -> const CssToken& { return i < values.size() ? values[i] : kEmpty; };
  std::string word = supports_next_word(values, position);
  // "not" takes one operand and no connective: in "not (a) and (b)" the reading stops before
  // "and".
  if (word == "not") {
    ++position;
    css_skip_whitespace(values, position);
    bool inner;
    if (!supports_in_parens(at(position), inner, ctx)) return false;
    ++position;
    result = !inner;
    return true;
  }
  if (!supports_in_parens(at(position), result, ctx)) return false;
  ++position;
  std::string connective = supports_next_word(values, position);
  if (connective != "and" && connective != "or") return true;
  while (true) {
    // A copy, so that position does not move when another word follows. Connectives cannot be
    // mixed: "(a) and (b) or (c)" stops before "or".
    std::size_t p = position;
    if (supports_next_word(values, p) != connective) return true;
    position = p + 1;
    css_skip_whitespace(values, position);
    bool value;
    // The operand is read even when the result is settled, because a malformed one makes the whole
    // condition invalid.
    if (!supports_in_parens(at(position), value, ctx)) return false;
    ++position;
    result = connective == "and" ? (result && value) : (result || value);
  }
}

// Reads one operand, which is a single token because blocks are nested. A function is a valid
// operand but false, so "not f(x)" is true.
bool supports_in_parens(const CssToken& value, bool& result, const SupportsContext& ctx) {
  if (value.kind == tok::kFunction) {
    result = false;
    return true;
  }
  if (value.kind != tok::kParenBlock) return false;
  std::size_t pos = 0;
  bool inner;
  // The contents are tried as a condition first and must be used up. "(display: grid)" fails at
  // once, as an identifier is no operand, and falls through to the declaration test.
  if (supports_condition_eval(value.children, pos, inner, ctx)) {
    css_skip_whitespace(value.children, pos);
    if (pos == value.children.size()) {
      result = inner;
      return true;
    }
  }
  for (const CssToken& c : value.children) {
    // A ";" would let several declarations stand where one is tested, so it makes the result
    // false.
    if (c.is_delim(';')) {
      result = false;
      return true;
    }
  }
  // The declaration counts as supported when parsing leaves a value in this temporary Style. One
  // that the container refuses leaves nothing.
  Style probe;
  css_parse_style_block(probe, ctx.names, value.children, "", ctx.container);
  result = !probe.values.empty();
  return true;
}

}  // namespace folia
