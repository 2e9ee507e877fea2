/*
 * Turns the token lists of CSS declarations into typed values on a Style. Small readers judge a
 * token or a list and report a misfit as nullopt, an empty list or an absent length; the css_parse
 * functions build on them and write the properties. The shorthands for border, flex, font,
 * list-style and background collect their parts in locals and write only after the last token has
 * passed, so a bad value leaves the Style untouched. Lists are expected without whitespace tokens.
 * Many keywords are stored as their index in a keyword list, which makes the order of such lists
 * part of the stored values.
 */
#include "folia/css/properties.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "folia/css/document_container.h"
#include "folia/names/text_split.h"

namespace folia {

using namespace names;
constexpr int fLength = value_flag::kLength, fPercent = value_flag::kPercentage, fNumber = value_flag::kNumber,
              fNonNeg = value_flag::kNonNegative;

namespace {

// Takes the place of the single token in css_parse_box_property when a declaration has none or
// several. It is a named constant because a reference is bound to it there.
const CssToken kNoToken;


// Wraps the out-parameter call in an optional, so that a length from a failed read cannot be used
// by mistake. A keyword match comes back with is_keyword set and keyword holding the index in the
// list passed in.
std::optional<CssLength> read(const CssToken& t, int flags, KeywordList keywords = {}) {
  CssLength l;
  if (!css_value_from_tokens(l, t, flags, keywords)) return std::nullopt;
  return l;
}

// A border style is stored as its position here: none is 0, solid is 4. The border shorthands and
// border-style both look it up in this array, so a change of order changes the meaning of every
// stored style.
constexpr std::string_view kBorderStyles[] = {"none",  "hidden", "dotted", "dashed", "solid",
                                              "double", "groove", "ridge",  "inset",  "outset"};
constexpr std::string_view kAutoKw[] = {"auto"};
constexpr std::string_view kNormalKw[] = {"normal"};

// A lone value serves both axes, so border-spacing: 2px gives the pair 2px, 2px. One bad token
// rejects the pair.
std::optional<std::pair<CssLength, CssLength>> length_pair(const CssTokens& tokens, int flags) {
  if (tokens.empty() || tokens.size() > 2) return std::nullopt;
  auto a = read(tokens[0], flags);
  if (!a) return std::nullopt;
  if (tokens.size() == 1) return std::make_pair(*a, *a);
  auto b = read(tokens[1], flags);
  if (!b) return std::nullopt;
  return std::make_pair(*a, *b);
}

}  // namespace

// An unquoted address arrives as one kUrl token, a quoted one as a url() or src() function holding
// a string. The function form must hold exactly one string besides whitespace; anything more makes
// it no URL at all. Surrounding whitespace is trimmed in both forms.
std::optional<std::string> css_url_from_token(const CssToken& token) {
  if (token.kind == tok::kUrl) return html_trim_chars(token.name, kHtmlWhitespace);
  if (token.kind == tok::kFunction && (css_ascii_iequal(token.name, "url") || css_ascii_iequal(token.name, "src"))) {
    std::vector<const CssToken*> args;
    for (const CssToken& c : token.children) {
      if (c.kind != tok::kWhitespace) args.push_back(&c);
    }
    if (args.size() == 1 && args[0]->kind == tok::kString) return html_trim_chars(args[0]->name, kHtmlWhitespace);
  }
  return std::nullopt;
}

// ---- borders and box sides ----

CssLength css_parse_border_width(const CssToken& token) {
  constexpr std::string_view kWidths[] = {"thin", "medium", "thick"};
  // The keywords are turned into pixels right here (thin 1, medium 3, thick 5), so users of a
  // border width never meet a keyword. An absent length is the sign for a token that is no width,
  // and negative lengths count among those.
  auto l = read(token, fLength | fNonNeg, kWidths);
  if (!l) return CssLength::absent();
  if (l->is_keyword) return CssLength::px(l->keyword == 0 ? 1.0f : l->keyword == 1 ? 3.0f : 5.0f);
  return *l;
}

// Accepts one to four values and is all or nothing: the result is empty if a single token fails.
// Since a good list has at least one entry, callers can test for empty alone. The values are not
// spread over the sides here; that is left to style_add_four_sides.
std::vector<CssLength> css_parse_length_list(const CssTokens& tokens, int flags, KeywordList keywords) {
  if (tokens.empty() || tokens.size() > 4) return {};
  std::vector<CssLength> out;
  for (const CssToken& t : tokens) {
    auto l = read(t, flags, keywords);
    if (!l) return {};
    out.push_back(*l);
  }
  return out;
}

BorderParts css_parse_border_parts(const CssTokens& tokens, const DocumentContainer* container) {
  BorderParts parts;
  bool width = false, style = false, color = false;
  // Every token is offered to the parts still open, in the order width, style, color, so the
  // source may use any order. In "solid 2px red" the first token is no width and becomes the
  // style, then 2px fills the width and red the color. Parts not mentioned keep the defaults of
  // BorderParts.
  for (const CssToken& t : tokens) {
    if (!width) {
      CssLength w = css_parse_border_width(t);
      if (!w.is_absent()) {
        parts.width = w;
        width = true;
        continue;
      }
    }
    if (!style) {
      KeywordIndex k = token_keyword_index(t, kBorderStyles);
      if (k.found) {
        parts.style = k.value;
        style = true;
        continue;
      }
    }
    if (!color) {
      if (auto c = web_color_parse(t, container)) {
        parts.color = *c;
        color = true;
        continue;
      }
    }
    // No open part wanted this token, as with the second length in "1px 2px". The absent width is
    // the failure sign that both callers test, and it replaces a width read earlier in the loop.
    parts.width = CssLength::absent();
    return parts;
  }
  return parts;
}

void css_parse_border(Style& style, const CssTokens& tokens, bool important, const DocumentContainer* container) {
  BorderParts p = css_parse_border_parts(tokens, container);
  if (p.width.is_absent()) return;
  // Left, right, top, bottom for each part.
  const StringId widths[] = {kBorderLeftWidth, kBorderRightWidth, kBorderTopWidth, kBorderBottomWidth};
  const StringId styles[] = {kBorderLeftStyle, kBorderRightStyle, kBorderTopStyle, kBorderBottomStyle};
  const StringId colors[] = {kBorderLeftColor, kBorderRightColor, kBorderTopColor, kBorderBottomColor};
  // The four sides share each part's value (one payload each).
  const PropertyValue width = PropertyValue::length(p.width, important);
  const PropertyValue line_style = PropertyValue::integer(p.style, important);
  const PropertyValue color = PropertyValue::color(p.color, important);
  for (StringId id : widths) style_add_property(style, id, width);
  for (StringId id : styles) style_add_property(style, id, line_style);
  for (StringId id : colors) style_add_property(style, id, color);
}

// Forms the longhand names by adding a suffix to the shorthand's own name: border-top leads to
// border-top-width, border-top-style and border-top-color. The id must therefore already have a
// name in the table. It serves outline in the same way.
void css_parse_border_side(Style& style, StringIdTable& names, StringId id, const CssTokens& tokens, bool important,
                           const DocumentContainer* container) {
  BorderParts p = css_parse_border_parts(tokens, container);
  if (p.width.is_absent()) return;
  std::string name = *names.name(id);
  style_add_property(style, names.intern(name + "-width"), PropertyValue::length(p.width, important));
  style_add_property(style, names.intern(name + "-style"), PropertyValue::integer(p.style, important));
  style_add_property(style, names.intern(name + "-color"), PropertyValue::color(p.color, important));
}

// Horizontal and vertical radii are kept as separate properties. "10px / 20px" stores 10px in the
// X corners and 20px in the Y corners; without a slash the one list goes to both. Both halves are
// parsed before either is written, so a bad or empty half drops the declaration.
void css_parse_border_radius(Style& style, const CssTokens& tokens, bool important) {
  constexpr int kFlags = fLength | fPercent | fNonNeg;
  auto slash = std::find_if(tokens.begin(), tokens.end(), [](const CssToken& t) { return t.is_delim('/'); });
  if (slash != tokens.end()) {
    std::vector<CssLength> x = css_parse_length_list(CssTokens(tokens.begin(), slash), kFlags, {});
    std::vector<CssLength> y = css_parse_length_list(CssTokens(slash + 1, tokens.end()), kFlags, {});
    if (x.empty() || y.empty()) return;
    style_add_four_sides(style, kBorderTopLeftRadiusX, x, important);
    style_add_four_sides(style, kBorderTopLeftRadiusY, y, important);
    return;
  }
  std::vector<CssLength> all = css_parse_length_list(tokens, kFlags, {});
  if (all.empty()) return;
  style_add_four_sides(style, kBorderTopLeftRadiusX, all, important);
  style_add_four_sides(style, kBorderTopLeftRadiusY, all, important);
}

// The result tells whether this function is responsible for the id, not whether the value was
// good: a malformed margin still returns true and adds nothing. False means that the id is none of
// the box properties handled here.
bool css_parse_box_property(Style& style, StringIdTable& names, StringId id, const CssTokens& tokens, bool important,
                            const DocumentContainer* container) {
  const CssToken& single = tokens.size() == 1 ? tokens[0] : kNoToken;
  // Passes a whole list on to the four-side writer, starting from the id of the first side. An
  // empty list means the value was rejected, and nothing is written.
  auto four = [&](StringId first, int flags, KeywordList kw) {
    std::vector<CssLength> v = css_parse_length_list(tokens, flags, kw);
    if (!v.empty()) style_add_four_sides(style, first, v, important);
  };
  switch (id) {
    case kMargin: four(kMarginTop, fLength | fPercent, kAutoKw); return true;
    // Unlike margin and inset, padding takes neither negative lengths nor auto, hence the extra
    // flag and the empty keyword list.
    case kPadding: four(kPaddingTop, fLength | fPercent | fNonNeg, {}); return true;
    case kInset: four(kTop, fLength | fPercent, kAutoKw); return true;
    case kBorderRadiusX: four(kBorderTopLeftRadiusX, fLength | fPercent | fNonNeg, {}); return true;
    case kBorderRadiusY: four(kBorderTopLeftRadiusY, fLength | fPercent | fNonNeg, {}); return true;
    case kBorderRadius: css_parse_border_radius(style, tokens, important); return true;
    case kBorder: css_parse_border(style, tokens, important, container); return true;
    case kBorderTop:
    case kBorderRight:
    case kBorderBottom:
    case kBorderLeft:
    case kOutline: css_parse_border_side(style, names, id, tokens, important, container); return true;
    case kBorderWidth: {
      if (tokens.empty() || tokens.size() > 4) return true;
      // The tokens go one by one through css_parse_border_width, which turns thin, medium and
      // thick into pixels; css_parse_length_list would leave them as keyword indexes. The
      // four-side writer runs only once every token has passed.
      std::vector<CssLength> v;
      for (const CssToken& t : tokens) {
        CssLength w = css_parse_border_width(t);
        if (w.is_absent()) return true;
        v.push_back(w);
      }
      style_add_four_sides(style, kBorderTopWidth, v, important);
      return true;
    }
    case kBorderStyle: {
      if (tokens.empty() || tokens.size() > 4) return true;
      std::vector<std::int32_t> v;
      for (const CssToken& t : tokens) {
        KeywordIndex k = token_keyword_index(t, kBorderStyles);
        if (!k.found) return true;
        v.push_back(k.value);
      }
      style_add_four_side_keywords(style, v, important);
      return true;
    }
    case kBorderColor: {
      if (tokens.empty() || tokens.size() > 4) return true;
      std::vector<WebColor> v;
      for (const CssToken& t : tokens) {
        auto c = web_color_parse(t, container);
        if (!c) return true;
        v.push_back(*c);
      }
      style_add_four_side_colors(style, v, important);
      return true;
    }
    case kBorderSpacing: {
      auto p = length_pair(tokens, fLength | fNonNeg);
      if (!p) return true;
      style_add_property(style, kFoliaBorderSpacingX, PropertyValue::length(p->first, important));
      style_add_property(style, kFoliaBorderSpacingY, PropertyValue::length(p->second, important));
      return true;
    }
    case kBorderTopLeftRadius:
    case kBorderTopRightRadius:
    case kBorderBottomRightRadius:
    case kBorderBottomLeftRadius: {
      // One value rounds the corner equally on both axes, two give the horizontal and then the
      // vertical radius. The target names come from the corner's own name plus "-x" and "-y".
      auto p = length_pair(tokens, fLength | fPercent | fNonNeg);
      if (!p) return true;
      std::string name = *names.name(id);
      style_add_property(style, names.intern(name + "-x"), PropertyValue::length(p->first, important));
      style_add_property(style, names.intern(name + "-y"), PropertyValue::length(p->second, important));
      return true;
    }
    case kBorderTopWidth:
    case kBorderRightWidth:
    case kBorderBottomWidth:
    case kBorderLeftWidth:
    case kOutlineWidth: {
      // With no token or several, single refers to kNoToken, so that a width longhand is not read
      // from the first token of a longer list.
      CssLength w = css_parse_border_width(single);
      if (!w.is_absent()) style_add_property(style, id, PropertyValue::length(w, important));
      return true;
    }
    default:
      return false;
  }
}

// ---- fonts, decoration, emphasis, list styles ----

std::optional<std::string> css_parse_font_family(const CssTokens& tokens) {
  // Builds a comma-separated list in which each family is either one quoted string or a run of
  // identifiers joined by single spaces, so Times New Roman stays one family. A token of another
  // kind rejects the whole list, and a whitespace token would do so too.
  std::string out;
  bool first = true;
  for (const CssTokens& group : css_split_at_commas(tokens)) {
    std::string part;
    if (group.size() == 1 && group[0].kind == tok::kString) {
      part = group[0].name;
    } else {
      for (const CssToken& t : group) {
        if (t.kind != tok::kIdent) return std::nullopt;
        std::string lower = css_ascii_lower(t.name);
        // These words are refused even inside a longer unquoted name, so "My inherit" fails as
        // well. In quotes the same words are accepted, because the string branch above does not
        // look at them.
        if (lower == "inherit" || lower == "initial" || lower == "default" || lower == "unset") return std::nullopt;
        if (!part.empty()) part += ' ';
        part += t.name;
      }
    }
    if (!first) out += ',';
    out += part;
    first = false;
  }
  return out;
}

// Named weights come back as an index (normal 0, bold 1, bolder 2, lighter 3), numeric ones as a
// unitless length from 1 to 1000. Readers of the value must check which of the two they hold
// before using it as a number.
std::optional<CssLength> css_parse_font_weight(const CssToken& token) {
  constexpr std::string_view kWeights[] = {"normal", "bold", "bolder", "lighter"};
  KeywordIndex k = token_keyword_index(token, kWeights);
  if (k.found) return CssLength::keyword_at(k.value);
  if (token.kind == tok::kNumber && token.value >= 1 && token.value <= 1000) return CssLength::make(unit::kNone, token.value);
  return std::nullopt;
}

std::optional<std::string> css_parse_font_variant_numeric(const CssTokens& tokens) {
  if (tokens.size() == 1 && css_is_ident(tokens[0], "normal")) return std::string();
  static const std::map<std::string, std::string> kTags = {
      {"ordinal", "ordn"},           {"lining-nums", "lnum"},       {"oldstyle-nums", "onum"},
      {"proportional-nums", "pnum"}, {"tabular-nums", "tnum"},      {"diagonal-fractions", "frac"},
      {"stacked-fractions", "afrc"}, {"slashed-zero", "zero"}};
  // A sorted set gives one spelling for every source order: "tabular-nums lining-nums" and its
  // reverse both become "lnum=1,tnum=1". It also finds duplicates, since insert reports a tag that
  // is already there and the value is then rejected.
  std::set<std::string> tags;
  for (const CssToken& t : tokens) {
    auto it = kTags.find(css_token_ident_text(t));
    if (it == kTags.end() || !tags.insert(it->second).second) return std::nullopt;
  }
  std::string out;
  for (const std::string& tag : tags) out += (out.empty() ? "" : ",") + tag + "=1";
  return out;
}

std::optional<std::string> css_parse_font_feature_settings(const CssTokens& tokens) {
  if (tokens.size() == 1 && css_is_ident(tokens[0], "normal")) return std::string();
  std::map<std::string, long> features;
  for (const CssTokens& g : css_split_at_commas(tokens)) {
    // A feature is a quoted tag of exactly four characters from space to ~, with at most one value
    // after it. The checks keep the "tag=value" text built below regular in shape.
    if (g.empty() || g.size() > 2 || g[0].kind != tok::kString || g[0].name.size() != 4) return std::nullopt;
    for (char c : g[0].name) {
      if (c < ' ' || c > '~') return std::nullopt;
    }
    // A tag alone means on. For a number only integers from 0 upward pass, and the cap at 65535 is
    // applied before the cast, so a huge value cannot overflow the long.
    long v = 1;
    if (g.size() == 2) {
      if (g[1].kind == tok::kNumber && g[1].number_type == 0 && g[1].value >= 0) {
        v = g[1].value > 65535 ? 65535 : static_cast<long>(g[1].value);
      } else if (css_is_ident(g[1], "on")) {
        v = 1;
      } else if (css_is_ident(g[1], "off")) {
        v = 0;
      } else {
        return std::nullopt;
      }
    }
    // A tag given twice keeps its last value. The map also sorts the output: "liga" off, "kern"
    // becomes "kern=1,liga=0".
    features[g[0].name] = v;
  }
  std::string out;
  for (const auto& [tag, v] : features) out += (out.empty() ? "" : ",") + tag + "=" + std::to_string(v);
  return out;
}

// Writes the property and returns true if the token is a color or auto, which is stored as the
// current color. On false nothing has been written, so a caller may go on to try the token as
// something else.
bool css_parse_text_decoration_color(Style& style, const CssToken& token, bool important,
                                     const DocumentContainer* container) {
  if (auto c = web_color_parse(token, container)) {
    style_add_property(style, kTextDecorationColor, PropertyValue::color(*c, important));
    return true;
  }
  if (css_is_ident(token, "auto")) {
    style_add_property(style, kTextDecorationColor, PropertyValue::color(WebColor::current(), important));
    return true;
  }
  return false;
}

namespace {
// The bits of a text-decoration-line value (none, or each of underline,
// overline, line-through and blink at most once), or nothing when the tokens
// are not one.
std::optional<std::int32_t> text_decoration_line_bits(const CssTokens& tokens) {
  std::int32_t bits = 0;
  bool none = false;
  for (const CssToken& t : tokens) {
    std::string s = css_token_ident_text(t);
    std::int32_t bit = s == "underline" ? 1 : s == "overline" ? 2 : s == "line-through" ? 4 : s == "blink" ? 8 : 0;
    // The word none has no bit of its own, so it is accepted only as the sole token; beside others
    // it falls into the rejection below.
    if (s == "none" && !none && tokens.size() == 1) {
      none = true;
    } else if (bit == 0 || (bits & bit)) {
      return std::nullopt;
    }
    bits |= bit;
  }
  if (tokens.empty()) return std::nullopt;
  // blink takes bit 8 during the loop so that a repeat is noticed, but the mask removes it from
  // the result. "underline line-through" gives 1 + 4 = 5, and blink alone gives 0, the same as
  // none.
  return bits & 7;
}
}  // namespace

void css_parse_text_decoration_line(Style& style, const CssTokens& tokens, bool important) {
  if (auto bits = text_decoration_line_bits(tokens)) {
    style_add_property(style, kTextDecorationLine, PropertyValue::integer(*bits, important));
  }
}

// A declaration with a token that is no part of the shorthand, or a part given
// twice, is dropped whole.
void css_parse_text_decoration(Style& style, const CssTokens& tokens, bool important,
                               const DocumentContainer* container) {
  constexpr std::string_view kThickness[] = {"auto", "from-font"};
  constexpr std::string_view kStyles[] = {"solid", "double", "dotted", "dashed", "wavy"};
  // The last enumerator, line, doubles as the count of the other three and sizes the array seen,
  // so a new part has to go in before it.
  enum Part { color, thickness, decoration_style, line };
  std::vector<Part> parts;
  CssTokens line_tokens;
  bool seen[line] = {};
  // The first pass only sorts the tokens. Colors are tried against this throwaway Style, because
  // css_parse_text_decoration_color writes as it tests and a later token may still reject the
  // declaration.
  Style scratch;
  for (const CssToken& t : tokens) {
    Part part = line;
    if (!seen[color] && css_parse_text_decoration_color(scratch, t, important, container)) {
      part = color;
    } else if (!seen[thickness] && read(t, fLength | fPercent | fNonNeg, kThickness)) {
      part = thickness;
    } else if (!seen[decoration_style] && token_keyword_index(t, kStyles).found) {
      part = decoration_style;
    } else {
      // Whatever no other part takes is collected as a line keyword. A repeated color or style
      // also lands here, since its part is already marked as seen, and text_decoration_line_bits
      // then refuses it.
      line_tokens.push_back(t);
    }
    if (part != line) seen[part] = true;
    parts.push_back(part);
  }
  std::optional<std::int32_t> bits;
  if (!line_tokens.empty() && !(bits = text_decoration_line_bits(line_tokens))) return;
  // From here on nothing can fail, so the real Style is written. parts has one entry per token,
  // which lets this pass read each token again in the role the first pass gave it.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const CssToken& t = tokens[i];
    if (parts[i] == color) {
      css_parse_text_decoration_color(style, t, important, container);
    } else if (parts[i] == thickness) {
      style_add_property(style, kTextDecorationThickness,
                         PropertyValue::length(*read(t, fLength | fPercent | fNonNeg, kThickness), important));
    } else if (parts[i] == decoration_style) {
      style_add_property(style, kTextDecorationStyle,
                         PropertyValue::integer(token_keyword_index(t, kStyles).value, important));
    }
  }
  if (bits) style_add_property(style, kTextDecorationLine, PropertyValue::integer(*bits, important));
}

