/*
 * Styles one node and, when asked, everything below it. Text is set up on its own path, scripts,
 * comments and CDATA are passed over, and elements go through the cascade before their children,
 * which read the parent's finished record. Form controls are finished before or after the children
 * according to kind, and an image asks the container for its picture at the end.
 */
#include "folia/element/style_subtree.h"

#include <optional>

#include "folia/element/cascade_style.h"
#include "folia/element/form_controls.h"
#include "folia/element/tree_ops.h"
#include "folia/layout/text_element.h"

namespace folia {

namespace {

// A textarea's placeholder part goes once the textarea holds text.
bool placeholder_hides(const Document& doc, const StringIdTable& names, ElementId id) {
  bool has_part = false;
  for (ElementId child : document_element(doc, id).children) {
    const Element& c = document_element(doc, child);
    if (c.is_tag() && string_id_name(names, c.tag_name)->starts_with("fo-")) has_part = true;
  }
  // The text is collected only when a part exists, as without one there is nothing to remove.
  return has_part && !element_text_without_parts(doc, names, id).empty();
}

void style_children(Document& doc, DocumentContainerHandle& handle, ElementId id) {
  std::optional<ComputedStyleRef> text_style;
  // The child list is read again at each step: styling may add or remove children.
  for (std::size_t i = 0; i < document_element(doc, id).children.size(); ++i) {
    // Copied as an id, because a reference into the list could dangle once the child is styled.
    const ElementId child = document_element(doc, id).children[i];
    const ElementKind kind = document_element(doc, child).kind;
    if (kind == ElementKind::kText || kind == ElementKind::kSpace) {
      setup_text_element(doc, handle, child, &text_style);
    } else {
      style_subtree(doc, handle, child, true);
    }
  }
}

}  // namespace

void style_subtree(Document& doc, DocumentContainerHandle& handle, ElementId id, bool recurse) {
  const ElementKind kind = document_element(doc, id).kind;
  switch (kind) {
    case ElementKind::kStyle:
      // Written directly, without the cascade, so no rule is consulted for a style element's
      // display.
      document_element(doc, id).computed.write(doc.style_writes).display = Display::kNone;
      return;
    case ElementKind::kText:
    case ElementKind::kSpace: {
      setup_text_element(doc, handle, id);
      return;
    }
    case ElementKind::kScript:
    case ElementKind::kComment:
    case ElementKind::kCdata:
      return;
    default:
      break;
  }
  if (kind == ElementKind::kTextArea && placeholder_hides(doc, handle.names, id)) {
    element_remove_anonymous_parts(doc, handle.names, id);
  }
  element_cascade_style(doc, handle, id);
  // Depends on the enum order: the kinds from kInput to kTextArea are finished first, so the walk
  // sees the child list as finishing left it.
  const bool finish_first = kind >= ElementKind::kInput && kind <= ElementKind::kTextArea;
  if (finish_first) form_control_finish(doc, handle, id);
  if (recurse) style_children(doc, handle, id);
  if (kind == ElementKind::kFieldSet || kind == ElementKind::kMeter) form_control_finish(doc, handle, id);
  if (kind == ElementKind::kInput && recurse) form_control_finish_children(doc, id);
  if (kind == ElementKind::kImage) {
    Element& e = document_element(doc, id);
    if (auto* image = e.content_state.get_if<ImageSource>();
        image && !image->image_requested && !element_image_source(doc, id).empty()) {
      // Marked before the call, so restyling does not ask again; an empty source leaves the mark
      // unset, and a later pass can still ask.
      image->image_requested = true;
      handle.container.load_image(element_image_source(doc, id), "", false);
    }
  }
}

}  // namespace folia
