/*
 * Parses media query tokens into trees of conditions and feature tests, then evaluates them
 * against the features of a medium. Parsing turns feature values into plain floats at once, with
 * lengths in pixels and resolutions in dots per inch, so evaluation only compares numbers.
 * Anything well formed but not understood is kept as a general enclosed node, which evaluates to
 * unknown. Evaluation carries 0, 1 or 2 (unknown) up through nested conditions, and the query
 * level turns the result into a bool.
 */
#include "folia/css/media.h"

#include <cmath>
#include <limits>

#include "folia/css/style.h"

namespace folia {

using namespace names;

namespace {

// The order matters: media_query_matches takes type 1 as any medium and refuses types above 3, so
// only the first three names can match by type.
constexpr std::string_view kMediaTypes[] = {"all", "print", "screen", "tty", "tv", "projection",
                                            "handheld", "braille", "embossed", "aural", "speech"};

// Range entries accept comparisons and the min- and max- prefixes; discrete ones accept only the
// bare name or a name with a colon and a value.
const MediaFeatureEntry kFeatures[] = {
    {"width", kRange, kLength},          {"height", kRange, kLength},
    {"device-width", kRange, kLength},   {"device-height", kRange, kLength},
    {"aspect-ratio", kRange, kRatio},    {"device-aspect-ratio", kRange, kRatio},
    {"color", kRange, kInteger},         {"color-index", kRange, kInteger},
    {"monochrome", kRange, kInteger},    {"resolution", kRange, kResolution},
    {"orientation", kDiscrete, kKeyword},
};

// One parsed value, or the two numbers of a ratio. The pointers refer into the token list given to
// value_parse, so that list must outlive the pair; a null second means there was no slash.
struct ValuePair {
  const CssToken* first = nullptr;
  const CssToken* second = nullptr;
};

// Advances the index only on success. It checks only the shape of the value; value_convert decides
// whether that shape suits the feature.
bool value_parse(const CssTokens& v, std::size_t& i, ValuePair& out) {
  if (i >= v.size()) return false;
  const CssToken& t = v[i];
  // The ratio is tried first, since the lone number below would otherwise take the 16 of "16/9"
  // and leave "/9" unread, and callers refuse leftover tokens.
  if (t.kind == tok::kNumber && t.value >= 0 && i + 2 < v.size() && v[i + 1].is_delim('/') &&
      v[i + 2].kind == tok::kNumber && v[i + 2].value >= 0) {
    out = {&t, &v[i + 2]};
    i += 3;
    return true;
  }
  if (t.kind == tok::kIdent || t.kind == tok::kDimension || t.kind == tok::kNumber || t.kind == tok::kFunction) {
    out = {&t, nullptr};
    ++i;
    return true;
  }
  return false;
}

// Turns a parsed value into the float that media_feature_evaluate compares with. The output counts
// only when the result is true.
bool value_convert(const MediaFeatureEntry& f, const ValuePair& p, float& out, const MediaParseContext& ctx) {
  const CssToken& t = *p.first;
  switch (f.value_type) {
    case kInteger:
      if (p.second || t.kind != tok::kNumber || t.number_type != 0) return false;
      out = t.value;
      return true;
    case kLength: {
      if (p.second) return false;
      CssLength l;
      // A calc-like length is taken whole; a percentage has no base here.
      if (t.kind == tok::kFunction) {
        if (!css_value_from_tokens(l, t, value_flag::kLength | value_flag::kPercentage) || css_length_has_percentage(l)) {
          return false;
        }
      } else if (!css_value_from_tokens(l, t, value_flag::kLength)) {
        return false;
      }
      // There is no element here, so font-relative units go by the container's default font size,
      // or 16 without a container. Viewport units use the features held in the parse context. The
      // result is fixed in pixels at parsing and is not worked out again when the features change
      // later.
      float font = ctx.container ? ctx.container->get_default_font_size() : 16;
      UnitsContext units{ctx.container, ctx.features.width, ctx.features.height, ctx.root_font_size};
      FontMetrics metrics;
      metrics.size = font;
      metrics.x_height = font;
      metrics.ch_width = 0;
      css_length_resolve_px(units, l, metrics);
      out = std::isfinite(l.value) ? l.value : 0;
      return true;
    }
    case kResolution: {
      if (p.second) return false;
      if (t.kind == tok::kIdent && css_token_ident_text(t) == "infinite") {
        out = std::numeric_limits<float>::infinity();
        return true;
      }
      if (t.kind != tok::kDimension || t.value < 0) return false;
      // Everything is brought to dots per inch: 2dppx gives 192 and 100dpcm gives 254.
      std::string u = css_ascii_lower(t.name);
      if (u == "dpi") out = t.value;
      else if (u == "dpcm") out = t.value * 2.54f;
      else if (u == "dppx" || u == "x") out = t.value * 96.0f;
      else return false;
      return true;
    }
    // A ratio becomes its quotient, so 16/9 is stored as about 1.778, and a single number stands
    // for itself.
    case kRatio:
      if (t.kind != tok::kNumber || t.value < 0) return false;
      if (p.second) {
        if (p.second->kind != tok::kNumber || p.second->value < 0) return false;
        out = t.value / p.second->value;
      } else {
        out = t.value;
      }
      return true;
    case kKeyword: {
      if (p.second || t.kind != tok::kIdent) return false;
      std::string k = css_token_ident_text(t);
      if (k != "portrait" && k != "landscape") return false;
      out = static_cast<float>(k == "portrait" ? kPortrait : kLandscape);
      return true;
    }
    default:
      return false;
  }
}

// Swaps the sides of a comparison, so that "600px <= width" can be stored as width >= 600.
// Equality reads the same both ways and is returned as it is.
std::uint16_t mirror(std::uint16_t op) {
  switch (op) {
    case media_op::kLess: return media_op::kGreater;
    case media_op::kGreater: return media_op::kLess;
    case media_op::kLessEqual: return media_op::kGreaterEqual;
    case media_op::kGreaterEqual: return media_op::kLessEqual;
    default: return op;
  }
}

// Accepts only range features, so a discrete one such as orientation fails here. The word
// "infinite" is refused because it is a resolution value, not a name. On true, the optional is
// filled and may be dereferenced.
bool range_feature(const CssToken& t, std::optional<MediaFeatureEntry>& f) {
  if (t.kind != tok::kIdent) return false;
  std::string n = css_token_ident_text(t);
  if (n == "infinite") return false;
  f = media_feature_lookup(n);
  return f && f->kind == kRange;
}

// Tries three layouts in turn, each from its own fresh index, and requires each to use up all
// tokens. The content must not be empty, as the first layout reads c[0] unchecked;
// media_in_parens_parse calls this with three tokens or more.
bool parse_range(const CssTokens& c, MediaFeatureTest& out, const MediaParseContext& ctx) {
  // name op value
  {
    std::size_t i = 1;
    std::optional<MediaFeatureEntry> f;
    std::uint16_t op;
    ValuePair v;
    float x;
    if (range_feature(c[0], f) && media_comparison_parse(c, i, op) && value_parse(c, i, v) && i == c.size() &&
        value_convert(*f, v, x, ctx)) {
      out = {std::string(f->name), x, 0, op, 0};
      return true;
    }
  }
  // value op name
  {
    std::size_t i = 0;
    ValuePair v;
    std::uint16_t op;
    std::optional<MediaFeatureEntry> f;
    float x;
    if (value_parse(c, i, v) && media_comparison_parse(c, i, op) && i + 1 == c.size() && range_feature(c[i], f) &&
        value_convert(*f, v, x, ctx)) {
      out = {std::string(f->name), x, 0, mirror(op), 0};
      return true;
    }
  }
  // value op name op value, with both signs pointing the same way
  for (std::uint16_t dir : {media_op::kLess, media_op::kGreater}) {
    std::size_t i = 0;
    ValuePair v1, v2;
    std::uint16_t op1, op2;
    std::optional<MediaFeatureEntry> f;
    float x1, x2;
    std::uint16_t or_equal = dir == media_op::kLess ? media_op::kLessEqual : media_op::kGreaterEqual;
    if (!value_parse(c, i, v1) || !media_comparison_parse(c, i, op1) || (op1 != dir && op1 != or_equal)) continue;
    if (i >= c.size() || !range_feature(c[i], f)) continue;
    ++i;
    if (!media_comparison_parse(c, i, op2) || (op2 != dir && op2 != or_equal)) continue;
    if (!value_parse(c, i, v2) || i != c.size()) continue;
    if (!value_convert(*f, v1, x1, ctx) || !value_convert(*f, v2, x2, ctx)) continue;
    // Both signs are kept as written, with the feature in the middle: "400px <= width < 800px" is
    // stored as 400, 800, <= and <. A nonzero op2 tells media_feature_evaluate to read the test
    // this way.
    out = {std::string(f->name), x1, x2, op1, op2};
    return true;
  }
  return false;
}

// Fallback for content that is well formed but not understood. Its result is unknown rather than a
// parse failure, so the rest of the query survives, and in "(color) or (foo)" the first term can
// still decide.
bool general_enclosed(const CssTokens& content, MediaInParens& out) {
  if (!css_nested_value_ok(content)) return false;
  out.node = MediaGeneralEnclosed{};
  return true;
}

// Absorbs float rounding from unit conversion and division. The strict comparisons below exclude
// values this close and the inclusive ones admit them, so exactly one of less, equal and greater
// holds for finite values.
bool equal(float a, float b) { return std::fabs(a - b) < 0.0001f; }

bool compare(float a, std::uint16_t op, float b) {
  switch (op) {
    case media_op::kLess: return a < b && !equal(a, b);
    case media_op::kGreater: return a > b && !equal(a, b);
    case media_op::kEqual: return equal(a, b);
    case media_op::kNotEqual: return !equal(a, b);
    case media_op::kLessEqual: return a < b || equal(a, b);
    case media_op::kGreaterEqual: return a > b || equal(a, b);
    default: return false;
  }
}

}  // namespace

std::optional<MediaFeatureEntry> media_feature_lookup(std::string_view name) {
  for (const MediaFeatureEntry& f : kFeatures) {
    if (f.name == name) return f;
  }
  return std::nullopt;
}

// The sign "<=" arrives as two delimiter tokens, so the one after "<" or ">" is checked before
// settling for the strict form. The index moves by one or two, and not at all on failure.
bool media_comparison_parse(const CssTokens& v, std::size_t& i, std::uint16_t& op) {
  if (i >= v.size()) return false;
  const CssToken& t = v[i];
  if (t.is_delim('=')) {
    op = media_op::kEqual;
    ++i;
    return true;
  }
  if (t.is_delim('<') || t.is_delim('>')) {
    bool less = t.is_delim('<');
    if (i + 1 < v.size() && v[i + 1].is_delim('=')) {
      op = less ? media_op::kLessEqual : media_op::kGreaterEqual;
      i += 2;
    } else {
      op = less ? media_op::kLess : media_op::kGreater;
      ++i;
    }
    return true;
  }
  return false;
}

// Sets the node on each true return; on false the output must not be used.
bool media_in_parens_parse(const CssToken& value, MediaInParens& out, const MediaParseContext& ctx) {
  if (value.kind == tok::kFunction) {
    if (value.children.empty() || css_nested_value_ok(value.children)) {
      out.node = MediaGeneralEnclosed{};
      return true;
    }
    return false;
  }
  if (value.kind != tok::kParenBlock) return false;
  const CssTokens& c = value.children;
  {
    // A nested condition is tried first, as in "((color) and (width > 1px))". It must use up the
    // whole block; otherwise the attempt is dropped and the content is read as a feature.
    auto cond = std::make_shared<MediaCondition>();
    std::size_t i = 0;
    if (media_condition_parse(c, i, true, *cond, ctx) && i == c.size()) {
      out.node = std::move(cond);
      return true;
    }
  }
  if (c.empty()) {
    out.node = MediaGeneralEnclosed{};
    return true;
  }
  if (c.size() == 1) {
    std::string name = css_token_ident_text(c[0]);
    // A bare name asks whether the feature is other than zero: "(color)" becomes color != 0. For a
    // keyword feature the comparison is with the id kNone, so "(orientation)" holds for portrait
    // and landscape alike.
    if (auto f = media_feature_lookup(name)) {
      float v = f->value_type == kKeyword ? static_cast<float>(kNone) : 0;
      out.node = MediaFeatureTest{name, v, 0, media_op::kNotEqual, 0};
      return true;
    }
    return general_enclosed(c, out);
  }
  // Sizes zero and one have returned by now, so c[1] exists.
  if (c[0].kind == tok::kIdent && c[1].is_delim(':')) {
    std::size_t i = 2;
    ValuePair v;
    if (value_parse(c, i, v) && i == c.size()) {
      std::string name = css_token_ident_text(c[0]);
      std::uint16_t op = media_op::kEqual;
      std::optional<MediaFeatureEntry> f;
      if (name.size() > 4 && (name.starts_with("min-") || name.starts_with("max-"))) {
        // The second letter tells the prefixes apart: "min-width: 600px" is stored as width >=
        // 600, and "max-width: 600px" as width <= 600. The prefix is cut off before the lookup, as
        // the table holds only base names.
        op = name[1] == 'i' ? media_op::kGreaterEqual : media_op::kLessEqual;
        name = name.substr(4);
        f = media_feature_lookup(name);
        if (f && f->kind == kDiscrete) f.reset();
      } else {
        f = media_feature_lookup(name);
      }
      float x;
      if (f && value_convert(*f, v, x, ctx)) {
        out.node = MediaFeatureTest{name, x, 0, op, 0};
        return true;
      }
    }
    return general_enclosed(c, out);
  }
  // A comparison needs at least a name, a sign and a value, so two tokens cannot form one.
  if (c.size() == 2) return general_enclosed(c, out);
  MediaFeatureTest test;
  if (parse_range(c, test, ctx)) {
    out.node = std::move(test);
    return true;
  }
  return general_enclosed(c, out);
}

// Reads from the index as far as the condition goes and leaves any remaining tokens to the caller,
// which must check that the end was reached. On false, the index may already have moved and the
// output may be partly filled.
bool media_condition_parse(const CssTokens& v, std::size_t& i, bool allow_or, MediaCondition& out,
                           const MediaParseContext& ctx) {
  if (i >= v.size()) return false;
  if (css_token_ident_text(v[i]) == "not") {
    MediaInParens term;
    if (i + 1 >= v.size() || !media_in_parens_parse(v[i + 1], term, ctx)) return false;
    out.op = kNot;
    out.terms = {std::move(term)};
    i += 2;
    return true;
  }
  MediaInParens first;
  if (!media_in_parens_parse(v[i], first, ctx)) return false;
  out.op = kAnd;
  out.terms = {std::move(first)};
  ++i;
  // The first joining word rules out the other. "(a) and (b) or (c)" stops at "or" with tokens
  // left over, which the callers treat as a failure. With allow_or false, "or" stops the loop from
  // the start.
  bool and_ok = true, or_ok = allow_or;
  while (i < v.size()) {
    std::string w = css_token_ident_text(v[i]);
    if (w == "and" && and_ok) {
      out.op = kAnd;
      or_ok = false;
    } else if (w == "or" && or_ok) {
      out.op = kOr;
      and_ok = false;
    } else {
      break;
    }
    MediaInParens term;
    if (i + 1 >= v.size() || !media_in_parens_parse(v[i + 1], term, ctx)) return false;
    out.terms.push_back(std::move(term));
    i += 2;
  }
  return true;
}

// Yields one query for each comma-separated part. A bad part becomes "not all", which never
// matches, so it does not spoil its neighbours. Empty input gives an empty list, which matches
// everything.
MediaQueryList media_query_list_parse(const CssTokens& tokens, const MediaParseContext& ctx) {
  // Blocks are built before the split, so commas inside parentheses or functions stay within their
  // part.
  CssTokens values = css_build_component_values(tokens);
  css_drop_whitespace(values, true);
  MediaQueryList list;
  if (values.empty()) return list;
  for (const CssTokens& part : css_split_at_commas(values)) {
    if (part.empty()) {
      list.push_back(MediaQuery::not_all());
      continue;
    }
    // A part made of a condition alone gets type 1, any medium. This comes before the media type
    // form, so in "not (color)" the "not" belongs to the condition, while "not print" fails here
    // and sets the query's negated flag below.
    MediaCondition cond;
    std::size_t i = 0;
    if (media_condition_parse(part, i, true, cond, ctx) && i == part.size()) {
      list.push_back(MediaQuery{{std::move(cond)}, 1, 0});
      continue;
    }
    MediaQuery q;
    i = 0;
    std::string first = css_token_ident_text(part[0]);
    if (first == "only") {
      ++i;
    } else if (first == "not") {
      q.negated = 1;
      ++i;
    }
    if (i >= part.size() || part[i].kind != tok::kIdent) {
      list.push_back(MediaQuery::not_all());
      continue;
    }
    std::string type = css_token_ident_text(part[i]);
    if (type == "only" || type == "not" || type == "and" || type == "or" || type == "layer") {
      list.push_back(MediaQuery::not_all());
      continue;
    }
    KeywordIndex k = token_keyword_index(part[i], kMediaTypes, 1);
    // An unknown type is kept as 0 and is not an error: it never matches, so "not" before it gives
    // a query that holds.
    q.media_type = k.found ? k.value : 0;
    ++i;
    if (i < part.size()) {
      MediaCondition c;
      if (css_token_ident_text(part[i]) != "and") {
        list.push_back(MediaQuery::not_all());
        continue;
      }
      ++i;
      // After a media type "or" is not allowed at the top level, so "screen and (a) or (b)" leaves
      // tokens unread and becomes "not all".
      if (!media_condition_parse(part, i, false, c, ctx) || i != part.size()) {
        list.push_back(MediaQuery::not_all());
        continue;
      }
      q.conditions.push_back(std::move(c));
    }
    list.push_back(std::move(q));
  }
  return list;
}

// Picks the medium's current number by the id of the feature's name. A name without an id, or one
// not listed here, makes the test false rather than unknown.
bool media_feature_evaluate(const MediaFeatureTest& test, StringIdTable& names, const MediaFeatures& f) {
  auto id = names.find(test.name);
  if (!id) return false;
  float a;
  switch (*id) {
    case kWidth: a = f.width; break;
    case kHeight: a = f.height; break;
    case kDeviceWidth: a = f.device_width; break;
    case kDeviceHeight: a = f.device_height; break;
    case kColor: a = static_cast<float>(f.color); break;
    case kColorIndex: a = static_cast<float>(f.color_index); break;
    case kMonochrome: a = static_cast<float>(f.monochrome); break;
    case kResolution: a = f.resolution; break;
    case kAspectRatio:
      // A height near zero has no usable ratio, so the test is false whatever its sign, and the
      // division is avoided.
      if (std::fabs(f.height) < 0.0001f) return false;
      a = f.width / f.height;
      break;
    case kDeviceAspectRatio:
      if (std::fabs(f.device_height) < 0.0001f) return false;
      a = f.device_width / f.device_height;
      break;
    case kOrientation:
      // A square viewport counts as portrait.
      a = static_cast<float>(equal(f.width, f.height) || f.width < f.height ? kPortrait : kLandscape);
      break;
    default:
      return false;
  }
  if (test.op2 == 0) return compare(a, test.op, test.value);
  // The first value stands on the left: for 400 <= width < 800, a width of 800 passes the first
  // half and fails the second.
  return compare(test.value, test.op, a) && compare(a, test.op2, test.value2);
}

namespace {
// The node must have been set: a default-built MediaInParens holds a null condition pointer, which
// would be dereferenced here.
std::uint8_t term_value(const MediaInParens& t, StringIdTable& names, const MediaFeatures& f) {
  if (auto* c = std::get_if<std::shared_ptr<MediaCondition>>(&t.node)) return media_condition_evaluate(**c, names, f);
  if (auto* test = std::get_if<MediaFeatureTest>(&t.node)) return media_feature_evaluate(*test, names, f) ? 1 : 0;
  return 2;
}
}  // namespace

// Three-valued logic: one true term settles an "or" and one false term an "and", whatever is
// unknown beside it. Otherwise an unknown term makes the result unknown. Without terms, "or" is
// false and "and" is true.
std::uint8_t media_condition_evaluate(const MediaCondition& c, StringIdTable& names, const MediaFeatures& f) {
  if (c.op == kOr) {
    bool unknown = false;
    for (const MediaInParens& t : c.terms) {
      std::uint8_t v = term_value(t, names, f);
      if (v == 1) return 1;
      unknown |= v == 2;
    }
    return unknown ? 2 : 0;
  }
  if (c.op == kAnd) {
    bool unknown = false;
    for (const MediaInParens& t : c.terms) {
      std::uint8_t v = term_value(t, names, f);
      if (v == 0) return 0;
      unknown |= v == 2;
    }
    return unknown ? 2 : 1;
  }
  if (c.op == kNot) {
    if (c.terms.empty()) return 2;
    std::uint8_t v = term_value(c.terms[0], names, f);
    // The negation of unknown stays unknown, so "not (foo)" does not become true.
    return v == 2 ? 2 : (v == 1 ? 0 : 1);
  }
  return 0;
}

// A type mismatch or a false condition returns the negated flag itself, so "not print" holds on a
// screen.
bool media_query_matches(const MediaQuery& q, StringIdTable& names, const MediaFeatures& f) {
  bool negated = q.negated != 0;
  if (q.media_type == 0 || q.media_type > 3 || (q.media_type != 1 && q.media_type != f.media_type)) return negated;
  if (q.conditions.empty()) return !negated;
  bool unknown = false;
  for (const MediaCondition& c : q.conditions) {
    std::uint8_t v = media_condition_evaluate(c, names, f);
    if (v == 0) return negated;
    unknown |= v == 2;
  }
  // Here the conditions are true or unknown. A negated query fails in both cases and a plain one
  // needs them true, so unknown never lets a query match.
  if (negated) return false;
  return !unknown;
}

// One matching query is enough, and an empty list places no restriction.
bool media_query_list_matches(const MediaQueryList& list, StringIdTable& names, const MediaFeatures& f) {
  if (list.empty()) return true;
  for (const MediaQuery& q : list) {
    if (media_query_matches(q, names, f)) return true;
  }
  return false;
}

// Lists combine as "and", while the queries within each combine as "or". The result is only
// returned; the matches field of the list is left for the caller to update.
bool media_list_matches(const MediaList& list, StringIdTable& names, const MediaFeatures& f) {
  for (const MediaQueryList& l : list.lists) {
    if (!media_query_list_matches(l, names, f)) return false;
  }
  return true;
}

}  // namespace folia