// Like its text-decoration counterpart, this writes only when it returns true.
// css_parse_text_emphasis relies on that to tell color tokens from the rest.
bool css_parse_text_emphasis_color(Style& style, const CssToken& token, bool important,
                                   const DocumentContainer* container) {
  if (auto c = web_color_parse(token, container)) {
    style_add_property(style, kTextEmphasisColor, PropertyValue::color(*c, important));
    return true;
  }
  if (css_is_ident(token, "currentcolor") || css_is_ident(token, "auto")) {
    style_add_property(style, kTextEmphasisColor, PropertyValue::color(WebColor::current(), important));
    return true;
  }
  return false;
}

void css_parse_text_emphasis_position(Style& style, const CssTokens& tokens, bool important) {
  // The value is a bit set: under is 1, left 2, right 4. The opposite of under has no bit, so
  // "over right" is stored as 4 and "under right" as 5.
  std::int32_t bits = 0;
  for (const CssToken& t : tokens) {
    std::string s = css_token_ident_text(t);
    if (s == "under") bits |= 1;
    else if (s == "left") bits |= 2;
    else if (s == "right") bits |= 4;
  }
  style_add_property(style, kTextEmphasisPosition, PropertyValue::integer(bits, important));
}

void css_parse_text_emphasis(Style& style, const CssTokens& tokens, bool important,
                             const DocumentContainer* container) {
  // The color reader both stores a color and reports it, and the marks keep those tokens out of
  // the text gathered below. For "filled dot red" the color is red and the remaining style text is
  // "filled dot".
  std::vector<bool> is_color(tokens.size(), false);
  for (std::size_t i = tokens.size(); i-- > 0;) {
    is_color[i] = css_parse_text_emphasis_color(style, tokens[i], important, container);
  }
  std::string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (is_color[i]) continue;
    const CssToken& t = tokens[i];
    if (t.kind != tok::kIdent && t.kind != tok::kString) continue;
    if (!text.empty()) text += ' ';
    text += t.name;
  }
  text = html_trim_chars(text, kHtmlWhitespace);
  if (!text.empty()) style_add_property(style, kTextEmphasisStyle, PropertyValue::text(text, important));
}

