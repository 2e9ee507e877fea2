/*
 * Boils the selectors of the master, author and user sheets down to one cached summary on the
 * document, and uses it to decide whether an attribute change can stay within a single element. A
 * build walks each rule twice: once for sibling, structure and :empty features, once for the names
 * it uses beyond its subject. The summary is cached in doc.dependency_summary, and a non-negative
 * flags value marks it as built, so changed sheets are noticed only after flags has been set
 * negative again. The element check builds the summary first and then tests each changed attribute
 * against its name sets. The render box reset at the end is independent of all this.
 */
#include "folia/patch/selector_deps.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "folia/css/tokenizer.h"
#include "folia/element/tree_ops.h"
#include "folia/names/text_split.h"
#include "folia/patch/style_scan.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// Bits of the summary's flags. Combined they give 0 to 7, which never collides with the negative
// values that mean "not built yet".
constexpr std::int32_t kSiblingSensitive = 1;
constexpr std::int32_t kStructureSensitive = 2;
constexpr std::int32_t kCountersOrEmpty = 4;

bool structural_pseudo_class(StringId name) {
  switch (name) {
    case names::kOnlyChild:
    case names::kOnlyOfType:
    case names::kFirstChild:
    case names::kFirstOfType:
    case names::kLastChild:
    case names::kLastOfType:
    case names::kNthChild:
    case names::kNthOfType:
    case names::kNthLastChild:
    case names::kNthLastOfType: return true;
    default: return false;
  }
}

// Collects findings over a whole build. Fields are only ever set, never cleared, so one instance
// can be passed through all rules and nested lists.
struct FeatureScan {
  std::int32_t bits = 0;
  bool empty = false;
  bool counts_before = false, counts_after = false, first_edge = false, last_edge = false;
};

// Which siblings a structural pseudo-class looks at.
void note_counted_siblings(StringId name, FeatureScan& scan) {
  switch (name) {
    case names::kFirstChild: scan.first_edge = true; break;
    case names::kLastChild: scan.last_edge = true; break;
    case names::kOnlyChild: scan.first_edge = scan.last_edge = true; break;
    case names::kFirstOfType:
    case names::kNthChild:
    // A position counted from the start changes when a sibling before the element comes or goes;
    // the group below counts from the end and so looks at the siblings after it.
    case names::kNthOfType: scan.counts_before = true; break;
    case names::kLastOfType:
    case names::kNthLastChild:
    case names::kNthLastOfType: scan.counts_after = true; break;
    // Callers pass only names accepted by structural_pseudo_class, so the one left here is
    // :only-of-type, which depends on siblings on both sides.
    default: scan.counts_before = scan.counts_after = true; break;
  }
}

// Sibling combinators, structural pseudo-classes and :empty anywhere in the
// chain, nested selector lists included.
void scan_features(const CssSelector& selector, FeatureScan& scan) {
  for (const CssSelector* c = &selector; c; c = c->left.get()) {
    // The combinator is looked at only when there is a compound to its left, since otherwise it
    // joins nothing.
    if (c->left && c->combinator > 1) scan.bits |= kSiblingSensitive | kStructureSensitive;
    for (const CssSimpleSelector& s : c->simple) {
      const bool nested = s.arguments && !s.arguments->empty();
      if (s.kind == CssSimpleSelector::kPseudoClass) {
        if (structural_pseudo_class(s.name)) {
          scan.bits |= kStructureSensitive;
          note_counted_siblings(s.name, scan);
          // With a selector list inside, as in :nth-child(2 of .a), the count also depends on
          // which siblings match that list, not just on how many there are.
          if (nested) scan.bits |= kSiblingSensitive;
        } else if (s.name == names::kEmpty) {
          // :empty is not in structural_pseudo_class, so it sets no counting or edge field. Its
          // own mark later turns into kCountersOrEmpty.
          scan.bits |= kSiblingSensitive;
          scan.empty = true;
        }
      }
      if (!nested) continue;
      // Lists are followed for every kind of simple selector and add to the same scan, so a
      // sibling combinator deep inside :not() counts like one at the top level.
      for (const std::shared_ptr<CssSelector>& inner : *s.arguments) {
        if (inner) scan_features(*inner, scan);
      }
    }
  }
}

