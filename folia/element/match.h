// Selector matching against the element tree: one selector chain (compounds
// linked right to left by combinators) tested on one element.
#pragma once

#include <cstdint>
#include <string_view>

#include "folia/css/selector.h"
#include "folia/element/element.h"
#include "folia/element/sibling_index.h"

namespace folia {

// Result flags of a match; 0 is no match.
inline constexpr std::uint32_t kMatched = 0x01;
inline constexpr std::uint32_t kUnevaluated = 0x02;  // holds only because pseudo-classes were assumed
inline constexpr std::uint32_t kForBefore = 0x10;    // matched for the element's ::before box
inline constexpr std::uint32_t kForAfter = 0x20;     // matched for the element's ::after box

// Once the step counter passes this, every match answers no.
inline constexpr std::uint64_t kMatchStepBudget = 4'000'000;

struct MatchContext {
  const Document& document;
  StringIdTable& names;
  std::uint64_t* steps;     // the document's match_steps while a walk or restyle runs; null otherwise
  bool short_circuit;       // stop ancestor and sibling walks once the rest of the chain cannot match
  bool uncharged_siblings;  // next-sibling scans of more than 16 children are free
  // Set within a style pass: sibling positions recorded once per parent;
  // null walks the siblings at each test.
  SiblingIndexCache* sibling_index = nullptr;
};

std::uint32_t element_match_selector(const MatchContext& ctx, ElementId id, const CssSelector& selector,
                                     bool evaluate_pseudo);
std::uint32_t element_match_compound(const MatchContext& ctx, ElementId id, const CssSelector& compound,
                                     bool evaluate_pseudo);
bool element_match_attribute_selector(const MatchContext& ctx, ElementId id, const CssSimpleSelector& simple);
bool element_match_pseudo_class(const MatchContext& ctx, ElementId id, const CssSimpleSelector& simple);
// An+B position of `id` among the counted children of `parent` (those of its
// type with `of_type`, those matching `of_list` when it is not empty).
bool nth_child_matches(const MatchContext& ctx, ElementId parent, ElementId id, std::int32_t a, std::int32_t b,
                       bool of_type, const CssSelectorList* of_list);
bool nth_last_child_matches(const MatchContext& ctx, ElementId parent, ElementId id, std::int32_t a, std::int32_t b,
                            bool of_type, const CssSelectorList* of_list);
// Byte-exact comparison with the document's language or culture.
bool document_lang_matches(const Document& doc, std::string_view lang);

}  // namespace folia
