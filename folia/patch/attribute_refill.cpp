/*
 * Refills one tag element's attributes in place, matches the style sheets against it again and
 * reports whether the change was light enough to leave its boxes alone. The old children are held
 * aside while the rules run, with the document pointing at them for that time, and are then joined
 * with the newly generated boxes. Rules come from full matching or from a small cache kept on the
 * element, and both routes run the tag's initialisation between the first and second sheet.
 * Snapshots of the matched rules before and after the refill decide the light answer and its
 * repaint level.
 */
#include "folia/patch/attribute_refill.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "folia/element/apply_rules.h"
#include "folia/element/element_init.h"
#include "folia/element/generated_content.h"
#include "folia/element/pending.h"
#include "folia/patch/hole_apply.h"

namespace folia {

namespace {

using RuleSnapshot = std::vector<std::pair<const CssSelector*, bool>>;

bool is_generated_box(const Element& e) {
  return e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter ||
         (e.is_tag() && (e.tag_name == names::kTagBefore || e.tag_name == names::kTagAfter));
}

bool has_generated_child(const Document& doc, ElementId id) {
  const ChildList& children = document_element(doc, id).children;
  return std::any_of(children.begin(), children.end(),
                     [&](ElementId c) { return is_generated_box(document_element(doc, c)); });
}

// The matched rules by identity and applied flag, in a fixed order.
RuleSnapshot snapshot_rules(const Element& e) {
  // The snapshot holds plain pointers and keeps no rule alive, yet it is read after matched_rules
  // has been cleared, so the rules need another owner, as those in the sheets have. Sorting by
  // address means nothing in itself; it only gives two snapshots the same order for comparison.
  RuleSnapshot out;
  out.reserve(e.matched_rules.size());
  for (const MatchedRule& m : e.matched_rules) out.emplace_back(m.rule.get(), m.applied);
  std::stable_sort(out.begin(), out.end());
  return out;
}

// Form controls build their parts from their children and a title reads
// its text, so they are initialised with their children in place.
bool initialises_with_children(ElementKind kind) {
  return kind == ElementKind::kInput || kind == ElementKind::kSelect || kind == ElementKind::kTextArea ||
         kind == ElementKind::kTitle;
}

// The element's tag initialisation for its new attributes, in place of the
// declarations its earlier initialisations queued, parsed at once as the
// pending pass does. Only the element is initialised, never its children.
void initialise_element(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::vector<ElementId>& kept) {
  Element& e = document_element(doc, id);
  e.pending_declarations.clear();
  e.pending_applied = 0;
  const bool with_children = initialises_with_children(e.kind);
  // With the old children held by the caller, this list has only what the first sheet's rules
  // created. It is set aside so that the initialisation sees either no children or, for a form
  // control or title, the kept ones.
  ChildList generated = std::move(e.children);
  e.children.clear();
  if (with_children) e.children.assign(kept.begin(), kept.end());
  // A link's sheet is read once, when the document is created.
  if (e.kind != ElementKind::kLink) element_init(doc, ctx, id);
  // Looked up again, since element_init can change the document and the earlier reference is not
  // relied on past it.
  Element& after = document_element(doc, id);
  if (with_children) {
    // The kept list is read back because the initialisation may have added or replaced children.
    // Clearing the element's list then stops them from being counted as generated ones below.
    kept = after.children.to_vector();
    after.children.clear();
  }
  // Anything else the initialisation made joins the generated children.
  generated.insert(generated.end(), after.children.begin(), after.children.end());
  after.children = std::move(generated);
  // Parsed from a copy, so the loop does not depend on the element's own queue staying put while
  // the document is being changed.
  const std::vector<PendingDeclaration> entries = after.pending_declarations;
  after.pending_applied = entries.size();
  for (const PendingDeclaration& entry : entries) pending_declaration_parse(doc, ctx, id, entry);
}

void apply_rules(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                 const std::vector<std::shared_ptr<CssSelector>>& rules) {
  for (const std::shared_ptr<CssSelector>& rule : rules) element_apply_sheet_rule(doc, ctx, id, rule);
}

bool paint_class_one(std::string_view name) {
  static const std::set<std::string_view> kNames = {"caret-color",      "border-color",      "border-top-color",
                                                     "border-left-color", "border-right-color", "border-bottom-color",
                                                     "cursor"};
  return name.starts_with("background") || kNames.count(name) != 0;
}


// The repaint level of the rules gained or lost, or none when one of them
// sets a property a light change may not touch.
std::optional<std::uint32_t> changed_rules_level(const StringIdTable& names, const RuleSnapshot& before,
                                                 const RuleSnapshot& after) {
  RuleSnapshot changed;
  // Both inputs must be sorted, as snapshot_rules leaves them. A rule that still matches but whose
  // applied flag flipped shows up as two differing pairs, so its properties are judged too.
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(changed));
  std::uint32_t level = 1;
  for (const auto& [rule, applied] : changed) {
    if (!rule || !rule->style) return std::nullopt;
    for (const auto& [property, value] : rule->style->values) {
      const SharedName shared = names.name(property);
      std::string_view name = shared ? std::string_view(*shared) : std::string_view();
      // A prefixed name is judged by what follows the prefix, so -fo-raw-color counts as color. An
      // id without a name leaves an empty string, which is not light.
      if (name.size() >= 8 && name.starts_with("-fo-raw-")) name.remove_prefix(8);
      const std::uint32_t paint = paint_class_one(name)                                      ? 1
                                  : name == "color" || name == "text-decoration-color" ? 3
                                                                                             : 0;
      // The level rises from 1 to 3 with color, but a property of neither paint group drops it to
      // 0 and it stays there: background-color, color, opacity gives 1, 3, 0. Zero is still a
      // light result, unlike the empty optional.
      level = level == 0 || paint == 0 ? 0 : std::max(level, paint);
      // Tested apart from the paint level, as the two lists differ: background-size has paint
      // level 1 by its prefix but is not light, so it ends the check.
      if (!light_property(name)) return std::nullopt;
    }
  }
  return level;
}

}  // namespace

