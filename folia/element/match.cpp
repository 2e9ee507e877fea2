/*
 * Tests a selector chain on an element from right to left: element_match_selector checks the
 * rightmost compound, then follows its combinator to a parent, ancestor or earlier sibling and
 * recurses on the left part. The result is a set of flags, so a match can also say that
 * pseudo-classes were assumed or that it is for a ::before or ::after box. Work is charged to a
 * shared step counter, and past the budget selector matches fail. Sibling positions come from
 * scanning the parent's children or from SiblingIndexCache, which records a whole parent at once.
 */
#include "folia/element/match.h"

#include <algorithm>

#include "folia/css/tokenizer.h"
#include "folia/document/document.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// Adds to the counter without testing it; the budget is compared in element_match_selector. A null
// counter turns metering off.
void charge(const MatchContext& ctx, std::uint64_t amount) {
  if (ctx.steps) *ctx.steps += amount;
}

// A sibling scan over n children costs n/64 steps.
void charge_scan(const MatchContext& ctx, std::size_t children) { charge(ctx, children / 64); }

bool is_generated_box(const Element& e) {
  return e.is_tag() && (e.tag_name == names::kTagBefore || e.tag_name == names::kTagAfter);
}

// Siblings that take part in sibling and position tests: not text runs and
// not generated boxes (comments, script and style elements do).
bool counted_sibling(const Element& e) {
  return e.computed.read().display != display::kInlineText && !is_generated_box(e);
}

// The name the of-type tests compare.
StringId element_type(const Element& e) {
  // Script and style elements have kinds of their own, so their names are supplied here. Comments
  // and other kinds without a tag share the empty name and thus count as one type.
  switch (e.kind) {
    case ElementKind::kScript: return names::kScript;
    case ElementKind::kStyle: return names::kStyle;
    default: return e.is_tag() ? e.tag_name : names::kEmptyName;
  }
}

// Presence alone counts, so disabled="false" still makes a control disabled.
bool has_attribute(const Element& e, std::string_view name) { return e.attributes.find(std::string(name)) != e.attributes.end(); }

bool is_form_tag(StringId tag) {
  switch (tag) {
    case names::kButton:
    case names::kFieldset:
    case names::kInput:
    case names::kOptgroup:
    case names::kOption:
    case names::kSelect:
    case names::kTextarea: return true;
    default: return false;
  }
}

// Compares whole words between separators. In "a  bc" the words found are "a" and "bc", so "b"
// does not match. Words found are at least one character long, so an empty word or one holding a
// separator cannot match.
bool word_in(std::string_view value, std::string_view word) {
  constexpr std::string_view kSeparators = " \n\r\t\f";
  std::size_t i = 0;
  while (i < value.size()) {
    std::size_t start = value.find_first_not_of(kSeparators, i);
    if (start == std::string_view::npos) break;
    std::size_t end = value.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) end = value.size();
    if (value.substr(start, end - start) == word) return true;
    i = end;
  }
  return false;
}

// Outcome of a combinator walk: 0 failed, else the flags to add to the
// subject's (kMatched, or kMatched | kUnevaluated).
std::uint32_t walk_outcome(std::uint32_t left) {
  if (left == 0) return 0;
  // The left part's kForBefore and kForAfter are not passed on from a walk; just the fact that it
  // matched, and whether pseudo-classes were assumed, reaches the subject.
  return (left & kUnevaluated) ? (kMatched | kUnevaluated) : kMatched;
}

// With short_circuit: the left part's own left is joined by one of the given
// combinators, so a node matching the left compound alone but failing the
// whole left part proves the rest of the walk cannot match either.
bool prunes(const MatchContext& ctx, const CssSelector& left, bool child_too) {
  // Take ".a .b .c": if an ancestor matches .b but has no .a above it, any .b higher up has even
  // fewer ancestors and fails as well. Siblings share their parent too, so the sibling walk may
  // also stop on a child combinator, as in ".a > .b ~ .c".
  if (!ctx.short_circuit || !left.left) return false;
  return left.combinator == 0 || (child_too && left.combinator == 1);
}

