/*
 * Takes a sheet rule from matching to the element's declarations, or to its ::before or ::after
 * box. element_apply_sheet_rule rejects cheaply, matches, applies and records; given a memo, it
 * only holds styles meant for the element itself, and flush merges them later or copies the result
 * of an equal earlier merge. Generated boxes are ordinary children found by position, so ::before
 * has to stay the first child and ::after the last. Held styles must be flushed before anything
 * reads the element's declarations.
 */
#include "folia/element/apply_rules.h"

#include <algorithm>
#include <cstdint>

#include "folia/document/document.h"
#include "folia/element/generated_content.h"
#include "folia/element/match.h"
#include "folia/element/tree_ops.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

bool is_generated_kind(ElementKind kind) { return kind == ElementKind::kBefore || kind == ElementKind::kAfter; }

// A generated box takes the rule with its `content`; other elements take the
// declarations alone.
void apply_declarations(Document& doc, DocumentContainerHandle& ctx, ElementId id, const Style& style) {
  if (is_generated_kind(document_element(doc, id).kind)) {
    pseudo_apply_content(doc, ctx, id, style);
  } else {
    element_add_style(doc, ctx, id, style);
  }
}

// On a generated box "normal" means "none": no box.
bool content_is_none(const Style& style) {
  const PropertyValue* content = style.find(names::kContent);
  // A style without content answers false, so a ::before rule that sets only a colour does not
  // remove the box.
  if (!content || content->kind != ValueKind::Text) return false;
  const auto* text = content->get_if<std::string>();
  return text && (*text == "none" || *text == "normal");
}

// The existing box: the last child for ::after, the first for ::before.
std::optional<ElementId> existing_box(const Document& doc, ElementId id, bool after) {
  const Element& e = document_element(doc, id);
  if (e.children.empty()) return std::nullopt;
  ElementId candidate = after ? e.children.back() : e.children.front();
  const Element& c = document_element(doc, candidate);
  // The first or last child may be ordinary content, so the tag decides whether it is the box.
  if (c.is_tag() && c.tag_name == (after ? names::kTagAfter : names::kTagBefore)) return candidate;
  return std::nullopt;
}

// Unlinks the box and gives its generated-content charge back.
void remove_box(Document& doc, ElementId box) {
  Element& b = document_element(doc, box);
  // A box without a parent is already unlinked; stopping here avoids a second removal.
  if (!b.parent) return;
  element_remove_child(doc, *b.parent, box);
  generated_box_return_charge(doc, box);
}

// A new empty ::after (or ::before) box, linked as the last (first) child.
ElementId make_box(Document& doc, ElementId id, bool after) {
  const ElementId made = element_create(doc, after ? ElementKind::kAfter : ElementKind::kBefore);
  document_element(doc, made).parent = id;
  ChildList& children = document_element(doc, id).children;
  if (after) {
    children.push_back(made);
  } else {
    children.insert(children.begin(), made);
  }
  return made;
}

}  // namespace

bool element_settle_generated_box(Document& doc, ElementId id, bool after, bool matched, const Style* content) {
  const std::optional<ElementId> box = existing_box(doc, id, after);
  if (!matched || (content && content_is_none(*content))) {
    if (!box || *box == doc.hover_target || *box == doc.active_target) return false;
    remove_box(doc, *box);
    return true;
  }
  // A rule that matches without setting content keeps an existing box but never makes one. A box
  // made here is empty: the caller still has to apply its declarations.
  if (box || !content) return false;
  make_box(doc, id, after);
  return true;
}

void generated_box_return_charge(Document& doc, ElementId box) {
  if (auto* generated = document_element(doc, box).content_state.get_if<Generated>()) {
    // The subtraction is held to what the document has on account: a box charged 5 pieces against
    // a total of 3 leaves 0, not -2. Zeroing the box's own counts afterwards makes a second call
    // give nothing back.
    doc.generated_pieces -= static_cast<std::int32_t>(
        std::min<std::uint64_t>(generated->pieces, static_cast<std::uint64_t>(std::max(doc.generated_pieces, 0))));
    doc.generated_bytes -= std::min(generated->bytes, doc.generated_bytes);
    generated->pieces = 0;
    generated->bytes = 0;
  }
}