// An empty string stands for none, while nullopt means the token is no image. Callers have to keep
// the two apart.
std::optional<std::string> css_parse_list_style_image(const CssToken& token) {
  if (css_is_ident(token, "none")) return std::string();
  return css_url_from_token(token);
}

void css_parse_list_style(Style& style, const CssTokens& tokens, const std::string& base_url, bool important) {
  KeywordList types = property_keyword_list(kListStyleType);
  // The word none may belong to the type or to the image, which cannot be decided until all tokens
  // are read. It is only counted here and assigned after the loop.
  int nones = 0;
  std::optional<std::int32_t> type, position;
  std::optional<std::string> image;
  for (const CssToken& t : tokens) {
    if (css_is_ident(t, "none")) {
      ++nones;
      continue;
    }
    if (!type) {
      KeywordIndex k = token_keyword_index(t, types);
      if (k.found) {
        type = k.value;
        continue;
      }
    }
    if (!position) {
      if (css_is_ident(t, "inside")) {
        position = 0;
        continue;
      }
      if (css_is_ident(t, "outside")) {
        position = 1;
        continue;
      }
    }
    // This is the last role left for a token, so a second image, or a token that is no URL, drops
    // the declaration.
    if (image) return;
    image = css_url_from_token(t);
    if (!image) return;
  }
  std::int32_t final_type;
  if (nones == 0) {
    final_type = type.value_or(2);
  } else if (nones == 1) {
    // A single none goes to whichever of type and image was not given; with both given it has no
    // place. "none url(a.png)" stores type 0 with the image, "square none" keeps square and stores
    // an empty image.
    if (type && image) return;
    final_type = type.value_or(0);
  } else if (nones == 2) {
    if (type || image) return;
    final_type = 0;
  } else {
    return;
  }
  style_add_property(style, kListStyleType, PropertyValue::integer(final_type, important));
  style_add_property(style, kListStylePosition, PropertyValue::integer(position.value_or(1), important));
  style_add_property(style, kListStyleImage, PropertyValue::text(image.value_or(""), important));
  style_add_property(style, kListStyleImageBaseurl, PropertyValue::text(base_url, important));
}

