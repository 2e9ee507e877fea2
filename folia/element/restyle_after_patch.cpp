/*
 * Updates computed styles after elements changed in place, choosing for each one the cheapest
 * refill that still gives the right result. Elements under a fully restyled ancestor are dropped
 * from the work list, the rest are refilled or restyled, and generated text is refreshed
 * afterwards. The restyle and rebuild counts on the document tell whether the last layout still
 * matches the styles. Saved base declarations let a style attribute be replaced without keeping
 * its old values. A light pass keeps the render tree; any other pass ends by building it again.
 */
#include "folia/element/restyle_after_patch.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "folia/css/component.h"
#include "folia/css/declaration.h"
#include "folia/css_effects/fast_transform.h"
#include "folia/element/effects.h"
#include "folia/element/generated_content.h"
#include "folia/element/revert_units.h"
#include "folia/element/style_subtree.h"
#include "folia/element/transform_list.h"
#include "folia/layout/table.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_tree.h"
#include "folia/style/declarations.h"
#include "folia/style/variables.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// The count is compared with the one recorded at the last layout, so it has to grow with each
// refill. Wrapping round could make an old layout look current, hence the fatal stop.
void count_restyle(Document& doc) {
  if (doc.restyle_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("restyle count overflow");
  ++doc.restyle_count;
}

void stamp(Document& doc, ComputedStyle& style) {
  if (doc.style_serial == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("style stamp overflow");
  style.style_serial = ++doc.style_serial;
}

bool needs_substitution(const Style& style) {
  return std::any_of(style.values.begin(), style.values.end(), [](const auto& v) { return v.second.has_var; });
}

// A style context for recomputing single properties of the element.
StyleContext single_property_context(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                     const ComputedStyle& style) {
  StyleContext c{doc, ctx, id, nullptr, {}, std::nullopt, nullptr, {}};
  const Element& e = document_element(doc, id);
  c.parent = e.parent ? &document_element(doc, *e.parent).computed.read() : nullptr;
  c.declared = &e.declarations;
  // Packs the declared ids into four 64-bit words. Id 130 sets bit 2 of word 2, and so does id
  // 386, so a set bit says only that the property may be declared, while a clear bit proves that
  // it is not.
  for (const auto& entry : e.declarations.values) c.declared_bits[(entry.first >> 6) & 3] |= 1ull << (entry.first & 63);
  c.units = element_units_context(style, c);
  return c;
}

// The declarations of a change record's text: transform values of the plain
// form skip the general tokenizer.
Style parse_change(DocumentContainerHandle& ctx, const StyleHoleChange& change) {
  Style parsed;
  const std::string_view text = change.text;
  constexpr std::string_view kPrefix = "transform:";
  // The prefix takes 10 characters, so 12 is the shortest text with a one-character value and the
  // closing semicolon.
  if (change.properties.size() == 1 && change.properties[0] == names::kTransform && text.size() >= 12 &&
      text.starts_with(kPrefix) && text.ends_with(";")) {
    CssTokens tokens;
    if (css_fast_tokenize_transform(text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1), tokens)) {
      if (ctx.container.accept_declaration("transform", tokens)) {
        css_parse_declaration(parsed, ctx.names, names::kTransform, std::move(tokens), "", false, &ctx.container);
      }
      // When the filter refuses the value, the result is an empty style. `fast_refill` then puts
      // the property back to its base declaration, or removes it if there is none.
      return parsed;
    }
  }
  css_parse_style_block(parsed, ctx.names, css_parse_component_values(text, parse_mode::kNested), "", &ctx.container);
  return parsed;
}

// Replaces only the declarations the change sets and recomputes only the
// properties it names. False, with nothing changed, when the change cannot
// be applied that way; a change that makes or removes a layer or a
// transform restyles the element fully instead (and answers true).
bool fast_refill(Document& doc, DocumentContainerHandle& ctx, ElementId id, const StyleHoleChange& change) {
  {
    const Element& e = document_element(doc, id);
    // The saved base is needed to undo what the previous style attribute set. Without it the old
    // values could not be told from the element's other declarations.
    if (e.counted || !e.base_style_saved || !e.side.read().base_style) return false;
    // This path resolves no variables, so any var() in the current or base declarations rules it
    // out.
    if (needs_substitution(e.declarations) || needs_substitution(*e.side.read().base_style)) return false;
    for (const ElementId child : e.children) {
      const Element& c = document_element(doc, child);
      if (!c.is_tag()) continue;
      for (const StringId p : change.properties) {
        const PropertyValue* v = c.declarations.find(p);
        // Only this element is recomputed here. A child that explicitly inherits a changed
        // property would keep the old value, so the full restyle has to handle it.
        if (v && v->kind == ValueKind::Inherit) return false;
      }
    }
  }
  Style parsed = parse_change(ctx, change);
  std::vector<StringId> affected;
  const RawPropertyTable& raw = css_raw_property_table(ctx.names);
  for (const StringId p : change.properties) {
    affected.push_back(p);
    const auto twin = raw.raw_of.find(p);
    // A property may have a raw twin that carries its declaration in another form. Both are
    // replaced together, or the twin would keep the old value.
    if (twin != raw.raw_of.end() && twin->second != names::kStar) affected.push_back(twin->second);
  }
  for (const auto& [property, value] : parsed.values) {
    // This is the last point at which the function can refuse. Nothing on the document has changed
    // yet, so the caller can still take the full path.
    if (value.has_var || std::find(affected.begin(), affected.end(), property) == affected.end()) return false;
  }
  const ComputedStyle& before = document_element(doc, id).computed.read();
  // Both answers are kept as plain flags because the style behind `before` is taken out and
  // rewritten further down.
  const bool layered_before = creates_stacking_context(before), transformed_before = !before.transform.empty();
  count_restyle(doc);

  Element& e = document_element(doc, id);
  Style declared = std::exchange(e.declarations, Style{});
  for (const StringId p : affected) {
    // Each affected property first goes back to its base value, or away if the base has none. The
    // parsed values are then added on top, so a declaration dropped from the attribute does not
    // linger.
    if (const PropertyValue* base = e.side.read().base_style->find(p)) {
      declared.values.insert_or_assign(p, *base);
    } else {
      declared.values.erase(p);
    }
  }
  for (std::size_t i = 0; i < affected.size(); ++i) {
    const StringId p = affected[i];
    const auto it = parsed.values.find(p);
    if (it == parsed.values.end()) continue;
    PropertyValue value = it->second;
    // The parsed entry is erased only at the property's last occurrence in the list. With a, b, a
    // the value of a must survive the first step to be found again at the third. It was copied
    // above, as erasing invalidates `it`.
    if (std::find(affected.begin() + static_cast<long>(i) + 1, affected.end(), p) == affected.end()) {
      parsed.values.erase(it);
    }
    style_add_property(declared, p, std::move(value));
  }
  document_element(doc, id).declarations = std::move(declared);

  ComputedStyleRef computed = document_element(doc, id).computed.take(doc.style_writes);
  ComputedStyle& style = computed.write();
  StyleContext context = single_property_context(doc, ctx, id, style);
  for (const StringId p : change.properties) {
    if (p == names::kOpacity) {
      compute_opacity(style, context);
    } else if (p == names::kTransform) {
      compute_transform_list(style, context);
    } else {
      // Whatever is neither opacity nor transform is treated as the background colour, so a change
      // record must name no other property.
      compute_background_color(style, context);
    }
  }
  const bool transformed_after = !style.transform.empty();
  // Stacking order and transform handling depend on whether a layer or transform exists, not on
  // its value. Going from opacity 0.5 to 0.6 can stay on this path; gaining a first transform
  // cannot.
  if (creates_stacking_context(style) == layered_before && transformed_after == transformed_before) {
    stamp(doc, style);
    document_element(doc, id).computed.set(std::move(computed), doc.style_writes);
    return true;
  }
  // The style was taken out of the element, so it has to be put back before the full restyle reads
  // the element again.
  document_element(doc, id).computed.set(std::move(computed), doc.style_writes);
  element_restore_base_declarations(doc, id);
  style_subtree(doc, ctx, id, true);
  return true;
}

// The style attribute read again, its declarations resolved and only the
// background colour recomputed.
void background_refill(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  count_restyle(doc);
  Element& e = document_element(doc, id);
  if (const auto it = e.attributes.find("style"); it != e.attributes.end()) {
    // The base is saved only while none is held. Saving again after the attribute's declarations
    // were added would make them part of the base, and they could no longer be removed.
    if (!e.base_style_saved) {
      e.side.write().base_style = e.declarations;
      e.base_style_saved = true;
    }
    // The caller's cache comes first; otherwise the document creates one on first use and keeps it
    // for later refills.
    DeclarationCache* cache = ctx.declaration_cache;
    if (!cache) {
      if (!doc.declaration_cache) doc.declaration_cache = std::make_shared<DeclarationCache>();
      cache = doc.declaration_cache.get();
    }
    style_add_declarations(e.declarations, ctx.names, *cache, it->second, &ctx.container);
  }
  // The declarations are moved out while variables are resolved, since the call receives both the
  // document and the style it edits. They must be put back before the context below points at
  // them.
  Style declared = std::exchange(document_element(doc, id).declarations, Style{});
  resolve_element_variables(doc, ctx, id, declared);
  document_element(doc, id).declarations = std::move(declared);
  ComputedStyleRef computed = document_element(doc, id).computed.take(doc.style_writes);
  ComputedStyle& style = computed.write();
  StyleContext context = single_property_context(doc, ctx, id, style);
  compute_background_color(style, context);
  stamp(doc, style);
  document_element(doc, id).computed.set(std::move(computed), doc.style_writes);
}

// Records the position of the element and, for a subtree, of its descendants, using an explicit
// stack instead of recursion. Without `subtree` the result is a single entry.
void collect_positions(const Document& doc, ElementId id, bool subtree,
                       std::vector<std::pair<ElementId, Position>>& out) {
  std::vector<ElementId> work{id};
  while (!work.empty()) {
    const ElementId e = work.back();
    work.pop_back();
    out.emplace_back(e, document_element(doc, e).computed.read().position);
    if (!subtree) continue;
    for (const ElementId child : document_element(doc, e).children) work.push_back(child);
  }
}

}  // namespace