// Ids of the attributes behind the form-state pseudo-classes, interned once per build rather than
// for each selector.
struct NameIds {
  StringId checked, selected, disabled;
};

void collect_simple(const CssSimpleSelector& s, const NameIds& ids, SelectorDependencySummary& summary) {
  switch (s.kind) {
    case CssSimpleSelector::kClass: summary.classes.insert(s.name); break;
    case CssSimpleSelector::kId: summary.ids.insert(s.name); break;
    case CssSimpleSelector::kAttribute: summary.attributes.insert(s.name); break;
    case CssSimpleSelector::kPseudoClass:
      // :checked names no attribute itself but follows these two, so they are recorded as if the
      // selector had tested them directly. The same goes for :enabled and :disabled, which share
      // one attribute.
      if (s.name == names::kChecked) {
        summary.attributes.insert(ids.checked);
        summary.attributes.insert(ids.selected);
      } else if (s.name == names::kDisabled || s.name == names::kEnabled) {
        summary.attributes.insert(ids.disabled);
      }
      break;
    default: break;
  }
}

// The names a selector depends on beyond its subject: every compound past
// the subject, and the subject itself only with `subject_too`. Lists nested
// in the subject are treated like the subject; lists nested further along
// are always collected.
void collect_names(const CssSelector& selector, bool subject_too, const NameIds& ids,
                   SelectorDependencySummary& summary) {
  // The chain starts at the subject and moves left. For ".a .b:not(.c)" without subject_too, .b is
  // skipped, .c is skipped as the subject of a list nested in the subject, and .a is collected.
  // With subject_too all three are collected.
  bool subject = true;
  for (const CssSelector* c = &selector; c; c = c->left.get(), subject = false) {
    for (const CssSimpleSelector& s : c->simple) {
      if (!subject || subject_too) collect_simple(s, ids, summary);
      if (!s.arguments) continue;
      for (const std::shared_ptr<CssSelector>& inner : *s.arguments) {
        if (inner) collect_names(*inner, subject ? subject_too : true, ids, summary);
      }
    }
  }
}

// Custom properties inherit, so a rule that sets one can change descendants that read it through
// var(). The caller therefore collects the names of that rule's subject as well.
bool declares_custom_property(const StringIdTable& names, const CssSelector& rule) {
  if (!rule.style) return false;
  for (const auto& [property, value] : rule.style->values) {
    const SharedName name = names.name(property);
    if (name && name->size() > 2 && name->starts_with("--")) return true;
  }
  return false;
}

std::string folded(std::string_view text, bool fold) { return fold ? css_ascii_lower(text) : std::string(text); }

// Looks the text up without interning it. A text that has no id cannot be in a set of ids, so the
// answer is false and the table does not grow with attribute values.
bool known_in(const StringIdTable& names, const std::set<StringId>& set, std::string_view text) {
  const std::optional<StringId> id = names.find(text);
  return id && set.count(*id) != 0;
}

// An absent attribute and one holding only whitespace both give an empty set. Order and repeats in
// the value disappear, and the sorted result is what std::set_symmetric_difference requires.
std::set<std::string> class_set(std::optional<std::string_view> value, bool fold) {
  std::set<std::string> out;
  if (!value) return out;
  for (std::string& name : html_split_string(folded(*value, fold), kHtmlWhitespace, "")) {
    if (!name.empty()) out.insert(std::move(name));
  }
  return out;
}

void zero_box(RenderItem& item) { item.x = item.y = item.width = item.height = 0; }

}  // namespace

