/*
 * Answers the cursor question by keeping its own document in step with the source, moving the
 * hover and active states in it, restyling, and reading the target's computed cursor. When the
 * content generation has moved, cursor_document_query first tries to refill the existing document
 * in place and falls back to rebuild when the frame differs or the refill is not done. node_map
 * ties node ids to element ids of the current document, so it has to be indexed again before
 * states are looked up in a changed document.
 */
#include "folia/widget/cursor_document.h"

#include <limits>

#include "folia/document/document_from_html.h"
#include "folia/hit/targets.h"
#include "folia/render_item/restyle.h"
#include "folia/widget/node_index.h"
#include "folia/patch/markup_update.h"
#include "folia/patch/updatable.h"
#include "folia/widget/pointer_states.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {
namespace {

// Holds cd by reference: it sees the map as it is at the time of each call, and must not outlive
// cd.
NodeLookup lookup_in(const CursorDocument& cd) {
  return [&cd](std::int64_t node) -> std::optional<ElementId> {
    const auto it = cd.node_map.find(node);
    if (it == cd.node_map.end()) return std::nullopt;
    return it->second;
  };
}

void index_nodes(CursorDocument& cd, const DocumentContainerHandle& handle) {
  cd.node_map.clear();
  if (!cd.document) return;
  // If two elements carry the same node id, the one visited last keeps it.
  for_each_node_id(*cd.document, handle, [&](std::int64_t node, ElementId id) { cd.node_map.insert_or_assign(node, id); });
}

// One more hold on every counted element of the chain, so that a refill
// cannot free it.
void hold(Document& doc, const std::vector<ElementId>& chain) {
  for (ElementId id : chain) {
    Element& e = document_element(doc, id);
    if (!e.counted) continue;
    // Wrapping to zero would make an element that is still held look free.
    if (e.holder_count == std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("element holder count overflow");
    ++e.holder_count;
  }
}
void release(Document& doc, const std::vector<ElementId>& chain) {
  for (ElementId id : chain) element_release(doc, id);
}

// An unknown key gives an empty chain. The document can be dereferenced without a test because the
// map has entries only while there is one: index_nodes fills it from a document and rebuild clears
// it before the reset.
std::vector<ElementId> chain_of(const CursorDocument& cd, std::int64_t key) {
  const auto it = cd.node_map.find(key);
  if (it == cd.node_map.end()) return {};
  return element_ancestor_chain(*cd.document, true, it->second);
}

// Expects cd.html to hold the new page already. The map and both keys refer to the old document
// and go with it, and the container gets its new size before the document is built.
void rebuild(CursorDocument& cd, CursorSource& source, DocumentContainerHandle& handle) {
  cd.base_sheet = std::string(source.base_sheet());
  cd.node_map.clear();
  cd.hover_key = cd.active_key = 0;
  cd.document.reset();
  cd.width = source.width();
  cd.height = source.height();
  cd.container.set_state(source.device_pixel_ratio(), cd.width, cd.height);
  cd.document.emplace(document_from_html(cd.html, cd.base_sheet, source.names(), handle));
}

}  // namespace

int cursor_document_query(CursorDocument& cd, CursorSource& source, std::int64_t target, std::int64_t hover,
                          std::int64_t active) {
  DocumentContainerHandle handle{source.names(), cd.container};
  document_settings_apply(source.settings(), handle);
  bool states_changed = false;
  const std::int32_t generation = source.content_generation();
  if (!cd.document || generation != cd.synced_generation) {
    // The generation was read before the pending update runs. If that update moves it again, the
    // next query sees a difference and synchronises once more.
    cd.synced_generation = generation;
    source.run_pending_update();
    const cstd::SharedText html = source.current_html();
    const bool same_frame =
        source.base_sheet() == cd.base_sheet && source.width() == cd.width && source.height() == cd.height;
    // same_bytes is asked first, so the full text comparison runs only when it says no. Equal text
    // in the same frame leaves the document and its states alone.
    if (!(same_frame && cd.document && (html.same_bytes(cd.html) || html.view() == cd.html.view()))) {
      cd.html = html;
      bool refilled = false;
      if (same_frame && cd.document) {
        Document& doc = *cd.document;
        // Both chains must be taken through the old map, before the refill can change which
        // elements the ids lead to.
        const std::vector<ElementId> hover_chain = chain_of(cd, cd.hover_key);
        const std::vector<ElementId> active_chain = chain_of(cd, cd.active_key);
        hold(doc, hover_chain);
        hold(doc, active_chain);
        bool changed = false, updated = false;
        if (refills_enabled(source.settings())) {
          // Reset first, so that the value tested below comes from this update and not from an
          // earlier one.
          doc.no_layout_needed = false;
          UpdateScope scope(doc);
          updated = update_document_markup(doc, handle, cd.html, changed);
        }
        if (updated) {
          refilled = true;
          if (changed && !doc.no_layout_needed) {
            index_nodes(cd, handle);
            const NodeLookup lookup = lookup_in(cd);
            // The old chains lose their states here, and the target calls further down set them
            // again. With |= both calls run; a short-circuiting || could skip the second.
            states_changed |= element_state_chain_clear(doc, lookup, hover_chain, cd.hover_key, names::kHover);
            states_changed |= element_state_chain_clear(doc, lookup, active_chain, cd.active_key, names::kActive);
          }
        }
        // Comes after the clearing, which still walks the held elements, and before rebuild, which
        // destroys the document they belong to. It also runs when the refill was not done.
        release(doc, active_chain);
        release(doc, hover_chain);
      }
      if (!refilled) {
        rebuild(cd, source, handle);
        index_nodes(cd, handle);
      }
    }
  }
  if (!cd.document) return 0;
  Document& doc = *cd.document;
  const NodeLookup lookup = lookup_in(cd);
  const bool empty = cd.node_map.empty();
  states_changed |= element_state_target_set(doc, lookup, empty, cd.hover_key, hover, names::kHover);
  states_changed |= element_state_target_set(doc, lookup, empty, cd.active_key, active, names::kActive);
  // Both states are in place before the single restyle, which is skipped when neither the refill
  // nor the two calls above changed anything.
  if (states_changed && doc.root) restyle_subtree(doc, handle, *doc.root, [](const Rect&) {});
  if (empty) return 0;
  const auto it = cd.node_map.find(target);
  if (it == cd.node_map.end()) return 0;
  return cut_at_nul(document_element(doc, it->second).computed.read().cursor) == "pointer" ? 1 : 0;
}

}  // namespace folia
