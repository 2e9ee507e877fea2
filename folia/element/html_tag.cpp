#include "folia/element/html_tag.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"
#include "folia/document/document.h"
#include "folia/element/apply_rules.h"
#include "folia/element/generated_content.h"
#include "folia/element/match.h"

namespace folia {

namespace {

// Below this many rules the plain loop is as quick as building the index.
constexpr std::size_t kIndexedRules = 16;
// Class names read per match step.
constexpr std::size_t kClassesPerStep = 64;

// The rules of one walk bucketed by what element_apply_sheet_rule rejects
// on at once: the subject's first simple selector when it is a class, else
// its tag. Only the rules of an element's buckets can do anything there, so
// applying those alone, in the list's order, gives the same result and the
// same match-step charge as applying every rule.
struct RuleIndex {
  // Rule positions by the id of the class or tag their subject starts with.
  std::unordered_map<StringId, std::vector<std::uint32_t>> by_class;
  std::unordered_map<StringId, std::vector<std::uint32_t>> by_tag;
  std::vector<std::uint32_t> others;
  std::vector<std::uint32_t> scratch;
  // Per class id up to the highest a bucket is keyed by: the element visit
  // that last read it, so that a class listed again is skipped.
  std::vector<std::uint64_t> class_seen;
  std::uint64_t class_visit = 0;
  std::uint64_t lookups = 0;  // class buckets looked up
  // Per rule of the form `A B` with a class in A: that class, else none.
  // While no ancestor has it the rule cannot match, and its only effect is
  // the steps the failed ancestor walk would charge.
  std::vector<StringId> ancestor_class;
  // How many elements above the one being walked carry each class, indexed
  // by the class's id; only the classes of `ancestor_class` are asked
  // about, so the table ends at the highest of them.
  std::vector<std::uint32_t> ancestor_counts;
  // Rules of the form above often share their subject compound (`.x .badge`,
  // `.y .badge`): what the steps of such a rule depend on is worked out once
  // per element and compound. Per rule with an ancestor class: its compound's
  // place among the distinct ones; per compound: the element visit it was
  // last worked out for and its outcome then.
  std::vector<std::uint32_t> subject_of;
  std::vector<std::uint64_t> subject_visit;
  std::vector<std::uint8_t> subject_outcome;
  std::uint64_t visit = 0;
  static constexpr std::uint8_t kQuickRejected = 1;
  static constexpr std::uint8_t kCompoundMatches = 2;

  // A text equal for two subject compounds exactly when
  // element_rule_quick_reject and element_match_compound (pseudo-classes
  // not evaluated) read the same fields of both: the tag and each simple
  // selector's kind, operator, case flag, name and value.
  static std::string subject_text(const CssSelector& r) {
    std::string out;
    auto put = [&](std::uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(r.tag);
    put(r.simple.size());
    for (const CssSimpleSelector& simple : r.simple) {
      put(std::uint64_t{simple.kind} | std::uint64_t{simple.op} << 8 | std::uint64_t{simple.case_insensitive} << 16 |
          std::uint64_t{simple.name} << 32);
      put(simple.value.size());
      out += simple.value;
    }
    return out;
  }

  static const std::vector<std::uint32_t>* bucket(const std::unordered_map<StringId, std::vector<std::uint32_t>>& map,
                                                  StringId key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }

  explicit RuleIndex(const std::vector<std::shared_ptr<CssSelector>>& rules)
      : ancestor_class(rules.size()), subject_of(rules.size(), 0) {
    cstd::KeyedMap<std::string, std::uint32_t> subjects;
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
      const CssSelector& r = *rules[i];
      ancestor_class[i] = names::kEmptyName;
      if (r.combinator == 0 && r.left && !r.left->left) {
        for (const CssSimpleSelector& simple : r.left->simple) {
          if (simple.kind == CssSimpleSelector::kClass) {
            ancestor_class[i] = simple.name;
            if (simple.name >= ancestor_counts.size()) ancestor_counts.resize(std::size_t{simple.name} + 1, 0);
            break;
          }
        }
      }
      if (ancestor_class[i] != names::kEmptyName) {
        subject_of[i] = subjects.try_emplace(subject_text(r), static_cast<std::uint32_t>(subjects.size())).first->second;
      }
      if (!r.simple.empty() && r.simple.front().kind == CssSimpleSelector::kClass) {
        const StringId name = r.simple.front().name;
        by_class[name].push_back(i);
        if (name >= class_seen.size()) class_seen.resize(std::size_t{name} + 1, 0);
      } else if (r.tag != names::kStar) {
        by_tag[r.tag].push_back(i);
      } else {
        others.push_back(i);
      }
    }
    subject_visit.assign(subjects.size(), 0);
    subject_outcome.assign(subjects.size(), 0);
  }

  // The positions of the rules that may apply to `e`, ascending. A rule
  // sits in one bucket only, and a class listed again is skipped as it is
  // read (each distinct class is looked up once), so the buckets gathered
  // hold no position twice; one sort orders them. The work is linear in the
  // class list (and n log n in the candidates), however the names repeat.
  const std::vector<std::uint32_t>& candidates(const Element& e) {
    scratch.assign(others.begin(), others.end());
    std::size_t runs = scratch.empty() ? 0 : 1;
    auto add = [&](const std::vector<std::uint32_t>* run) {
      if (!run) return;
      scratch.insert(scratch.end(), run->begin(), run->end());
      ++runs;
    };
    add(bucket(by_tag, e.tag_name));
    ++class_visit;
    for (StringId c : e.class_ids) {
      // No bucket is keyed past the highest class a rule starts with.
      if (c >= class_seen.size() || class_seen[c] == class_visit) continue;
      class_seen[c] = class_visit;
      ++lookups;
      add(bucket(by_class, c));
    }
    if (runs > 1) std::sort(scratch.begin(), scratch.end());
    return scratch;
  }

