/*
 * Applies class changes one entry at a time, choosing between putting back a saved style state and
 * refilling the element's attributes. Before an element leaves a class value, its state goes into
 * a record keyed by that value, in a cache of at most three per element. A record is put back only
 * when the rules, the parent's style, the pseudo-classes and the other attributes are as they were
 * and the same class step was taken before. Both routes end in a repaint level that feeds the
 * document's repaint and text-refresh lists, and only refilled elements are queued for restyling.
 */
#include "folia/patch/class_holes.h"

#include <algorithm>
#include <utility>

#include "folia/patch/attribute_refill.h"
#include "folia/patch/patch_work.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

bool is_text_element(const Element& e) { return e.kind == ElementKind::kText || e.kind == ElementKind::kSpace; }

std::map<std::string, std::string> without_class(const std::map<std::string, std::string>& attributes) {
  std::map<std::string, std::string> out = attributes;
  out.erase("class");
  return out;
}

// Appends the element (level 1) or the element with its text children
// (level 3) to a repaint list, or clears the list's flag.
void list_change(const Document& doc, bool text_child_repaint, ElementId id, std::uint32_t level,
                 std::vector<ElementId>& list, std::uint8_t& listed) {
  if (level == 1) {
    // Entries already in the list stay there when a later change clears the flag, so the flag must
    // be read before the list is used.
    list.push_back(id);
  } else if (level == 3) {
    if (doc.has_svg && outermost_svg_root(doc, id)) {
      listed = 0;
    } else if (!collect_text_repaint(doc, text_child_repaint, id, list)) {
      listed = 0;
    }
  } else {
    listed = 0;
  }
}

// Moves the element's style state into `into` and the record `from`'s state
// into the element (`from` is left empty).
void exchange_state(Document& doc, ElementId id, ClassStyleRecord& from, ClassStyleRecord& into) {
  Element& e = document_element(doc, id);
  // Each exchange hands the element's live value to `into` and the saved one to the element in a
  // single step, so nothing is copied. `from` and `into` must be different records, since `into`
  // is overwritten while `from` is still being read.
  into.class_ids = std::exchange(e.class_ids, std::move(from.class_ids));
  into.declarations = std::exchange(e.declarations, std::move(from.declarations));
  into.base_style = std::exchange(e.side.write().base_style, std::move(from.base_style));
  const bool saved = e.base_style_saved;
  e.base_style_saved = from.base_style_saved;
  into.base_style_saved = saved;
  into.matched_rules = std::exchange(e.matched_rules, std::move(from.matched_rules));
  into.computed = e.computed.exchange(std::move(from.computed), doc.style_writes);
  // A moved-from container has an unspecified content, so the record is emptied explicitly.
  from.class_ids.clear();
  from.declarations = Style{};
  from.base_style.reset();
  from.base_style_saved = false;
  from.matched_rules.clear();
  from.computed = ComputedStyleRef();
  into.children_styles.clear();
  const ChildList children = e.children;
  for (std::size_t c = 0; c < children.size(); ++c) {
    Element& child = document_element(doc, children[c]);
    // Indexing is by child position: `from` must hold one style per current child, which the
    // caller checks before it accepts a hit.
    into.children_styles.push_back(child.computed.exchange(std::move(from.children_styles[c]), doc.style_writes));
  }
  from.children_styles.clear();
}

// Copies the state and leaves the element as it is, because the refill that follows a miss still
// works on the live element.
void save_state(const Document& doc, ElementId id, ClassStyleRecord& into) {
  const Element& e = document_element(doc, id);
  into.class_ids = e.class_ids;
  into.declarations = e.declarations;
  into.base_style = e.side.read().base_style;
  into.base_style_saved = e.base_style_saved;
  into.matched_rules = e.matched_rules;
  into.computed = e.computed.ref();
  into.children_styles.clear();
  for (const ElementId child : e.children) into.children_styles.push_back(document_element(doc, child).computed.ref());
}

}  // namespace

ClassStyleRecord class_style_record_default() { return ClassStyleRecord{}; }

// Walks the two sorted maps in step and skips "class" only on the element's side, so `map` must
// already lack it. An element with class and id equals a map holding the same id alone; a map that
// contains "class" compares unequal.
bool attributes_equal_except_class(const Document& doc, ElementId id, const std::map<std::string, std::string>& map) {
  const std::map<std::string, std::string>& own = document_element(doc, id).attributes;
  auto a = own.begin();
  auto b = map.begin();
  while (true) {
    if (a != own.end() && a->first == "class") ++a;
    if (a == own.end() || b == map.end()) return a == own.end() && b == map.end();
    if (a->first != b->first || a->second != b->second) return false;
    ++a;
    ++b;
  }
}

bool collect_text_repaint(const Document& doc, bool enabled, std::optional<ElementId> id, std::vector<ElementId>& list) {
  if (!id || !enabled) return false;
  const Element& e = document_element(doc, *id);
  if (e.children.empty() || e.computed.read().display == Display::kListItem) return false;
  for (const ElementId child : e.children) {
    if (!is_text_element(document_element(doc, child))) return false;
  }
  // Nothing is appended until every child has passed, so a false answer leaves the list untouched.
  // Space children count as text for the check but are not listed.
  list.push_back(*id);
  for (const ElementId child : e.children) {
    if (document_element(doc, child).kind == ElementKind::kText) list.push_back(child);
  }
  return true;
}

