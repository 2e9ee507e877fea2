/*
 * Chooses the drawing routine for a render item by its element's kind and forwards the same
 * target, clip, item and origin to it. Tag elements without a routine of their own get just their
 * element box, and the remaining kinds draw nothing.
 */
#include "folia/element/replaced_content.h"

#include "folia/background/list_markers.h"
#include "folia/element/form_control_drawing.h"
#include "folia/element/meter_drawing.h"
#include "folia/element/replaced_image.h"
#include "folia/el_svg/svg_root.h"
#include "folia/layout/text_element.h"

namespace folia {

void draw_replaced_content(Document& doc, DocumentContainerHandle& handle, ElementId element, void* target,
                           const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y) {
  switch (document_element(doc, element).kind) {
    case ElementKind::kImage:
      draw_replaced_image(doc, handle, element, target, clip, item, x, y);
      return;
    case ElementKind::kInput:
    case ElementKind::kSelect:
    case ElementKind::kButton:
    case ElementKind::kTextArea:
    case ElementKind::kFieldSet:
      draw_form_control(doc, handle, element, target, clip, item, x, y);
      return;
    case ElementKind::kMeter:
      draw_meter_or_progress(doc, handle, element, target, clip, item, x, y);
      return;
    case ElementKind::kText:
    case ElementKind::kSpace: {
      std::optional<std::array<float, 4>> c;
      // Text drawing takes its clip as x, y, width, height. With no clip the optional stays empty,
      // which is different from an empty rectangle.
      if (clip) c = std::array<float, 4>{clip->x, clip->y, clip->width, clip->height};
      draw_text_item(doc, handle.container, element, target, c, item, x, y);
      return;
    }
    case ElementKind::kSvg:
      draw_svg_root(doc, handle, element, target, clip, item, x, y);
      return;
    default:
      // The kinds handled above leave box drawing to their routines; drawing it before the switch
      // would paint an image's box twice.
      if (is_tag_element(document_element(doc, element).kind)) {
        draw_element_box(doc, handle.container, element, target, clip, item, x, y);
      }
      return;
  }
}

}  // namespace folia