// ---- flex, alignment, grid, font, counters ----

namespace {
// auto must stay first, because css_parse_flex builds its automatic basis as keyword index 0 of
// this list.
constexpr std::string_view kFlexBasisKeywords[] = {"auto", "content", "fit-content", "min-content", "max-content"};

std::optional<float> non_negative_number(const CssToken& t) {
  if (t.kind == tok::kNumber && t.value >= 0) return t.value;
  return std::nullopt;
}
std::optional<CssLength> flex_basis(const CssToken& t) {
  return read(t, fLength | fPercent | fNonNeg, kFlexBasisKeywords);
}
bool near_zero_number(const CssToken& t) { return t.kind == tok::kNumber && std::fabs(t.value) < 0.0001f; }
}  // namespace

void css_parse_flex(Style& style, const CssTokens& tokens, bool important) {
  // These defaults serve the short forms: flex: 2 ends as grow 2, shrink 1 and basis 0px. The
  // keyword forms replace them where needed, so auto is 1 1 auto, initial 0 1 auto and none 0 0
  // auto.
  float grow = 1, shrink = 1;
  CssLength basis = CssLength::px(0);
  const CssLength kAutoBasis = CssLength::keyword_at(0);
  switch (tokens.size()) {
    case 1: {
      const CssToken& t = tokens[0];
      std::string id = css_token_ident_text(t);
      if (id == "initial") {
        grow = 0;
        basis = kAutoBasis;
      } else if (id == "auto") {
        basis = kAutoBasis;
      } else if (id == "none") {
        grow = 0;
        shrink = 0;
        basis = kAutoBasis;
      } else if (t.kind == tok::kNumber) {
        if (t.value < 0) return;
        grow = t.value;
      } else if (auto b = flex_basis(t)) {
        basis = *b;
      } else {
        return;
      }
      break;
    }
    case 2: {
      bool done = false;
      // A leading number is tried first as the grow factor, followed by either a shrink factor or
      // a basis: "2 3" is grow and shrink, "2 10px" grow and basis. Only when both readings fail
      // is the order basis, then grow tried.
      if (auto n = non_negative_number(tokens[0])) {
        if (auto m = non_negative_number(tokens[1])) {
          grow = *n;
          shrink = *m;
          done = true;
        } else if (auto b = flex_basis(tokens[1])) {
          grow = *n;
          basis = *b;
          done = true;
        }
      }
      if (!done) {
        if (near_zero_number(tokens[0])) return;
        auto b = flex_basis(tokens[0]);
        auto g = non_negative_number(tokens[1]);
        if (!b || !g) return;
        basis = *b;
        grow = *g;
      }
      break;
    }
    case 3: {
      auto n = non_negative_number(tokens[0]);
      auto m = non_negative_number(tokens[1]);
      auto b = flex_basis(tokens[2]);
      if (n && m && b) {
        grow = *n;
        shrink = *m;
        basis = *b;
      } else {
        // A bare 0 in front counts as a grow factor, never as a basis. Without this test "0 1 2"
        // could pass as basis 0, grow 1, shrink 2, if the length reader takes a unitless zero.
        if (near_zero_number(tokens[0])) return;
        auto b0 = flex_basis(tokens[0]);
        auto g = non_negative_number(tokens[1]);
        auto s = non_negative_number(tokens[2]);
        if (!b0 || !g || !s) return;
        basis = *b0;
        grow = *g;
        shrink = *s;
      }
      break;
    }
    default:
      return;
  }
  style_add_property(style, kFlexGrow, PropertyValue::number(grow, important));
  style_add_property(style, kFlexShrink, PropertyValue::number(shrink, important));
  style_add_property(style, kFlexBasis, PropertyValue::length(basis, important));
}

