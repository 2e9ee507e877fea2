/*
 * Turns CSS selector tokens into linked compounds and enters them into a style sheet.
 * selector_list_parse cuts the tokens at commas, complex_selector_parse reads one member compound
 * by compound, and functional pseudo-classes such as :not() call back into the list parser for
 * their arguments. The result is the rightmost compound, and `left` leads from each compound to
 * the one written before it. SelectorCounters travels through these calls and caps the compounds
 * of one top-level member, nested arguments included. Parsing computes no specificity;
 * style_sheet_add_rule does that when it sets the order and origin.
 */
#include "folia/css/selector.h"

#include <algorithm>

#include "cstd/cstd.h"
#include "folia/names/text_split.h"

namespace folia {

using namespace names;

namespace {


// Follows `left` from the subject to the first compound written. It does not look inside the
// arguments of pseudo-classes, whose own lists are checked when they are parsed.
bool chain_has_pseudo_element(const CssSelector* s) {
  for (; s; s = s->left.get()) {
    for (const CssSimpleSelector& x : s->simple) {
      if (x.kind == CssSimpleSelector::kPseudoElement) return true;
    }
  }
  return false;
}

bool has_pseudo_element(const CssSelector& s) {
  for (const CssSimpleSelector& x : s.simple) {
    if (x.kind == CssSimpleSelector::kPseudoElement) return true;
  }
  return false;
}

// Attributes whose values compare without case when the selector gives no i or s flag. Entries
// must be lower case, because they are compared with the lowered attribute name.
constexpr std::string_view kCaseInsensitiveAttributes[] = {
    "accept",   "accept-charset", "align",     "alink",     "axis",     "bgcolor",   "charset",  "checked",
    "clear",    "codetype",       "color",     "compact",   "declare",  "defer",     "dir",      "direction",
    "disabled", "enctype",        "face",      "frame",     "hreflang", "http-equiv", "lang",    "language",
    "link",     "media",          "method",    "multiple",  "nohref",   "noresize",  "noshade",  "nowrap",
    "readonly", "rel",            "rev",       "rules",     "scope",    "scrolling", "selected", "shape",
    "target",   "text",           "type",      "valign",    "valuetype", "vlink"};

// Pseudo-classes written without parentheses. A name that is neither here nor a single-colon
// pseudo-element stops the compound, which makes the selector invalid.
constexpr std::string_view kPlainPseudoClasses[] = {
    "link",     "root",       "host",       "scope",       "hover",        "focus",       "empty",        "target",
    "active",   "visited",    "checked",    "enabled",     "any-link",     "disabled",    "local-link",   "last-child",
    "only-child", "first-child", "focus-within", "last-of-type", "only-of-type", "target-within", "focus-visible",
    "first-of-type"};

// Reads the contents of one [...] block, and refuses the block if anything is left over. A bare
// name such as [href] returns early with `op` untouched.
std::optional<CssSimpleSelector> attribute_parse(StringIdTable& names, const CssTokens& c) {
  std::size_t i = 0;
  css_skip_whitespace(c, i);
  std::size_t start = i;
  std::string ns = namespace_prefix_parse(c, i);
  // In [lang|=en] the prefix parser takes "lang|" for a namespace and stops at "=". With no name
  // there, the read starts again, so that lang is the attribute and | belongs to the operator.
  if (i >= c.size() || c[i].kind != tok::kIdent) {
    i = start;
    ns.clear();
    if (i >= c.size() || c[i].kind != tok::kIdent) return std::nullopt;
  }
  CssSimpleSelector s;
  s.kind = CssSimpleSelector::kAttribute;
  std::string attr = css_ascii_lower(c[i].name);
  s.name = names.intern(attr);
  s.namespace_id = names.intern(ns == "*" ? ns : css_ascii_lower(ns));
  ++i;
  css_skip_whitespace(c, i);
  if (i >= c.size()) return s;
  auto delim = [&](std::size_t k, char ch) { return k < c.size() && c[k].is_delim(ch); };
  if (delim(i, '=')) {
    s.op = 1;
    // The two characters of an operator must be adjacent: "~ =" has whitespace at i + 1 and is
    // refused.
    ++i;
  } else if (delim(i + 1, '=') && i < c.size()) {
    // Position in `ops` selects the code: * is 2, ~ is 3, ^ is 4, | is 5 and $ is 6, next to 1 for
    // a plain =.
    const char* ops = "*~^|$";
    std::uint8_t codes[] = {2, 3, 4, 5, 6};
    bool found = false;
    for (int k = 0; k < 5; ++k) {
      if (c[i].is_delim(ops[k])) {
        s.op = codes[k];
        found = true;
      }
    }
    if (!found) return std::nullopt;
    i += 2;
  } else {
    return std::nullopt;
  }
  css_skip_whitespace(c, i);
  if (i >= c.size() || (c[i].kind != tok::kString && c[i].kind != tok::kIdent)) return std::nullopt;
  s.value = c[i].name;
  ++i;
  css_skip_whitespace(c, i);
  std::optional<bool> flag;
  if (i < c.size() && c[i].kind == tok::kIdent) {
    std::string f = css_ascii_lower(c[i].name);
    if (f != "i" && f != "s") return std::nullopt;
    flag = f == "i";
    ++i;
    css_skip_whitespace(c, i);
  }
  if (i != c.size()) return std::nullopt;
  // An explicit flag beats the table: [type=A s] keeps "A" and compares by case, while [type=A] is
  // stored as "a".
  bool ci = flag ? *flag : false;
  if (!flag) {
    for (std::string_view n : kCaseInsensitiveAttributes) {
      if (n == attr) ci = true;
    }
  }
  s.case_insensitive = ci ? 1 : 0;
  // The stored value is already lowered, so a matcher has to compare it with lowered attribute
  // text.
  if (ci) s.value = css_ascii_lower(s.value);
  return s;
}

// Moves `i` only on success, so the caller can go on from the same token after a refusal. The
// result does not record the number of colons: :before and ::before give equal selectors.
std::optional<CssSimpleSelector> pseudo_element_parse(StringIdTable& names, const CssTokens& v, std::size_t& i) {
  // CSS keeps the one-colon spelling for these four older pseudo-elements; the others need two
  // colons.
  static constexpr std::string_view kSingle[] = {"after", "before", "first-line", "first-letter"};
  static constexpr std::string_view kDouble[] = {"after",       "before",       "marker",
                                                 "backdrop",    "selection",    "first-line",
                                                 "placeholder", "first-letter", "-webkit-slider-thumb",
                                                 "file-selector-button", "-webkit-slider-runnable-track"};
  auto make = [&](const std::string& name) {
    CssSimpleSelector s;
    s.kind = CssSimpleSelector::kPseudoElement;
    s.name = names.intern(name);
    return s;
  };
  if (i + 1 < v.size() && v[i].is_delim(':') && v[i + 1].kind == tok::kIdent) {
    std::string n = css_ascii_lower(v[i + 1].name);
    for (std::string_view k : kSingle) {
      if (k == n) {
        i += 2;
        return make(n);
      }
    }
    return std::nullopt;
  }
  if (i + 2 < v.size() && v[i].is_delim(':') && v[i + 1].is_delim(':') && v[i + 2].kind == tok::kIdent) {
    std::string n = css_ascii_lower(v[i + 2].name);
    for (std::string_view k : kDouble) {
      if (k == n) {
        i += 3;
        return make(n);
      }
    }
  }
  return std::nullopt;
}

// Turns form-control pseudo-elements of the subject into compounds that
// match the anonymous elements inside those controls.
std::shared_ptr<CssSelector> rewrite_form_control(StringIdTable& names, std::shared_ptr<CssSelector> subject) {
  auto& simple = subject->simple;
  // compound_selector_parse admits one pseudo-element per compound, so the first one found settles
  // the outcome. One that is not a form-control part leaves the subject as it was.
  for (std::size_t k = 0; k < simple.size(); ++k) {
    if (simple[k].kind != CssSimpleSelector::kPseudoElement) continue;
    std::string name = *names.name(simple[k].name);
    const char* tag = nullptr;
    std::uint8_t comb = 0;
    if (name == "-webkit-slider-runnable-track") {
      tag = "fo-range-track";
      comb = 1;
    } else if (name == "-webkit-slider-thumb") {
      tag = "fo-range-thumb";
      comb = 0;
    } else if (name == "placeholder") {
      tag = "fo-placeholder";
      comb = 1;
    } else {
      return subject;
    }
    auto fresh = std::make_shared<CssSelector>();
    fresh->namespace_id = kEmptyName;
    fresh->tag = names.intern(tag);
    // input::placeholder:hover becomes fo-placeholder:hover with input as its left compound and
    // combinator 1, child. The tail has to be copied before resize(k) cuts it off together with
    // the pseudo-element.
    fresh->simple.assign(simple.begin() + static_cast<long>(k) + 1, simple.end());
    simple.resize(k);
    fresh->left = std::move(subject);
    fresh->combinator = comb;
    return fresh;
  }
  return subject;
}

}  // namespace

// Slot 1 counts ids, slot 2 the other simple selectors except :where(), and slot 3 tags; slot 0
// stays 0. For "div#a .b" the subject gives {0,0,1,0} and its left compound {0,1,0,1}, which add
// up to {0,1,1,1}.
void selector_compute_specificity(CssSelector& s) {
  std::array<std::int32_t, 4> sp{0, 0, 0, 0};
  if (s.tag != kStar) sp[3] = 1;
  for (const CssSimpleSelector& x : s.simple) {
    if (x.kind == CssSimpleSelector::kId) {
      ++sp[1];
    } else if (!(x.kind == CssSimpleSelector::kPseudoClass && x.name == kWhere)) {
      ++sp[2];
    }
  }
  if (s.left) {
    // The recursion writes into the left compound, so one that is shared is replaced by a private
    // copy first. That copy shares its own `left` with the original, so the next level down is
    // copied in turn.
    if (s.left.use_count() > 1) {
      auto copy = std::make_shared<CssSelector>(*s.left);
      copy->simple = simple_selectors_clone(s.left->simple);
      s.left = std::move(copy);
    }
    selector_compute_specificity(*s.left);
    for (int i = 0; i < 4; ++i) sp[i] += s.left->specificity[i];
  }
  s.specificity = sp;
}

// Copies the simple selectors themselves, but argument lists stay shared between the copies; they
// are held as const.
std::vector<CssSimpleSelector> simple_selectors_clone(const std::vector<CssSimpleSelector>& list) { return list; }

void style_sheet_add_rule(StyleSheet& sheet, CssSelectorList selectors, std::shared_ptr<Style> style,
                          std::shared_ptr<MediaList> media) {
  for (std::shared_ptr<CssSelector>& entry : selectors) {
    // Moving the entry out drops the list's own reference. If it were copied instead, the count
    // below would be above 1 for each selector and all would be cloned.
    std::shared_ptr<CssSelector> s = std::move(entry);
    if (s.use_count() > 1) {
      // Only the head is copied here; selector_compute_specificity copies the rest of the chain as
      // it finds it shared.
      auto copy = std::make_shared<CssSelector>(*s);
      copy->simple = simple_selectors_clone(s->simple);
      s = std::move(copy);
    }
    s->style = style;
    s->media = media;
    selector_compute_specificity(*s);
    // The index in the sheet doubles as source order: "a, b" added to a sheet of 5 selectors gets
    // 5 and 6. It must be read before the push_back.
    s->order = static_cast<std::uint32_t>(sheet.selectors.size());
    s->origin = sheet.origin;
    s->in_layer = sheet.layer_depth > 0 ? 1 : 0;
    sheet.selectors.push_back(std::move(s));
  }
}

// A forgiving list drops its bad members and may end up empty. Any other list is lost as a whole
// with its first bad member, so an empty result means refusal there.
CssSelectorList selector_list_parse(StringIdTable& names, const CssTokens& values, int flags, int quirks,
                                    SelectorCounters& counters) {
  CssSelectorList out;
  bool forgiving = flags & selector_flag::kForgiving;
  bool no_pseudo = flags >= 2;
  for (const CssTokens& member : css_split_at_commas(values)) {
    // Only an outermost member resets the budget. Arguments of :is() or :not() are parsed at a
    // greater depth and add to the count of the member that holds them.
    if (counters.depth == 0) counters.compounds = 0;
    ++counters.depth;
    auto s = complex_selector_parse(names, member, quirks, counters);
    --counters.depth;
    if (!s || (no_pseudo && chain_has_pseudo_element(s.get()))) {
      if (forgiving) continue;
      return {};
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Builds the chain from left to right, each new compound taking the previous one as `left` and
// holding the combinator between them. "a > b c" returns c with combinator 0, its left b with 1,
// and then a. Null means the whole member is invalid.
std::shared_ptr<CssSelector> complex_selector_parse(StringIdTable& names, const CssTokens& v, int quirks,
                                                    SelectorCounters& counters) {
  std::size_t i = 0;
  css_skip_whitespace(v, i);
  auto current = compound_selector_parse(names, v, i, quirks, counters);
  if (!current) return nullptr;
  if (++counters.compounds > kMaxCompounds) return nullptr;
  while (true) {
    std::size_t before = i;
    css_skip_whitespace(v, i);
    bool had_ws = i > before;
    std::uint8_t comb;
    if (i < v.size() && (v[i].is_delim('+') || v[i].is_delim('>') || v[i].is_delim('~'))) {
      // Combinator codes: 0 descendant, 1 child, 2 next sibling, 3 later sibling.
      comb = v[i].is_delim('+') ? 2 : v[i].is_delim('>') ? 1 : 3;
      ++i;
      css_skip_whitespace(v, i);
      // A combinator with nothing after it, as in "a >", is an error, while trailing whitespace
      // alone just ends the selector.
      if (i >= v.size()) return nullptr;
    } else if (had_ws) {
      if (i >= v.size()) break;
      comb = 0;
    } else {
      if (i >= v.size()) break;
      // The compound parser stopped at a token it could not read, with neither whitespace nor a
      // combinator before it.
      return nullptr;
    }
    // A pseudo-element may stand only in the last compound, so "a::before b" is refused. The
    // form-control rewrite waits until after the loop because it removes the pseudo-element this
    // test looks for.
    if (has_pseudo_element(*current)) return nullptr;
    auto next = compound_selector_parse(names, v, i, quirks, counters);
    if (!next) return nullptr;
    if (++counters.compounds > kMaxCompounds) return nullptr;
    next->left = std::move(current);
    next->combinator = comb;
    current = std::move(next);
  }
  return rewrite_form_control(names, std::move(current));
}

// Moves `i` past the prefix: two tokens for "svg|" or "*|", one for a bare "|". An empty result
// also stands for no prefix, in which case `i` stays put. The text keeps its case, and callers
// lower it.
std::string namespace_prefix_parse(const CssTokens& v, std::size_t& i) {
  if (i + 1 < v.size() && v[i].kind == tok::kIdent && v[i + 1].is_delim('|')) {
    std::string ns = v[i].name;
    i += 2;
    return ns;
  }
  if (i + 1 < v.size() && v[i].is_delim('*') && v[i + 1].is_delim('|')) {
    i += 2;
    return "*";
  }
  if (i < v.size() && v[i].is_delim('|')) {
    ++i;
    return "";
  }
  return "";
}

// Reads one compound up to the first token that cannot belong to it and leaves the judgement of
// that token to complex_selector_parse. `position` moves only when a compound is returned.
std::shared_ptr<CssSelector> compound_selector_parse(StringIdTable& names, const CssTokens& v, std::size_t& position,
                                                     int quirks, SelectorCounters& counters) {
  std::size_t start = position;
  std::size_t i = position;
  std::string ns = namespace_prefix_parse(v, i);
  auto s = std::make_shared<CssSelector>();
  bool named = false;
  std::string tag;
  if (i < v.size() && v[i].is_delim('*')) {
    tag = "*";
    named = true;
    ++i;
  } else if (i < v.size() && v[i].kind == tok::kIdent) {
    tag = css_ascii_lower(v[i].name);
    named = true;
    ++i;
  } else {
    // A prefix must be followed by a name. In "svg|.a" the read goes back to "svg", which the loop
    // below cannot take, so no compound results.
    i = start;
    ns.clear();
  }
  s->namespace_id = names.intern(ns == "*" ? ns : css_ascii_lower(ns));
  s->tag = named ? names.intern(tag) : kEmptyName;
  while (i < v.size()) {
    const CssToken& t = v[i];
    if (t.kind == tok::kBracketBlock) {
      auto a = attribute_parse(names, t.children);
      if (!a) break;
      s->simple.push_back(std::move(*a));
      ++i;
    } else if (t.kind == tok::kHash) {
      if (!t.hash_is_id) break;
      CssSimpleSelector x;
      x.kind = CssSimpleSelector::kId;
      // With quirks 1, ids and classes are lowered before interning, so #Top and #top get the same
      // name id; otherwise they stay distinct.
      x.value = quirks == 1 ? css_ascii_lower(t.name) : t.name;
      x.name = names.intern(x.value);
      s->simple.push_back(std::move(x));
      ++i;
    } else if (t.is_delim('.')) {
      if (i + 1 >= v.size() || v[i + 1].kind != tok::kIdent) break;
      CssSimpleSelector x;
      x.kind = CssSimpleSelector::kClass;
      x.value = quirks == 1 ? css_ascii_lower(v[i + 1].name) : v[i + 1].name;
      x.name = names.intern(x.value);
      s->simple.push_back(std::move(x));
      i += 2;
    } else {
      // This call moves `i` itself, unlike the branches above. It refuses both :before and
      // ::before, which ends the loop and leaves them to pseudo_element_parse.
      CssSimpleSelector p = pseudo_class_parse(names, v, i, quirks, counters);
      if (p.name == kEmptyName) break;
      s->simple.push_back(std::move(p));
    }
  }
  // One pseudo-element ends the compound: another after it makes no selector.
  if (auto pe = pseudo_element_parse(names, v, i)) {
    s->simple.push_back(std::move(*pe));
    // Only pseudo-classes may follow, as in ::before:hover. A class or attribute here stays unread
    // and makes the complex selector fail.
    while (true) {
      CssSimpleSelector p = pseudo_class_parse(names, v, i, quirks, counters);
      if (p.name == kEmptyName) break;
      s->simple.push_back(std::move(p));
    }
  }
  // ".a" means "*.a", and the star adds nothing to specificity. With no tag and no simple selector
  // there is no compound at all.
  if (s->tag == kEmptyName) {
    if (s->simple.empty()) return nullptr;
    s->tag = kStar;
  }
  position = i;
  return s;
}

// Callers take an empty name to mean that nothing was parsed, so a real pseudo-class must always
// carry a name.
CssSimpleSelector simple_selector_none() { return CssSimpleSelector{}; }

CssSimpleSelector pseudo_class_make(StringId name) {
  CssSimpleSelector s;
  s.kind = CssSimpleSelector::kPseudoClass;
  s.name = name;
  return s;
}

// Reads a colon and one name or function token. `position` stays put when the pseudo-class is
// unknown or its arguments are refused.
CssSimpleSelector pseudo_class_parse(StringIdTable& names, const CssTokens& v, std::size_t& position, int quirks,
                                     SelectorCounters& counters) {
  std::size_t i = position;
  if (i + 1 >= v.size() || !v[i].is_delim(':')) return simple_selector_none();
  const CssToken& t = v[i + 1];
  CssSimpleSelector result = simple_selector_none();
  if (t.kind == tok::kFunction) {
    std::string n = css_ascii_lower(t.name);
    // These lists are forgiving, so :is() is kept even when no argument survives. :not() below is
    // refused when its list comes back empty.
    if (n == "is" || n == "where") {
      result = pseudo_class_make(names.intern(n));
      result.arguments = std::make_shared<const CssSelectorList>(
          selector_list_parse(names, t.children, selector_flag::kForgiving | selector_flag::kNoPseudoElements, quirks,
                              counters));
    } else if (n == "not") {
      CssSelectorList args = selector_list_parse(names, t.children, selector_flag::kNoPseudoElements, quirks, counters);
      if (args.empty()) return simple_selector_none();
      result = pseudo_class_make(kNot);
      result.arguments = std::make_shared<const CssSelectorList>(std::move(args));
    } else if (n == "lang") {
      // At least one language range.
      if (std::all_of(t.children.begin(), t.children.end(),
                      [](const CssToken& c) { return c.kind == tok::kWhitespace; })) {
        return simple_selector_none();
      }
      result = pseudo_class_make(kLang);
      result.value = css_tokens_to_text(t.children);
    } else if (n == "nth-child" || n == "nth-last-child") {
      result = nth_pseudo_class_parse(names, t, true, quirks, counters);
    } else if (n == "nth-of-type" || n == "nth-last-of-type") {
      result = nth_pseudo_class_parse(names, t, false, quirks, counters);
    }
  } else if (t.kind == tok::kIdent) {
    std::string n = css_ascii_lower(t.name);
    for (std::string_view k : kPlainPseudoClasses) {
      if (k == n) result = pseudo_class_make(names.intern(n));
    }
  }
  // Two tokens in either form, since a function token holds its arguments as children.
  if (result.name != kEmptyName) position += 2;
  return result;
}

// Returns step and offset of an+b: "2n+1" gives (2,1), "-n+3" gives (-1,3), "n" gives (1,0) and
// "5" gives (0,5). The text must already be lower case and trimmed.
std::optional<std::pair<std::int32_t, std::int32_t>> css_parse_nth(std::string_view text) {
  auto whole_int = [](std::string_view s) -> std::optional<std::int32_t> {
    cstd::IntRead r = cstd::cstd_atoi(s.data(), s.size());
    // A number followed by other text, as in "3x", is refused rather than cut short.
    if (r.used == 0 || r.used != s.size()) return std::nullopt;
    return r.value;
  };
  if (text == "odd") return std::make_pair(2, 1);
  // Has to come before the search for n, which would find the one in "even" and take "eve" for the
  // coefficient.
  if (text == "even") return std::make_pair(2, 0);
  if (text.empty()) return std::nullopt;
  std::size_t j = text.find('n');
  if (j == std::string_view::npos) {
    auto b = whole_int(text);
    if (!b) return std::nullopt;
    return std::make_pair(0, *b);
  }
  std::string_view coef = text.substr(0, j);
  std::int32_t a;
  if (coef.empty() || coef == "+") {
    a = 1;
  } else if (coef == "-") {
    a = -1;
  } else if (auto c = whole_int(coef)) {
    a = *c;
  } else {
    return std::nullopt;
  }
  std::string rest = html_trim_chars(text.substr(j + 1), kHtmlWhitespace);
  if (rest.empty()) return std::make_pair(a, 0);
  // Whitespace may stand between sign and digits: "2n + 1" leaves "+ 1" here, which is closed up
  // to "+1" so that it reads as one integer.
  if (rest[0] == '+' || rest[0] == '-') {
    std::size_t k = 1;
    while (k < rest.size() && kHtmlWhitespace.find(rest[k]) != std::string_view::npos) ++k;
    rest = rest.substr(0, 1) + rest.substr(k);
  }
  auto b = whole_int(rest);
  if (!b) return std::nullopt;
  return std::make_pair(a, *b);
}

// Splits the arguments at the first "of": the part before it is an+b, the part after it a selector
// list. Without allow_of the word stays in the expression, so :nth-of-type(2 of a) is refused.
CssSimpleSelector nth_pseudo_class_parse(StringIdTable& names, const CssToken& function, bool allow_of, int quirks,
                                         SelectorCounters& counters) {
  std::string n = css_ascii_lower(function.name);
  CssSimpleSelector result = pseudo_class_make(names.intern(n));
  std::size_t end = function.children.size();
  if (allow_of) {
    for (std::size_t k = 0; k < function.children.size(); ++k) {
      if (css_token_ident_text(function.children[k]) == "of") {
        CssTokens rest(function.children.begin() + static_cast<long>(k) + 1, function.children.end());
        // `arguments` stays null when there is no "of". With one, it is set even if the forgiving
        // parse leaves the list empty, so null and empty differ.
        result.arguments = std::make_shared<const CssSelectorList>(selector_list_parse(
            names, rest, selector_flag::kForgiving | selector_flag::kNoPseudoElements, quirks, counters));
        end = k;
        break;
      }
    }
  }
  CssTokens expr(function.children.begin(), function.children.begin() + static_cast<long>(end));
  // CSS tokenizes "2n+1" as a dimension and a number but "n-1" as one identifier. Joining the
  // tokens back into text lets one parser handle these forms.
  std::string text = css_ascii_lower(html_trim_chars(css_tokens_to_text(expr), kHtmlWhitespace));
  auto ab = css_parse_nth(text);
  if (!ab) return simple_selector_none();
  result.nth_step = ab->first;
  result.nth_offset = ab->second;
  return result;
}

}  // namespace folia