bool apply_class_entries(Document& doc, DocumentContainerHandle& ctx, PatchWork& work) {
  for (const auto& [index, map] : work.class_list) {
    const PatchEntry& entry = work.entries[index];
    const std::string next = entry.text;
    TemplateHole& hole = doc.template_holes[entry.key];
    if (hole.element >= doc.elements.size()) kelvo::fatal("a class hole has its element");
    const ElementId id = hole.element;
    // A non-tag element ends the whole pass; entries handled before it stay applied.
    if (!document_element(doc, id).is_tag()) return false;
    const std::string previous = hole.text.str();

    const ChildList& children = document_element(doc, id).children;
    // A record keeps the computed styles of direct children only, so an element with a tag child,
    // whose own descendants would not be covered, does not use the cache. An element without
    // children does qualify.
    const bool use_cache = (ctx.patch.class_style_cache & 1) != 0 &&
                           std::all_of(children.begin(), children.end(), [&](ElementId c) {
                             return is_text_element(document_element(doc, c));
                           });
    bool restored = false;
    std::uint32_t level = 0;
    if (use_cache) {
      const std::optional<ElementId> parent = document_element(doc, id).parent;
      // The saved computed styles depend on what the parent passes down, so the parent's style
      // serial is part of the match; 0 stands for no parent.
      const std::uint64_t parent_serial = parent ? document_element(doc, *parent).computed.read().style_serial : 0;
      const std::uint64_t generation = doc.rule_cache_generation;
      // The cache is taken out of the element while records are edited and is put back before the
      // refill, which is followed by edits to the element's own copy.
      std::vector<ClassStyleRecord> cache = std::exchange(document_element(doc, id).side.write().class_style_cache, {});
      std::size_t k = cache.size();
      for (std::size_t r = cache.size(); r-- > 0;) {
        if (cache[r].key == previous) {
          k = r;
          break;
        }
      }
      if (k == cache.size()) {
        // The oldest record goes first: with records a, b, c and a step away from d, a is dropped
        // and d lands at index 2.
        if (cache.size() >= 3) cache.erase(cache.begin());
        cache.push_back(class_style_record_default());
        cache.back().key = previous;
        k = cache.size() - 1;
      }
      ClassStyleRecord& left = cache[k];
      // Levels learned under older rules no longer hold. A generation of 0 marks a record that has
      // only been given transitions so far, and those are kept.
      if (left.rule_cache_generation != 0 && left.rule_cache_generation != generation) left.transitions.clear();
      left.rule_cache_generation = generation;
      left.parent_style_serial = parent_serial;
      left.pseudo_classes = document_element(doc, id).pseudo_classes;
      if (!attributes_equal_except_class(doc, id, left.other_attributes)) {
        left.other_attributes = without_class(document_element(doc, id).attributes);
      }
      const std::size_t child_count = document_element(doc, id).children.size();
      std::optional<std::size_t> hit;
      for (std::size_t r = cache.size(); r-- > 0;) {
        const ClassStyleRecord& j = cache[r];
        // A known transition from `previous` is required because it supplies the repaint level;
        // without it the state could be put back but not repainted correctly.
        if (r != k && j.key == next && j.rule_cache_generation == generation && j.parent_style_serial == parent_serial &&
            j.children_styles.size() == child_count && j.transitions.count(previous) &&
            j.pseudo_classes == document_element(doc, id).pseudo_classes &&
            attributes_equal_except_class(doc, id, j.other_attributes)) {
          hit = r;
          break;
        }
      }
      if (hit) {
        level = cache[*hit].transitions.at(previous);
        exchange_state(doc, id, cache[*hit], cache[k]);
        // The records do not carry the live attribute map, so the class value is written
        // separately.
        document_element(doc, id).attributes.insert_or_assign("class", next);
        restored = true;
      } else {
        save_state(doc, id, cache[k]);
      }
      document_element(doc, id).side.write().class_style_cache = std::move(cache);
    }
    if (!restored) {
      const bool ok = element_refill_attributes(doc, ctx, id, map, true, &level);
      std::vector<ClassStyleRecord>& cache = document_element(doc, id).side.write().class_style_cache;
      // The level is stored in both directions. After a refill from a to b with level 3, b holds
      // a:3 and a holds b:3, so the step back to a can find its level in a's record.
      if (ok) {
        bool found = false;
        for (ClassStyleRecord& r : cache) {
          if (r.key == next) {
            r.transitions[previous] = level;
            found = true;
          }
        }
        if (!found) {
          if (cache.size() >= 3) cache.erase(cache.begin());
          cache.push_back(class_style_record_default());
          cache.back().key = next;
          cache.back().transitions[previous] = level;
        }
        for (ClassStyleRecord& r : cache) {
          if (r.key == previous) r.transitions[next] = level;
        }
      } else {
        // A change that is not light makes the saved states and levels unusable, and layout can no
        // longer be kept.
        cache.clear();
        work.light = false;
        work.keep_layout = false;
      }
    }
    const bool text_child_repaint = (ctx.patch.text_child_repaint & 1) != 0;
    list_change(doc, text_child_repaint, id, level, doc.repaint_list, doc.repaint_listed);
    if (doc.text_refresh_listed) {
      list_change(doc, text_child_repaint, id, level, doc.text_refresh_list, doc.text_refresh_listed);
    }
    doc.template_holes[entry.key].text = next;
    // A restored element already has its computed styles and those of its children, so it needs no
    // restyle.
    if (!restored) work.restyled.push_back(id);
  }
  return true;
}

}  // namespace folia