  bool above(StringId name) const { return name < ancestor_counts.size() && ancestor_counts[name] != 0; }
  void enter(const Element& e) {
    for (StringId c : e.class_ids) {
      if (c < ancestor_counts.size()) ++ancestor_counts[c];
    }
  }
  void leave(const Element& e) {
    for (StringId c : e.class_ids) {
      if (c < ancestor_counts.size()) --ancestor_counts[c];
    }
  }
};

// The steps element_apply_sheet_rule charges for a rule `A B` (rule `i`) on
// `id` when no ancestor matches A: one for the subject, then, when the
// subject's compound matches within the budget, one per ancestor of the
// unbroken chain of tags above it (`tag_ancestors` of them). Neither test
// reads anything the rules applied to the element meanwhile change (its tag,
// classes, id and attributes stay), so the outcome of the first rule of a
// compound in this visit holds for the others.
void charge_failed_descendant_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id, RuleIndex& index,
                                   std::uint32_t i, const CssSelector& rule, std::uint64_t tag_ancestors) {
  const std::uint32_t subject = index.subject_of[i];
  if (index.subject_visit[subject] != index.visit) {
    const Element& e = document_element(doc, id);
    std::uint8_t outcome = 0;
    if (element_rule_quick_reject(e, rule)) {
      outcome = RuleIndex::kQuickRejected;
    } else {
      const MatchContext match{doc, ctx.names, nullptr, false, false};
      if (e.parent && element_match_compound(match, id, rule, false) != 0) outcome = RuleIndex::kCompoundMatches;
    }
    index.subject_visit[subject] = index.visit;
    index.subject_outcome[subject] = outcome;
  }
  const std::uint8_t outcome = index.subject_outcome[subject];
  if (outcome & RuleIndex::kQuickRejected) return;
  if (++doc.match_steps > kMatchStepBudget) return;
  if (outcome & RuleIndex::kCompoundMatches) doc.match_steps += tag_ancestors;
}

void apply_to_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                      const std::vector<std::shared_ptr<CssSelector>>& rules, RuleIndex* index, SheetMergeMemo* memo,
                      std::uint64_t tag_ancestors) {
  Element& e = document_element(doc, id);
  if (!e.is_tag()) return;
  // A generated box's declarations go with its content, rule by rule.
  SheetMergeMemo* held = e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter ? nullptr : memo;
  if (e.kind == ElementKind::kAnchor && e.attributes.count("href")) e.pseudo_classes.push_back(names::kLink);
  if (doc.sheet_apply_depth == 0 && doc.restyle_depth == 0 && doc.patch_depth == 0) {
    doc.match_steps = 0;
    doc.sibling_index.forget();
  }
  ++doc.sheet_apply_depth;
  // Reading the class list is matching work too (the index looks its
  // classes up), priced like a sibling scan; both walks charge it alike.
  doc.match_steps += document_element(doc, id).class_ids.size() / kClassesPerStep;
  if (index) {
    ++index->visit;
    for (std::uint32_t i : index->candidates(e)) {
      const StringId needed = index->ancestor_class[i];
      if (needed != names::kEmptyName && !index->above(needed) &&
          document_element(doc, id).matched_rules.size() < kMaxMatchedRules) {
        charge_failed_descendant_rule(doc, ctx, id, *index, i, *rules[i], tag_ancestors);
      } else {
        element_apply_sheet_rule(doc, ctx, id, rules[i], held);
      }
    }
    if (held) held->flush(doc, ctx, id);
    index->enter(document_element(doc, id));
  } else {
    for (const std::shared_ptr<CssSelector>& rule : rules) element_apply_sheet_rule(doc, ctx, id, rule, held);
    if (held) held->flush(doc, ctx, id);
  }
  element_refresh_quote_boxes(doc, ctx, id);
  // The child list is read afresh each step: rules may add ::before and
  // ::after boxes, which are walked too.
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    ElementId child = document_element(doc, id).children[i];
    if (document_element(doc, child).computed.read().display == display::kInlineText) continue;
    apply_to_subtree(doc, ctx, child, rules, index, memo, tag_ancestors + 1);
  }
  if (index) index->leave(document_element(doc, id));
  --doc.sheet_apply_depth;
}

}  // namespace

void apply_style_sheets_to_subtree(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                   const std::vector<std::shared_ptr<CssSelector>>& rules) {
  SheetMergeMemo memo_storage;
  SheetMergeMemo* memo = (ctx.memo_sheet_merges & 1) ? &memo_storage : nullptr;
  if (rules.size() < kIndexedRules || !(ctx.index_rules & 1)) {
    apply_to_subtree(doc, ctx, id, rules, nullptr, memo, 0);
    doc.sheet_merge_hits += memo_storage.hits();
    return;
  }
  RuleIndex index(rules);
  // The unbroken chain of tags above the starting element, and its classes.
  std::uint64_t tag_ancestors = 0;
  for (std::optional<ElementId> up = document_element(doc, id).parent; up;) {
    const Element& a = document_element(doc, *up);
    if (!a.is_tag()) break;
    ++tag_ancestors;
    index.enter(a);
    up = a.parent;
  }
  apply_to_subtree(doc, ctx, id, rules, &index, memo, tag_ancestors);
  doc.sheet_merge_hits += memo_storage.hits();
  doc.class_bucket_lookups += index.lookups;
}

}  // namespace folia