// Names are matched exactly, so border-color is light while the border shorthand, which can also
// set widths, is not.
bool light_property(std::string_view name) {
  static const std::set<std::string_view> kLight = {
      "color", "background", "background-color", "background-image", "background-position", "background-repeat",
      "opacity", "transform", "transform-origin", "box-shadow", "text-shadow", "filter", "outline", "outline-color",
      "outline-width", "outline-style", "outline-offset", "visibility", "fill", "fill-opacity", "stroke",
      "stroke-opacity", "stroke-width", "stroke-dasharray", "stroke-dashoffset", "stop-color", "stop-opacity",
      "border-color", "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
      "text-decoration-color", "caret-color", "cursor", "-fo-anim"};
  return kLight.count(name) != 0;
}

// A false result does not mean that nothing happened: unless the element is not a tag, the refill
// is complete and the change is merely not light. The attributes argument must not be the
// element's own map, which is cleared before the argument is read.
bool element_refill_attributes(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                               const std::map<std::string, std::string>& attributes, bool class_only,
                               std::uint32_t* level) {
  if (level) *level = 0;
  if (!document_element(doc, id).is_tag()) return false;

  // An element that had generated boxes cannot be light, since those boxes are dropped and made
  // anew below. The snapshots are taken only when they can matter.
  const bool light = class_only && !has_generated_child(doc, id);
  RuleSnapshot old_rules;
  std::map<std::string, std::string> old_attributes;
  if (light) {
    old_rules = snapshot_rules(document_element(doc, id));
    old_attributes = document_element(doc, id).attributes;
  }

  {
    Element& e = document_element(doc, id);
    // Classes and id go together with the map; otherwise one that is absent from the new
    // attributes would go on matching rules.
    e.attributes.clear();
    e.class_ids.clear();
    e.id_name = names::kEmptyName;
  }
  for (const auto& [name, value] : attributes) element_set_attribute(doc, ctx.names, id, name, value);
  {
    Element& e = document_element(doc, id);
    if (e.kind == ElementKind::kAnchor) {
      // Removed before it is added again, so a repeated refill leaves one entry and a lost href
      // leaves none.
      if (!e.pseudo_classes.empty()) std::erase(e.pseudo_classes.write(), StringId{names::kLink});
      if (e.attributes.count("href")) e.pseudo_classes.push_back(names::kLink);
    }
  }

  // The children are out while the rules are matched; generated boxes go.
  // :empty reads the held children.
  std::vector<ElementId> kept;
  // Resets the document's pointers on every way out, including an exception. It is declared after
  // kept and so destroyed before it, which means the document never points at a dead vector.
  struct HeldChildren {
    Document& doc;
    ~HeldChildren() {
      doc.children_held_of.reset();
      doc.held_children = nullptr;
    }
  } held{doc};
  doc.children_held_of = id;
  doc.held_children = &kept;
  for (const ElementId child : std::exchange(document_element(doc, id).children, {})) {
    if (is_generated_box(document_element(doc, child))) {
      // Old generated boxes are unlinked instead of kept, because the matching below creates them
      // afresh and the element would otherwise show them twice.
      document_element(doc, child).parent.reset();
      generated_box_return_charge(doc, child);
    } else {
      kept.push_back(child);
    }
  }

  {
    Element& e = document_element(doc, id);
    // Everything the earlier matching left has to go before the rules run, or declarations of a
    // rule that no longer matches would survive.
    e.declarations.values.clear();
    if (e.declarations.log) e.declarations.log->clear();
    e.declarations.counter = 0;
    e.increment_applications = 0;
    if (e.side.read().base_style) e.side.write().base_style.reset();
    e.base_style_saved = false;
    e.matched_rules.clear();
  }

  // The order matters: the index is also the sheet's slot in a cache entry, and the tag's
  // initialisation runs at index 1, so its declarations come after the user agent's rules and
  // before the page's.
  const std::array<const StyleSheet*, 3> sheets{&doc.master_sheet, &doc.author_sheet, &doc.user_sheet};
  const bool use_cache = (ctx.patch.rule_match_cache & 1) != 0;
  const RuleMatchCacheEntry* hit = nullptr;
  if (use_cache) {
    for (const RuleMatchCacheEntry& entry : document_element(doc, id).side.read().rule_match_cache) {
      // The whole attribute map has to agree, not just the class, since a selector may test any
      // attribute. An entry of another generation is passed over and leaves only when newer ones
      // push it out.
      if (entry.generation == doc.rule_cache_generation && entry.attributes == document_element(doc, id).attributes) {
        hit = &entry;
        break;
      }
    }
  }
  if (hit) {
    // Copied because hit points into the element's side data, which applying the rules may change.
    const std::array<std::vector<std::shared_ptr<CssSelector>>, 3> rules = hit->rules;
    for (std::size_t s = 0; s < 3; ++s) {
      if (s == 1) initialise_element(doc, ctx, id, kept);
      apply_rules(doc, ctx, id, rules[s]);
    }
  } else {
    // marks[s] is the length of matched_rules just before sheet s is matched. Marks of 0, 3, 3, 5
    // give the first sheet entries 0 to 2, the second none and the third entries 3 and 4.
    std::array<std::size_t, 4> marks{};
    for (std::size_t s = 0; s < 3; ++s) {
      if (s == 1) initialise_element(doc, ctx, id, kept);
      marks[s] = document_element(doc, id).matched_rules.size();
      // By position: the sheet's list is read afresh after every rule.
      for (std::size_t r = 0; r < sheets[s]->selectors.size(); ++r) {
        // Holding a shared pointer keeps the rule alive through its own application, even if the
        // sheet's list changes meanwhile.
        const std::shared_ptr<CssSelector> rule = sheets[s]->selectors[r];
        if (rule) element_apply_sheet_rule(doc, ctx, id, rule);
      }
    }
    marks[3] = document_element(doc, id).matched_rules.size();
    Element& e = document_element(doc, id);
    // The kept children are still out, so an empty list means that neither the rules nor the
    // initialisation made a box. Other results are not cached.
    if (use_cache && e.children.empty()) {
      RuleMatchCacheEntry entry;
      for (std::size_t s = 0; s < 3; ++s) {
        for (std::size_t r = marks[s]; r < marks[s + 1]; ++r) entry.rules[s].push_back(e.matched_rules[r].rule);
      }
      entry.generation = doc.rule_cache_generation;
      entry.attributes = e.attributes;
      std::vector<RuleMatchCacheEntry>& cache = e.side.write().rule_match_cache;
      // Two entries are enough for an element that toggles between two classes: the first refill
      // to each state misses and stores its rules, and later ones hit while the generation stays
      // the same. The oldest entry makes room.
      if (cache.size() >= 2) cache.erase(cache.begin());
      cache.push_back(std::move(entry));
    }
  }

  doc.children_held_of.reset();
  doc.held_children = nullptr;
  // Generated children the matching made join the kept ones: ::before boxes
  // in front, the others after.
  {
    Element& e = document_element(doc, id);
    const ChildList created = std::move(e.children);
    e.children.assign(kept.begin(), kept.end());
    for (const ElementId child : created) {
      if (document_element(doc, child).kind == ElementKind::kBefore) {
        e.children.insert(e.children.begin(), child);
      } else {
        e.children.push_back(child);
      }
    }
  }
  // The quote marks were made as the user-agent rules matched, before the
  // page's rules gave the element its quotes.
  element_refresh_quote_boxes(doc, ctx, id);

  // Checked again because the new rules may have created a box where there was none before.
  if (!light || has_generated_child(doc, id)) return false;
  std::map<std::string, std::string> new_attributes = document_element(doc, id).attributes;
  // A style attribute made, changed or removed stays light when it changes
  // only properties that keep the boxes; the restyle reads it afresh.
  const auto take_style = [](std::map<std::string, std::string>& attributes) {
    // A missing style attribute and an empty one both come back as an empty string, so going from
    // one to the other is no change. Taking the entry out leaves the maps to be compared without
    // it.
    const auto it = attributes.find("style");
    if (it == attributes.end()) return std::string();
    return std::string(attributes.extract(it).mapped());
  };
  const std::string old_style = take_style(old_attributes), new_style = take_style(new_attributes);
  old_attributes.erase("class");
  new_attributes.erase("class");
  // The caller's class_only is not taken on trust: a difference in any attribute besides class and
  // style ends the light path.
  if (old_attributes != new_attributes) return false;
  if (old_style != new_style && !style_change_keeps_boxes(doc, id, old_style, new_style)) return false;
  const std::optional<std::uint32_t> changed =
      changed_rules_level(ctx.names, old_rules, snapshot_rules(document_element(doc, id)));
  if (!changed) return false;
  if (level) *level = *changed;
  return true;
}

}  // namespace folia