bool element_apply_generated_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                  const std::shared_ptr<CssSelector>& rule, std::uint32_t flags) {
  // The rule must have a style; element_apply_sheet_rule checks that before it calls.
  const Style& style = *rule->style;
  const bool none = content_is_none(style);
  // False for a none rule as well, so without a box such a rule makes nothing yet still counts as
  // applied.
  const bool named = !none && (rule->tag != names::kStar || rule->simple.size() >= 2);
  const bool after = (flags & kForAfter) != 0;
  std::optional<ElementId> box = existing_box(doc, id, after);
  if (!box) {
    if (!named) {
      // A bare ::before or ::after rule matched against the box itself.
      if (!none) apply_declarations(doc, ctx, id, style);
      return true;
    }
    box = make_box(doc, id, after);
  }
  if (none) {
    remove_box(doc, *box);
  } else {
    apply_declarations(doc, ctx, *box, style);
  }
  return true;
}

bool element_rule_quick_reject(const Element& e, const CssSelector& rule) {
  // False only means undecided: `.a.b` passes for an element with class a alone, and the full
  // match then refuses it.
  if (rule.tag != names::kStar && rule.tag != e.tag_name) return true;
  return !rule.simple.empty() && rule.simple.front().kind == CssSimpleSelector::kClass &&
         !e.has_class(rule.simple.front().name);
}

void element_apply_sheet_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                              const std::shared_ptr<CssSelector>& rule, SheetMergeMemo* memo) {
  const Element& e = document_element(doc, id);
  // At the cap a rule is not even matched, so it neither applies nor is recorded.
  if (e.matched_rules.size() >= kMaxMatchedRules) return;
  if (element_rule_quick_reject(e, *rule)) return;
  const bool walking = doc.sheet_apply_depth > 0;
  // Steps are counted, and the shared sibling index used, only inside a sheet walk, a restyle or a
  // patch; other calls match with both pointers null.
  const bool counted = walking || doc.restyle_depth > 0 || doc.patch_depth > 0;
  MatchContext match{doc, ctx.names, counted ? &doc.match_steps : nullptr,
                     ctx.short_circuit_combinators, walking && ctx.uncharged_sibling_scans,
                     counted ? &doc.sibling_index : nullptr};
  std::uint32_t flags = element_match_selector(match, id, *rule, false);
  if (flags == 0) return;
  bool applied = false;
  if (!rule->media || rule->media->matches) {
    if (!rule->style) kelvo::fatal("a sheet's selector has its rule's style");
    // The second match evaluates what the first left open. It may bring flags to 0, and the rule
    // is then recorded below as not applied.
    if (flags & kUnevaluated) flags = element_match_selector(match, id, *rule, true);
    if (flags & (kForBefore | kForAfter)) {
      // Generated content reads the element's declarations (quotes).
      if (memo) memo->flush(doc, ctx, id);
      applied = element_apply_generated_rule(doc, ctx, id, rule, flags);
    } else if (flags != 0) {
      if (memo) {
        memo->hold(rule->style.get());
      } else {
        apply_declarations(doc, ctx, id, *rule->style);
      }
      applied = true;
    }
  }
  // Looked up again rather than reached through `e`, because making a generated box above adds an
  // element to the document.
  std::vector<MatchedRule>& matched = document_element(doc, id).matched_rules.write();
  // Most elements match a few rules: room for them at once.
  if (matched.capacity() == 0) matched.reserve(4);
  matched.push_back(MatchedRule{rule, applied});
}

namespace {

// Sensitive to order, as the cascade is: mixing A then B generally gives another hash than B then
// A.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

}  // namespace

// Finds the place of a hash, claiming an empty one as kNew if there is none. The pointer leads
// into places_, so a later call that grows the table invalidates it.
std::uint32_t* SheetMergeMemo::slot(std::uint64_t hash) {
  // Keeps at least half the table empty, which also guarantees that the probe below ends. The
  // first call makes 64 slots; once 32 are used, the next call doubles them to 128.
  if ((used_ + 1) * 2 > hashes_.size()) {
    std::vector<std::uint64_t> old_hashes(std::max<std::size_t>(64, hashes_.size() * 2), 0);
    std::vector<std::uint32_t> old_places(old_hashes.size(), 0);
    old_hashes.swap(hashes_);
    old_places.swap(places_);
    used_ = 0;
    for (std::size_t i = 0; i < old_hashes.size(); ++i) {
      // This call cannot grow the table again: used_ restarts at 0 and the new table has room for
      // every old key.
      if (old_hashes[i] != 0) *slot(old_hashes[i]) = old_places[i];
    }
  }
  // Sizes are 64 doubled some number of times, so this mask equals a modulo.
  const std::size_t mask = hashes_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (hashes_[i] == hash) return &places_[i];
    if (hashes_[i] == 0) {
      hashes_[i] = hash;
      places_[i] = kNew;
      ++used_;
      return &places_[i];
    }
  }
}