std::uint32_t descendant_walk(const MatchContext& ctx, ElementId id, const CssSelector& left, bool evaluate) {
  for (ElementId current = id;;) {
    const Element& e = document_element(ctx.document, current);
    if (!e.is_tag() || !e.parent) return 0;
    ElementId parent = *e.parent;
    // The nearest ancestor that matches settles the outcome, even if it matched with
    // pseudo-classes assumed.
    if (std::uint32_t x = element_match_selector(ctx, parent, left, evaluate)) return walk_outcome(x);
    // Asked after the full left part has failed, so a compound match here means that the failure
    // lies further left in the chain.
    if (prunes(ctx, left, false) && element_match_compound(ctx, parent, left, evaluate)) return 0;
    current = parent;
  }
}

std::uint32_t next_sibling_walk(const MatchContext& ctx, ElementId parent, ElementId id, const CssSelector& left,
                                bool evaluate) {
  const Element& p = document_element(ctx.document, parent);
  if (!p.is_tag()) return 0;
  std::size_t n = p.children.size();
  // With uncharged_siblings set the scan costs nothing at any length: above 16 children the charge
  // is skipped, and up to 16 it rounds down to 0.
  if (!(ctx.uncharged_siblings && n > 16)) charge_scan(ctx, n);
  std::optional<ElementId> previous;
  for (ElementId child : p.children) {
    if (child == id) {
      // Only the closest counted sibling before the subject is tested. Text runs and generated
      // boxes in between are passed over, so "a + b" holds across white space.
      return previous ? walk_outcome(element_match_selector(ctx, *previous, left, evaluate)) : 0;
    }
    if (counted_sibling(document_element(ctx.document, child))) previous = child;
  }
  return 0;
}

std::uint32_t subsequent_sibling_walk(const MatchContext& ctx, ElementId parent, ElementId id,
                                      const CssSelector& left, bool evaluate) {
  const Element& p = document_element(ctx.document, parent);
  if (!p.is_tag()) return 0;
  charge_scan(ctx, p.children.size());
  std::uint32_t outcome = 0;
  for (ElementId child : p.children) {
    // The outcome is given once the subject itself is reached, so only earlier siblings count.
    // After a first match the loop goes on without testing, and an id that is not in the list ends
    // with 0.
    if (child == id) return outcome;
    if (outcome != 0 || !counted_sibling(document_element(ctx.document, child))) continue;
    outcome = walk_outcome(element_match_selector(ctx, child, left, evaluate));
    if (outcome == 0 && prunes(ctx, left, true) && element_match_compound(ctx, child, left, evaluate)) return 0;
  }
  return 0;
}

bool matches_any(const MatchContext& ctx, ElementId id, const CssSelectorList& list) {
  // A null entry counts as no match, and an empty list matches nothing. Pseudo-classes inside the
  // arguments are evaluated, not assumed.
  return std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<CssSelector>& s) {
    return s && element_match_selector(ctx, id, *s, true) != 0;
  });
}

// The 1-based position of `id` among the taking-part children, in order or
// from the end; none when it does not take part or is not a child.
template <class Children>
std::optional<std::int64_t> nth_position(const MatchContext& ctx, const Children& children, ElementId id,
                                         bool of_type, const CssSelectorList* of_list) {
  const Element& subject = document_element(ctx.document, id);
  const StringId type = element_type(subject);
  // With of_type the list is ignored, and an empty list filters nothing.
  const bool use_list = !of_type && of_list && !of_list->empty();
  std::int64_t i = 1;
  for (ElementId child : children) {
    const Element& c = document_element(ctx.document, child);
    if (!counted_sibling(c)) {
      if (child == id) return std::nullopt;
      continue;
    }
    bool takes_part = true;
    if (of_type) {
      takes_part = element_type(c) == type;
    } else if (use_list) {
      takes_part = c.is_tag() && matches_any(ctx, child, *of_list);
    }
    // Tested before the count goes up, so i is the subject's own position. For the children text,
    // li, p, li with of_type, the text is skipped, the first li raises i to 2, the p leaves it,
    // and the last li returns 2.
    if (child == id) {
      if (!takes_part) return std::nullopt;
      return i;
    }
    if (takes_part) {
      if (++i >= INT32_MAX) kelvo::fatal("a sibling position below 2^31 - 1");
    }
  }
  return std::nullopt;
}