std::int32_t selector_dependency_flags(Document& doc, StringIdTable& names) {
  if (doc.dependency_summary.flags >= 0) return doc.dependency_summary.flags;
  // Out of the document while it is built: nothing read meanwhile sees half a summary.
  SelectorDependencySummary summary = std::exchange(doc.dependency_summary, SelectorDependencySummary{});
  // Only the name sets are emptied. The summary's text stays, because the counter check further
  // down reads it.
  summary.classes.clear();
  summary.ids.clear();
  summary.attributes.clear();
  const NameIds ids{names.intern("checked"), names.intern("selected"), names.intern("disabled")};
  FeatureScan features;
  for (const StyleSheet* sheet : {&doc.master_sheet, &doc.author_sheet, &doc.user_sheet}) {
    for (const std::shared_ptr<CssSelector>& rule : sheet->selectors) {
      if (!rule) continue;
      scan_features(*rule, features);
      // A rule that declares a custom property has its subject's names collected too; for other
      // rules the subject affects only the element itself.
      collect_names(*rule, declares_custom_property(names, *rule), ids, summary);
    }
  }
  // Counters are searched for in the raw sheet texts, so a mention inside a CSS comment counts as
  // well. The sources are read only until the first hit.
  bool counters = text_mentions_counter(summary.text) || text_mentions_counter(doc.default_sheet_text);
  for (std::size_t i = 0; !counters && i < doc.sheet_sources.size(); ++i) {
    counters = text_mentions_counter(doc.sheet_sources[i].text);
  }
  // The condition groups as (counters || features.empty). A sheet with a sibling combinator and a
  // counter gives 4 | 1 | 2 = 7.
  summary.flags = (counters || features.empty ? kCountersOrEmpty : 0) |
                  (features.bits & (kSiblingSensitive | kStructureSensitive));
  summary.counts_before = features.counts_before;
  summary.counts_after = features.counts_after;
  summary.first_edge = features.first_edge;
  summary.last_edge = features.last_edge;
  doc.dependency_summary = std::move(summary);
  return doc.dependency_summary.flags;
}

bool selector_tests_style_attribute(const StringIdTable& names, const CssSelector& selector) {
  return selector_tests_attribute(names, selector, "style");
}

bool selector_tests_attribute(const StringIdTable& names, const CssSelector& selector, std::string_view attribute) {
  const std::size_t n = attribute.size();
  for (const CssSelector* c = &selector; c; c = c->left.get()) {
    for (const CssSimpleSelector& s : c->simple) {
      if (s.kind == CssSimpleSelector::kAttribute) {
        const SharedName name = names.name(s.name);
        // The length test comes first so that both the prefix and the byte after it can be read.
        // For "style", a stored "STYLE" matches, while "styled" shares the prefix but has 'd' at
        // index 5 and does not.
        if (name && name->size() >= n && css_ascii_iequal(std::string_view(*name).substr(0, n), attribute) &&
            (name->size() == n || (*name)[n] == '\0')) {
          return true;
        }
      }
      if (!s.arguments) continue;
      for (const std::shared_ptr<CssSelector>& inner : *s.arguments) {
        if (inner && selector_tests_attribute(names, *inner, attribute)) return true;
      }
    }
  }
  return false;
}