// The full comparison behind the hash, so that two keys which collide never share a result. Styles
// are compared by address and in order.
bool SheetMergeMemo::same_start(const Entry& entry, const Style& d) const {
  if (entry.counter != d.counter || entry.no_raw_copies != d.no_raw_copies || entry.styles != held_ ||
      entry.start.size() != d.values.size()) {
    return false;
  }
  for (auto a = entry.start.begin(), b = d.values.begin(); a != entry.start.end(); ++a, ++b) {
    if (a->first != b->first || !a->second.same_value(b->second)) return false;
  }
  return true;
}

void SheetMergeMemo::flush(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  if (held_.empty()) return;
  Style& d = document_element(doc, id).declarations;
  // A walk's first merge goes the plain way: walks of one element keep no table.
  const bool keyed = !d.log && flushes_++ > 0;
  std::uint32_t* place = nullptr;
  std::uint64_t hash = 0;
  if (keyed) {
    hash = mix(mix(static_cast<std::uint32_t>(d.counter), d.no_raw_copies), held_.size());
    for (const Style* s : held_) hash = mix(hash, reinterpret_cast<std::uintptr_t>(s));
    for (const auto& [property, value] : d.values) {
      // Order is part of the key because it takes part in the cascade: the same values with other
      // orders could merge differently.
      hash = mix(hash, std::uint64_t{property} << 32 | value.order);
      hash = mix(hash, reinterpret_cast<std::uintptr_t>(value.payload.get()) ^
                           (std::uint64_t{static_cast<std::uint8_t>(value.kind)} << 2 | value.important << 1 |
                            std::uint64_t{value.has_var}));
    }
    // A hash of 0 marks an empty slot, so it is moved to 1; same_start sorts out any clash this
    // causes.
    if (hash == 0) hash = 1;
    place = slot(hash);
    // kNew, kSeenOnce and kRefused all lie far above kMaxEntries, so this one test tells a stored
    // result from a state.
    if (*place < entries_.size()) {
      const Entry& entry = entries_[*place];
      if (same_start(entry, d)) {
        // As the plain merge, room for a few more values than these.
        if (d.values.empty()) d.values.reserve_more(std::max<std::size_t>(entry.result.size(), 8));
        d.values = entry.result;
        d.counter = entry.result_counter;
        held_.clear();
        ++hits_;
        return;
      }
      place = nullptr;  // another key under this hash: merged each time
    }
  }
  // For four equal elements at the start of a walk: the first is merged without a key, the second
  // marks the key as seen once, the third is merged and kept, and the fourth copies that result.
  const bool keep = place && *place == kSeenOnce && entries_.size() < kMaxEntries;
  // Refused is the provisional state of a key about to be kept; it stands if the merged result
  // turns out unfit, and is otherwise replaced by the entry's index.
  if (place) *place = keep ? kRefused : *place == kNew ? kSeenOnce : kRefused;
  Entry entry;
  if (keep) {
    entry.hash = hash;
    entry.counter = d.counter;
    entry.no_raw_copies = d.no_raw_copies;
    // Copied before the merge below, which changes the same table.
    entry.start = d.values;
  }
  for (const Style* s : held_) element_add_style(doc, ctx, id, *s);
  const Style& merged = document_element(doc, id).declarations;
  if (keep && !merged.log && merged.values.count(names::kCounterReset) == 0 &&
      merged.values.count(names::kCounterIncrement) == 0) {
    entry.styles = held_;
    entry.result = merged.values;
    entry.result_counter = merged.counter;
    *place = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(std::move(entry));
  }
  held_.clear();
}

}  // namespace folia