bool an_plus_b(std::int64_t i, std::int64_t a, std::int64_t b) {
  // A step of 0 is split off because the remainder below would divide by it.
  if (a == 0) return i == b;
  // The product checks that n is not negative, the remainder that it is whole. For -n+3, position
  // 2 gives (-1)*(-1) = 1 and passes, while position 4 gives 1*(-1) = -1 and fails. 64-bit
  // operands keep the product of 32-bit inputs from overflowing.
  return (i - b) * a >= 0 && (i - b) % a == 0;
}

template <bool kFromEnd>
bool nth_matches(const MatchContext& ctx, ElementId parent, ElementId id, std::int32_t a, std::int32_t b,
                 bool of_type, const CssSelectorList* of_list) {
  const Element& p = document_element(ctx.document, parent);
  if (!p.is_tag()) return false;
  // Charged before the index is consulted, so a test costs the same with or without it.
  charge_scan(ctx, p.children.size());
  if (p.children.empty()) return false;
  std::optional<std::int64_t> i;
  // The index records positions among all counted siblings and among those of one type. A position
  // filtered by an argument list is not in it and needs the walk.
  if (ctx.sibling_index && !(!of_type && of_list && !of_list->empty())) {
    const std::optional<SiblingPositions> at = ctx.sibling_index->find(ctx.document, parent, id);
    if (!at) return false;
    if constexpr (kFromEnd) {
      i = of_type ? at->type_back : at->back;
    } else {
      i = of_type ? at->type_front : at->front;
    }
  } else if constexpr (kFromEnd) {
    // Lets nth_position run from the last child to the first without copying the list. It holds a
    // reference, so it must not outlive the parent's children.
    struct Reversed {
      const ChildList& v;
      auto begin() const { return v.rbegin(); }
      auto end() const { return v.rend(); }
    };
    i = nth_position(ctx, Reversed{p.children}, id, of_type, of_list);
  } else {
    i = nth_position(ctx, p.children, id, of_type, of_list);
  }
  return i && an_plus_b(*i, a, b);
}

bool lang_matches(const MatchContext& ctx, ElementId id, std::string_view wanted) {
  for (std::optional<ElementId> current = id; current;) {
    const Element& e = document_element(ctx.document, *current);
    if (e.is_tag()) {
      auto it = e.attributes.find("lang");
      // The nearest element with a lang attribute decides, even when it does not match; ancestors
      // above it and the document's language are then not asked.
      if (it != e.attributes.end()) {
        if (wanted.empty()) return false;
        std::string value = css_ascii_lower(cut_at_nul(it->second));
        std::string w = css_ascii_lower(wanted);
        // For "en", the values "en" and "en-US" match, but "english" does not, because the
        // character after the prefix has to be a hyphen.
        return value == w || (value.size() > w.size() && value.compare(0, w.size(), w) == 0 && value[w.size()] == '-');
      }
    }
    current = e.parent;
  }
  return document_lang_matches(ctx.document, wanted);
}

}  // namespace

bool document_lang_matches(const Document& doc, std::string_view lang) {
  return lang == doc.lang || lang == doc.lang_culture;
}

