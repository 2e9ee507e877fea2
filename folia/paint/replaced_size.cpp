#include "folia/paint/replaced_size.h"

#include "cstd/cstd.h"
#include "folia/layout/text_element.h"

namespace folia {

namespace {

float attribute_number(const Document& doc, ElementId element, std::string_view name) {
  std::optional<std::string_view> value = element_attribute_value(doc, element, name);
  if (!value) return 0;
  const cstd::FloatRead read = cstd::cstd_strtod(value->data(), value->size());
  return read.used != 0 && read.value > 0 ? read.value : 0;
}

}  // namespace

std::array<float, 2> replaced_intrinsic_size(Document& doc, DocumentContainer& container,
                                             ElementId element, float w) {
  if (document_element(doc, element).kind == ElementKind::kText ||
      document_element(doc, element).kind == ElementKind::kSpace) {
    refresh_text_width(doc, container, element);
    const Element& t = document_element(doc, element);
    return {t.text_width, t.text_font_height};
  }
  const Element& e = document_element(doc, element);
  if (e.kind == ElementKind::kImage) {
    const ImageSource* image = std::get_if<ImageSource>(&e.content_state);
    return image ? container.image_size(cut_at_nul(image->src), "") : std::array<float, 2>{0, 0};
  }
  if (e.kind == ElementKind::kSvg) return {attribute_number(doc, element, "width"), attribute_number(doc, element, "height")};
  if (!e.is_tag()) return {0, 0};
  return {e.computed.read().display == Display::kBlock ? w : 0, 0};
}

}  // namespace folia