// Direction and wrap may come in either order, each at most once; a token that fits neither open
// slot drops the declaration. A part left out is stored as index 0.
void css_parse_flex_flow(Style& style, const CssTokens& tokens, bool important) {
  std::optional<std::int32_t> dir, wrap;
  for (const CssToken& t : tokens) {
    if (!dir) {
      KeywordIndex k = token_keyword_index(t, property_keyword_list(kFlexDirection));
      if (k.found) {
        dir = k.value;
        continue;
      }
    }
    if (!wrap) {
      KeywordIndex k = token_keyword_index(t, property_keyword_list(kFlexWrap));
      if (k.found) {
        wrap = k.value;
        continue;
      }
    }
    return;
  }
  style_add_property(style, kFlexDirection, PropertyValue::integer(dir.value_or(0), important));
  style_add_property(style, kFlexWrap, PropertyValue::integer(wrap.value_or(0), important));
}

void css_parse_alignment(Style& style, StringId id, const CssTokens& tokens, bool important) {
  // These numbers are the stored form, and the two-word values below are built by adding to them,
  // so the entries have to stay under 256.
  static const std::map<std::string, std::int32_t> kValues = {
      {"auto", 0},     {"normal", 1},     {"stretch", 2},   {"baseline", 3},    {"center", 4},     {"start", 5},
      {"end", 6},      {"self-start", 7}, {"self-end", 8},  {"flex-start", 9},  {"flex-end", 10}};
  auto positional = [](const std::string& s) {
    return s == "center" || s == "start" || s == "end" || s == "self-start" || s == "self-end" ||
           s == "flex-start" || s == "flex-end";
  };
  if (tokens.empty() || tokens.size() > 2) return;
  for (const CssToken& t : tokens) {
    if (t.kind != tok::kIdent) return;
  }
  std::int32_t value;
  if (tokens.size() == 1) {
    std::string s = css_token_ident_text(tokens[0]);
    auto it = kValues.find(s);
    const bool justify = id == kJustifyItems || id == kJustifySelf;
    if (justify && (s == "left" || s == "right")) {
      // The physical keywords exist on the inline axis alone.
      value = s == "left" ? 11 : 12;
    } else {
      if (it == kValues.end()) return;
      // align-items has no auto, although the table shared by all the alignment properties
      // contains it.
      if (id == kAlignItems && s == "auto") return;
      value = it->second;
    }
  } else {
    std::string a = css_token_ident_text(tokens[0]);
    std::string b = css_token_ident_text(tokens[1]);
    // The qualifier may stand on either side of baseline, so the pair is put into one order first.
    // The sums build on baseline's 3: first adds 256 and gives 259, last adds 512 and gives 515.
    if (a == "baseline") std::swap(a, b);
    if (b == "baseline" && (a == "first" || a == "last")) {
      value = a == "first" ? 259 : 515;
    } else if (positional(b) && (a == "safe" || a == "unsafe")) {
      // The overflow word is a flag on top of the position: "safe center" is 4 + 2048 = 2052,
      // "unsafe center" is 1028. Only positions can take it, so "safe stretch" is dropped.
      value = kValues.at(b) + (a == "safe" ? 2048 : 1024);
    } else {
      return;
    }
  }
  style_add_property(style, id, PropertyValue::integer(value, important));
}

