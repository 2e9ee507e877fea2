// Style sheets as flat lists of selector entries, and selector parsing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folia/css/media.h"
#include "folia/css/style.h"

namespace folia {

// Declares the form a parsed style sheet takes in memory and the functions that build it. A
// `StyleSheet` keeps a flat vector of `CssSelector` entries, each with its own tag, simple
// selectors and links to the style and media list that apply to it. The two types refer to each
// other, since a simple selector can hold a list of whole selectors as arguments, so `CssSelector`
// is declared ahead of its definition. The parsers work on token lists and pass one
// `SelectorCounters` by reference.
struct CssSelector;
using CssSelectorList = std::vector<std::shared_ptr<CssSelector>>;

struct CssSimpleSelector {
  enum Kind : std::uint8_t { kClass = 0, kId = 1, kAttribute = 2, kPseudoClass = 3, kPseudoElement = 4 };
  std::string value;
  // Starts as an empty list rather than null, so a default-made simple selector can be iterated at
  // once. Copies share the list, which is const for that reason.
  std::shared_ptr<const CssSelectorList> arguments = std::make_shared<const CssSelectorList>();
  StringId namespace_id = names::kEmptyName;
  StringId name = names::kEmptyName;
  std::int32_t nth_step = 0;
  std::int32_t nth_offset = 0;
  std::uint8_t case_insensitive = 0;
  std::uint8_t kind = kClass;
  std::uint8_t op = 0;  // attribute operator: 0 presence, 1 =, 2 *=, 3 ~=, 4 ^=, 5 |=, 6 $=
};

struct CssSelector {
  std::vector<CssSimpleSelector> simple;
  StringId namespace_id = names::kEmptyName;
  StringId tag = names::kStar;
  std::array<std::int32_t, 4> specificity{0, 0, 0, 0};
  std::shared_ptr<CssSelector> left;
  std::shared_ptr<MediaList> media;
  std::shared_ptr<Style> style;
  std::uint32_t order = 0;
  std::uint32_t origin = 0;
  std::uint8_t in_layer = 0;
  std::uint8_t combinator = 0;  // 0 descendant, 1 child, 2 next sibling, 3 subsequent sibling
};

struct StyleSheet {
  std::vector<std::shared_ptr<CssSelector>> selectors;
  std::int32_t layer_depth = 0;
  std::uint32_t origin = 0;
};

void selector_compute_specificity(CssSelector& selector);
std::vector<CssSimpleSelector> simple_selectors_clone(const std::vector<CssSimpleSelector>& list);
// Appends one entry per selector of a style rule, all sharing `style`.
void style_sheet_add_rule(StyleSheet& sheet, CssSelectorList selectors, std::shared_ptr<Style> style,
                          std::shared_ptr<MediaList> media);

struct SelectorCounters {
  std::int32_t depth = 0;
  std::int32_t compounds = 0;
};
inline constexpr std::int32_t kMaxCompounds = 128;

namespace selector_flag {
// The flags are separate bits, so 1 | 2 = 3 sets both.
inline constexpr int kForgiving = 1;
inline constexpr int kNoPseudoElements = 2;
}

CssSelectorList selector_list_parse(StringIdTable& names, const CssTokens& values, int flags, int quirks,
                                    SelectorCounters& counters);
std::shared_ptr<CssSelector> complex_selector_parse(StringIdTable& names, const CssTokens& values, int quirks,
                                                    SelectorCounters& counters);
// `position` is taken by reference, so the caller's index into `values` can be moved on by the
// call.
std::shared_ptr<CssSelector> compound_selector_parse(StringIdTable& names, const CssTokens& values,
                                                     std::size_t& position, int quirks, SelectorCounters& counters);
std::string namespace_prefix_parse(const CssTokens& values, std::size_t& position);

CssSimpleSelector simple_selector_none();
CssSimpleSelector pseudo_class_make(StringId name);
CssSimpleSelector pseudo_class_parse(StringIdTable& names, const CssTokens& values, std::size_t& position, int quirks,
                                     SelectorCounters& counters);
// Takes the single function token in place of a list and a position, so it has no caller index to
// advance.
CssSimpleSelector nth_pseudo_class_parse(StringIdTable& names, const CssToken& function, bool allow_of, int quirks,
                                         SelectorCounters& counters);
// An+B text (trimmed and lowercased); nullopt when it does not read.
std::optional<std::pair<std::int32_t, std::int32_t>> css_parse_nth(std::string_view text);

}  // namespace folia