std::uint32_t element_match_selector(const MatchContext& ctx, ElementId id, const CssSelector& selector,
                                     bool evaluate_pseudo) {
  const Element& e = document_element(ctx.document, id);
  if (!e.is_tag()) return 0;
  // Each call on a tag costs one step, on top of what the sibling scans charge. The counter keeps
  // rising past the budget, so later calls that share it fail too.
  if (ctx.steps && ++*ctx.steps > kMatchStepBudget) return 0;
  std::uint32_t r = element_match_compound(ctx, id, selector, evaluate_pseudo);
  if (r == 0 || !selector.left) return r;
  // Sibling combinators need the parent as well, since siblings are found through its child list.
  if (!e.parent) return 0;
  const ElementId parent = *e.parent;
  const CssSelector& left = *selector.left;
  std::uint32_t added = 0;
  switch (selector.combinator) {
    case 1: added = element_match_selector(ctx, parent, left, evaluate_pseudo); break;
    case 0: added = descendant_walk(ctx, id, left, evaluate_pseudo); break;
    case 2: added = next_sibling_walk(ctx, parent, id, left, evaluate_pseudo); break;
    case 3: added = subsequent_sibling_walk(ctx, parent, id, left, evaluate_pseudo); break;
    default: return 0;
  }
  // Keeps the subject's own flags and adds those from the left, so an assumed pseudo-class
  // anywhere along the chain marks the whole match with kUnevaluated.
  return added == 0 ? 0 : (r | added);
}

std::uint32_t element_match_compound(const MatchContext& ctx, ElementId id, const CssSelector& compound,
                                     bool evaluate_pseudo) {
  const Element& e = document_element(ctx.document, id);
  if (!e.is_tag()) return 0;
  if (compound.tag != names::kStar && compound.tag != e.tag_name) return 0;
  if (compound.simple.empty()) return kMatched;
  std::uint32_t flags = kMatched;
  // A lone "::before" is tested against the generated box itself. With a tag or another simple
  // selector, as in "p::before", the chain is tested against the owning element, and the flag says
  // that the match is for its box.
  const bool bare = compound.tag == names::kStar && compound.simple.size() == 1;
  for (const CssSimpleSelector& s : compound.simple) {
    switch (s.kind) {
      case CssSimpleSelector::kClass:
        if (!e.has_class(s.name)) return 0;
        break;
      case CssSimpleSelector::kId:
        if (s.name != e.id_name) return 0;
        break;
      case CssSimpleSelector::kAttribute:
        if (!element_match_attribute_selector(ctx, id, s)) return 0;
        break;
      case CssSimpleSelector::kPseudoClass:
        // The test is taken as passed and recorded, so the result can mean "matches if the
        // pseudo-classes hold".
        if (!evaluate_pseudo) {
          flags |= kUnevaluated;
        } else if (!element_match_pseudo_class(ctx, id, s)) {
          return 0;
        }
        break;
      case CssSimpleSelector::kPseudoElement:
        if (is_generated_box(e) && !bare) return 0;
        if (s.name == names::kBefore) {
          if (bare && e.tag_name != names::kTagBefore) return 0;
          flags |= kForBefore;
        } else if (s.name == names::kAfter) {
          if (bare && e.tag_name != names::kTagAfter) return 0;
          flags |= kForAfter;
        } else {
          return 0;
        }
        break;
      default: return 0;
    }
  }
  return flags;
}

bool element_match_attribute_selector(const MatchContext& ctx, ElementId id, const CssSimpleSelector& simple) {
  const Element& e = document_element(ctx.document, id);
  if (e.attributes.empty()) return false;
  SharedName name = ctx.names.name(simple.name);
  auto it = e.attributes.find(*name);
  if (it == e.attributes.end()) return false;
  std::string_view v = cut_at_nul(it->second);
  std::string lowered;
  if (simple.case_insensitive) {
    // The view points into lowered, which therefore has to live until the comparisons are done.
    // Only the attribute's side is lowered, so simple.value has to be in lower case already.
    lowered = css_ascii_lower(v);
    v = lowered;
  }
  std::string_view w = simple.value;
  switch (simple.op) {
    case 0: return true;
    case 1: return v == w;
    // An empty value is ruled out for cases 2, 3, 4 and 6; without that, an empty string would be
    // found in any attribute value.
    case 2: return !w.empty() && v.find(w) != std::string_view::npos;
    case 3: return !w.empty() && word_in(v, w);
    case 4: return !w.empty() && w.size() <= v.size() && v.substr(0, w.size()) == w;
    case 5: return v == w || (v.size() > w.size() && v.substr(0, w.size()) == w && v[w.size()] == '-');
    case 6: return !w.empty() && w.size() <= v.size() && v.substr(v.size() - w.size()) == w;
    default: return false;
  }
}