// Handles just the two-word form and returns nullopt for everything else, single keywords
// included. The base number is the keyword's index in the property's own list, unlike
// css_parse_alignment with its fixed table, but the flags 2048 and 1024 are the same. left and
// right pass for justify-content alone.
std::optional<std::int32_t> css_parse_content_overflow(StringId id, const CssTokens& tokens) {
  if (tokens.size() != 2 || tokens[0].kind != tok::kIdent || tokens[1].kind != tok::kIdent) return std::nullopt;
  const std::string a = css_token_ident_text(tokens[0]);
  const std::string b = css_token_ident_text(tokens[1]);
  if (a != "safe" && a != "unsafe") return std::nullopt;
  const bool positional = b == "center" || b == "start" || b == "end" || b == "flex-start" || b == "flex-end" ||
                          (id == kJustifyContent && (b == "left" || b == "right"));
  if (!positional) return std::nullopt;
  auto k = keyword_index(property_keyword_list(id), b);
  if (!k) return std::nullopt;
  return *k + (a == "safe" ? 2048 : 1024);
}

// Splits the value at the slash into rows and columns. Strings, which would name grid areas, are
// not handled and drop the declaration.
void css_parse_grid_template(Style& style, StringId id, const CssTokens& tokens, bool important) {
  CssTokens rows, columns;
  bool after_slash = false;
  for (const CssToken& t : tokens) {
    if (t.kind == tok::kString) return;
    if (t.is_delim('/')) {
      after_slash = true;
      continue;
    }
    (after_slash ? columns : rows).push_back(t);
  }
  // Builds an identifier token with raw filled as well as name, since these tokens are stored
  // beside others that came from the source.
  auto ident = [](std::string_view name) {
    CssToken t;
    t.kind = tok::kIdent;
    t.name = std::string(name);
    t.raw = t.name;
    return t;
  };
  CssTokens auto_rows{ident("auto")};
  bool grid = id == kGrid;
  if (grid) {
    if (rows.empty()) return;
    // In "auto-flow 40px / 1fr 1fr" the tokens after the keyword size the implicit rows, so 40px
    // goes to grid-auto-rows, the row template becomes none and the columns are 1fr 1fr. auto-flow
    // on the column side is refused further down.
    if (css_is_ident(rows[0], "auto-flow")) {
      if (rows.size() > 1 && css_is_ident(rows[1], "dense")) return;
      auto_rows.assign(rows.begin() + 1, rows.end());
      rows = {ident("none")};
    }
  }
  if (rows.empty()) return;
  if (!columns.empty()) {
    for (const CssToken& t : columns) {
      if (css_is_ident(t, "auto-flow")) return;
    }
  } else {
    // Only a lone none may do without a column part, and it then stands for both axes.
    if (!(rows.size() == 1 && css_is_ident(rows[0], "none"))) return;
    columns = {ident("none")};
  }
  style_add_property(style, kGridTemplateRows, PropertyValue::tokens(std::move(rows), false, important));
  style_add_property(style, kGridTemplateColumns, PropertyValue::tokens(std::move(columns), false, important));
  if (grid) style_add_property(style, kGridAutoRows, PropertyValue::tokens(std::move(auto_rows), false, important));
}

void css_parse_font(Style& style, CssTokens tokens, bool important) {
  constexpr std::string_view kSizes[] = {"xx-small", "x-small", "small",   "medium", "large",
                                         "x-large",  "xx-large", "smaller", "larger"};
  std::int32_t font_style = 0, variant = 0;
  CssLength weight = CssLength::keyword_at(0), size = CssLength::keyword_at(3), line = CssLength::keyword_at(0);
  std::string family;
  // The one place that writes. It runs only after a system font keyword or a complete parse, so
  // the early returns leave the Style alone.
  auto store = [&] {
    style_add_property(style, kFontStyle, PropertyValue::integer(font_style, important));
    style_add_property(style, kFontVariant, PropertyValue::integer(variant, important));
    style_add_property(style, kFontVariantNumeric, PropertyValue::text("", important));
    style_add_property(style, kFontWeight, PropertyValue::length(weight, important));
    style_add_property(style, kFontSize, PropertyValue::length(size, important));
    style_add_property(style, kLineHeight, PropertyValue::length(line, important));
    style_add_property(style, kFontFamily, PropertyValue::text(family, important));
  };
  // A system font name stands alone. It is stored as the family itself, with all other longhands
  // at their defaults.
  if (tokens.size() == 1 && (tokens[0].kind == tok::kIdent || tokens[0].kind == tok::kString)) {
    const std::string& n = tokens[0].name;
    if (n == "caption" || n == "icon" || n == "menu" || n == "message-box" || n == "small-caption" ||
        n == "status-bar") {
      family = n;
      store();
      return;
    }
  }
  std::size_t i = 0;
  bool got_style = false, got_variant = false, got_weight = false;
  // Up to three leading words may set style, variant and weight in any order. normal uses up a
  // turn without choosing a part, since it fits all three and equals their defaults. The first
  // token that fits nothing ends the loop and has to be the size.
  for (; i < tokens.size() && i < 3; ++i) {
    const CssToken& t = tokens[i];
    if (css_is_ident(t, "normal")) continue;
    if (!got_style) {
      KeywordIndex k = token_keyword_index(t, property_keyword_list(kFontStyle));
      if (k.found) {
        font_style = k.value;
        got_style = true;
        continue;
      }
    }
    if (!got_variant) {
      KeywordIndex k = token_keyword_index(t, property_keyword_list(kFontVariant));
      if (k.found) {
        variant = k.value;
        got_variant = true;
        continue;
      }
    }
    if (!got_weight) {
      if (auto w = css_parse_font_weight(t)) {
        weight = *w;
        got_weight = true;
        continue;
      }
    }
    break;
  }
  if (i >= tokens.size()) return;
  auto s = read(tokens[i], fLength | fPercent | fNonNeg, kSizes);
  if (!s) return;
  size = *s;
  ++i;
  if (i < tokens.size() && tokens[i].is_delim('/')) {
    // A slash must be followed by a line height, which may be a plain number: in "bold 12px/1.5
    // Arial" the size is 12px, the line height 1.5 and the rest is the family.
    if (i + 1 >= tokens.size()) return;
    auto l = read(tokens[i + 1], fLength | fPercent | fNumber, kNormalKw);
    if (!l) return;
    line = *l;
    i += 2;
  }
  CssTokens rest(tokens.begin() + static_cast<long>(i), tokens.end());
  if (rest.empty()) return;
  auto fam = css_parse_font_family(rest);
  if (!fam) return;
  family = *fam;
  store();
}

