// Records the document and its elements keep for in-place updates: the
// summary of what the document's selectors depend on, an element's cached
// rule matches by attribute map, and its cached styles by class value.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "folia/css/selector.h"
#include "folia/css/style.h"
#include "folia/element/computed_style.h"
#include "folia/element/small_vector.h"
#include "folia/names/string_id.h"

namespace folia {

// What the document's selectors depend on beyond the element they style.
// `flags` is negative until computed; then bit 0: sibling combinators or
// structural pseudo-classes with selector arguments, bit 1: sibling or
// structural selectors, bit 2: counters or :empty in use.
struct SelectorDependencySummary {
  std::string text;  // scanned for counters with the default sheet and the page's sheets
  std::set<StringId> classes, ids, attributes;
  std::int32_t flags = -1;
  // Structural pseudo-classes that count siblings before the element
  // (nth-child, first-of-type, ...) or after it (nth-last-child,
  // last-of-type, ...), and those that ask only whether an element sibling
  // comes before it (first-child) or after it (last-child); only-child asks
  // both, only-of-type counts both.
  bool counts_before = false, counts_after = false, first_edge = false, last_edge = false;
};

// One element's rule matches for one attribute map (at most two per
// element, oldest first), valid while the document's rule-cache generation
// stays `generation`.
struct RuleMatchCacheEntry {
  std::array<std::vector<std::shared_ptr<CssSelector>>, 3> rules;  // by sheet list (origin)
  std::uint64_t generation = 0;
  std::map<std::string, std::string> attributes;
};

// A rule that matched an element, and whether its declarations apply now.
struct MatchedRule {
  std::shared_ptr<CssSelector> rule;
  bool applied = false;
};

// An element's classes as interned names, in the attribute's order (their
// texts are the names'); up to two are held in place, in the room of the
// pointer that more take: texts and spaces hold none.
using ClassIdList = SmallVector<StringId, 2>;

// The style state an element had under one class value, restored when the
// element takes that value again under the same circumstances.
struct ClassStyleRecord {
  std::string key;  // the class value
  ClassIdList class_ids;
  std::vector<MatchedRule> matched_rules;
  ComputedStyleRef computed;
  std::vector<ComputedStyleRef> children_styles;  // in child order
  Style declarations;
  std::optional<Style> base_style;
  std::uint64_t rule_cache_generation = 0;  // 0 in a fresh record
  std::map<std::string, std::string> other_attributes;  // all but "class"
  std::vector<StringId> pseudo_classes;                 // the element's state pseudo-classes
  // Class values a change to `key` was applied from, with its change level.
  std::map<std::string, std::uint32_t> transitions;
  std::uint64_t parent_style_serial = 0;  // 0 without a parent
  bool base_style_saved = false;
};

}  // namespace folia
