/*
 * Keeps the :hover and :active entries in elements' state lists in step with a pointer or with
 * node ids. Each operation edits the lists along an element's chain of ancestors and tracks
 * whether any list really changed. The two node-id functions only report that change and leave
 * restyling to the caller, while the pointer event and restore functions restyle the document
 * themselves. Those two also maintain the document's hover and active targets.
 */
#include "folia/widget/pointer_states.h"

#include <algorithm>
#include <set>

#include "folia/hit/hit_test.h"
#include "folia/hit/targets.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/restyle.h"

namespace folia {
namespace {

// Removes one occurrence only, which is enough as long as states are added through add_missing,
// since that never adds a second copy.
bool remove_first(Element& e, StringId state) {
  const auto at = std::find(e.pseudo_classes.begin(), e.pseudo_classes.end(), state);
  if (at == e.pseudo_classes.end()) return false;
  e.pseudo_classes.erase(at);
  return true;
}

bool add_missing(Element& e, StringId state) {
  if (std::find(e.pseudo_classes.begin(), e.pseudo_classes.end(), state) != e.pseudo_classes.end()) return false;
  e.pseudo_classes.push_back(state);
  return true;
}

// Applies `op` to every tag element from `element` up to the root.
template <class Op>
bool along_chain(Document& doc, ElementId element, Op&& op) {
  bool changed = false;
  for (std::optional<ElementId> at = element; at; at = document_element(doc, *at).parent) {
    Element& e = document_element(doc, *at);
    // The operation runs on every tag element, even after an earlier one reported a change.
    // Non-tag nodes are skipped but do not end the walk.
    if (e.is_tag() && op(e)) changed = true;
  }
  return changed;
}

// The root item's id alone is not enough: the item must still be found among the render items
// before a hit test can start from it.
bool rendered(const Document& doc) { return doc.root && doc.root_item && doc.render_items.get(*doc.root_item); }

// A changed state list changes the elements' declared values too: the new
// revision keeps the declared-value cache from answering the old ones.
bool restyle(Document& doc, DocumentContainerHandle& handle) {
  ++doc.revision;
  bool redraw = false;
  // The callback runs only for reported rectangles, so a restyle that reports none answers false.
  // Without a root the revision still moves on.
  if (doc.root) restyle_subtree(doc, handle, *doc.root, [&redraw](const Rect&) { redraw = true; });
  return redraw;
}

// The hovered element's chain loses :hover and :active and the reference is
// dropped; answers whether a state list changed.
bool clear_hover(Document& doc, DocumentContainerHandle& handle) {
  if (!doc.hover_target) return false;
  // The id is copied because the target is dropped below. The target is dropped even when no state
  // list changed, but the container is notified only of a change.
  const ElementId old = *doc.hover_target;
  const bool changed = element_hover_chain_clear(doc, old);
  if (changed) handle.container.notify_hover(old, true);
  document_set_hover_target(doc, std::nullopt);
  return changed;
}

}  // namespace

std::vector<ElementId> element_ancestor_chain(const Document& doc, bool present, ElementId element) {
  std::vector<ElementId> chain;
  if (!present) return chain;
  for (std::optional<ElementId> at = element; at; at = document_element(doc, *at).parent) chain.push_back(*at);
  return chain;
}

bool element_state_chain_clear(Document& doc, const NodeLookup& lookup, const std::vector<ElementId>& recorded,
                               std::int64_t& key, StringId state) {
  const std::optional<ElementId> now = lookup(key);
  const std::vector<ElementId> current = element_ancestor_chain(doc, now.has_value(), now.value_or(0));
  // An unknown key gives an empty chain, so with an empty record nothing happens and the key is
  // kept. Otherwise any difference counts, including an ancestor inserted or moved.
  if (current == recorded) return false;
  key = 0;
  bool changed = false;
  // The recorded elements are cleaned, not the current chain, because they are the ones that were
  // given the state.
  for (ElementId id : recorded) {
    Element& e = document_element(doc, id);
    if (e.is_tag() && remove_first(e, state)) changed = true;
  }
  return changed;
}

bool element_state_target_set(Document& doc, const NodeLookup& lookup, bool map_empty, std::int64_t& key,
                              std::int64_t node, StringId state) {
  if (node == key) return false;
  // The new key is stored without touching any element, so a later call with the same node returns
  // early and adds no state either.
  if (map_empty) {
    key = node;
    return false;
  }
  bool changed = false;
  // Removal must come before adding. Two siblings share their parent: it loses the state here and
  // regains it below, whereas the reverse order would leave it without. Such a round trip still
  // counts as a change.
  if (const std::optional<ElementId> old = lookup(key)) {
    changed |= along_chain(doc, *old, [&](Element& e) { return remove_first(e, state); });
  }
  // For a node without an element only the old chain is cleaned; the key moves all the same.
  if (const std::optional<ElementId> now = lookup(node)) {
    changed |= along_chain(doc, *now, [&](Element& e) { return add_missing(e, state); });
  }
  key = node;
  return changed;
}

bool document_pointer_event(Document& doc, DocumentContainerHandle& handle, int kind, bool keeps_hovering, double x,
                            double y) {
  // The generation skips 0 when the counter wraps.
  if (++doc.style_generation == 0) doc.style_generation = 1;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  std::uint8_t redraw = 0;
  if (kind == 1) {
    update_hover(doc, handle, redraw, fx, fy, fx, fy);
    return redraw != 0;
  }
  if (kind == 0) {
    update_hover(doc, handle, redraw, fx, fy, fx, fy);
    bool changed = false;
    if (rendered(doc)) {
      const HitContext ctx{doc, handle.container, {}, svg_inner_hit(doc, handle)};
      // The press runs its own hit test after the hover update, and its result becomes the active
      // target even when nothing was hit. If it differs from the hover target, the old chain is
      // cleared before the new one is set, so shared ancestors keep :hover.
      const std::optional<ElementId> hit = hit_test_item(ctx, *doc.root_item, {fx, fy, fx, fy});
      document_set_active_target(doc, hit);
      if (hit != doc.hover_target) {
        if (doc.hover_target && element_hover_chain_clear(doc, *doc.hover_target)) {
          changed = true;
          handle.container.notify_hover(*doc.hover_target, true);
        }
        document_set_hover_target(doc, hit);
        if (hit && element_hover_chain_set(doc, *hit)) changed = true;
      }
    }
    std::string cursor;
    if (doc.hover_target && document_element(doc, *doc.hover_target).is_tag()) {
      // This depends on the hover target settled above, so :active lands on the chain of the
      // element under the press.
      changed |= along_chain(doc, *doc.hover_target, [](Element& e) { return add_missing(e, names::kActive); });
    }
    if (doc.hover_target) {
      // The cursor is read before the restyle below, so it comes from the style computed without
      // this press's :active. With no hover target the container is given an empty text.
      cursor = std::string(cut_at_nul(document_element(doc, *doc.hover_target).computed.read().cursor));
    }
    handle.container.set_cursor(cursor);
    if (changed) {
      handle.container.notify_hover(doc.hover_target, false);
      if (restyle(doc, handle)) redraw = 1;
    }
    return redraw != 0;
  }
  if (kind == 2) {
    if (rendered(doc) && doc.hover_target && document_element(doc, *doc.hover_target).is_tag()) {
      // Only :active goes here; :hover stays unless the next step clears the whole hover state.
      // Each step restyles for itself, so a release can restyle twice.
      if (along_chain(doc, *doc.hover_target, [](Element& e) { return remove_first(e, names::kActive); })) {
        if (restyle(doc, handle)) redraw = 1;
      }
    }
    if (!keeps_hovering && clear_hover(doc, handle)) {
      if (restyle(doc, handle)) redraw = 1;
    }
    return redraw != 0;
  }
  // The active target is dropped even for a document that is not rendered; the hover state is
  // cleared only for a rendered one.
  document_set_active_target(doc, std::nullopt);
  if (rendered(doc) && clear_hover(doc, handle)) {
    if (restyle(doc, handle)) redraw = 1;
  }
  return redraw != 0;
}

bool document_restore_pointer_states(Document& doc, DocumentContainerHandle& handle, std::optional<ElementId> hover,
                                     bool pressed, std::optional<ElementId> active) {
  // A hover target that is not a tag counts as no hover, so every tag element the walk reaches
  // then loses both states.
  if (hover && !document_element(doc, *hover).is_tag()) hover.reset();
  std::set<ElementId> chain;
  for (std::optional<ElementId> at = hover; at; at = document_element(doc, *at).parent) chain.insert(*at);
  // Every element of the tree: states left on elements off the chain (a
  // kept ancestor of a replaced or moved element) go too.
  bool changed = false;
  std::vector<ElementId> work;
  if (doc.root) work.push_back(*doc.root);
  while (!work.empty()) {
    const ElementId id = work.back();
    work.pop_back();
    Element& e = document_element(doc, id);
    if (!e.is_tag()) continue;
    const bool on = chain.contains(id);
    changed |= on ? add_missing(e, names::kHover) : remove_first(e, names::kHover);
    // Being on the chain is not enough for :active: with `pressed` false, a hovered element loses
    // it as well.
    changed |= on && pressed ? add_missing(e, names::kActive) : remove_first(e, names::kActive);
    work.insert(work.end(), e.children.begin(), e.children.end());
  }
  // Both targets are stored before the restyle and even when no list changed, since the ids may be
  // new while the states are the same.
  document_set_hover_target(doc, hover);
  document_set_active_target(doc, active);
  if (changed) restyle(doc, handle);
  return changed;
}

}  // namespace folia