bool element_match_pseudo_class(const MatchContext& ctx, ElementId id, const CssSimpleSelector& simple) {
  const Element& e = document_element(ctx.document, id);
  // A step and an offset of 0 stand for no formula. Nothing is lost by refusing them, as positions
  // start at 1.
  const bool nth_given = simple.nth_step != 0 || simple.nth_offset != 0;
  auto parent_of = [&]() -> std::optional<ElementId> {
    if (!e.parent || !document_element(ctx.document, *e.parent).is_tag()) return std::nullopt;
    return e.parent;
  };
  auto nth = [&](bool from_end, std::int32_t a, std::int32_t b, bool of_type, const CssSelectorList* list) {
    std::optional<ElementId> p = parent_of();
    // An element without a parent (the root) is the first and only of its kind.
    if (!p) return !list && an_plus_b(1, a, b);
    return from_end ? nth_last_child_matches(ctx, *p, id, a, b, of_type, list)
                    : nth_child_matches(ctx, *p, id, a, b, of_type, list);
  };
  // How many counted siblings (of E's type with `of_type`) the parent has,
  // stopping at two.
  auto siblings_at_most_one = [&](bool of_type) {
    std::optional<ElementId> p = parent_of();
    if (!p) return true;
    // The index holds positions for counted siblings only, so any other subject takes the walk
    // below. Being first from both ends means being the only one.
    if (ctx.sibling_index && counted_sibling(e)) {
      const std::optional<SiblingPositions> at = ctx.sibling_index->find(ctx.document, *p, id);
      if (!at) return false;
      return of_type ? at->type_front == 1 && at->type_back == 1 : at->front == 1 && at->back == 1;
    }
    const StringId type = element_type(e);
    int count = 0;
    for (ElementId child : document_element(ctx.document, *p).children) {
      const Element& c = document_element(ctx.document, child);
      if (!counted_sibling(c) || (of_type && element_type(c) != type)) continue;
      if (++count > 1) return false;
    }
    return true;
  };
  switch (simple.name) {
    case names::kEmpty: {
      const auto none_shown = [&](const auto& children) {
        return std::all_of(children.begin(), children.end(), [&](ElementId child) {
          const Element& c = document_element(ctx.document, child);
          // Any other child, a text run included, makes the element non-empty.
          return c.kind == ElementKind::kComment || is_generated_box(c);
        });
      };
      const Document& doc = ctx.document;
      // Children of this element may sit in the document's held list rather than in its own, so
      // both lists have to pass.
      if (doc.children_held_of == id && doc.held_children && !none_shown(*doc.held_children)) return false;
      return none_shown(e.children);
    }
    case names::kOnlyChild: return siblings_at_most_one(false);
    case names::kOnlyOfType: return siblings_at_most_one(true);
    case names::kFirstChild: return nth(false, 0, 1, false, nullptr);
    case names::kFirstOfType: return nth(false, 0, 1, true, nullptr);
    case names::kLastChild: return nth(true, 0, 1, false, nullptr);
    case names::kLastOfType: return nth(true, 0, 1, true, nullptr);
    case names::kNthChild:
      return nth_given && nth(false, simple.nth_step, simple.nth_offset, false, simple.arguments.get());
    case names::kNthOfType: return nth_given && nth(false, simple.nth_step, simple.nth_offset, true, nullptr);
    case names::kNthLastChild:
      return nth_given && nth(true, simple.nth_step, simple.nth_offset, false, simple.arguments.get());
    case names::kNthLastOfType: return nth_given && nth(true, simple.nth_step, simple.nth_offset, true, nullptr);
    case names::kIs:
    case names::kWhere: return e.is_tag() && simple.arguments && matches_any(ctx, id, *simple.arguments);
    // Without arguments there is nothing to exclude and the test holds, whereas :is and :where
    // fail in that case.
    case names::kNot: return !simple.arguments || !matches_any(ctx, id, *simple.arguments);
    case names::kLang: return lang_matches(ctx, id, simple.value);
    case names::kChecked:
      return e.is_tag() && ((e.tag_name == names::kInput && has_attribute(e, "checked")) ||
                            (e.tag_name == names::kOption && has_attribute(e, "selected")));
    case names::kDisabled: return e.is_tag() && is_form_tag(e.tag_name) && has_attribute(e, "disabled");
    case names::kEnabled: return e.is_tag() && is_form_tag(e.tag_name) && !has_attribute(e, "disabled");
    default:
      // Other names match when the element carries them in its own pseudo_classes list.
      return e.is_tag() &&
             std::find(e.pseudo_classes.begin(), e.pseudo_classes.end(), simple.name) != e.pseudo_classes.end();
  }
}

