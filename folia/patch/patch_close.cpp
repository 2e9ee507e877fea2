/*
 * Ends an in-place patch: it restyles the touched elements, decides whether the last layout still
 * stands, and settles the accounts of elements that fell out of the tree. The snapshot pass writes
 * absolute boxes from the render item tree into the document. The closing pass takes the shared
 * PatchWork, trims its narrow change records, hands them to the restyle and compares sizes and
 * layering with their earlier values to set no_layout_needed. The finishing pass marks what can
 * still be reached from the document and its lists, so it has to run after the element tree has
 * taken its new shape.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "folia/element/restyle_after_patch.h"
#include "folia/paint/replaced_size.h"
#include "folia/patch/patch_work.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/patch/selector_deps.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// (makes a layer, has no transform): a change of either needs a new layout.
std::pair<bool, bool> layering(const Document& doc, ElementId id) {
  const ComputedStyle& s = document_element(doc, id).computed.read();
  return {creates_stacking_context(s), s.transform.empty()};
}

// Starts at the parent, so the element's own records stay. An ancestor of a changed element loses
// its narrow records, while its entry in the shallow set is left alone.
void drop_ancestors(const Document& doc, ElementId id, PatchWork& work) {
  for (std::optional<ElementId> up = document_element(doc, id).parent; up; up = document_element(doc, *up).parent) {
    work.background.erase(*up);
    work.hole_changes.erase(*up);
  }
}

}  // namespace

void render_box_snapshot(Document& doc) {
  std::vector<Document::RenderBoxSnapshotEntry> snapshot = std::move(doc.box_snapshot);
  snapshot.clear();
  if (doc.root_item) {
    // Each work entry pairs an item with its parent's absolute origin: a child at x 5 under a
    // parent at absolute x 10 is recorded at 15.
    std::vector<std::pair<RenderItemRef, std::array<float, 2>>> work{{*doc.root_item, {0, 0}}};
    while (!work.empty()) {
      const auto [ref, origin] = work.back();
      work.pop_back();
      const RenderItem* item = doc.render_items.get(ref);
      if (!item) kelvo::fatal("a live render item");
      document_element(doc, item->element);
      const float x = origin[0] + item->x, y = origin[1] + item->y;
      snapshot.push_back({ref.index, ref.generation, x, y, item->width, item->height});
      // Pushed last to first, so the stack pops children in order and the snapshot lists each
      // parent before its subtree.
      for (std::size_t i = item->children.size(); i-- > 0;) work.push_back({item->children[i], {x, y}});
    }
  }
  doc.box_snapshot = std::move(snapshot);
  doc.layout_clean = 1;
}

void close_patch(Document& doc, DocumentContainerHandle& ctx, PatchWork& work) {
  // Read before the restyle replaces the computed styles; entry i belongs to restyled[i], which
  // the comparison further down relies on.
  std::vector<std::pair<bool, bool>> layers;
  if (work.keep_layout) {
    for (const ElementId id : work.restyled) layers.push_back(layering(doc, id));
  }
  for (const auto& [index, map] : work.class_list) {
    const TemplateHole& hole = doc.template_holes[work.entries[index].key];
    work.background.erase(hole.element);
    work.hole_changes.erase(hole.element);
  }
  // One change record no longer describes an element changed twice.
  std::set<ElementId> seen;
  for (const ElementId id : work.restyled) {
    if (seen.insert(id).second) continue;
    work.background.erase(id);
    work.hole_changes.erase(id);
    work.shallow.erase(id);
  }
  for (const auto* list : {&work.restyled, &work.created, &work.texted}) {
    for (const ElementId id : *list) drop_ancestors(doc, id, work);
  }
  // The shallow set survives only for a light patch that created no elements and kept its shallow
  // flag.
  if (!(work.light && work.shallow_flag && work.created.empty())) work.shallow.clear();
  restyle_after_patch(doc, ctx, work.restyled, work.created, work.light, work.texted, work.background,
                      work.hole_changes, work.shallow);

  bool sizes_held = true;
  for (const PatchWork::Size& size : work.sizes) {
    if (!work.keep_layout) break;
    const std::array<float, 2> now = replaced_intrinsic_size(doc, ctx.container, size.element, 0);
    // Written as a negated "less than" so that a NaN size counts as changed and forces a layout.
    if (!(std::fabs(now[0] - size.width) < 0.0001f && std::fabs(now[1] - size.height) < 0.0001f)) {
      sizes_held = false;
      break;
    }
  }
  bool layers_held = true;
  if (work.keep_layout && sizes_held) {
    for (std::size_t i = 0; i < work.restyled.size() && i < layers.size(); ++i) {
      if (layering(doc, work.restyled[i]) != layers[i]) {
        layers_held = false;
        break;
      }
    }
  }
  doc.no_layout_needed = work.keep_layout && sizes_held && layers_held && work.light;
  if (!doc.no_layout_needed) {
    // The kept boxes no longer stand, and the pending text refreshes are dropped with them.
    if (work.light) render_items_reset_boxes(doc, ctx.release_option != 0);
    doc.text_refresh_listed = 0;
    doc.text_refresh_list.clear();
  }
}

void patch_finish(Document& doc) {
  std::vector<std::uint8_t> marks(doc.elements.size(), 0);
  std::vector<ElementId> work;
  if (doc.root) work.push_back(*doc.root);
  for (const RenderItem& item : doc.render_items.slots) {
    if (item.live) work.push_back(item.element);
  }
  for (const auto& [node, ids] : doc.node_elements) work.insert(work.end(), ids.begin(), ids.end());
  for (const TemplateHole& hole : doc.template_holes) {
    if (!hole.is_text) work.push_back(hole.element);
    work.insert(work.end(), hole.element_ids.begin(), hole.element_ids.end());
  }
  work.insert(work.end(), doc.text_refresh_list.begin(), doc.text_refresh_list.end());
  work.insert(work.end(), doc.repaint_list.begin(), doc.repaint_list.end());
  if (doc.hover_target) work.push_back(*doc.hover_target);
  if (doc.active_target) work.push_back(*doc.active_target);
  while (!work.empty()) {
    const ElementId id = work.back();
    work.pop_back();
    const Element& e = document_element(doc, id);
    // An element can be pushed from several lists; the mark makes its children expand once.
    if (marks[id]) continue;
    marks[id] = 1;
    work.insert(work.end(), e.children.begin(), e.children.end());
  }
  std::uint64_t unreachable = 0;
  for (ElementId id = 0; id < doc.elements.size(); ++id) {
    if (marks[id]) continue;
    ++unreachable;
    auto* generated = doc.elements[id].content_state.get_if<Generated>();
    if (!generated || (generated->pieces == 0 && generated->bytes == 0)) continue;
    // Clamped so the document's total cannot go below zero: with 5 pieces left and 8 on the
    // element, 5 are given back.
    const std::int64_t pieces = std::min<std::int64_t>(generated->pieces, std::max(doc.generated_pieces, 0));
    doc.generated_pieces -= static_cast<std::int32_t>(pieces);
    doc.generated_bytes -= std::min(generated->bytes, doc.generated_bytes);
    // Zeroed so that a later patch, which finds the same element unreachable again, does not give
    // its share back twice.
    generated->pieces = 0;
    generated->bytes = 0;
  }
  // Counted afresh over all element slots, so it includes elements that earlier patches left
  // behind.
  doc.unreachable_elements = unreachable;
}

}  // namespace folia