// Clearing the flag lets a later refill save a fresh base. A set flag with no stored base means
// that the element had no declarations, so it ends up with an empty style.
void element_restore_base_declarations(Document& doc, ElementId id) {
  Element& e = document_element(doc, id);
  if (!e.base_style_saved) return;
  e.declarations = e.side.read().base_style ? *e.side.read().base_style : Style{};
  e.base_style_saved = false;
}

void restyle_after_patch(Document& doc, DocumentContainerHandle& ctx, const std::vector<ElementId>& restyled,
                         const std::vector<ElementId>& created, bool light, const std::vector<ElementId>& texted,
                         const std::set<ElementId>& background,
                         const std::map<ElementId, StyleHoleChange>& hole_changes, const std::set<ElementId>& shallow) {
  advance_layout_serial(doc);
  doc.style_cache.clear();

  std::set<ElementId> listed;
  for (const auto* list : {&restyled, &created, &texted}) {
    for (const ElementId id : *list) {
      document_element(doc, id);
      listed.insert(id);
    }
  }
  // Covered: a proper ancestor is restyled with its subtree anyway.
  const auto covered = [&](ElementId id) {
    // If a section and a paragraph inside it are both listed, only the section is worked on. A
    // shallow ancestor does not count, because its children are not restyled with it.
    for (std::optional<ElementId> up = document_element(doc, id).parent; up; up = document_element(doc, *up).parent) {
      if (listed.count(*up) && !shallow.count(*up)) return true;
    }
    return false;
  };

  // Holds pointers into `hole_changes`, which outlives this map. A covered element is left out and
  // gets its base back below, since its ancestor's restyle will style it from scratch.
  std::map<ElementId, const StyleHoleChange*> fast;
  for (const ElementId id : restyled) {
    const auto change = hole_changes.find(id);
    if (change != hole_changes.end() && !covered(id)) {
      fast.emplace(id, &change->second);
    } else if (document_element(doc, id).is_tag()) {
      // This also serves the background refill, which saves these restored declarations as the
      // base again before it adds the new attribute text.
      element_restore_base_declarations(doc, id);
    }
  }

  // Has to be decided before any restyling, because the refills raise the restyle count. Equal
  // counts mean that nothing was restyled or rebuilt since the last layout.
  const bool keep = light && created.empty() && doc.restyles_at_last_layout == doc.restyle_count &&
                    doc.rebuilds_at_last_layout == doc.render_tree_builds;
  if (!keep) doc.layout_clean = 0;

  std::vector<ElementId> work;
  for (const auto* list : {&restyled, &created, &texted}) {
    for (const ElementId id : *list) {
      if (!covered(id)) work.push_back(id);
    }
  }
  std::vector<std::pair<ElementId, Position>> positions;
  // Positions are noted before the styles change, over the same elements the loop below will
  // restyle, so that they can be compared afterwards.
  if (keep) {
    for (const ElementId id : work) collect_positions(doc, id, !shallow.count(id), positions);
  }

  for (const ElementId id : work) {
    const auto change = fast.find(id);
    const bool refill = change != fast.end() || background.count(id) != 0;
    if (!refill || !document_element(doc, id).is_tag()) {
      style_subtree(doc, ctx, id, !shallow.count(id));
    } else if (change != fast.end()) {
      // A refused refill left the old attribute's declarations in place, as fast elements were
      // skipped when bases were restored. They are restored now, before the full restyle.
      if (!fast_refill(doc, ctx, id, *change->second)) {
        element_restore_base_declarations(doc, id);
        style_subtree(doc, ctx, id, true);
      }
    } else {
      background_refill(doc, ctx, id);
    }
  }

  // Counters and quote marks read other elements: the boxes whose text the
  // patch changed are restyled too, and their new text needs new boxes.
  const std::vector<ElementId> refilled = document_refresh_generated_text(doc, ctx);
  for (const ElementId box : refilled) style_subtree(doc, ctx, box, true);
  if (!refilled.empty()) {
    light = false;
    doc.layout_clean = 0;
  }

  // With positions unchanged the last layout is accepted as current. If the count was 7 at that
  // layout and one background refill made it 8, the mark becomes 8 and the next light patch can
  // keep the layout too.
  if (keep && refilled.empty() && std::all_of(positions.begin(), positions.end(), [&](const auto& p) {
        return document_element(doc, p.first).computed.read().position == p.second;
      })) {
    doc.restyles_at_last_layout = doc.restyle_count;
  }

  // The restyle gave table cells their own widths back; a kept grid gives
  // them their columns' widths, as a fresh build does.
  if (light) {
    // A set, so a table reached from several restyled cells has its widths handed out once.
    std::set<ElementId> tables;
    const auto has_grid = [&](ElementId id) {
      for (const RenderItemRef ref : document_element(doc, id).render_items) {
        const RenderItem* item = doc.render_items.get(ref);
        if (item && item->box_records.read().table_grid) return true;
      }
      return false;
    };
    for (const ElementId id : work) {
      // Looks upwards for the nearest table that holds the element, since a restyled cell lies
      // below its grid, and stops at the first one found.
      for (std::optional<ElementId> up = document_element(doc, id).parent; up; up = document_element(doc, *up).parent) {
        if (has_grid(*up)) {
          tables.insert(*up);
          break;
        }
      }
      if (fast.count(id) || background.count(id)) continue;
      // Looks downwards as well, because a subtree restyle also reset the cells of tables nested
      // inside it. A shallow element is checked alone.
      std::vector<ElementId> stack{id};
      while (!stack.empty()) {
        const ElementId e = stack.back();
        stack.pop_back();
        if (has_grid(e)) tables.insert(e);
        if (e != id || !shallow.count(id))
          for (const ElementId child : document_element(doc, e).children) stack.push_back(child);
      }
    }
    for (const ElementId table : tables) table_give_cells_column_widths(doc, table);
  }

  // While the deferred layout marker is set, a light pass leaves the queued releases for a later
  // call.
  if (light && doc.deferred_layout_marker) return;
  // The list is swapped for an empty one first, so the loop runs over its own copy whatever
  // happens to the document's list. Old boxes are released before a new tree is built.
  for (const RenderItemRef ref : std::exchange(doc.deferred_releases, {})) render_item_release(doc, ref);
  // A light restyle adds and removes no box: the render tree stays.
  if (!light) {
    build_render_tree(doc, ctx);
    doc.layout_clean = 0;
  }
}

}  // namespace folia
