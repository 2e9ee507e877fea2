/*
 * Puts new text into a text element in place: everything measured from the old text is zeroed
 * before the element is marked for layout and given the shared text-run style.
 */
#include "folia/element/text_refill.h"

#include "folia/render_item/invalidation.h"

namespace folia {

void element_set_text(Document& doc, DocumentContainerHandle& ctx, ElementId id, std::string_view text) {
  Element& e = document_element(doc, id);
  e.text = std::string(text);
  // The handle is taken out first, so the element no longer names the run when the container
  // releases it.
  const std::uint64_t run = e.text_cache_handle;
  e.text_cache_handle = 0;
  e.text_width = 0;
  e.text_font_height = 0;
  e.text_font = 0;
  e.text_variant = -3;
  e.text_width_stale = true;
  e.display_text.clear();
  e.use_display_text = false;
  if (run != 0) ctx.container.release_text_run(run);
  element_mark_for_layout(doc, ctx.release_option != 0, id);
  if (doc.text_run_style.read().display != Display::kInlineText) doc.text_run_style.write().display = Display::kInlineText;
  document_element(doc, id).computed.set(doc.text_run_style, doc.style_writes);
}

}  // namespace folia
