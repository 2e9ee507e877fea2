/*
 * Splits style attribute texts into declarations and classifies how an old and a new text differ,
 * without a full CSS parse. Most classifiers first refuse texts containing bytes or substrings
 * that the simple splitting cannot judge, then compare the two declaration lists. False is the
 * cautious answer throughout: it means the shortcut does not apply, not that the texts are
 * invalid. Values are compared as written, so "top:0" and "top: 0" count as different. Callers
 * that run several checks on one pair of texts can split once and pass the StyleTextSplit along.
 */
#include "folia/patch/style_scan.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "folia/css/component.h"
#include "folia/css/length.h"
#include "folia/css/tokenizer.h"

namespace folia {

namespace {

// The sets differ by what each user can cope with. The full set also refuses "!", and with it
// !important. The brace set lets quotes through because the splitter tracks them, while the map
// set refuses them because style_text_to_map cuts at every ";".
constexpr std::string_view kFullBytes = "!\"'\\{}";
constexpr std::string_view kBraceBytes = "\\{}";
constexpr std::string_view kMapBytes = "\"'\\{}";
constexpr std::string_view kFullSubstrings[] = {"/*", "var(", "--", "counter", "-fo-", "url("};

// One pass over the text against a table of the set's bytes (find_first_of
// searches the set once for every byte of the text).
bool has_any_byte(std::string_view text, std::string_view set) {
  bool in_set[256] = {};
  // The cast matters where char is signed: a byte above 127 would otherwise become a negative
  // index.
  for (const char c : set) in_set[static_cast<unsigned char>(c)] = true;
  return std::any_of(text.begin(), text.end(), [&](char c) { return in_set[static_cast<unsigned char>(c)]; });
}

// Carriage return and form feed are not blanks here, so they stay part of a name, which plain_name
// then refuses.
bool blank(char c) { return c == '\t' || c == '\n' || c == ' '; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// True for an empty piece as well, such as the one after a closing ";".
bool only_blanks(std::string_view s) { return std::all_of(s.begin(), s.end(), blank); }

// Changes ASCII letters only and does not depend on the locale; bytes of multi-byte characters
// pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool free_of_full_set(std::string_view text) {
  if (has_any_byte(text, kFullBytes)) return false;
  for (std::string_view s : kFullSubstrings) {
    if (patch_find_substring(text, s)) return false;
  }
  return true;
}

// An empty name passes, so callers test for that separately. Digits, underscores, upper case and
// blanks are refused.
bool plain_name(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// The declarations as a map; false when a name repeats.
bool unique_map(const std::vector<StyleDeclaration>& list, std::map<std::string, std::string>& out) {
  for (const StyleDeclaration& d : list) {
    // On a repeat, `out` keeps the entries placed before it, so it is of use only when the
    // function returns true.
    if (!out.emplace(d.name, d.value).second) return false;
  }
  return true;
}

// A width value the relayout path can take: one component value that reads
// as a pixel length (or a unitless zero), or a calculation that evaluates to
// a finite number without context.
bool valid_width_value(std::string_view value) {
  const CssTokens tokens = css_parse_component_values(value, parse_mode::kNestedNoWhitespace);
  // "10px 20px" gives more than one component value and is refused here.
  if (tokens.size() != 1) return false;
  CssLength length;
  // Percentages are let through at this step but fail the unit test below, so "50%" is refused in
  // the end.
  if (!css_value_from_tokens(length, tokens[0], value_flag::kLength | value_flag::kPercentage)) return false;
  // The calculation is evaluated with no context to resolve against. The pointer is tested first
  // because the next step dereferences it.
  if (length.unit == unit::kCalc) return length.calc && std::isfinite(css_length_to_px(*length.calc, nullptr, 0));
  return (length.unit == unit::kPx || length.unit == unit::kNone) && !length.is_keyword && std::isfinite(length.value);
}

// One text's side of the width check: its declarations other than width, or
// false when the text is refused.
bool width_text_rest(std::string_view text, std::vector<StyleDeclaration>& rest) {
  if (has_any_byte(text, kFullBytes) || patch_find_substring(text, "/*")) return false;
  // The substrings are searched in a lower-cased copy, so "VAR(" and "Counter" are refused too.
  // The original text is what gets split, which keeps the case of the values.
  std::string folded(text);
  for (char& c : folded) c = lower(c);
  for (std::string_view s : kFullSubstrings) {
    if (s != "/*" && patch_find_substring(folded, s)) return false;
  }
  std::set<std::string> seen;
  for (StyleDeclaration& d : style_declarations_split(text)) {
    // A repeated name is refused because which declaration wins would then depend on their order.
    // On any refusal `rest` may be partly filled.
    if (d.name.empty() || !plain_name(d.name) || !seen.insert(d.name).second) return false;
    // A valid width leaves no trace in `rest`, so a width that was added, removed or moved looks
    // the same to the caller as one whose value changed.
    if (d.name == "width") {
      if (!valid_width_value(d.value)) return false;
    } else {
      rest.push_back(std::move(d));
    }
  }
  return true;
}

// A bare "--" counts as a custom property name as well.
bool custom_property_name(std::string_view name) { return name.size() >= 2 && name[0] == '-' && name[1] == '-'; }

bool name_in(std::string_view name, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool patch_find_substring(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  return haystack.find(needle) != std::string_view::npos;
}

bool text_mentions_counter(std::string_view text) {
  static constexpr std::string_view kWord = "counter";
  // The next 'c' and the next 'C', each found once: most of a long text holds neither.
  std::size_t lower_c = text.find('c'), upper_c = text.find('C');
  // The bound requires one byte after the word, since that byte decides the match. "counter" at
  // the very end of the text is therefore not a use.
  for (std::size_t i = 0; i + kWord.size() < text.size(); ++i) {
    // A position is searched again only once the scan has passed it. When a letter no longer
    // occurs its position is npos, which is never below i, so the rest of the text is not searched
    // for it repeatedly.
    if (lower_c < i) lower_c = text.find('c', i);
    if (upper_c < i) upper_c = text.find('C', i);
    i = std::min(lower_c, upper_c);
    // npos is tested first because adding the word length to it would wrap around to a small
    // number.
    if (i == std::string_view::npos || i + kWord.size() >= text.size()) break;
    bool match = true;
    for (std::size_t k = 0; k < kWord.size() && match; ++k) match = lower(text[i + k]) == kWord[k];
    if (!match) continue;
    const char next = text[i + kWord.size()];
    // "Counters(x)" matches through the 's' and "counter-reset" through the '-', while "counter:
    // 1" has ':' here and the scan goes on.
    if (next == '(' || next == '-' || next == 's' || next == 'S') return true;
  }
  return false;
}

// Broader than text_mentions_counter in what may follow: any text containing lower-case "counter"
// counts, even as part of a longer word.
bool text_mentions_counter_or_var(std::string_view text) {
  return patch_find_substring(text, "counter") || patch_find_substring(text, "var(");
}

std::vector<StyleDeclaration> style_declarations_split(std::string_view text) {
  std::vector<StyleDeclaration> out;
  // Turns one piece into a declaration. Empty and blank pieces, as left by ";;" or a closing ";",
  // add nothing. A piece such as ":red" gives an empty name, which callers that care must test
  // for.
  auto take = [&out](std::string_view piece) {
    if (piece.empty()) return;
    // The first colon separates name and value, so further colons, as in a URL, stay in the value.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      // Without a colon the piece is stored exactly as written, neither trimmed nor lower-cased.
      if (!only_blanks(piece)) out.push_back({std::string(piece), {}});
      return;
    }
    std::string name(trim_blanks(piece.substr(0, colon)));
    // Custom property names are case-sensitive in CSS, so --A and --a must stay distinct.
    if (!custom_property_name(name)) {
      for (char& c : name) c = lower(c);
    }
    out.push_back({std::move(name), std::string(piece.substr(colon + 1))});
  };
  // A signed 64-bit depth: no text that fits in memory can overflow it.
  std::int64_t depth = 0;
  // Holds the quote character that is open, or 0. Only the same character closes it, so an
  // apostrophe inside double quotes is plain text, and parentheses and ";" inside quotes are
  // ignored.
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ';' && depth <= 0) {
      // In "a:url(x;y);b:c" the first ";" is at depth 1 and is passed over, so the pieces are
      // "a:url(x;y)" and "b:c". A stray ")" takes the depth below zero, which still allows a cut.
      take(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (quote == 0 && depth <= 0) take(text.substr(start));
  return out;
}

// Order counts: "a:1;b:2" and "b:2;a:1" are not equal, since a later declaration can override an
// earlier one.
bool style_declarations_equal(const std::vector<StyleDeclaration>& a, const std::vector<StyleDeclaration>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
  }
  return true;
}

bool style_text_to_map(std::string_view text, std::map<std::string, std::string>& out) {
  // The loop below cuts at every ";" with no regard for quotes or comments, so texts where a ";"
  // could be part of these are refused up front.
  if (has_any_byte(text, kMapBytes) || patch_find_substring(text, "/*") || patch_find_substring(text, "url(")) {
    return false;
  }
  // Pieces are gathered first and written to `out` only after the whole text was accepted, so a
  // refusal halfway leaves `out` as it was.
  std::vector<std::pair<std::string, std::string>> pieces;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. An empty text makes one pass with
  // an empty piece and succeeds without adding anything.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      if (!only_blanks(piece)) return false;
    } else {
      std::string name(trim_blanks(piece.substr(0, colon)));
      for (char& c : name) c = lower(c);
      pieces.emplace_back(std::move(name), std::string(piece.substr(colon + 1)));
    }
    start = end + 1;
  }
  // Replaces entries that were in `out` before the call as well as earlier ones from this text.
  for (auto& [name, value] : pieces) out.insert_or_assign(std::move(name), std::move(value));
  return true;
}

bool style_change_compositor_only(bool option, std::string_view old_text, std::string_view new_text,
                                  StyleHoleChange& change) {
  // Reset before any test, so a refusal never leaves results from an earlier call in `change`.
  change = StyleHoleChange{};
  if (!option || !free_of_full_set(old_text) || !free_of_full_set(new_text)) return false;
  const std::vector<StyleDeclaration> old_list = style_declarations_split(old_text);
  const std::vector<StyleDeclaration> new_list = style_declarations_split(new_text);
  std::map<std::string, std::string> old_map, new_map;
  for (const auto* list : {&old_list, &new_list}) {
    for (const StyleDeclaration& d : *list) {
      // Both shorthands also set background-color, so the result would depend on the order of
      // declarations. They are refused even when their own value did not change.
      if (d.name.empty() || !plain_name(d.name) || d.name == "background" || d.name == "all") return false;
    }
  }
  if (!unique_map(old_list, old_map) || !unique_map(new_list, new_map)) return false;
  if (old_map.size() != new_map.size()) return false;
  // Both maps are sorted by name, so walking them in step compares the sets of names. The size
  // check above keeps b from running past its end.
  for (auto a = old_map.begin(), b = new_map.begin(); a != old_map.end(); ++a, ++b) {
    if (a->first != b->first) return false;
  }
  for (const StyleDeclaration& d : new_list) {
    // The name checks above guarantee that at() finds the name. From "opacity:1;color:red" to
    // "opacity:0.5;color:red", color is passed over and `change` ends with opacity, the text
    // "opacity:0.5;" and a cleared flag.
    if (old_map.at(d.name) == d.value) continue;
    if (d.name == "opacity") {
      change.properties.push_back(names::kOpacity);
      change.flag = false;
    } else if (d.name == "transform") {
      change.properties.push_back(names::kTransform);
      change.flag = false;
    } else if (d.name == "background-color") {
      change.properties.push_back(names::kBackgroundColor);
    } else {
      // One other changed property rules out the whole change, so what was recorded so far is
      // dropped.
      change = StyleHoleChange{};
      return false;
    }
    change.text += d.name + ":" + d.value + ";";
  }
  // Texts with no changed value give false: there is nothing to apply.
  return !change.properties.empty();
}

// The declarations other than width must agree in order and value. Two equal texts pass as well,
// provided neither is refused.
bool style_change_width_only(std::string_view old_text, std::string_view new_text) {
  std::vector<StyleDeclaration> old_rest, new_rest;
  if (!width_text_rest(old_text, old_rest) || !width_text_rest(new_text, new_rest)) return false;
  return style_declarations_equal(old_rest, new_rest);
}

StyleTextSplit style_texts_split(std::string_view old_text, std::string_view new_text) {
  return {style_declarations_split(old_text), style_declarations_split(new_text)};
}

// `split` must come from the same two texts: the refusals read the texts, the comparison reads
// only the lists.
bool style_change_same_declarations(bool option, std::string_view old_text, std::string_view new_text,
                                    const StyleTextSplit& split) {
  if (!option) return false;
  for (std::string_view text : {old_text, new_text}) {
    if (has_any_byte(text, kBraceBytes) || patch_find_substring(text, "/*") || patch_find_substring(text, "counter")) {
      return false;
    }
  }
  // The lists compared with -fo-anim and background-color left out.
  const auto kept = [](const StyleDeclaration& d) { return d.name != "-fo-anim" && d.name != "background-color"; };
  const std::vector<StyleDeclaration>& a = split.old_list;
  const std::vector<StyleDeclaration>& b = split.new_list;
  // Two cursors walk the lists, each stepping over left-out names on its own. For
  // "color:red;background-color:blue" against "-fo-anim:x;color:red" the two color entries meet,
  // then both lists end together and the result is true.
  std::size_t i = 0, k = 0;
  for (;;) {
    while (i < a.size() && !kept(a[i])) ++i;
    while (k < b.size() && !kept(b[k])) ++k;
    // One list ending before the other means a kept declaration has no partner.
    if (i == a.size() || k == b.size()) return i == a.size() && k == b.size();
    if (a[i].name != b[k].name || a[i].value != b[k].value) return false;
    ++i, ++k;
  }
}

bool style_change_same_declarations(bool option, std::string_view old_text, std::string_view new_text) {
  return style_change_same_declarations(option, old_text, new_text, style_texts_split(old_text, new_text));
}

bool style_change_keeps_custom_properties(std::string_view old_text, std::string_view new_text,
                                          const StyleTextSplit& split) {
  // A counter in either text refuses at once, whether or not its declaration changed.
  if (patch_find_substring(old_text, "counter") || patch_find_substring(new_text, "counter")) return false;
  const std::vector<StyleDeclaration>& a = split.old_list;
  const std::vector<StyleDeclaration>& b = split.new_list;
  auto same = [](const StyleDeclaration& x, const StyleDeclaration& y) { return x.name == y.name && x.value == y.value; };
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && same(a[prefix], b[prefix])) ++prefix;
  std::size_t suffix = 0;
  // The suffix may use only what the prefix left over, so no declaration is counted in both. With
  // one entry against two copies of it, the prefix takes one and the second copy is the changed
  // run.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         same(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix])) {
    ++suffix;
  }
  for (const auto* list : {&a, &b}) {
    // The run can include unchanged entries. If only color changes in "color:red;--a:1;top:0", the
    // run is color alone and the answer is true. If top changes too, --a lies inside the run and
    // the answer is false, though its value is the same.
    for (std::size_t i = prefix; i + suffix < list->size(); ++i) {
      if (custom_property_name((*list)[i].name)) return false;
    }
  }
  return true;
}

