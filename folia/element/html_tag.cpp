#include "folia/element/html_tag.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "folia/document/document.h"
#include "folia/element/apply_rules.h"

namespace folia {

namespace {

// Below this many rules the plain loop is as quick as building the index.
constexpr std::size_t kIndexedRules = 16;

// The rules of one walk bucketed by what element_apply_sheet_rule rejects
// on at once: the subject's first simple selector when it is a class, else
// its tag. Only the rules of an element's buckets can do anything there, so
// applying those alone, in the list's order, gives the same result and the
// same match-step charge as applying every rule.
struct RuleIndex {
  std::unordered_map<StringId, std::vector<std::uint32_t>> by_class;
  std::unordered_map<StringId, std::vector<std::uint32_t>> by_tag;
  std::vector<std::uint32_t> others;
  std::vector<std::uint32_t> scratch;

  explicit RuleIndex(const std::vector<std::shared_ptr<CssSelector>>& rules) {
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
      const CssSelector& r = *rules[i];
      if (!r.simple.empty() && r.simple.front().kind == CssSimpleSelector::kClass) {
        by_class[r.simple.front().name].push_back(i);
      } else if (r.tag != names::kStar) {
        by_tag[r.tag].push_back(i);
      } else {
        others.push_back(i);
      }
    }
  }

  // The positions of the rules that may apply to `e`, ascending.
  const std::vector<std::uint32_t>& candidates(const Element& e) {
    scratch.assign(others.begin(), others.end());
    std::size_t runs = 1;
    auto add = [&](const std::unordered_map<StringId, std::vector<std::uint32_t>>& map, StringId key) {
      auto it = map.find(key);
      if (it == map.end()) return;
      const std::size_t middle = scratch.size();
      scratch.insert(scratch.end(), it->second.begin(), it->second.end());
      if (middle != 0) std::inplace_merge(scratch.begin(), scratch.begin() + middle, scratch.end());
      ++runs;
    };
    add(by_tag, e.tag_name);
    for (StringId c : e.class_ids) add(by_class, c);
    // A class listed twice brings its rules twice.
    if (runs > 2) scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    return scratch;
  }
};

void apply_to_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                      const std::vector<std::shared_ptr<CssSelector>>& rules, RuleIndex* index) {
  Element& e = document_element(doc, id);
  if (!e.is_tag()) return;
  if (e.kind == ElementKind::kAnchor && e.attributes.count("href")) e.pseudo_classes.push_back(names::kLink);
  if (doc.sheet_apply_depth == 0 && doc.restyle_depth == 0) doc.match_steps = 0;
  ++doc.sheet_apply_depth;
  if (index) {
    for (std::uint32_t i : index->candidates(e)) element_apply_sheet_rule(doc, ctx, id, rules[i]);
  } else {
    for (const std::shared_ptr<CssSelector>& rule : rules) element_apply_sheet_rule(doc, ctx, id, rule);
  }
  // The child list is read afresh each step: rules may add ::before and
  // ::after boxes, which are walked too.
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    ElementId child = document_element(doc, id).children[i];
    if (document_element(doc, child).computed.read().display == display::kInlineText) continue;
    apply_to_subtree(doc, ctx, child, rules, index);
  }
  --doc.sheet_apply_depth;
}

}  // namespace

void apply_style_sheets_to_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                   const std::vector<std::shared_ptr<CssSelector>>& rules) {
  if (rules.size() < kIndexedRules) {
    apply_to_subtree(doc, ctx, id, rules, nullptr);
    return;
  }
  RuleIndex index(rules);
  apply_to_subtree(doc, ctx, id, rules, &index);
}

}  // namespace folia