std::vector<std::string> css_parse_counter_list(const CssTokens& tokens) {
  std::vector<std::string> out;
  for (const CssToken& t : tokens) {
    // A counter's value may be given as calc() of numbers: it is kept as the integer it rounds to.
    if (auto v = css_calc_number(t)) {
      // The clamp runs before rounding, because lround gives no defined result for a value outside
      // its range. The upper limit 2147483520 is the largest float below 2^31; 2147483647 itself
      // would round up to 2^31 as a float.
      out.push_back(std::to_string(static_cast<long long>(std::lround(std::clamp(*v, -2147483648.0f, 2147483520.0f)))));
      continue;
    }
    out.push_back(css_token_to_text(t));
  }
  return out;
}

// ---- backgrounds ----

namespace {

// The kind tells which field counts: 1 for url, 2 for gradient, and the untouched default for
// none. nullopt means the token is no image, which is different from a valid none.
std::optional<BackgroundImage> image_of(StringIdTable& names, const CssToken& t, const DocumentContainer* container) {
  BackgroundImage img;
  if (css_is_ident(t, "none")) return img;
  if (auto url = css_url_from_token(t)) {
    img.kind = 1;
    img.url = *url;
    return img;
  }
  if (auto g = css_parse_gradient(names, t, container)) {
    img.kind = 2;
    img.gradient = std::move(*g);
    return img;
  }
  return std::nullopt;
}

}  // namespace

void css_parse_background(Style& style, StringIdTable& names, const CssTokens& tokens, const std::string& base_url,
                          bool important, const DocumentContainer* container) {
  // The vectors below run in parallel: each layer adds exactly one entry to every one of them, so
  // the same index means the same layer. A token that no part accepts returns before anything is
  // written.
  std::vector<CssTokens> layers = css_split_at_commas(tokens);
  std::vector<BackgroundImage> images;
  std::vector<CssLength> xs, ys;
  std::vector<BackgroundSize> sizes;
  std::vector<std::uint32_t> repeats, attachments, origins, clips;
  std::optional<WebColor> color;
  KeywordList attach_list = property_keyword_list(kBackgroundAttachment);
  KeywordList box_list = property_keyword_list(kBackgroundOrigin);
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const CssTokens& layer = layers[l];
    bool last = l + 1 == layers.size();
    std::optional<BackgroundImage> image;
    std::optional<std::pair<CssLength, CssLength>> pos;
    BackgroundSize size{CssLength::keyword_at(0), CssLength::keyword_at(0)};
    std::optional<std::int32_t> repeat, attach, origin, clip;
    bool clip_alone = false;
    for (std::size_t i = 0; i < layer.size();) {
      const CssToken& t = layer[i];
      // Only the last layer may name a color. In an earlier layer a color token is not tried as
      // one and finds no other taker, so the declaration is dropped.
      if (last && !color) {
        if (auto c = web_color_parse(t, container)) {
          color = *c;
          ++i;
          continue;
        }
      }
      if (!image) {
        if (auto img = image_of(names, t, container)) {
          image = std::move(*img);
          ++i;
          continue;
        }
      }
      if (!pos) {
        CssLength x, y;
        // The position reader gets a copy of the cursor, so that i stays on the token for the next
        // attempts when it fails. css_parse_layer_repeat below can take i itself, because it moves
        // only on a match.
        std::size_t j = i;
        if (css_parse_position(layer, j, x, y, true)) {
          pos = std::make_pair(x, y);
          i = j;
          // A size can follow only a position and a slash, as in "0 0 / cover". Once the slash is
          // seen there is no other reading, so a bad size rejects the whole declaration.
          if (i < layer.size() && layer[i].is_delim('/')) {
            ++i;
            if (!css_parse_layer_size(layer, i, size)) return;
          }
          continue;
        }
      }
      if (!repeat) {
        if (std::optional<std::uint32_t> r = css_parse_layer_repeat(layer, i)) {
          repeat = static_cast<std::int32_t>(*r);
          continue;
        }
      }
      KeywordIndex k;
      if (!attach && (k = token_keyword_index(t, attach_list)).found) {
        attach = k.value;
      } else if (!origin && (k = token_keyword_index(t, box_list)).found) {
        // The first box keyword sets both areas: "content-box" applies to origin and clip alike,
        // while "padding-box content-box" ends with origin padding-box and clip content-box. A
        // third one finds nothing open and is rejected.
        origin = clip = k.value;
      } else if (!clip_alone && (k = token_keyword_index(t, box_list)).found) {
        // A second box keyword sets the clip alone.
        clip = k.value;
        clip_alone = true;
      } else {
        return;
      }
      ++i;
    }
    // Fills in what the layer left out. The defaults for the two areas differ, origin 1 and clip
    // 0, so they cannot share one fallback.
    images.push_back(image.value_or(BackgroundImage{}));
    xs.push_back(pos ? pos->first : CssLength::make(unit::kPercent, 0));
    ys.push_back(pos ? pos->second : CssLength::make(unit::kPercent, 0));
    sizes.push_back(size);
    repeats.push_back(static_cast<std::uint32_t>(repeat.value_or(0)));
    attachments.push_back(static_cast<std::uint32_t>(attach.value_or(0)));
    origins.push_back(static_cast<std::uint32_t>(origin.value_or(1)));
    clips.push_back(static_cast<std::uint32_t>(clip.value_or(0)));
  }
  // Room for the ten values at once rather than a growth step for several.
  style.values.reserve_more(10);
  style_add_property(style, kBackgroundColor, PropertyValue::color(color.value_or(WebColor::transparent()), important));
  style_add_property(style, kBackgroundImage, PropertyValue::image_list(std::move(images), important));
  style_add_property(style, kBackgroundImageBaseurl, PropertyValue::text(base_url, important));
  style_add_property(style, kBackgroundPositionX, PropertyValue::length_list(std::move(xs), important));
  style_add_property(style, kBackgroundPositionY, PropertyValue::length_list(std::move(ys), important));
  style_add_property(style, kBackgroundSize, PropertyValue::size_list(std::move(sizes), important));
  style_add_property(style, kBackgroundRepeat, PropertyValue::integer_list(std::move(repeats), important));
  style_add_property(style, kBackgroundAttachment, PropertyValue::integer_list(std::move(attachments), important));
  style_add_property(style, kBackgroundOrigin, PropertyValue::integer_list(std::move(origins), important));
  style_add_property(style, kBackgroundClip, PropertyValue::integer_list(std::move(clips), important));
}