// Runs the cheap refusals first: skip, element kind, tag and container, then the style texts, and
// last the attribute comparison against the summary. False means only that the light path is
// refused, not that another element is known to change.
bool element_attribute_change_is_light(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string tag_name,
                                       bool accept, const std::map<std::string, std::string>& attributes, bool skip) {
  const Element& e = document_element(doc, id);
  static constexpr ElementKind kLightKinds[] = {ElementKind::kGeneric, ElementKind::kBody, ElementKind::kDivision,
                                                ElementKind::kParagraph, ElementKind::kTableCell,
                                                ElementKind::kTableRow};
  if (skip || std::find(std::begin(kLightKinds), std::end(kLightKinds), e.kind) == std::end(kLightKinds)) return false;
  const std::string own_tag = element_tag_name(doc, ctx.names, id);
  if (css_ascii_lower(tag_name) != own_tag) return false;
  if (!ctx.container.element_allowed(tag_name, accept, attributes)) return false;
  // Compared again in case the container call rewrote tag_name, which is this function's own copy.
  if (css_ascii_lower(tag_name) != own_tag) return false;

  // Read in place: nothing below changes the element.
  const std::map<std::string, std::string>& old_map = document_element(doc, id).attributes;
  // Returns a view into the map, so both maps must stay unchanged while the views are in use. A
  // missing style attribute and an empty one compare as equal.
  const auto style_of = [](const std::map<std::string, std::string>& m) {
    const auto it = m.find("style");
    return it == m.end() ? std::string_view() : std::string_view(it->second);
  };
  const std::string_view old_style = style_of(old_map), new_style = style_of(attributes);
  if (old_style != new_style && (text_mentions_counter_or_var(old_style) || text_mentions_counter_or_var(new_style))) {
    return false;
  }

  // Called for its effect: it makes sure the summary is built before the reference below is taken.
  selector_dependency_flags(doc, ctx.names);
  const SelectorDependencySummary& summary = doc.dependency_summary;
  const bool fold = doc.quirks == 1;
  // This loop covers changed and removed attributes, the next one added ones. From {id=a, class=x}
  // to {class=y, title=t}, id and class are tested here and title there, so each difference is
  // tested once.
  for (const auto& [name, value] : old_map) {
    const auto it = attributes.find(name);
    if (it != attributes.end() && it->second == value) continue;
    const std::optional<std::string_view> new_value =
        it == attributes.end() ? std::nullopt : std::optional<std::string_view>(it->second);
    if (attribute_change_matters(summary, ctx.names, fold, name, value, new_value)) return false;
  }
  for (const auto& [name, value] : attributes) {
    if (old_map.count(name) != 0) continue;
    if (attribute_change_matters(summary, ctx.names, fold, name, std::nullopt, value)) return false;
  }
  return true;
}

bool attribute_change_matters(const SelectorDependencySummary& summary, StringIdTable& names, bool fold,
                              std::string_view name, std::optional<std::string_view> old_value,
                              std::optional<std::string_view> new_value) {
  // Comes before the id and class cases: once some selector tests [class] or [id] as an attribute,
  // any change of its value matters, whichever names are involved.
  if (known_in(names, summary.attributes, name)) return true;
  if (name == "id") {
    // Both values are tested, since losing a match restyles other elements just as gaining one
    // does.
    for (const std::optional<std::string_view>& v : {old_value, new_value}) {
      if (v && known_in(names, summary.ids, folded(*v, fold))) return true;
    }
    return false;
  }
  if (name == "class") {
    const std::set<std::string> before = class_set(old_value, fold), after = class_set(new_value, fold);
    std::vector<std::string> changed;
    // Only classes that were added or removed count. From "a b" to "b c" this leaves a and c, so a
    // selector using .b does not block the change.
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    return std::any_of(changed.begin(), changed.end(),
                       [&](const std::string& c) { return known_in(names, summary.classes, c); });
  }
  return false;
}

void render_items_reset_boxes(Document& doc, bool marked_only) {
  if (!doc.root_item) return;
  if (marked_only) {
    // The list is taken out before it is walked, which leaves it empty for new marks. Without a
    // root item the function has already returned and the marks stay.
    const std::vector<RenderItemRef> marked = std::exchange(doc.dirty_items, {});
    for (const RenderItemRef ref : marked) {
      if (RenderItem* item = doc.render_items.get(ref)) zero_box(*item);
    }
    return;
  }
  // An explicit stack instead of recursion, so a very deep tree cannot exhaust the call stack.
  std::vector<RenderItemRef> work{*doc.root_item};
  while (!work.empty()) {
    const RenderItemRef ref = work.back();
    work.pop_back();
    RenderItem* item = doc.render_items.get(ref);
    // A marked entry may be stale and is skipped above, but the tree itself must refer only to
    // live items, so a dead reference here is fatal.
    if (!item) kelvo::fatal("a live render item");
    zero_box(*item);
    // Pushed last to first so that the first child is popped next and items are visited in
    // document order. The loop form also copes with an empty list, where an unsigned index could
    // not go below zero.
    for (std::size_t i = item->children.size(); i-- > 0;) work.push_back(item->children[i]);
  }
}

}  // namespace folia