bool style_change_keeps_custom_properties(std::string_view old_text, std::string_view new_text) {
  return style_change_keeps_custom_properties(old_text, new_text, style_texts_split(old_text, new_text));
}

std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
style_texts_to_maps(const StyleTextSplit& split) {
  std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> out;
  // Unlike in unique_map, a repeated name is no refusal: "top:1px;top:2px" maps top to "2px".
  for (const StyleDeclaration& d : split.old_list) out.first.insert_or_assign(d.name, d.value);
  for (const StyleDeclaration& d : split.new_list) out.second.insert_or_assign(d.name, d.value);
  return out;
}

std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
style_texts_to_maps(std::string_view old_text, std::string_view new_text) {
  return style_texts_to_maps(style_texts_split(old_text, new_text));
}

bool style_property_is_patchable(bool exclude_offsets, bool exclude_sizes, std::string_view name) {
  // The prefix test covers the shorthand and its four sides. Margins and paddings are refused
  // under either option, as they affect both where a box sits and how much room it takes.
  const bool margin = name.size() >= 6 && name.starts_with("margin");
  const bool padding = name.size() >= 7 && name.starts_with("padding");
  if (exclude_offsets && (name_in(name, {"top", "right", "bottom", "left"}) || margin || padding)) return false;
  if (exclude_sizes && (name_in(name, {"width", "height"}) || (name.size() >= 4 && name.starts_with("min-")) ||
                        (name.size() >= 4 && name.starts_with("max-")) || margin || padding)) {
    return false;
  }
  // Names are compared exactly, so they must come in lower case. A property not listed, such as
  // display, is never patchable.
  static const std::set<std::string_view> kPatchable = {
      "width", "height", "min-width", "min-height", "max-width", "max-height", "left", "top", "right", "bottom",
      "margin", "margin-left", "margin-right", "margin-top", "margin-bottom", "padding", "padding-left",
      "padding-right", "padding-top", "padding-bottom", "border-radius", "border-top-left-radius",
      "border-top-right-radius", "border-bottom-left-radius", "border-bottom-right-radius", "border-color",
      "border-top-color", "border-right-color", "border-bottom-color", "border-left-color", "color", "background",
      "background-color", "background-image", "background-position", "background-size", "opacity", "transform",
      "transform-origin", "box-shadow", "text-shadow", "outline-color", "filter", "fill", "stroke", "stroke-width",
      "stroke-dasharray", "stroke-dashoffset", "fill-opacity", "stroke-opacity", "z-index", "text-align",
      "vertical-align", "letter-spacing", "flex-grow", "flex-shrink", "flex-basis", "gap", "row-gap", "column-gap",
      "justify-content", "align-items", "align-self"};
  return kPatchable.count(name) != 0;
}

// The result can be passed back in for the next changed property. Level 0 is final: every branch
// returns 0 for it, so a property that needs more than a repaint cannot be outweighed by later
// ones.
std::uint32_t style_property_repaint_level(std::uint32_t level, std::string_view name) {
  if (name_in(name, {"background", "background-color", "background-image", "background-repeat", "background-position",
                     "border-color", "border-top-color", "border-right-color", "border-bottom-color",
                     "border-left-color", "caret-color", "cursor", "-fo-anim"})) {
    return level;
  }
  // Only level 1 is raised, since colour also affects text; levels 2 and 3 stay as they are.
  if (name_in(name, {"color", "text-decoration-color"})) return level == 1 ? 3 : level;
  if (name_in(name, {"fill", "fill-opacity", "stroke", "stroke-opacity", "stroke-width", "stroke-dasharray",
                     "stroke-dashoffset", "stop-color", "stop-opacity"})) {
    // Any level from 1 up becomes 2, whichever it was before.
    return level >= 1 ? 2 : 0;
  }
  return 0;
}

}  // namespace folia