void css_parse_background_image(Style& style, StringIdTable& names, const CssTokens& tokens,
                                const std::string& base_url, bool important, const DocumentContainer* container) {
  std::vector<BackgroundImage> images;
  for (const CssTokens& layer : css_split_at_commas(tokens)) {
    // Each layer must be exactly one token, which also refuses an empty layer between two commas.
    if (layer.size() != 1) return;
    auto img = image_of(names, layer[0], container);
    if (!img) return;
    images.push_back(std::move(*img));
  }
  style_add_property(style, kBackgroundImage, PropertyValue::image_list(std::move(images), important));
  style_add_property(style, kBackgroundImageBaseurl, PropertyValue::text(base_url, important));
}

void css_parse_background_position(Style& style, const CssTokens& tokens, bool important) {
  std::vector<CssLength> xs, ys;
  for (const CssTokens& layer : css_split_at_commas(tokens)) {
    CssLength x, y;
    std::size_t i = 0;
    // The reader stops after the position it understands, so the cursor is compared with the end
    // to refuse leftover tokens.
    if (!css_parse_position(layer, i, x, y, true) || i != layer.size()) return;
    xs.push_back(x);
    ys.push_back(y);
  }
  style_add_property(style, kBackgroundPositionX, PropertyValue::length_list(std::move(xs), important));
  style_add_property(style, kBackgroundPositionY, PropertyValue::length_list(std::move(ys), important));
}

void css_parse_background_size(Style& style, const CssTokens& tokens, bool important) {
  std::vector<BackgroundSize> sizes;
  for (const CssTokens& layer : css_split_at_commas(tokens)) {
    BackgroundSize s;
    std::size_t i = 0;
    // As with positions, a layer counts only if the size uses it up completely.
    if (!css_parse_layer_size(layer, i, s) || i != layer.size()) return;
    sizes.push_back(s);
  }
  style_add_property(style, kBackgroundSize, PropertyValue::size_list(std::move(sizes), important));
}

// Stores one keyword index per layer for any property whose list is known to
// property_keyword_list. One unknown word or a layer of several tokens drops the whole list.
void css_parse_background_keywords(Style& style, StringId id, const CssTokens& tokens, bool important) {
  std::vector<std::uint32_t> out;
  for (const CssTokens& layer : css_split_at_commas(tokens)) {
    if (layer.size() != 1) return;
    KeywordIndex k = token_keyword_index(layer[0], property_keyword_list(id));
    if (!k.found) return;
    out.push_back(static_cast<std::uint32_t>(k.value));
  }
  style_add_property(style, id, PropertyValue::integer_list(std::move(out), important));
}

// Packs the two axes into one number. Axis values follow the list in css_parse_layer_repeat:
// repeat 0, space 1, round 2, no-repeat 3. The four pairs made of 0 and 3 have the short codes 0
// to 3, and the rest use 4 + 4x + y, so "round space" is 4 + 8 + 1 = 13.
std::uint32_t background_repeat_code(BackgroundRepeatAxes a) {
  if (a.x == 0 && a.y == 0) return 0;
  if (a.x == 0 && a.y == 3) return 1;
  if (a.x == 3 && a.y == 0) return 2;
  if (a.x == 3 && a.y == 3) return 3;
  return 4 + 4 * (a.x & 3) + (a.y & 3);
}

// The inverse of background_repeat_code: for 13, 13 - 4 = 9 gives x = 9 / 4 = 2 and y = 9 % 4 = 1.
// Codes of 20 and above, which the packing cannot produce, give default axes.
BackgroundRepeatAxes background_repeat_axes(std::uint32_t code) {
  switch (code) {
    case 0: return {0, 0};
    case 1: return {0, 3};
    case 2: return {3, 0};
    case 3: return {3, 3};
    default: return code < 20 ? BackgroundRepeatAxes{(code - 4) / 4, (code - 4) % 4} : BackgroundRepeatAxes{};
  }
}

// Reads one layer's repeat value and moves i only when a keyword matches, which
// css_parse_background needs so that it can try the token as something else.
std::optional<std::uint32_t> css_parse_layer_repeat(const CssTokens& tokens, std::size_t& i) {
  if (i >= tokens.size()) return std::nullopt;
  static const std::vector<std::string_view> kSingle = css_keyword_list("repeat-x;repeat-y");
  static const std::vector<std::string_view> kAxis = css_keyword_list("repeat;space;round;no-repeat");
  const KeywordIndex single = token_keyword_index(tokens[i], kSingle);
  if (single.found) {
    ++i;
    // These are the codes background_repeat_code gives for repeat with no-repeat: 1 repeats along
    // x, 2 along y. Neither word takes a second keyword.
    return single.value == 0 ? 1u : 2u;
  }
  const KeywordIndex x = token_keyword_index(tokens[i], kAxis);
  if (!x.found) return std::nullopt;
  ++i;
  // One keyword holds for both axes until a second replaces y: "space" alone packs to 4 + 4 + 1 =
  // 9.
  BackgroundRepeatAxes a{static_cast<std::uint32_t>(x.value), static_cast<std::uint32_t>(x.value)};
  if (i < tokens.size()) {
    if (const KeywordIndex y = token_keyword_index(tokens[i], kAxis); y.found) {
      a.y = static_cast<std::uint32_t>(y.value);
      ++i;
    }
  }
  return background_repeat_code(a);
}

void css_parse_background_repeat(Style& style, const CssTokens& tokens, bool important) {
  std::vector<std::uint32_t> out;
  for (const CssTokens& layer : css_split_at_commas(tokens)) {
    std::size_t i = 0;
    const std::optional<std::uint32_t> r = css_parse_layer_repeat(layer, i);
    // Tokens after the one or two keywords make the layer invalid, and with it the whole list.
    if (!r || i != layer.size()) return;
    out.push_back(*r);
  }
  style_add_property(style, kBackgroundRepeat, PropertyValue::integer_list(std::move(out), important));
}

}  // namespace folia