SiblingIndexCache::Entry& SiblingIndexCache::entry(ElementId id) {
  // Grows to at least one and a half times the old size, so rising ids do not resize on each call:
  // with 100 entries, id 100 gives 150. Growth can move the entries, so a reference from an
  // earlier call must not be used afterwards.
  if (id >= entries_.size()) entries_.resize(std::max<std::size_t>(id + 1, entries_.size() * 3 / 2));
  return entries_[id];
}

void SiblingIndexCache::fill(const Document& doc, ElementId parent) {
  const ChildList& children = document_element(doc, parent).children;
  const std::size_t n = children.size();
  auto walk = [&](bool from_end) {
    // Counts start over for each direction. For text, li, p, li the last li ends up with front 3,
    // back 1, type_front 2 and type_back 1.
    type_counts_.clear();
    std::int32_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t slot = from_end ? n - 1 - k : k;
      const ElementId child = children[slot];
      const Element& c = document_element(doc, child);
      Entry& e = entry(child);
      e.child_generation = generation_;
      e.slot = static_cast<std::uint32_t>(slot);
      if (!counted_sibling(c)) {
        // Clears positions left from an earlier fill; find takes a front of 0 to mean that the
        // child has no position.
        e.positions = {};
        continue;
      }
      if (++count >= INT32_MAX) kelvo::fatal("a sibling position below 2^31 - 1");
      std::int32_t& of_type = type_counts_[element_type(c)];
      ++of_type;
      if (from_end) {
        e.positions.back = count;
        e.positions.type_back = of_type;
      } else {
        e.positions.front = count;
        e.positions.type_front = of_type;
      }
    }
  };
  walk(false);
  walk(true);
  // Fetched after both walks, because looking up the children may have moved the entries.
  Entry& p = entry(parent);
  p.parent_generation = generation_;
  p.child_count = static_cast<std::uint32_t>(n);
}

std::optional<SiblingPositions> SiblingIndexCache::find(const Document& doc, ElementId parent, ElementId id) {
  const ChildList& children = document_element(doc, parent).children;
  auto current = [&]() -> const Entry* {
    const Entry& p = entry(parent);
    // An entry counts only if it carries the current generation and the child list still has the
    // recorded length.
    if (p.parent_generation != generation_ || p.child_count != children.size()) return nullptr;
    const Entry& e = entry(id);
    // Also checks that the id still sits in its recorded slot, which catches a reordering that
    // kept the length but moved this child.
    if (e.child_generation != generation_ || e.slot >= children.size() || children[e.slot] != id) return nullptr;
    return &e;
  };
  const Entry* e = current();
  if (!e) {
    // A parent not walked yet, or a list changed without notice: walk it again.
    fill(doc, parent);
    e = current();
  }
  // Still nothing after a refill means that id is not a child of parent. Callers treat no position
  // as no match.
  if (!e || e->positions.front == 0) return std::nullopt;
  return e->positions;
}

bool nth_child_matches(const MatchContext& ctx, ElementId parent, ElementId id, std::int32_t a, std::int32_t b,
                       bool of_type, const CssSelectorList* of_list) {
  return nth_matches<false>(ctx, parent, id, a, b, of_type, of_list);
}

bool nth_last_child_matches(const MatchContext& ctx, ElementId parent, ElementId id, std::int32_t a, std::int32_t b,
                            bool of_type, const CssSelectorList* of_list) {
  return nth_matches<true>(ctx, parent, id, a, b, of_type, of_list);
}

}  // namespace folia
