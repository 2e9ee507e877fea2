/*
 * Starts the paint of a laid-out document at its root item with offset (0, 0), and draws nothing
 * when that item is missing or gone. The culling flag on the document is changed only for the
 * length of the paint.
 */
#include "folia/testing/paint_driver.h"

#include "folia/element/replaced_content.h"
#include "folia/layout/layout.h"
#include "folia/paint/paint_walk.h"
#include "folia/render_item/paint_geometry.h"

namespace folia::testing {

void advance_paint_stamp(Document& doc) {
  ++doc.paint_stamp;
  // Skips 0 when the counter wraps round.
  if (doc.paint_stamp == 0) doc.paint_stamp = 1;
}

void paint_document(Document& doc, DocumentContainerHandle& handle, void* target,
                    const std::optional<RenderRect>& clip, bool cull) {
  if (!doc.root_item || !doc.render_items.get(*doc.root_item)) return;
  const RenderItemRef root = *doc.root_item;
  const bool saved = doc.cull_to_clip;
  // The argument can keep culling on but not turn it on: a document that had it off is painted
  // without it.
  doc.cull_to_clip = cull && saved;
  const RenderItem& it = layout_item(doc, root);
  if (creates_stacking_context(document_element(doc, it.element).computed.read())) {
    paint_stacking_context(doc, handle, target, clip, root, 0, 0);
  } else {
    // The root's own replaced content goes first, so that its children are painted over it.
    draw_replaced_content(doc, handle, it.element, target, clip, root, 0, 0);
    paint_pseudo_stacking_context(doc, handle, root, target, clip, true, 0, 0);
  }
  doc.cull_to_clip = saved;
}

}  // namespace folia::testing
